#pragma once

#include "archive/Archive.h"
#include "archive/TMeasurement.h"

#include <QByteArray>

#include <cstdint>

// A measurement with the fields the table shows; the rest zero.
inline TMeasurement MakeRecord(std::uint16_t number, std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                               std::uint8_t day, std::uint8_t month, std::uint8_t year, float density,
                               std::int8_t material, float temperature) {
    TMeasurement m{};
    m.Number = number;
    m.Hour = hour;
    m.Minute = minute;
    m.Second = second;
    m.Day = day;
    m.Month = month;
    m.Year = year;
    m.Density = density;
    m.Material = material;
    m.Temperature = temperature;
    return m;
}

// A full archive of plausible measurements: every hour, day and month, every
// material code and one past them, densities and temperatures with decimals.
inline void FillPlausibleArchive(TArchive& archive) {
    archive.Count = ArchiveCapacity;
    for (int i = 0; i < ArchiveCapacity; ++i) {
        TMeasurement& m = archive.Records[i];
        m = TMeasurement{};
        m.Number = static_cast<std::uint16_t>(i + 1);
        m.Hour = static_cast<std::uint8_t>(i % 24);
        m.Minute = static_cast<std::uint8_t>(i % 60);
        m.Second = static_cast<std::uint8_t>(i % 60);
        m.Day = static_cast<std::uint8_t>(1 + i % 28);
        m.Month = static_cast<std::uint8_t>(1 + i % 12);
        m.Year = 26;
        m.Material = static_cast<std::int8_t>(i % 17);
        m.Density = 2000.0f + static_cast<float>(i) * 0.37f;
        m.Temperature = 20.0f + static_cast<float>(i % 100) * 0.1f;
    }
}

// count records numbered from first, each one of its own (raw as the archive
// holds them): every hour, minute, day and month come round, all of 2026.
inline QByteArray NumberedRecords(int first, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        const TMeasurement m = MakeRecord(static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(n % 24),
                                          static_cast<std::uint8_t>(n % 60), static_cast<std::uint8_t>(n % 60),
                                          static_cast<std::uint8_t>(1 + n % 28), static_cast<std::uint8_t>(1 + n % 12),
                                          26, 2000.0f + static_cast<float>(n) * 0.5f, static_cast<std::int8_t>(n % 16),
                                          20.5f);
        bytes += QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
    }
    return bytes;
}
