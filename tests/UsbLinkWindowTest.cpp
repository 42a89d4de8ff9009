#include "ui/TForm1.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"
#include "platform/Ticks.h"
#include "protocol/DeviceRecord.h"
#include "link/UsbLinkState.h"
#include "sim/GeneratedArchive.h"
#include "support/FakeEnvironment.h"
#include "support/PumpUntil.h"
#include "support/Records.h"
#include "support/SimulatedUsbMeter.h"
#include "support/UiHeartbeat.h"
#include "thread/TBMThread.h"
#include "transport/LibUsbWin32.h"
#include "ui/StatusBar.h"
#include "ui/TShape.h"
#include "ui/TfrmConfig.h"
#include "ui/TfrmScreenshot.h"
#include "app/MessageTable.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString NotConnected = QStringLiteral(
    "Прибор не подключен к шине USB или выключен. Включите прибор, подключите его к шине USB и перезапустите "
    "программу.");

// The worker component's threads (named so) running in this process now.
int WorkerThreads() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "TBMThread")
            ++count;
    }
    return count;
}

// The main window in USB mode over the simulated meter.
class UsbLinkWindowTest : public ::testing::Test {
protected:
    UsbLinkWindowTest() {
        meter.Set("VELSIM_IDENT", "VEL-1 N17");
        env.WriteSettings("[Config]\nCOMPortNumber=USB\n[Debug]\nLogUSB=Y\n");
        // An archive from before, to tell what a read left in place.
        for (int i = 0; i < 7; ++i)
            Archive.Records[i] = MakeRecord(static_cast<std::uint16_t>(100 + i), 0, 0, 0, 1, 1, 20, 1.0f, 0, 0.0f);
        Archive.Count = 7;
    }
    ~UsbLinkWindowTest() override {
        form.reset();
        Archive.Count = 0;
    }

    void Start() {
        started.start();
        form = std::make_unique<TForm1>(env.Get());
    }
    QString Status() const { return form->StatusBar1->PanelText(0); }
    bool Resting() const { return LinkState.load() == LinkStates::Idle; }
    // Waits until the worker rests with status panel 0 reading text.
    bool RestsWith(const QString& text) const {
        return PumpUntil([&] { return Resting() && Status() == text; });
    }

    SimulatedUsbMeter meter;
    FakeEnvironment env;
    std::unique_ptr<TForm1> form;
    QElapsedTimer started;
};

TEST_F(UsbLinkWindowTest, StartWithTheMeterReadsTheArchiveAtOnce) {
    meter.Set("VELSIM_RECORDS", "25");
    Start();
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 25")));
    EXPECT_GE(started.elapsed(), 450);  // the worker's first pause
    EXPECT_EQ(Archive.Count, 25);
    EXPECT_EQ(form->Grid().RowCount(), 27);
    EXPECT_EQ(form->Grid().Cells(0, 1), QStringLiteral("(25)"));
    EXPECT_FALSE(form->ProgressBar1->isVisibleTo(form->StatusBar1));
    EXPECT_EQ(form->ShapeLink->BrushColor(), clBtnFace);
    EXPECT_TRUE(env.messageBoxes.shown.empty());
}

// The first read uses the bar as the window was designed (0 of 100) until the
// count sets its end; a step for every record then fills it exactly.
TEST_F(UsbLinkWindowTest, TheFirstReadsProgressRunsFromZeroToTheCount) {
    meter.Set("VELSIM_RECORDS", "40");
    Start();
    std::vector<int> positions;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 40")));
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(*std::min_element(positions.begin(), positions.end()), 0);
    EXPECT_EQ(positions.back(), 40);
    EXPECT_EQ(form->ProgressBar1->maximum(), 40);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "the steps come in order";
}

TEST_F(UsbLinkWindowTest, OutcomesOfAReadAsTheWindowShowsThem) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> settings;
        QString status;
        int count;
        int rows;  // of the table, its two header rows included
    };
    const QByteArray longIdent(100, 'A');
    const Case cases[] = {
        {"identification of 100 characters",
         {{"VELSIM_IDENT", longIdent.constData()}, {"VELSIM_RECORDS", "2"}},
         QString(63, QLatin1Char('A')) + QStringLiteral("; Считано записей: 2"),
         2,
         4},
        {"count answer of length 4",
         {{"VELSIM_FAULTS", "count:length=4"}},
         QStringLiteral("Неверный формат данных, возможно версия прибора не соответствует программе"),
         7,
         3},
        {"no records", {{"VELSIM_RECORDS", "0"}}, QStringLiteral("VEL-1 N17; Архив пуст"), 7, 3},
        {"time-out after 5 records",
         {{"VELSIM_RECORDS", "20"}, {"VELSIM_FAULTS", "record:timeout-after=5"}},
         QStringLiteral("LibUsb: Тайм-аут"),
         5,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meter.Reset();
        meter.Set("VELSIM_IDENT", "VEL-1 N17");
        for (const auto& [name, value] : c.settings)
            meter.Set(name, value);
        Archive.Count = 7;
        Start();
        ASSERT_TRUE(RestsWith(c.status)) << Status().toStdString();
        EXPECT_EQ(Archive.Count, c.count);
        EXPECT_EQ(form->Grid().RowCount(), c.rows);
        form.reset();
    }
}

TEST_F(UsbLinkWindowTest, PluggingTheMeterInStartsTheRead) {
    meter.Set("VELSIM_ABSENT", "1");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Status() == NotConnected; }));
    EXPECT_EQ(LinkState.load(), LinkStates::FindMeter);
    meter.Set("VELSIM_ABSENT", "0");
    EXPECT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 10")));
}

// What the meter may do wrong, end to end through the window over USB: the
// window keeps serving its events, the status line and the link indicator
// tell what happened, the archive holds exactly the records read (a read cut
// short keeps those it got), and Exit ends the worker.
struct UsbFault {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;  // on top of ten records
    QString status;
    bool failed;  // the link indicator turns red, then grey when the worker rests
    // Records of the meter's in the archive: -1 the archive of before is kept.
    int count;
};

class UsbFaultMatrixTest : public UsbLinkWindowTest {
protected:
    void ExpectOutcome(const UsbFault& c) {
        SCOPED_TRACE(c.name);
        meter.Reset();
        meter.Set("VELSIM_IDENT", "VEL-1 N17");
        meter.Set("VELSIM_RECORDS", "10");
        for (const auto& [name, value] : c.settings)
            meter.Set(name, value);
        for (int i = 0; i < 7; ++i)
            Archive.Records[i] = MakeRecord(static_cast<std::uint16_t>(100 + i), 0, 0, 0, 1, 1, 20, 1.0f, 0, 0.0f);
        Archive.Count = 7;
        env.processExit.codes.clear();
        Start();

        UiHeartbeat heartbeat;
        bool red = false;
        QObject::connect(form->ShapeLink, &TShape::BrushColorChanged, [&](TColor colour) { red = red || colour == clRed; });
        // A read that failed rests.
        const bool ended = PumpUntil([&] { return Status() == c.status && LinkState.load() == LinkStates::Idle; });
        EXPECT_TRUE(ended) << "status: " << Status().toStdString();
        EXPECT_TRUE(PumpUntil([&] { return form->ShapeLink->BrushColor() == clBtnFace; }));
        EXPECT_EQ(red, c.failed);
        EXPECT_GT(heartbeat.Beats(), 0);
        EXPECT_LT(heartbeat.LongestGapMs(), ResponsiveGapMs);

        if (c.count == -1) {
            EXPECT_EQ(Archive.Count, 7);
            EXPECT_EQ(Archive.Records[6].Number, 106);
        } else {
            EXPECT_EQ(Archive.Count, c.count);
            const std::vector<ArchiveEntry> held = GenerateArchive(std::max(c.count, 10));
            for (int i = 0; i < std::min(Archive.Count, std::max(c.count, 10)); ++i) {
                DeviceRecord read = ToDeviceRecord(Archive.Records[i]);
                read[9] = held[i].record[9];  // the slot's own byte: a read keeps it
                ASSERT_EQ(read, held[i].record) << "record " << i;
            }
        }

        form->AExit->trigger();
        EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
        EXPECT_EQ(form->BMThreadUSB, nullptr);
        EXPECT_EQ(WorkerThreads(), 0);
        EXPECT_EQ(meter.OpenHandles(), 0);
        form.reset();
    }
};

TEST_F(UsbFaultMatrixTest, EachFaultOfTheMeterEndsAsItShould) {
    const QString timeOut = QStringLiteral("LibUsb: Тайм-аут");
    const QString formatError =
        QStringLiteral("Неверный формат данных, возможно версия прибора не соответствует программе");
    const QString ten = QStringLiteral("VEL-1 N17; Считано записей: 10");
    const UsbFault cases[] = {
        {"silence", {{"VELSIM_FAULTS", "ident:no-answer"}}, timeOut, true, -1},
        {"a short answer", {{"VELSIM_FAULTS", "count:short=4"}}, timeOut, true, -1},
        // USB answers carry no checksum to spoil.
        {"a wrong checksum", {{"VELSIM_FAULTS", "record:wrong-checksum"}}, ten, false, 10},
        {"a trickling answer", {{"VELSIM_FAULTS", "record:trickle=1/30"}}, ten, false, 10},
        {"a count length of 4", {{"VELSIM_FAULTS", "count:length=4"}}, formatError, true, -1},
        {"a count length of 0", {{"VELSIM_FAULTS", "count:length=0"}}, formatError, true, -1},
        {"a time-out after 5 records", {{"VELSIM_FAULTS", "record:timeout-after=5"}}, timeOut, true, 5},
        {"unplugged in the middle of a read", {{"VELSIM_FAULTS", "record:unplug-after=4"}},
         QStringLiteral("LibUsb: Нет такого устройства"), true, 4},
        {"garbage", {{"VELSIM_FAULTS", "count:garbage=3"}}, formatError, true, -1},
        // Answers cut short are no answers: only whole records are stored.
        {"a count cut to one byte", {{"VELSIM_RECORDS", "256"}, {"VELSIM_FAULTS", "count:short=5"}}, formatError,
         true, -1},
        {"the last record cut short", {{"VELSIM_FAULTS", "record:short=234"}}, formatError, true, 9},
        {"the fourth record cut short", {{"VELSIM_FAULTS", "record:short=90"}}, formatError, true, 3},
        {"slower than the time-outs", {{"VELSIM_LATENCY", "700"}}, timeOut, true, -1},
    };
    for (const UsbFault& c : cases)
        ExpectOutcome(c);
}

TEST_F(UsbFaultMatrixTest, AMeterWithMoreRecordsThanTheArchiveHoldsFillsItAndStops) {
    ExpectOutcome({"more records than the archive holds",
                   {{"VELSIM_RECORDS", "2700"}, {"VELSIM_LATENCY", "0"}},
                   QStringLiteral("VEL-1 N17; Считано записей: 2677"),
                   false,
                   2677});
}

TEST_F(UsbLinkWindowTest, ReadAsksForANewReadOnlyWhenTheWorkerRests) {
    meter.Set("VELSIM_LATENCY", "150");  // a read that takes a while
    meter.Set("VELSIM_RECORDS", "3");
    Start();
    ASSERT_TRUE(PumpUntil([&] { return LinkState.load() == LinkStates::RecordCount; }));
    form->ARead->trigger();
    EXPECT_NE(LinkState.load(), LinkStates::FindMeter);
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 3")));
    EXPECT_EQ(meter.Taken("ident"), 1);

    form->ARead->trigger();
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(LinkState.load(), LinkStates::FindMeter);
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 3")));
    EXPECT_EQ(meter.Taken("ident"), 2);
}

// The port dialog lets the links go when the user chooses, even in the middle
// of a read: the read fails, and the next Read reads the meter afresh, whatever
// was chosen (the worker serves Read until the next start), without what the
// meter still had to send from the read cut off.
TEST_F(UsbLinkWindowTest, AChoiceInThePortDialogDuringAReadLeavesTheNextReadClean) {
    for (const char* choice : {"USB", "COM1"}) {
        SCOPED_TRACE(choice);
        meter.Reset();
        meter.Set("VELSIM_IDENT", "VEL-1 N17");
        meter.Set("VELSIM_RECORDS", "40");
        meter.Set("VELSIM_FAULTS", "record:trickle=1/30");  // more than a second of records to cut off
        Archive.Count = 7;
        Start();
        ASSERT_TRUE(PumpUntil([&] { return LinkState.load() == LinkStates::Records && form->ProgressBar1->value() > 3; }));
        {
            TfrmConfig dialog(form->ComPorts(), LibUSB, form.get());
            dialog.ComboBoxCOMPortNum->setCurrentIndex(dialog.ComboBoxCOMPortNum->findText(QLatin1String(choice)));
            dialog.ComboBoxCOMPortNumChange();
        }
        ASSERT_TRUE(PumpUntil([&] { return Resting(); }));
        EXPECT_LT(Archive.Count, 40) << "the read was cut off";

        meter.Set("VELSIM_FAULTS", nullptr);
        form->ARead->trigger();
        ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 40"))) << Status().toStdString();
        ASSERT_EQ(Archive.Count, 40);
        const std::vector<ArchiveEntry> held = GenerateArchive(40);
        for (int i = 0; i < 40; ++i) {
            DeviceRecord read = ToDeviceRecord(Archive.Records[i]);
            read[9] = held[i].record[9];  // the slot's own byte: a read keeps it
            ASSERT_EQ(read, held[i].record) << "record " << i;
        }
        form.reset();
    }
}

// Exit in the middle of a read leaves the meter with the rest of its answer;
// the next start reads it afresh all the same.
TEST_F(UsbLinkWindowTest, AReadCutOffByExitLeavesTheNextStartClean) {
    meter.Set("VELSIM_RECORDS", "40");
    meter.Set("VELSIM_FAULTS", "record:trickle=1/30");  // more than a second of records to cut off
    Start();
    ASSERT_TRUE(PumpUntil([&] { return LinkState.load() == LinkStates::Records && form->ProgressBar1->value() > 3; }));
    form->AExit->trigger();
    form.reset();

    meter.Set("VELSIM_FAULTS", nullptr);
    Start();
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 40"))) << Status().toStdString();
    EXPECT_EQ(Archive.Count, 40);
}

TEST_F(UsbLinkWindowTest, ExitInTheMiddleOfAFullReadEndsTheWorkerFirst) {
    meter.Set("VELSIM_RECORDS", "2677");
    meter.Set("VELSIM_FAULTS", "record:trickle=1/2");  // every record 2 ms after the one before
    Start();
    ASSERT_TRUE(PumpUntil([&] { return form->ProgressBar1->value() > 100; }));
    ASSERT_EQ(WorkerThreads(), 1);

    form->AExit->trigger();

    // The worker did not finish the read first (that would take over five
    // seconds; how long Exit takes is scripts/bench's): the archive of
    // before is kept and the table stays as the count left it.
    EXPECT_EQ(Archive.Count, 7);
    EXPECT_EQ(form->Grid().RowCount(), 3);
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
    // By the time the process would end, nothing of the worker runs any more.
    EXPECT_EQ(form->BMThreadUSB, nullptr);
    EXPECT_EQ(WorkerThreads(), 0);
    EXPECT_FALSE(LibUSB.isLibraryLoaded());
    EXPECT_EQ(meter.OpenHandles(), 0);
}

// The rendering of a read processes window events while the worker waits for
// it to end: commands run from inside it.
class UsbRenderingTest : public UsbLinkWindowTest {
protected:
    static constexpr int Records = 300;

    // Starts the window on a meter of Records records and runs command once,
    // from inside the rendering of their table.
    void DuringTheRendering(const std::function<void()>& command) {
        meter.Set("VELSIM_RECORDS", std::to_string(Records));
        meter.Set("VELSIM_LATENCY", "0");
        Start();
        QObject::connect(&watch, &QTimer::timeout, [this, command] {
            const TStringGrid& grid = form->Grid();
            if (!ran && grid.RowCount() == Records + 2 && grid.Cells(1, Records + 1).isEmpty()) {
                ran = true;
                command();
            }
        });
        watch.start(0);
    }
    bool Rendered() const { return !form->Grid().Cells(1, Records + 1).isEmpty(); }

    QTimer watch;
    bool ran = false;
};

TEST_F(UsbRenderingTest, ExitWaitsForTheEndOfTheRendering) {
    DuringTheRendering([this] {
        form->AExit->trigger();
        EXPECT_TRUE(env.processExit.codes.empty());  // not from inside the rendering
    });
    ASSERT_TRUE(PumpUntil([&] { return !env.processExit.codes.empty(); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
    EXPECT_EQ(form->BMThreadUSB, nullptr);
    EXPECT_TRUE(Rendered()) << "the rendering went to its end";
}

// Closed by its title bar or Alt+F4: the close waits for the rendering as
// Exit does, and the window stays meanwhile, so Qt does not quit first and
// drop the exit; the settings are saved.
TEST_F(UsbRenderingTest, ClosingTheWindowRunsTheExitAfterTheRendering) {
    bool lastWindowClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastWindowClosed = true; });
    DuringTheRendering([this] {
        EXPECT_FALSE(form->close()) << "the close waits";
        EXPECT_TRUE(form->isVisible());
    });
    ASSERT_TRUE(PumpUntil([&] { return !env.processExit.codes.empty() || lastWindowClosed; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(lastWindowClosed) << "Qt would have quit before the exit ran";
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
    EXPECT_TRUE(Rendered());
    EXPECT_FALSE(ReadSetting(QStringLiteral("FormMain"), QStringLiteral("Width"), {}, 9).isEmpty())
        << "the window's place was saved";
}

// The screen window asked for a picture while the worker waits for the table
// to be drawn: the request waits for the drawing, not the other way round,
// and both end.
TEST_F(UsbRenderingTest, TheScreenWindowOpenedDuringTheRenderingGetsItsPictureAfterIt) {
    // A hang fails the test instead of blocking it: the screen window gives
    // its request up when closed.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [this] {
        if (form->frmScreenshot)
            form->frmScreenshot->close();
    });
    DuringTheRendering([&] {
        rescue.start(HungAfterMs / 2);
        form->AScreenshot->trigger();
    });
    ASSERT_TRUE(PumpUntil([&] { return Resting() && Status() == MessageText(TextScreenRead); }))
        << Status().toStdString();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Rendered());
    EXPECT_EQ(Archive.Count, Records);
    EXPECT_EQ(meter.Taken("screen"), 1);
    ASSERT_TRUE(form->frmScreenshot);
    // The meter's own frame at its top-left dot, inside the window's gap.
    const QImage& picture = form->frmScreenshot->Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixel(2, 2), picture.pixel(1, 1)) << "the meter's picture is shown";
    form->frmScreenshot->close();
}

// How long it takes (about 10 ms) is scripts/bench's to tell.
TEST_F(UsbLinkWindowTest, ExitWhileTheWorkerRestsEndsItAndReleasesTheLibrary) {
    meter.Set("VELSIM_RECORDS", "3");
    Start();
    ASSERT_TRUE(RestsWith(QStringLiteral("VEL-1 N17; Считано записей: 3")));
    form->AExit->trigger();
    EXPECT_EQ(form->BMThreadUSB, nullptr);
    EXPECT_EQ(WorkerThreads(), 0);
    EXPECT_FALSE(LibUSB.isLibraryLoaded());
    EXPECT_EQ(meter.OpenHandles(), 0);
    EXPECT_EQ(env.processExit.codes, std::vector<int>{0});
}

}  // namespace
