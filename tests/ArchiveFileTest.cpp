/*
 * Tests the archive file helpers. They check how the .Vel extension is completed on a chosen name,
 * how whole 24-byte records are read into a TArchive up to its capacity with a callback per
 * record, and how single records and whole files are judged plausible. Each test walks a table of
 * cases and names the input on failure.
 */
#include "archive/ArchiveFile.h"

#include "archive/Archive.h"
#include "archive/TMeasurement.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <limits>
#include <memory>

namespace {

TEST(ArchiveFile, VelExtensionIsAddedUnlessPresent) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // A ".vel" extension in any letter case, after the last slash, counts as present; otherwise
    // .Vel is appended, even after a bare "." or ".ve".
    const Case cases[] = {
        {"/data/report", "/data/report.Vel"},
        {"/data/report.VEL", "/data/report.VEL"},
        {"/data/report.vel", "/data/report.vel"},
        {"/data/report.Velvet", "/data/report.Velvet"},  // only the first four characters count
        {"/data/report.txt", "/data/report.txt.Vel"},
        {"/data/report.ve", "/data/report.ve.Vel"},
        {"/data/report.", "/data/report..Vel"},
        {"/data.vel/report", "/data.vel/report.Vel"},    // a dot in a folder name is no extension
        {"/data/.vel", "/data/.vel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithVelExtension(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.written)) << c.chosen;
}

TEST(ArchiveFile, ReadsWholeRecordsUpToTheCapacity) {
    struct Case {
        qsizetype bytes;
        int records;
    };
    const Case cases[] = {
        {0, 0}, {23, 0}, {24, 1}, {100, 4}, {24 * 2677, 2677}, {24 * 3000, 2677},
    };
    for (const Case& c : cases) {
        QByteArray content(c.bytes, '\0');
        // The byte values follow i*7+3, so records read from a shifted position would not match.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7 + 3);
        QBuffer file(&content);
        file.open(QIODevice::ReadOnly);
        auto archive = std::make_unique<TArchive>();
        int calls = 0;
        // The callback receives 1, 2, 3 and so on, once per record read; calls checks that order
        // and the final count.
        ReadArchiveRecords(file, *archive, [&](int count) { EXPECT_EQ(count, ++calls); });
        EXPECT_EQ(archive->Count, c.records) << c.bytes;
        EXPECT_EQ(calls, c.records);
        // The image written back must equal the whole records read; 100 bytes give the first 96.
        EXPECT_EQ(ArchiveFileImage(*archive).toByteArray(), content.left(24 * c.records)) << c.bytes;
    }
}

TEST(ArchiveFile, WhatLooksLikeAnArchive) {
    const TMeasurement good = MakeRecord(1, 23, 59, 59, 31, 12, 26, 2345.5f, 0, 20.0f);
    const auto with = [&](auto change) {
        TMeasurement r = good;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        TMeasurement record;
        bool possible;
    };
    const Case cases[] = {
        {"the latest time of the year", good, true},
        {"deleted", with([](TMeasurement& r) { r.Second = DeletedMark; }), true},
        {"second 60", with([](TMeasurement& r) { r.Second = 60; }), false},
        {"minute 60", with([](TMeasurement& r) { r.Minute = 60; }), false},
        {"hour 24", with([](TMeasurement& r) { r.Hour = 24; }), false},
        {"day 0", with([](TMeasurement& r) { r.Day = 0; }), false},
        {"day 32", with([](TMeasurement& r) { r.Day = 32; }), false},
        {"month 0", with([](TMeasurement& r) { r.Month = 0; }), false},
        {"month 13", with([](TMeasurement& r) { r.Month = 13; }), false},
        {"density infinite", with([](TMeasurement& r) { r.Density = std::numeric_limits<float>::infinity(); }), false},
        {"density not a number", with([](TMeasurement& r) { r.Density = std::nanf(""); }), false},
        {"density 1.9E27, odd but finite", with([](TMeasurement& r) { r.Density = 1.9e27f; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPossibleRecord(c.record), c.possible) << c.name;

    const auto bytes = [](std::initializer_list<TMeasurement> records) {
        QByteArray b;
        for (const TMeasurement& r : records)
            b.append(reinterpret_cast<const char*>(&r), sizeof r);
        return b;
    };
    const TMeasurement bad = with([](TMeasurement& r) { r.Month = 0; });
    // An empty file passes. One impossible record in two is half and passes, while two in three
    // fail. A size of 50, or 10 bytes of text, fails as no multiple of 24.
    EXPECT_TRUE(LooksLikeArchive({}, 0)) << "an empty file opens as today";
    EXPECT_TRUE(LooksLikeArchive(bytes({good, bad}), 48)) << "half impossible";
    EXPECT_FALSE(LooksLikeArchive(bytes({good, bad, bad}), 72));
    EXPECT_FALSE(LooksLikeArchive(bytes({good, good}), 50)) << "no multiple of 24";
    EXPECT_FALSE(LooksLikeArchive(QByteArray(10, 'x'), 10));
}

}  // namespace
