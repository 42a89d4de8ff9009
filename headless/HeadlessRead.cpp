#include "headless/HeadlessRead.h"

#include "app/AppPaths.h"
#include "app/LinkLog.h"
#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/TableRendering.h"
#include "headless/ConsoleView.h"
#include "history/HistoryDatabase.h"
#include "history/HistorySettings.h"
#include "history/JournalStatus.h"
#include "link/ReadoutResult.h"
#include "link/SerialReadout.h"
#include "link/UsbLinkState.h"
#include "link/UsbLinkWorker.h"
#include "link/UsbWorkerThread.h"
#include "output/MeasurementReport.h"
#include "platform/CommApi.h"
#include "platform/ComPortList.h"
#include "platform/ProcessExit.h"
#include "platform/WholeFileWrite.h"
#include "report/ReportExport.h"
#include "transport/ComPortOpening.h"
#include "transport/LibUsbWin32.h"
#include "transport/TComm.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// How long the USB link looks for a meter, and how long a serial meter may
// stay silent, before the read gives up: a script must end.
constexpr int FindLimitMs = 10000;
constexpr int SilenceLimitMs = 10000;

QString Text(bool english, const QString& russian, const QString& inEnglish) {
    return english ? inEnglish : russian;
}

// The USB worker's thread as the process runs it: the window's calls go to
// this thread's event loop through a context object living here.
class HeadlessUsbThread final : public UsbWorkerThread {
public:
    explicit HeadlessUsbThread(QObject& context) : context_(context) {}

    bool Terminated() const override { return terminated_.load(std::memory_order_acquire); }
    void Sleep(std::uint32_t milliseconds) override {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return Terminated(); });
    }
    void OnUiThread(const std::function<void()>& call) override {
        if (!Terminated())
            QMetaObject::invokeMethod(&context_, [&call] { call(); }, Qt::BlockingQueuedConnection);
    }
    void OnUiThreadLater(std::function<void()> call) override {
        QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
    }
    std::chrono::milliseconds ProgressInterval() const override { return std::chrono::milliseconds(50); }

    void Terminate() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            terminated_.store(true, std::memory_order_release);
        }
        wake_.notify_all();
    }

private:
    QObject& context_;
    std::atomic<bool> terminated_{false};
    std::mutex lock_;
    std::condition_variable wake_;
};

// The USB read: the worker finds the meter, reads it, hands the read-out
// over and rests; the process ends it then. Nothing when there was no
// read-out (the reason in failure).
std::optional<ReadoutResult> ReadUsb(ConsoleView& view, TArchive& archive, bool english, QString& failure) {
    LibUsbWin32 usb;
    QObject context;
    HeadlessUsbThread thread(context);
    std::optional<ReadoutResult> result;
    std::atomic<bool> workerDone{false};
    LinkState.store(LinkStates::FindMeter, std::memory_order_release);
    UsbLinkWorker worker(usb, thread, view, archive, LinkState, ScreenBuffer);
    worker.onReadout = [&](const ReadoutResult& readout) { result = readout; };
    std::thread running([&] {
        worker.Execute();
        workerDone.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&context, [] {}, Qt::QueuedConnection);  // wakes the loop
    });

    QElapsedTimer searching;
    searching.start();
    bool started = false;  // past the search for the meter
    while (!workerDone.load(std::memory_order_acquire)) {
        view.WaitForEvents(50);
        const std::uint8_t state = LinkState.load(std::memory_order_acquire);
        started = started || (state != LinkStates::FindMeter && state != LinkStates::Idle);
        if (result)
            break;
        if (state == LinkStates::Idle && started) {
            failure = view.Status();  // the link failed: the worker said why
            break;
        }
        if (!started && searching.elapsed() > FindLimitMs) {
            failure = Text(english, QStringLiteral("Прибор не найден на USB: %1").arg(view.Status()),
                           QStringLiteral("No meter found on USB: %1").arg(view.Status()));
            break;
        }
    }
    if (workerDone.load(std::memory_order_acquire) && !result && failure.isEmpty())
        failure = Text(english, QStringLiteral("Библиотека libusb-0.1 не загружается (пакет libusb-0.1-4)."),
                       QStringLiteral("The libusb-0.1 library does not load (package libusb-0.1-4)."));
    // Its last calls to the view are served while it ends.
    thread.Terminate();
    while (!workerDone.load(std::memory_order_acquire))
        view.WaitForEvents(10);
    running.join();
    return result;
}

// The serial read over COMn, with the window's port opening and read-out; a
// meter silent too long is given up.
std::optional<ReadoutResult> ReadSerial(int port, ConsoleView& view, TArchive& archive, bool english,
                                        QString& failure) {
    ConsoleMessages messages(stderr, view);
    RealProcessExit exit;
    const std::unique_ptr<CommApi> api = MakeTermiosCommApi([](const QString& name) { return CommDeviceFor(name, DataDir); });
    SystemComPorts ports([] { return DataDir; });
    TComm comm(*api);
    SetUpMeterPort(comm);
    ComPortOpening opening(comm, ports, view, messages, exit);
    switch (opening.OpenComPort(port, true)) {
    case ComPortOpening::Opened: break;
    case ComPortOpening::NotPresent:
        failure = Text(english, QStringLiteral("Порта COM%1 нет.").arg(port), QStringLiteral("There is no port COM%1.").arg(port));
        return std::nullopt;
    case ComPortOpening::CannotOpen:
        failure = Text(english, QStringLiteral("Порт COM%1 не открывается (занят другой программой или нет прав).").arg(port),
                       QStringLiteral("The port COM%1 does not open (held by another program, or no permission).").arg(port));
        return std::nullopt;
    default:
        // The line test finds no meter where the port has no modem lines (an
        // adapter without them, a pseudo-terminal); the window asks, and
        // Ignore reads all the same. So does this: a port without a meter
        // stays silent, and the read gives up.
        if (!comm.Enabled()) {
            failure = Text(english, QStringLiteral("Прибор не подключен к порту COM%1.").arg(port),
                           QStringLiteral("No meter on the port COM%1.").arg(port));
            return std::nullopt;
        }
    }
    SerialReadout readout(comm, view, messages, archive);
    std::optional<ReadoutResult> result;
    readout.onReadout = [&](const ReadoutResult& r) { result = r; };
    // A meter that stays silent would be asked for ever.
    QElapsedTimer still;
    still.start();
    int lastPosition = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (view.ProgressPosition() != lastPosition) {
            lastPosition = view.ProgressPosition();
            still.restart();
        } else if (still.elapsed() > SilenceLimitMs) {
            readout.Abort();
        }
    });
    watch.start(200);
    readout.Read();
    watch.stop();
    opening.ClosePortIfOpen();
    if (!result)
        failure = Text(english, QStringLiteral("Прибор на COM%1 не отвечает: %2").arg(port).arg(view.Status()),
                       QStringLiteral("The meter on COM%1 does not answer: %2").arg(port).arg(view.Status()));
    return result;
}

// The archive to OUT: the archive file itself, or the measurement report.
QString WriteOut(const QString& out, const TArchive& archive, bool english) {
    if (QFileInfo(out).suffix().compare(QLatin1String("vel"), Qt::CaseInsensitive) == 0) {
        if (WriteWholeFile(out, ArchiveFileImage(archive)) != FileWriteResult::Written)
            return Text(english, QStringLiteral("Не удаётся записать файл %1.").arg(out),
                        QStringLiteral("Cannot write the file %1.").arg(out));
        return {};
    }
    const ExportFormat* format = ExportFormatFor(out);
    if (!format)
        return Text(english, QStringLiteral("Формат файла %1 неизвестен.").arg(out),
                    QStringLiteral("The format of %1 is unknown.").arg(out));
    const ExportResult result = ExportReport(*format, PrepareMeasurementReport(RenderedRows(archive), english ? 1 : 0), out);
    return result.Ok() ? QString() : ExportErrorText(result, out, english);
}

}  // namespace

int RunHeadlessRead(const ReadRequest& request) {
    // The data folder of an installed program is named after it.
    QCoreApplication::setApplicationName(QStringLiteral("vel"));
    SetProgramPaths(QCoreApplication::applicationDirPath());
    // The link logs as the window keeps them, where the settings ask for them.
    LinkLog.Configure(LinkLogPath, &LinkLogSwitchFromSettings);
    StartLinkLog();
    StartSerialLinkLog();
    const bool terminal = isatty(fileno(stderr)) != 0;
    ConsoleView view(stderr, terminal, request.quiet, request.english);
    const auto say = [&](const QString& text) {
        view.EndLine();
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    };
    Archive.Count = 0;
    QElapsedTimer clock;
    clock.start();
    QString failure;
    const std::optional<ReadoutResult> result =
        request.usb ? ReadUsb(view, Archive, request.english, failure)
                    : ReadSerial(request.comPort, view, Archive, request.english, failure);
    view.EndLine();
    if (!result) {
        say(failure.isEmpty() ? view.Status() : failure);
        return ReadExit::Failed;
    }

    // Kept as the window keeps it, whatever becomes of OUT.
    const HistorySettings history = ReadHistorySettings();
    QString journal;
    if (history.enabled) {
        HistoryDatabase database(history.database);
        const HistoryDatabase::Stored stored = database.Store(*result);
        journal = JournalPanelText(stored, result->Count(), result->complete);
    }
    const QString written = WriteOut(request.out, Archive, request.english);
    if (!request.quiet || !written.isEmpty() || !result->complete) {
        say(Text(request.english,
                 QStringLiteral("%1: записей %2 из %3%4, %5 с.").arg(result->meter).arg(result->Count()).arg(result->announced)
                     .arg(result->complete ? QString() : QStringLiteral(", чтение прервано"))
                     .arg(clock.elapsed() / 1000.0, 0, 'f', 1),
                 QStringLiteral("%1: %2 of %3 records%4, %5 s.").arg(result->meter).arg(result->Count()).arg(result->announced)
                     .arg(result->complete ? QString() : QStringLiteral(", read cut short"))
                     .arg(clock.elapsed() / 1000.0, 0, 'f', 1)));
        if (!journal.isEmpty())
            say(Text(request.english, QStringLiteral("Журнал: ") + journal, QStringLiteral("Journal: ") + journal));
    }
    if (!written.isEmpty()) {
        say(written);
        return ReadExit::Failed;
    }
    return result->complete ? ReadExit::Done : ReadExit::CutShort;
}
