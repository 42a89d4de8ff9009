// Reading the meter without a window: the program itself run as a lab's
// script runs it, over the simulated USB meter and the serial simulator,
// with its exit codes, its progress lines on stderr and the read-outs it
// left in the journal.

#include "history/HistoryDatabase.h"
#include "support/PumpUntil.h"
#include "support/SimulatedSerialMeter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

class HeadlessReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // A copy of the program keeps its settings and journal beside it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VEL_PROGRAM), Path("vel")));
    }
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    // Starts the program; settings are VELSIM_ variables of the simulated USB
    // meter; withoutUsbMeter leaves the simulated libusb out.
    void Start(const QStringList& arguments, const QMap<QString, QString>& settings = {}, bool withoutUsbMeter = false,
               const QString& program = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (withoutUsbMeter)
            environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        for (auto it = settings.begin(); it != settings.end(); ++it)
            environment.insert(it.key(), it.value());
        vel.setProcessEnvironment(environment);
        vel.setWorkingDirectory(folder.path());
        QObject::connect(&vel, &QProcess::readyReadStandardError, [this] { err += QString::fromUtf8(vel.readAllStandardError()); });
        vel.start(program.isEmpty() ? Path("vel") : program, arguments);
        ASSERT_TRUE(vel.waitForStarted(60000));
    }
    int Finish() {
        EXPECT_TRUE(PumpUntil([this] { return vel.state() == QProcess::NotRunning; }, 180000)) << err.toStdString();
        err += QString::fromUtf8(vel.readAllStandardError());
        return vel.exitStatus() == QProcess::NormalExit ? vel.exitCode() : -1;
    }
    qint64 Size(const char* name) const { return QFileInfo(Path(name)).size(); }
    std::vector<HistoryDatabase::Readout> Journal() const {
        HistoryDatabase journal(Path("history.sqlite"));
        return journal.Readouts();
    }

    QTemporaryDir folder;
    QProcess vel;
    QString err;
};

TEST_F(HeadlessReadTest, OverUsbReadWrittenAndKeptOrCutShortOrNoMeter) {
    Start({QStringLiteral("--read"), QStringLiteral("usb"), QStringLiteral("lot.Vel")}, {{"VELSIM_RECORDS", "300"}});
    ASSERT_EQ(Finish(), 0) << err.toStdString();
    EXPECT_EQ(Size("lot.Vel"), 300 * 24);
    // Not a terminal: plain lines, the last one at the whole.
    EXPECT_TRUE(err.contains(QStringLiteral("Чтение: 300 / 300\n"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1Char('\r')));
    EXPECT_TRUE(err.contains(QStringLiteral("новых: 300 из 300 — все записи сохранены"))) << err.toStdString();
    ASSERT_EQ(Journal().size(), 1u);
    EXPECT_EQ(Journal()[0].link, QStringLiteral("USB"));
    EXPECT_EQ(Journal()[0].stored, 300);
    EXPECT_TRUE(Journal()[0].complete);

    // Cut short after 100 records: those are written and kept, exit 3.
    err.clear();
    Start({QStringLiteral("--read"), QStringLiteral("usb"), QStringLiteral("cut.pdf"), QStringLiteral("--language"),
           QStringLiteral("en")},
          {{"VELSIM_RECORDS", "200"}, {"VELSIM_FAULTS", "record:timeout-after=100"}});
    EXPECT_EQ(Finish(), 3) << err.toStdString();
    EXPECT_GT(Size("cut.pdf"), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("100 of 200 records, read cut short"))) << err.toStdString();
    ASSERT_EQ(Journal().size(), 2u);
    EXPECT_FALSE(Journal()[0].complete);
    EXPECT_EQ(Journal()[0].stored, 100);

    // --quiet: nothing but what goes wrong.
    err.clear();
    Start({QStringLiteral("--read"), QStringLiteral("usb"), QStringLiteral("quiet.Vel"), QStringLiteral("--quiet")},
          {{"VELSIM_RECORDS", "50"}});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(err, QString());
    EXPECT_EQ(Size("quiet.Vel"), 50 * 24);

    // No meter on the bus (the system's libusb): exit 1 with the reason, nothing written.
    err.clear();
    Start({QStringLiteral("--read"), QStringLiteral("usb"), QStringLiteral("none.Vel")}, {}, true);
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Прибор не найден на USB"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("none.Vel")));
    EXPECT_EQ(Journal().size(), 3u);
}

// On a terminal (script(1) gives it one) the progress is one line that
// rewrites itself.
TEST_F(HeadlessReadTest, OnATerminalTheProgressLineRewritesItself) {
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "script(1) is not installed";
    Start({QStringLiteral("-qc"), QStringLiteral("'%1' --read usb lot.Vel").arg(Path("vel")), QStringLiteral("/dev/null")},
          {{"VELSIM_RECORDS", "300"}}, false, QStandardPaths::findExecutable(QStringLiteral("script")));
    vel.setReadChannel(QProcess::StandardOutput);
    ASSERT_EQ(Finish(), 0) << err.toStdString();
    const QString terminal = QString::fromUtf8(vel.readAllStandardOutput());
    EXPECT_TRUE(terminal.contains(QStringLiteral("\rЧтение: 300 / 300\r\n"))) << terminal.toStdString();
    EXPECT_EQ(Size("lot.Vel"), 300 * 24);
}

// The link doctor of the program itself, on the simulated bus: libusb from
// where the program found it, and the meter opened through it.
TEST_F(HeadlessReadTest, TheDiagnosisSeesTheLibraryAndTheMeter) {
    Start({QStringLiteral("--diagnose")}, {{"VELSIM_RECORDS", "5"}});
    vel.setReadChannel(QProcess::StandardOutput);
    ASSERT_EQ(Finish(), 0) << err.toStdString();
    const QString out = QString::fromUtf8(vel.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("[ OK ] libusb-0.1: загружена из ")) && out.contains(QStringLiteral("sim/usb/libusb-0.1.so.4")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[ OK ] USB через libusb: прибор найден и открыт"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[ OK ] Папка данных: %1: запись возможна").arg(folder.path()))) << out.toStdString();
}

// [Debug] LogCOM=Y: the serial link log tells each frame sent and answer
// taken, and each request asked again with its reason: a meter slower than
// the wait (its answers come late, then as copies) and a broken checksum.
TEST_F(HeadlessReadTest, TheSerialLinkLogTellsFramesAndRepeats) {
    {
        QFile settings(Path("Vel.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Debug]\r\nLogCOM=Y\r\n");
    }
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("ports")));
    SimulatedSerialMeter meter(VEL_SERIAL_SIMULATOR,
                               {{"VELSIM_RECORDS", "3"}, {"VELSIM_LATENCY", "200"}, {"VELSIM_FAULTS", "count@1:wrong-checksum"}},
                               Path("ports/com7").toStdString());
    Start({QStringLiteral("--read"), QStringLiteral("com"), QStringLiteral("7"), QStringLiteral("lot.Vel"), QStringLiteral("--quiet")});
    ASSERT_EQ(Finish(), 0) << err.toStdString();
    EXPECT_EQ(Size("lot.Vel"), 3 * 24);
    QFile log(Path("LogCOM.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const char* line : {"COM7: передано (2 байт): 01 FE", "COM7: принято (8 байт): ", "COM7: повтор запроса: тайм-аут",
                             "COM7: повтор запроса: контрольная сумма", "COM7: повтор запроса: запоздалая копия"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
}

TEST_F(HeadlessReadTest, OverComReadCutShortByALostPortOrNoPort) {
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("ports")));
    {
        SimulatedSerialMeter meter(VEL_SERIAL_SIMULATOR, {{"VELSIM_RECORDS", "120"}}, Path("ports/com7").toStdString());
        Start({QStringLiteral("--read"), QStringLiteral("com"), QStringLiteral("7"), QStringLiteral("lot.Vel")});
        ASSERT_EQ(Finish(), 0) << err.toStdString();
    }
    EXPECT_EQ(Size("lot.Vel"), 120 * 24);
    for (int tenth = 1; tenth <= 10; ++tenth)
        EXPECT_TRUE(err.contains(QStringLiteral("Чтение: %1 / 120\n").arg(tenth * 12))) << err.toStdString();
    ASSERT_EQ(Journal().size(), 1u);
    EXPECT_EQ(Journal()[0].link, QStringLiteral("COM7"));
    EXPECT_EQ(Journal()[0].stored, 120);

    // The meter goes away in the middle: what was read is written and kept.
    err.clear();
    {
        SimulatedSerialMeter meter(VEL_SERIAL_SIMULATOR, {{"VELSIM_RECORDS", "2677"}}, Path("ports/com7").toStdString());
        Start({QStringLiteral("--read"), QStringLiteral("com"), QStringLiteral("7"), QStringLiteral("cut.Vel")});
        ASSERT_TRUE(PumpUntil([this] { return err.contains(QStringLiteral("Чтение: ")) || vel.state() != QProcess::Running; }));
        meter.Stop(SIGKILL);
        EXPECT_EQ(Finish(), 3) << err.toStdString();
    }
    EXPECT_GT(Size("cut.Vel"), 0);
    EXPECT_LT(Size("cut.Vel"), 2677 * 24);
    ASSERT_EQ(Journal().size(), 2u);
    EXPECT_FALSE(Journal()[0].complete);
    EXPECT_EQ(Journal()[0].stored * 24, Size("cut.Vel"));

    err.clear();
    Start({QStringLiteral("--read"), QStringLiteral("com"), QStringLiteral("8"), QStringLiteral("none.Vel")});
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(err, QStringLiteral("Порта COM8 нет.\n"));
}

}  // namespace

#include "headless/ConsoleProgress.h"

namespace {

TEST(ConsoleProgressTest, ALineAtEachTenthReached) {
    EXPECT_EQ(ProgressText(1234, 2677, false), QStringLiteral("Чтение: 1234 / 2677"));
    EXPECT_EQ(ProgressText(1234, 2677, true), QStringLiteral("Reading: 1234 / 2677"));
    const struct {
        int done, total, last;
        std::optional<int> tenth;
    } cases[] = {
        {0, 2677, 0, std::nullopt}, {267, 2677, 0, std::nullopt}, {268, 2677, 0, 1},  {268, 2677, 1, std::nullopt},
        {2000, 2677, 1, 7},         {2677, 2677, 9, 10},          {3000, 2677, 9, 10}, {5, 0, 0, std::nullopt},
        {1, 1, 0, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenthToPrint(c.done, c.total, c.last), c.tenth) << c.done << " of " << c.total << " after " << c.last;
}

}  // namespace
