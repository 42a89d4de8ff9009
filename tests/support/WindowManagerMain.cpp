// The main of the window tests on a real desktop: a virtual X display with a
// real window manager (openbox), started here before the application and
// stopped after the tests, so that windows get their frames the way they do
// on a user's desktop: only once they are shown, from the window manager.

#include "ui/TApplication.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace {

// Runs a program to its end; its standard output, or nothing when it fails.
QByteArray Output(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Waits for what must hold, looking every 50 ms, for a generous time.
template <typename Holds>
bool WaitFor(Holds holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds())
            return true;
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Xvfb picks a free display and writes its number on the pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QString::number(pipeFds[1]), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    xvfb.setChildProcessModifier([fd = pipeFds[0]] { close(fd); });
    xvfb.start();
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ":" + QByteArray::fromStdString(number);
    setenv("DISPLAY", display.constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    QProcess openbox;
    openbox.setProcessEnvironment(environment);
    openbox.start(QStringLiteral("openbox"), {});
    // The window manager is up once it names its check window on the root.
    const bool managed = WaitFor([&] {
        return Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                      environment)
            .contains("window id");
    });
    int result = 1;
    if (!managed) {
        std::fprintf(stderr, "openbox did not start on %s\n", display.constData());
    } else {
        TApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    openbox.terminate();
    openbox.waitForFinished(10000);
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return result;
}
