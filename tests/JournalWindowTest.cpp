// The journal of read-outs through the main window: every read-out over the
// simulated USB meter lands in the journal, the status bar's panel of its own
// tells what is new and whether all is kept, a journal that cannot be
// written never costs a read-out, and the journal's window lists, filters,
// opens, deletes and adds.

#include "ui/TForm1.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/StringGrid.h"
#include "history/HistoryDatabase.h"
#include "history/widgets/JournalWindow.h"
#include "link/UsbLinkState.h"
#include "platform/MessageBox.h"
#include "support/FakeEnvironment.h"
#include "support/PumpUntil.h"
#include "support/Records.h"
#include "support/SimulatedUsbMeter.h"
#include "support/SmallDisk.h"
#include "ui/StatusBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <iostream>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace MessageBox;

const QString AllKept = QStringLiteral("все записи сохранены");

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class JournalWindowTest : public ::testing::Test {
protected:
    JournalWindowTest() {
        meter.Set("VELSIM_IDENT", "VEL-1 N17");
        Settings();
    }
    ~JournalWindowTest() override {
        form.reset();
        Archive.Count = 0;
    }
    void Settings(const QByteArray& history = {}) {
        env.WriteSettings("[Config]\nCOMPortNumber=USB\n" + history);
    }
    QString Journal() const { return env.folder.filePath(QStringLiteral("history.sqlite")); }

    void Start() { form = std::make_unique<TForm1>(env.Get()); }
    QString Status() const { return form->StatusBar1->PanelText(0); }
    QString Panel() const { return form->JournalPanel ? form->JournalPanel->text() : QString(); }
    bool Resting() const { return LinkState.load() == LinkStates::Idle; }
    // The read-out shown, and its outcome in the journal's panel.
    bool ReadsAndKeeps(const QString& status, const QString& panel) {
        return PumpUntil([&] { return Resting() && Status() == status && Panel().startsWith(panel); });
    }
    void ReadAgain() { form->ARead->trigger(); }
    QStringList TableTexts() const {
        QStringList texts;
        const TStringGrid& grid = form->Grid();
        for (int row = 0; row < grid.RowCount(); ++row)
            for (int col = 0; col < grid.ColCount(); ++col)
                texts << grid.Cells(col, row);
        return texts;
    }

    SimulatedUsbMeter meter;
    FakeEnvironment env;
    std::unique_ptr<TForm1> form;
};

// Read, read again, three more on the meter, then a read cut short: each
// lands in the journal; only what is new counts as new; the cut one is kept
// with what it read and never gets the mark that all is kept.
TEST_F(JournalWindowTest, EachReadOutLandsInTheJournalAndThePanelSaysWhatIsNew) {
    meter.Set("VELSIM_RECORDS", "25");
    Start();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 25"), QStringLiteral("новых: 25 из 25")));
    EXPECT_TRUE(Panel().endsWith(AllKept)) << Panel().toStdString();
    const QByteArray first = ArchiveFileImage(Archive).toByteArray();

    ReadAgain();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 25"), QStringLiteral("новых: 0 из 25")));
    EXPECT_TRUE(Panel().endsWith(AllKept));

    meter.Set("VELSIM_RECORDS", "28");
    ReadAgain();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 28"), QStringLiteral("новых: 3 из 28")));
    EXPECT_TRUE(Panel().endsWith(AllKept));

    meter.Set("VELSIM_RECORDS", "200");
    meter.Set("VELSIM_FAULTS", "record:timeout-after=100");
    ReadAgain();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("LibUsb: Тайм-аут"), QStringLiteral("новых: 72 из 100")));
    EXPECT_FALSE(Panel().contains(AllKept)) << Panel().toStdString();
    EXPECT_EQ(Archive.Count, 100);
    EXPECT_TRUE(env.messageBoxes.shown.empty());

    HistoryDatabase db(Journal());
    const std::vector<HistoryDatabase::Readout> readouts = db.Readouts();
    ASSERT_EQ(readouts.size(), 4u);
    EXPECT_FALSE(readouts[0].complete);
    EXPECT_EQ(readouts[0].stored, 100);
    EXPECT_EQ(readouts[0].announced, 200);
    EXPECT_EQ(readouts[0].link, QStringLiteral("USB"));
    EXPECT_EQ(readouts[0].meter, QStringLiteral("VEL-1 N17"));
    EXPECT_TRUE(readouts[3].complete);
    EXPECT_EQ(db.Restore(readouts[3].id), first);
    EXPECT_EQ(db.CountMeasurements({}), 100);
}

// A read-out restored from the journal gives the same table, and Save writes
// the same file as after the read itself.
TEST_F(JournalWindowTest, ARestoredReadOutSavesTheSameFile) {
    meter.Set("VELSIM_RECORDS", "40");
    Start();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 40"), QStringLiteral("новых: 40 из 40")));
    const QString afterRead = env.folder.filePath(QStringLiteral("read.Vel"));
    const QString afterRestore = env.folder.filePath(QStringLiteral("restored.Vel"));
    env.fileDialogs.answers = {afterRead, afterRestore};
    form->ASave->trigger();
    const QStringList rows = TableTexts();

    // Something else in the table meanwhile.
    meter.Set("VELSIM_RECORDS", "3");
    ReadAgain();
    ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 3"), QStringLiteral("новых: 0 из 3")));

    form->AJournal->trigger();
    ASSERT_TRUE(form->journalWindow);
    JournalWindow& journal = *form->journalWindow;
    ASSERT_EQ(journal.ReadoutTable->rowCount(), 2);
    EXPECT_EQ(journal.ReadoutTable->item(0, 3)->text(), QStringLiteral("3"));
    EXPECT_EQ(journal.ReadoutTable->item(1, 3)->text(), QStringLiteral("40"));
    journal.ReadoutTable->selectRow(1);
    journal.OpenSelectedReadout();
    EXPECT_EQ(Archive.Count, 40);
    EXPECT_EQ(TableTexts(), rows);
    EXPECT_EQ(Status(), QStringLiteral("Считано из журнала записей: 40"));
    form->ASave->trigger();
    ASSERT_FALSE(ReadFile(afterRead).isEmpty());
    EXPECT_EQ(ReadFile(afterRestore), ReadFile(afterRead));
}

// The journal's window: the measurements filtered, more than the archive
// holds opened as its newest with a word about it, a read-out deleted only
// after Yes, and archive files added under meters named after them.
TEST_F(JournalWindowTest, TheJournalWindowFiltersOpensDeletesAndAdds) {
    {
        HistoryDatabase db(Journal());
        for (int k = 0; k < 2; ++k) {
            ReadoutResult r;
            r.link = QStringLiteral("USB");
            r.meter = QStringLiteral("VEL-1 N%1").arg(k);
            r.records = NumberedRecords(1 + k * 2000, 2000);
            r.announced = 2000;
            r.complete = true;
            ASSERT_GT(db.Store(r).readout, 0);
        }
    }
    meter.Set("VELSIM_ABSENT", "1");
    Start();
    form->AJournal->trigger();
    ASSERT_TRUE(form->journalWindow);
    JournalWindow& journal = *form->journalWindow;
    EXPECT_EQ(journal.FoundCount(), 4000);
    EXPECT_EQ(journal.FoundLabel->text(), QStringLiteral("Найдено измерений: 4000"));

    // Material 5 of the first meter: records n with n % 16 == 5 among 1..2000.
    HistoryDatabase::Filter filter;
    filter.meter = HistoryDatabase(Journal()).Meters().front().id;
    filter.material = 5;
    journal.SetFilter(filter);
    EXPECT_EQ(journal.FoundCount(), 125);
    EXPECT_EQ(journal.MeasurementTable->model()->rowCount(), 125);
    journal.OpenFilteredMeasurements();
    EXPECT_EQ(Archive.Count, 125);
    EXPECT_TRUE(env.messageBoxes.shown.empty());

    journal.SetFilter({});
    journal.OpenFilteredMeasurements();
    EXPECT_EQ(Archive.Count, ArchiveCapacity);
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(env.messageBoxes.shown[0].text,
              QStringLiteral("Найдено измерений: 4000. В таблицу взяты последние 2677 из них."));

    env.messageBoxes.shown.clear();
    env.messageBoxes.answers = {IDNO, IDYES};
    journal.ReadoutTable->selectRow(0);
    journal.DeleteSelectedReadout();
    EXPECT_EQ(journal.ReadoutTable->rowCount(), 2) << "No keeps it";
    journal.ReadoutTable->selectRow(0);
    journal.DeleteSelectedReadout();
    ASSERT_EQ(env.messageBoxes.shown.size(), 2u);
    EXPECT_TRUE(env.messageBoxes.shown[1].text.startsWith(QStringLiteral("Удалить из журнала считывание")));
    EXPECT_EQ(env.messageBoxes.shown[1].type & 0xf, MB_YESNO);
    EXPECT_EQ(journal.ReadoutTable->rowCount(), 1);
    EXPECT_EQ(journal.FoundCount(), 2000);

    const QString file = env.folder.filePath(QStringLiteral("road 7.Vel"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(NumberedRecords(1, 30));
    out.close();
    env.messageBoxes.shown.clear();
    EXPECT_EQ(journal.ImportFiles({file, env.folder.filePath(QStringLiteral("missing.Vel"))}), 1);
    ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
    EXPECT_TRUE(env.messageBoxes.shown[0].text.startsWith(
        QStringLiteral("Добавлено файлов: 1, новых измерений: 30.\nНе добавлены:\nmissing.Vel")))
        << env.messageBoxes.shown[0].text.toStdString();
    EXPECT_EQ(journal.ReadoutTable->item(0, 1)->text(), QStringLiteral("road 7.Vel"));
    EXPECT_EQ(journal.ReadoutTable->item(0, 2)->text(), QStringLiteral("Файл"));
}

// With the journal off nothing is written, the window has no journal panel,
// and the journal's window says it is off.
TEST_F(JournalWindowTest, AJournalTurnedOffKeepsNothing) {
    Settings("[History]\nEnabled=N\n");
    meter.Set("VELSIM_RECORDS", "5");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Resting() && Status() == QStringLiteral("VEL-1 N17; Считано записей: 5"); }));
    EXPECT_EQ(form->JournalPanel, nullptr);
    form->AJournal->trigger();
    ASSERT_TRUE(form->journalWindow);
    EXPECT_TRUE(form->journalWindow->StateLabel->text().startsWith(QStringLiteral("Журнал считываний отключён")));
    EXPECT_FALSE(form->journalWindow->Tabs->isEnabled());
    form.reset();
    EXPECT_FALSE(QFile::exists(Journal()));
}

// A journal that is damaged, locked by another program, on a full disk or a
// read-only one: the read-out shows as always, the panel says why the
// journal was not written, and what the journal held stays. The lock is
// held by a connection of this process (the journal's own tests hold it from
// another process; a fork beside the window's threads is more than the
// thread sanitizer follows).
TEST_F(JournalWindowTest, AJournalThatFailsNeverCostsAReadOut) {
    const bool root = ::geteuid() == 0;
    SmallDisk disk("256k");
    const QString onDisk = disk.File("history.sqlite");
    struct Case {
        const char* name;
        std::function<QString()> prepare;  // the journal's path
        QString panel;                     // how the panel starts
        bool needsRoot;
    };
    const auto seeded = [&](const QString& path) {
        HistoryDatabase db(path);
        ReadoutResult r;
        r.link = QStringLiteral("USB");
        r.meter = QStringLiteral("VEL-1 N17");
        r.records = NumberedRecords(5000, 10);
        r.announced = 10;
        r.complete = true;
        EXPECT_GT(db.Store(r).readout, 0);
        return path;
    };
    const Case cases[] = {
        {"locked by another program",
         [&] {
             seeded(Journal());
             QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
             holder.setDatabaseName(Journal());
             EXPECT_TRUE(holder.open());
             EXPECT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
             return Journal();
         },
         QStringLiteral("Журнал не записан: журнал занят другой программой"), false},
        {"random bytes",
         [&] {
             QFile file(Journal());
             file.open(QIODevice::WriteOnly);
             QByteArray junk(64 * 1024, '\0');
             QRandomGenerator random(7);
             for (char& c : junk)
                 c = static_cast<char>(random.bounded(256));
             file.write(junk);
             return Journal();
         },
         QStringLiteral("новых: 12 из 12 — все записи сохранены"), false},
        {"a full disk",
         [&] {
             seeded(onDisk);
             QFile filler(disk.File("filler"));
             filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size()) {
             }
             return onDisk;
         },
         QStringLiteral("Журнал не записан: диск заполнен"), true},
        {"a read-only disk",
         [&] {
             QFile::remove(disk.File("filler"));
             ::mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
             return onDisk;
         },
         QStringLiteral("Журнал не записан: журнал доступен только для чтения"), true},
    };
    meter.Set("VELSIM_RECORDS", "12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !(root && disk.Mounted())) {
            std::cout << "skipped: " << c.name << " needs a small disk of its own, mounted by root\n";
            continue;
        }
        const QString path = c.prepare();
        Settings("[History]\nDatabase=" + path.toUtf8() + "\n");
        env.messageBoxes.shown.clear();
        Archive.Count = 0;
        Start();
        ASSERT_TRUE(ReadsAndKeeps(QStringLiteral("VEL-1 N17; Считано записей: 12"), c.panel)) << Panel().toStdString();
        EXPECT_EQ(Archive.Count, 12);
        EXPECT_EQ(form->Grid().Cells(0, 1), QStringLiteral("(12)"));
        form.reset();
        if (QSqlDatabase::contains(QStringLiteral("holder"))) {
            {
                QSqlDatabase holder = QSqlDatabase::database(QStringLiteral("holder"));
                QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
                holder.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        }
        if (QLatin1String(c.name) == QLatin1String("random bytes")) {
            ASSERT_EQ(env.messageBoxes.shown.size(), 1u);
            const QString& text = env.messageBoxes.shown[0].text;
            EXPECT_TRUE(text.contains(Journal() + QStringLiteral(".corrupt-"))) << text.toStdString();
            QFile::remove(Journal());
        } else {
            EXPECT_TRUE(env.messageBoxes.shown.empty());
            if (path == Journal()) {
                EXPECT_EQ(HistoryDatabase(path).CountMeasurements({}), 10) << "what the journal held stays";
            }
        }
    }
    if (root && disk.Mounted()) {
        // Writable again, with room: what the journal held is there.
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr, MS_REMOUNT, nullptr), 0);
        EXPECT_EQ(HistoryDatabase(onDisk).CountMeasurements({}), 10);
    }
}

}  // namespace
