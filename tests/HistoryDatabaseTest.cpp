#include "history/HistoryDatabase.h"

#include "history/ArchiveImport.h"
#include "history/HistorySettings.h"
#include "history/HistoryWriter.h"
#include "history/MeasurementColumns.h"
#include "support/PostgresServer.h"
#include "support/PumpUntil.h"
#include "support/Records.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const TMeasurement& m) {
    return QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
}

QByteArray Records(int first, int count) {
    return NumberedRecords(first, count);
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

// One server for the whole program: initdb takes seconds.
PostgresServer& Server() {
    static PostgresServer server;
    return server;
}

// The journal's tests on either engine: a SQLite file of the test's own, or
// a new database on the test's own PostgreSQL server.
class JournalTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (IsServer()) {
            if (!Server().Running())
                GTEST_SKIP() << "no PostgreSQL server for the test: " << Server().WhyNot();
            location = Server().NewDatabase();
        } else {
            location = folder.filePath(QStringLiteral("history.sqlite"));
        }
    }
    bool IsServer() const { return QLatin1String(GetParam()) == QLatin1String("PostgreSQL"); }

    QTemporaryDir folder;
    QString location;
};

INSTANTIATE_TEST_SUITE_P(Engines, JournalTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return std::string(info.param); });

// The same meter read again adds nothing new; three more records add three;
// every read-out comes back exactly, in its order, and a cut one is kept as
// cut with what it read.
TEST_P(JournalTest, EachReadOutIsKeptAndOnlyNewMeasurementsAreNew) {
    HistoryDatabase db(location);
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    EXPECT_EQ(db.SchemaVersion(), 1);
    EXPECT_EQ(db.IsServer(), IsServer());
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
TEST_P(JournalTest, AReopenedJournalHoldsWhatItHeld) {
    std::int64_t id = 0;
    {
        HistoryDatabase db(location);
        id = db.Store(Readout(Records(1, 2677))).readout;
        ASSERT_GT(id, 0);
    }
    HistoryDatabase again(location);
    ASSERT_TRUE(again.IsOpen()) << again.Error().toStdString();
    EXPECT_EQ(again.SchemaVersion(), 1);
    EXPECT_EQ(again.Restore(id), Records(1, 2677));
    EXPECT_EQ(again.Store(Readout(Records(1, 2677))).fresh, 0);
}

// Deleting a read-out takes the measurements no other read-out saw, and
// keeps those another one holds; the others restore as before.
TEST_P(JournalTest, DeletingAReadOutKeepsWhatOthersHold) {
    HistoryDatabase db(location);
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    const std::int64_t a = db.Store(Readout(Records(1, 50))).readout;
    const std::int64_t b = db.Store(Readout(Records(41, 20))).readout;  // 10 shared with a, 10 its own
    const std::int64_t other = db.Store(Readout(Records(1, 5), true, QStringLiteral("COM2"))).readout;
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(other, 0);
    EXPECT_EQ(db.CountMeasurements({}), 65);

    ASSERT_TRUE(db.Delete(b)) << db.Error().toStdString();
    EXPECT_EQ(db.CountMeasurements({}), 55) << "b's own ten went";
    EXPECT_EQ(db.Restore(a), Records(1, 50));
    EXPECT_TRUE(db.Restore(b).isEmpty());
    EXPECT_EQ(db.Readouts().size(), 2u);

    ASSERT_TRUE(db.Delete(a));
    EXPECT_EQ(db.CountMeasurements({}), 5) << "the other meter's records stay";
    EXPECT_EQ(db.Restore(other), Records(1, 5));
    EXPECT_TRUE(db.Delete(a)) << "gone already is no failure";
    // Read again, a deleted read-out's records are new again.
    EXPECT_EQ(db.Store(Readout(Records(1, 50))).fresh, 50);
    EXPECT_TRUE(db.IntegrityOk());
}

// The filters by meter, measuring day, material and the deleted mark, and
// the newest of the filtered measurements in archive order.
TEST_P(JournalTest, MeasurementsFilterByMeterDayMaterialAndDeletedMark) {
    HistoryDatabase db(location);
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    // Records n: month 1 + n % 12, day 1 + n % 28, material n % 16.
    QByteArray records = Records(1, 400);
    TMeasurement deleted = MakeRecord(9001, 10, 0, 0, 2, 3, 26, 2100.0f, 5, 20.0f);
    deleted.Second = DeletedMark;
    records += Bytes(deleted);
    records += Bytes(MakeRecord(9002, 10, 0, 0, 31, 2, 26, 2100.0f, 5, 20.0f));  // 31 February
    ASSERT_GT(db.Store(Readout(records)).readout, 0);
    ASSERT_GT(db.Store(Readout(Records(1000, 30), true, QStringLiteral("COM3"))).readout, 0);
    const std::vector<HistoryDatabase::Meter> meters = db.Meters();
    ASSERT_EQ(meters.size(), 2u);
    const std::int64_t usb = meters[0].linkKind == QLatin1String("USB") ? meters[0].id : meters[1].id;

    const auto count = [&](int month, int day, int material) {
        int n = 0;
        for (int i = 1; i <= 400; ++i)
            n += (month == 0 || 1 + i % 12 == month) && (day == 0 || 1 + i % 28 == day) &&
                 (material < 0 || i % 16 == material);
        return n;
    };
    using F = HistoryDatabase::Filter;
    const struct {
        const char* name;
        F filter;
        int expected;
    } cases[] = {
        {"everything", F{}, 432},
        {"one meter", F{usb, {}, {}, {}, true}, 402},
        {"without deleted", F{usb, {}, {}, {}, false}, 401},
        {"one day", F{usb, QDate(2026, 3, 2), QDate(2026, 3, 2), {}, true}, count(3, 2, -1) + 1},
        {"one day, no deleted", F{usb, QDate(2026, 3, 2), QDate(2026, 3, 2), {}, false}, count(3, 2, -1)},
        {"from a day on", F{usb, QDate(2026, 12, 1), {}, {}, true}, count(12, 0, -1)},
        {"up to a day", F{usb, {}, QDate(2026, 1, 31), {}, true}, count(1, 0, -1)},
        {"one material", F{usb, {}, {}, 5, true}, count(0, 0, 5) + 2},
        {"a range that holds nothing", F{usb, QDate(2030, 1, 1), QDate(2030, 12, 31), {}, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db.CountMeasurements(c.filter), c.expected);
        const QByteArray newest = db.NewestMeasurements(c.filter, 1000);
        EXPECT_EQ(newest.size(), c.expected * 24);
    }

    // The newest ten of one month, oldest first: their times ascend, and
    // none is older than any left out.
    const F march{usb, QDate(2026, 3, 1), QDate(2026, 3, 31), {}, true};
    const QByteArray ten = db.NewestMeasurements(march, 10);
    ASSERT_EQ(ten.size(), 240);
    QDateTime last;
    for (int i = 0; i < 10; ++i) {
        const MeasurementColumns m = DecodeMeasurement(QByteArrayView(ten).sliced(i * 24, 24));
        ASSERT_TRUE(m.measuredAt);
        EXPECT_GE(*m.measuredAt, last);
        last = *m.measuredAt;
    }
    const QByteArray all = db.NewestMeasurements(march, 1000);
    EXPECT_EQ(all.right(240), ten);
}

// An archive file lands as a read-out of a meter named after it; imported
// again, it brings nothing new.
TEST_P(JournalTest, AnImportedFileIsAReadOutOfItsOwnMeter) {
    HistoryDatabase db(location);
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    const QByteArray bytes = Records(1, 12) + QByteArray("tail");
    const QDateTime when(QDate(2026, 5, 4), QTime(3, 2, 1));
    const ReadoutResult file = ArchiveFileReadout(QStringLiteral("/lab/road 7.Vel"), bytes, when);
    EXPECT_EQ(file.meter, QStringLiteral("road 7.Vel"));
    EXPECT_EQ(file.Count(), 12);
    const HistoryDatabase::Stored first = db.Store(file);
    EXPECT_EQ(first.fresh, 12);
    EXPECT_TRUE(first.verified);
    EXPECT_EQ(db.Store(file).fresh, 0);
    const HistoryDatabase::Readout newest = db.Readouts().front();
    EXPECT_EQ(newest.meter, QStringLiteral("road 7.Vel"));
    EXPECT_EQ(newest.link, QStringLiteral("Файл"));
    EXPECT_EQ(newest.started, when);
    EXPECT_TRUE(newest.complete);
}

// Two programs storing the same read-out at the same moment give one set of
// measurements: one of them finds all new, the other none.
TEST_P(JournalTest, TwoProgramsStoringTheSameReadOutAtOnceGiveOneSetOfMeasurements) {
    if (!IsServer()) {
        // The SQLite journal is made before, as the window would have it.
        HistoryDatabase made(location);
        ASSERT_TRUE(made.IsOpen());
    }
    QProcess one;
    QProcess two;
    for (QProcess* p : {&one, &two})
        p->start(QStringLiteral(VEL_JOURNAL_STORE), {QStringLiteral("store"), location, QStringLiteral("0"),
                                                     QStringLiteral("1"), QStringLiteral("2677"),
                                                     QStringLiteral("--wait")});
    // Both open, then both told to go at once.
    for (QProcess* p : {&one, &two}) {
        ASSERT_TRUE(p->waitForStarted(HungAfterMs));
        while (!p->canReadLine())
            ASSERT_TRUE(p->waitForReadyRead(HungAfterMs));
        ASSERT_EQ(p->readLine().trimmed(), "ready");
    }
    for (QProcess* p : {&one, &two})
        p->write("go\n");
    int fresh = 0;
    for (QProcess* p : {&one, &two}) {
        ASSERT_TRUE(p->waitForFinished(HungAfterMs));
        const QList<QByteArray> words = p->readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(words.value(0), "stored") << words.join(' ').toStdString();
        fresh += words.value(3).toInt();
        EXPECT_EQ(words.value(4), "1") << "read back equal";
    }
    EXPECT_EQ(fresh, 2677);
    HistoryDatabase db(location);
    EXPECT_EQ(db.CountMeasurements({}), 2677);
    const std::vector<HistoryDatabase::Readout> readouts = db.Readouts();
    ASSERT_EQ(readouts.size(), 2u);
    EXPECT_EQ(db.Meters().size(), 1u);
    for (const HistoryDatabase::Readout& r : readouts)
        EXPECT_EQ(db.Restore(r.id), NumberedRecords(1, 2677));
}

class HistoryDatabaseTest : public ::testing::Test {
protected:
    QString Path() const { return folder.filePath(QStringLiteral("history.sqlite")); }
    QTemporaryDir folder;
};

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

// A journal on a disk that fills up, on one that turns read-only, and one
// another program holds locked: the store says why, in words for the user,
// and everything stored before stays.
TEST_F(HistoryDatabaseTest, AJournalThatCannotBeWrittenSaysWhyAndLosesNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";
    SmallDisk disk("256k");
    ASSERT_TRUE(disk.Mounted());
    const QString path = disk.File("history.sqlite");
    std::int64_t kept = 0;
    {
        HistoryDatabase db(path);
        ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
        kept = db.Store(Readout(Records(1, 100))).readout;
        ASSERT_GT(kept, 0);
    }
    {
        SCOPED_TRACE("a full disk");
        HistoryDatabase db(path);
        ASSERT_TRUE(db.IsOpen());
        QFile filler(disk.File("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        const HistoryDatabase::Stored stored = db.Store(Readout(Records(1000, 2677)));
        EXPECT_EQ(stored.readout, 0);
        EXPECT_TRUE(stored.error.startsWith(QStringLiteral("диск заполнен"))) << stored.error.toStdString();
        ASSERT_TRUE(QFile::remove(disk.File("filler")));
        EXPECT_EQ(db.Restore(kept), Records(1, 100));
        const HistoryDatabase::Stored again = db.Store(Readout(Records(1000, 50)));
        EXPECT_GT(again.readout, 0) << "room again: stored; " << again.error.toStdString();
    }
    {
        SCOPED_TRACE("a read-only disk");
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                          nullptr), 0);
        HistoryDatabase db(path);
        const HistoryDatabase::Stored stored = db.Store(Readout(Records(3000, 10)));
        EXPECT_EQ(stored.readout, 0);
        EXPECT_TRUE(stored.error.startsWith(QStringLiteral("журнал доступен только для чтения")))
            << stored.error.toStdString();
        EXPECT_TRUE(db.MovedAside().isEmpty());
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr, MS_REMOUNT, nullptr), 0);
        HistoryDatabase after(path);
        EXPECT_EQ(after.Restore(kept), Records(1, 100));
        EXPECT_EQ(after.Readouts().size(), 2u);
    }
}

TEST_F(HistoryDatabaseTest, AJournalLockedByAnotherProgramSaysSo) {
    std::int64_t kept = 0;
    {
        HistoryDatabase db(Path());
        kept = db.Store(Readout(Records(1, 10))).readout;
        ASSERT_GT(kept, 0);
    }
    QProcess holder;
    holder.start(QStringLiteral(VEL_JOURNAL_STORE), {QStringLiteral("hold"), Path()});
    ASSERT_TRUE(holder.waitForReadyRead(HungAfterMs));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "holding");
    {
        HistoryDatabase db(Path());
        const HistoryDatabase::Stored stored = db.Store(Readout(Records(50, 10)));
        EXPECT_EQ(stored.readout, 0);
        EXPECT_TRUE(stored.error.startsWith(QStringLiteral("журнал занят другой программой")))
            << stored.error.toStdString();
        EXPECT_TRUE(db.MovedAside().isEmpty());
    }
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(HungAfterMs));
    HistoryDatabase after(Path());
    EXPECT_EQ(after.Restore(kept), Records(1, 10));
    EXPECT_GT(after.Store(Readout(Records(50, 10))).readout, 0) << "let go: stored";
}

// Killed with -9 at random moments while it stores read-out after read-out,
// the program leaves a journal that opens, checks out whole, and holds every
// read-out whose commit returned, each whole, and no partial one.
TEST_F(HistoryDatabaseTest, AStoreKilledAtAnyMomentLeavesWholeReadOutsOnly) {
    constexpr int Stores = 50;
    constexpr int RecordsEach = 2677;
    // Output lines of a store process as they come, with the time since its
    // journal was open.
    struct Line {
        QByteArray text;
        qint64 at;
    };
    const auto run = [&](const QString& path, int from, const std::function<bool(qint64 sinceReady)>& killNow) {
        std::vector<Line> lines;
        QProcess store;
        store.start(QStringLiteral(VEL_JOURNAL_STORE), {QStringLiteral("store"), path, QString::number(from),
                                                        QString::number(Stores), QString::number(RecordsEach)});
        EXPECT_TRUE(store.waitForStarted(HungAfterMs));
        QElapsedTimer sinceReady;
        QByteArray pending;
        while (store.state() != QProcess::NotRunning) {
            store.waitForReadyRead(1);
            pending += store.readAllStandardOutput();
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                if (pending.startsWith("ready"))
                    sinceReady.start();
                lines.push_back({pending.left(end), sinceReady.isValid() ? sinceReady.elapsed() : 0});
            }
            if (sinceReady.isValid() && killNow(sinceReady.elapsed())) {
                store.kill();
                break;
            }
        }
        if (store.state() != QProcess::NotRunning) {
            EXPECT_TRUE(store.waitForFinished(HungAfterMs));
        }
        pending += store.readAllStandardOutput();
        for (const QByteArray& line : pending.split('\n'))
            if (!line.isEmpty())
                lines.push_back({line, sinceReady.isValid() ? sinceReady.elapsed() : 0});
        return lines;
    };

    // How long one store takes on this machine, in this build: the kills
    // below fall within the first three stores of each run.
    qint64 storeMs = 0;
    for (const Line& line : run(folder.filePath(QStringLiteral("timing.sqlite")), Stores - 2,
                                [](qint64) { return false; }))
        if (line.text.startsWith("stored")) {
            storeMs = line.at;
            break;
        }
    ASSERT_GT(storeMs, 0);

    QRandomGenerator random(20261213);
    std::map<int, std::int64_t> committed;  // read-out k -> its id, as told before the kill
    int next = 0;
    for (int round = 0; next < Stores && round < 1000; ++round) {
        SCOPED_TRACE(round);
        // Somewhere in the middle of one of the next stores.
        const qint64 killAt = random.bounded(static_cast<qint64>(3 * storeMs + 1));
        for (const Line& line : run(Path(), next, [&](qint64 since) { return since >= killAt; })) {
            const QList<QByteArray> words = line.text.split(' ');
            if (words.value(0) == "stored")
                committed[words.value(1).toInt()] = words.value(2).toLongLong();
        }
        next = committed.empty() ? 0 : committed.rbegin()->first + 1;
    }
    ASSERT_EQ(next, Stores);

    HistoryDatabase db(Path());
    ASSERT_TRUE(db.IsOpen()) << db.Error().toStdString();
    EXPECT_TRUE(db.MovedAside().isEmpty());
    EXPECT_TRUE(db.IntegrityOk());
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    std::map<int, int> seen;
    for (const HistoryDatabase::Readout& r : db.Readouts()) {
        const int k = static_cast<int>(base.secsTo(r.started));
        ++seen[k];
        EXPECT_EQ(r.stored, RecordsEach) << "read-out " << k;
        EXPECT_EQ(db.Restore(r.id), NumberedRecords(5 * k + 1, RecordsEach)) << "read-out " << k << " whole";
    }
    for (const auto& [k, id] : committed)
        EXPECT_EQ(seen.count(k), 1u) << "read-out " << k << " (id " << id << ") committed, then lost";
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
        {"", "journal/lab.sqlite", true, "/data/journal/lab.sqlite"},
        {"", "postgresql://lab@server:5432/vel", true, "postgresql://lab@server:5432/vel"},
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
