#include "history/HistoryDatabase.h"

#include "history/HistorySettings.h"
#include "history/HistoryWriter.h"
#include "history/MeasurementColumns.h"
#include "support/PumpUntil.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

QByteArray Bytes(const TMeasurement& m) {
    return QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
}

// count records numbered from first, each one of its own.
QByteArray Records(int first, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        bytes += Bytes(MakeRecord(static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(n % 24),
                                  static_cast<std::uint8_t>(n % 60), static_cast<std::uint8_t>(n % 60),
                                  static_cast<std::uint8_t>(1 + n % 28), static_cast<std::uint8_t>(1 + n % 12), 26,
                                  2000.0f + static_cast<float>(n) * 0.5f, static_cast<std::int8_t>(n % 16), 20.5f));
    }
    return bytes;
}

ReadoutResult Readout(const QByteArray& records, bool complete = true, const QString& link = QStringLiteral("USB")) {
    ReadoutResult r;
    r.link = link;
    r.meter = QStringLiteral("ВЕЛ-1 №0042");
    r.announced = static_cast<int>(records.size() / 24) + (complete ? 0 : 7);
    r.records = records;
    r.complete = complete;
    r.started = QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0));
    r.finished = r.started.addSecs(30);
    return r;
}

class HistoryDatabaseTest : public ::testing::Test {
protected:
    QString Path() const { return folder.filePath(QStringLiteral("history.sqlite")); }
    QTemporaryDir folder;
};

// The same meter read again adds nothing new; three more records add three;
// every read-out comes back exactly, in its order, and a cut one is kept as
// cut with what it read.
TEST_F(HistoryDatabaseTest, EachReadOutIsKeptAndOnlyNewMeasurementsAreNew) {
    HistoryDatabase db(Path());
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    EXPECT_EQ(db.SchemaVersion(), 1);

    const QByteArray first = Records(1, 100);
    const QByteArray more = Records(1, 103);
    const QByteArray newestFirst = Records(50, 30) + Records(1, 49);  // another order, all known
    const struct {
        const char* name;
        ReadoutResult result;
        int fresh;
    } steps[] = {
        {"the first read-out", Readout(first), 100},
        {"the same again", Readout(first), 0},
        {"three more on the meter", Readout(more), 3},
        {"known records in another order", Readout(newestFirst), 0},
        {"cut short over COM", Readout(Records(200, 10), false, QStringLiteral("COM5")), 10},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const HistoryDatabase::Stored stored = db.Store(step.result);
        ASSERT_GT(stored.readout, 0) << stored.error.toStdString();
        EXPECT_EQ(stored.fresh, step.fresh);
        EXPECT_TRUE(stored.verified);
        EXPECT_EQ(db.Restore(stored.readout), step.result.records);
    }

    const std::vector<HistoryDatabase::Readout> readouts = db.Readouts();
    ASSERT_EQ(readouts.size(), std::size(steps));
    EXPECT_EQ(readouts.front().link, QStringLiteral("COM5")) << "newest first";
    EXPECT_FALSE(readouts.front().complete);
    EXPECT_EQ(readouts.front().stored, 10);
    EXPECT_EQ(readouts.front().announced, 17);
    EXPECT_TRUE(readouts.back().complete);
    EXPECT_EQ(readouts.back().fresh, 100);
    EXPECT_EQ(readouts.back().meter, QStringLiteral("ВЕЛ-1 №0042"));
    EXPECT_TRUE(db.IntegrityOk());
}

// Closed and opened again, the journal holds what it held, and the schema is
// not built a second time.
TEST_F(HistoryDatabaseTest, AReopenedJournalHoldsWhatItHeld) {
    std::int64_t id = 0;
    {
        HistoryDatabase db(Path());
        id = db.Store(Readout(Records(1, 2677))).readout;
        ASSERT_GT(id, 0);
    }
    HistoryDatabase again(Path());
    ASSERT_TRUE(again.IsOpen()) << again.Error().toStdString();
    EXPECT_EQ(again.SchemaVersion(), 1);
    EXPECT_EQ(again.Restore(id), Records(1, 2677));
    EXPECT_EQ(again.Store(Readout(Records(1, 2677))).fresh, 0);
}

// A file that is no database is kept aside under a name that says so, and a
// new journal starts in its place; the journal says which file it kept.
TEST_F(HistoryDatabaseTest, ADamagedJournalIsKeptAsideAndANewOneStarted) {
    QByteArray junk;
    for (int i = 0; i < 64; ++i)
        junk += "this is no database at all, only text standing in its place\n";
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    HistoryDatabase db(Path());
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    ASSERT_FALSE(db.MovedAside().isEmpty());
    EXPECT_TRUE(db.MovedAside().startsWith(Path() + QStringLiteral(".corrupt-")));
    EXPECT_FALSE(db.Error().isEmpty()) << "why it was moved";
    QFile kept(db.MovedAside());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk) << "kept as it was";
    EXPECT_GT(db.Store(Readout(Records(1, 3))).readout, 0);
    EXPECT_TRUE(db.IntegrityOk());
}

// A journal that cannot be written (a read-only folder) is said, never
// thrown or crashed on, and no file of the lab's is moved.
TEST_F(HistoryDatabaseTest, AJournalThatCannotBeOpenedSaysWhy) {
    HistoryDatabase db(folder.filePath(QStringLiteral("missing/folder/history.sqlite")));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Error().isEmpty());
    EXPECT_TRUE(db.MovedAside().isEmpty());
    const HistoryDatabase::Stored stored = db.Store(Readout(Records(1, 3)));
    EXPECT_EQ(stored.readout, 0);
    EXPECT_FALSE(stored.verified);
    EXPECT_FALSE(stored.error.isEmpty());
}

// Read-outs handed to the writer are stored on its thread, one after another
// in the order given, and each outcome is told back here; closing it waits
// for what was handed over.
TEST_F(HistoryDatabaseTest, TheWriterStoresOnItsOwnThreadAndTellsEachOutcome) {
    std::vector<HistoryDatabase::Stored> told;
    const QByteArray a = Records(1, 2677);
    const QByteArray b = Records(1, 2680);
    {
        HistoryWriter writer(Path(), [&](const HistoryDatabase::Stored& s) { told.push_back(s); });
        writer.Store(Readout(a));
        writer.Store(Readout(a));
        writer.Store(Readout(b));
        EXPECT_TRUE(PumpUntil([&] { return told.size() == 3; }));
    }
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].fresh, 2677);
    EXPECT_EQ(told[1].fresh, 0);
    EXPECT_EQ(told[2].fresh, 3);
    for (const HistoryDatabase::Stored& s : told) {
        EXPECT_TRUE(s.verified) << s.error.toStdString();
    }
    EXPECT_LT(told[0].readout, told[1].readout);
    HistoryDatabase db(Path());
    EXPECT_EQ(db.Restore(told[2].readout), b);

    // Handed over and closed at once: stored all the same.
    {
        HistoryWriter writer(Path(), {});
        writer.Store(Readout(Records(5000, 10)));
    }
    HistoryDatabase after(Path());
    EXPECT_EQ(after.Readouts().size(), 4u);
}

TEST(HistorySettings, OnUnlessSaidOffAndBesideTheSettingsUnlessPlacedElsewhere) {
    const struct {
        const char* enabled;
        const char* database;
        bool on;
        const char* path;
    } cases[] = {
        {"", "", true, "/data/history.sqlite"},
        {"Y", "", true, "/data/history.sqlite"},
        {"N", "", false, "/data/history.sqlite"},
        {"no", " /lab/journal.sqlite ", false, "/lab/journal.sqlite"},
        {"Yes", "/lab/journal.sqlite", true, "/lab/journal.sqlite"},
    };
    for (const auto& c : cases) {
        const HistorySettings s =
            ParseHistorySettings(QString::fromUtf8(c.enabled), QString::fromUtf8(c.database), QStringLiteral("/data"));
        EXPECT_EQ(s.enabled, c.on) << c.enabled;
        EXPECT_EQ(s.database, QString::fromUtf8(c.path)) << c.database;
    }
}

TEST(MeasurementColumns, DecodesWhatQueriesNeed) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); };
    TMeasurement deleted = MakeRecord(7, 10, 20, 30, 5, 6, 24, 2345.5f, 3, -1.5f);
    deleted.Second = DeletedMark;
    const struct {
        const char* name;
        TMeasurement record;
        std::optional<QDateTime> measuredAt;
        bool deleted;
    } cases[] = {
        {"a plain record", MakeRecord(7, 10, 20, 30, 5, 6, 24, 2345.5f, 3, -1.5f), at(2024, 6, 5, 10, 20, 30), false},
        {"deleted: the seconds are the mark", deleted, at(2024, 6, 5, 10, 20, 0), true},
        {"month 13", MakeRecord(7, 10, 20, 30, 5, 13, 24, 2345.5f, 3, -1.5f), std::nullopt, false},
        {"31 February", MakeRecord(7, 10, 20, 30, 31, 2, 24, 2345.5f, 3, -1.5f), std::nullopt, false},
        {"hour 24", MakeRecord(7, 24, 20, 30, 5, 6, 24, 2345.5f, 3, -1.5f), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasurementColumns columns = DecodeMeasurement(Bytes(c.record));
        EXPECT_EQ(columns.number, 7);
        EXPECT_EQ(columns.measuredAt, c.measuredAt);
        EXPECT_EQ(columns.measuredAtText,
                  c.measuredAt ? c.measuredAt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
        EXPECT_EQ(columns.deleted, c.deleted);
        EXPECT_EQ(columns.material, 3);
        EXPECT_FLOAT_EQ(static_cast<float>(columns.density), 2345.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(columns.temperature), -1.5f);
    }
}

}  // namespace
