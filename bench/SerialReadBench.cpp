// The serial read-out of a full archive from the simulated meter on its
// pseudo-terminal, through the program's own termios calls: the read-out
// alone, and the Read command through the real window. Each is set against
// the protocol's minimum, (N + 2) × latency (the identification, the count
// and N records, each answered latency ms after its command), and its CPU
// time (both threads of the program; the simulator's own is not counted)
// against the read's time.

#include "BenchWindow.h"
#include "app/AppPaths.h"
#include "app/MainView.h"
#include "archive/Archive.h"
#include "platform/CommApi.h"
#include "platform/ComPortList.h"
#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "link/SerialReadout.h"
#include "support/SimulatedSerialMeter.h"
#include "transport/TComm.h"
#include "ui/TForm1.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <memory>

namespace {

constexpr int Records = 2677;
constexpr double LatencyMs = 10;  // the serial simulator's own
// With 2677 records and 10 ms latency: (2677 + 2) × 10 = 26790 ms.
constexpr double MinimumMs = (Records + 2) * LatencyMs;

// User plus system time of this whole process so far; callers subtract two readings taken around
// the read.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Converts a timeval to seconds: 2 s and 500000 µs give 2.5.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A window that shows nothing and waits as the real one does.
class QuietView final : public MainView {
public:
    void SetStatusText(const QString&) override {}
    void SetStatusAndHideProgress(const QString&) override {}
    void SetStatusPanel1Text(const QString&) override {}
    void SetProgressRange(int, int) override {}
    // Stored so that ProgressPosition reads back the last value set, the only progress state this
    // view keeps.
    void SetProgressPosition(int position) override { position_ = position; }
    int ProgressPosition() const override { return position_; }
    void SetProgressVisible(bool) override {}
    bool ProgressVisible() const override { return true; }
    void SetLinkColour(TColor) override {}
    void ClearTable() override {}
    void ShowArchive() override {}
    // Waits only for the time still remaining after each wake-up: for 100 ms with an event after
    // 30, the next wait is at most 70 ms.
    void WaitPumping(std::uint32_t milliseconds) override {
        const std::uint32_t start = Ticks::Now();
        for (std::uint32_t passed = 0; passed < milliseconds; passed = Ticks::Elapsed(start, Ticks::Now()))
            WaitForEvents(milliseconds - passed);
    }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    // The single-shot timer caps the blocking wait: processEvents returns on its expiry or on any
    // earlier event, and the timer is destroyed on return.
    void WaitForEvents(std::uint32_t milliseconds) override {
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.setSingleShot(true);
        wake.start(static_cast<int>(milliseconds));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    int position_ = 0;
};

// x_minimum is the read time over the minimum (27862 ms over 26790 ms is 1.04); cpu_share divides
// CPU seconds by wall time in seconds, so 3 s in a 30000 ms read gives 0.1.
void Report(benchmark::State& state, double wallMs, double cpuSeconds, const char* target) {
    state.counters["read_s"] = wallMs / 1000;
    state.counters["x_minimum"] = wallMs / MinimumMs;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["cpu_share"] = cpuSeconds * 1000 / wallMs;
    state.SetLabel(target);
}

void BM_SerialReadoutAlone(benchmark::State& state) {
    for (auto _ : state) {
        SimulatedSerialMeter meter(VEL_SERIAL_SIMULATOR, {{"VELSIM_RECORDS", std::to_string(Records)}});
        const QString path = QString::fromStdString(meter.PortPath());
        // Every device name maps to the simulator's pseudo-terminal, so the port name set below
        // reaches it whatever that name says.
        std::unique_ptr<CommApi> termios = MakeTermiosCommApi([path](const QString&) { return path; });
        TComm comm(*termios);
        comm.SetDeviceName(QStringLiteral("\\\\.\\COM5"));
        comm.SetReadBufSize(40960);
        comm.SetMonitorEvents({evRxChar, evTxEmpty});
        comm.SetBaudRate(br115200);
        comm.SetStopBits(sb20);
        comm.Open();
        QuietView view;
        ScriptedMessageBoxes boxes;
        auto archive = std::make_unique<TArchive>();
        SerialReadout readout(comm, view, boxes, *archive);

        // Both clocks start after the meter, port and archive are set up, so only Read is
        // measured.
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        readout.Read();
        const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (archive->Count != Records)
            state.SkipWithError("the archive was not read whole");
        Report(state, wall, CpuSeconds() - cpu, "target: <= 1.04 x the minimum, CPU <= 15 % of the read");
    }
}
// One iteration in real time: by the minimum above, a single read lasts about half a minute.
BENCHMARK(BM_SerialReadoutAlone)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SerialReadThroughTheWindow(benchmark::State& state) {
    for (auto _ : state) {
        FakeEnvironment env;
        env.WriteSettings("[Config]\nCOMPortNumber=5\n");
        SimulatedSerialMeter meter(VEL_SERIAL_SIMULATOR, {{"VELSIM_RECORDS", std::to_string(Records)}},
                                   env.folder.filePath(QStringLiteral("ports/com5")).toStdString());
        // Here names are resolved through CommDeviceFor under DataDir, while the simulator's
        // terminal is created at ports/com5 in the bench's folder.
        std::unique_ptr<CommApi> termios =
            MakeTermiosCommApi([](const QString& name) { return CommDeviceFor(name, DataDir); });
        SystemComPorts ports{[] { return DataDir; }};
        Environment environment = env.Get();
        environment.commApi = termios.get();
        environment.comPorts = &ports;
        // The terminal has no modem lines: "no meter" at start-up, ignored.
        env.messageBoxes.answers = {MessageBox::IDIGNORE};
        TForm1 form(environment);

        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        // Time is taken and the archive checked as soon as trigger returns, so the read counts as
        // ending with the action's handler.
        form.ARead->trigger();
        const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (Archive.Count != Records)
            state.SkipWithError("the archive was not read whole");
        Report(state, wall, CpuSeconds() - cpu, "target: <= 1.08 x the minimum, CPU <= 15 % of the read");
        form.AExit->trigger();
        // Resets the shared archive for the next benchmark, after Exit has closed the window.
        Archive.Count = 0;
    }
}
BENCHMARK(BM_SerialReadThroughTheWindow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
