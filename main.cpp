// Process entry: the application with Qt's Russian texts, and the main window,
// whose creation runs the program's start-up; or, asked on the command line,
// an export without a window, or the usage.

#include "app/AppPaths.h"
#include "doctor/SystemDiagnosis.h"
#include "headless/HeadlessRead.h"
#include "output/BatchExport.h"
#include "output/CommandLine.h"
#include "platform/CommApi.h"
#include "platform/ComPortList.h"
#include "platform/ProcessExit.h"
#include "platform/widgets/Clipboard.h"
#include "platform/VersionRecord.h"
#include "platform/widgets/ColorDialogs.h"
#include "platform/widgets/Desktop.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/QtTranslations.h"
#include "ui/Environment.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The commands without a window; nothing of the window's start-up runs for
// them, so no settings file is read or written and no port is opened.
int RunCommand(const CommandLine& line, int argc, char* argv[]) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (line.mode) {
    case CommandLine::Mode::Help:
        out << HelpText(line.english);
        return 0;
    case CommandLine::Mode::Version: {
        const std::optional<VersionBlock> block = CompiledVersionRecord().Read();
        const std::optional<QString> version =
            block ? block->Query(QStringLiteral("\\StringFileInfo\\041904E3\\FileVersion")) : std::nullopt;
        out << VersionText(line.english, version.value_or(QString()));
        return 0;
    }
    case CommandLine::Mode::Wrong:
        err << line.problem << '\n';
        return 2;
    case CommandLine::Mode::Export: {
        // Fonts, PDF pages and the protocol's chart (Qt Charts draws through
        // a graphics scene, which wants the widgets' application) need no
        // display: labs run this on servers and from scheduled jobs.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Scripts read stderr for the one line that says what failed; Qt's
        // notes about the environment (no runtime folder, no fonts cache)
        // are not theirs.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        QApplication app(argc, argv);
        if (line.compaction) {
            // The materials of the settings file the window would use, unless named.
            QString settings = line.settings;
            if (settings.isEmpty()) {
                SetProgramPaths(QCoreApplication::applicationDirPath());
                settings = SettingsPath;
            }
            return RunBatchProtocol(line.out, line.archive, settings, !line.settings.isEmpty(), line.english,
                                    line.force, err);
        }
        if (line.data)
            return RunBatchData(line.out, line.archive, line.csvDecimal, line.english, line.force, err);
        return RunBatchExport(line.out, line.archive, line.english, line.force, err);
    }
    case CommandLine::Mode::Read: {
        // No display needed: a lab's script, a server, a scheduled job. Only
        // a report wants fonts and pages; an archive file is bytes.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
        const ReadRequest request{line.readUsb, line.comPort, line.out, line.quiet, line.english};
        if (QFileInfo(line.out).suffix().compare(QLatin1String("vel"), Qt::CaseInsensitive) == 0) {
            QCoreApplication app(argc, argv);
            return RunHeadlessRead(request);
        }
        QApplication app(argc, argv);
        return RunHeadlessRead(request);
    }
    case CommandLine::Mode::Diagnose: {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vel"));
        SetProgramPaths(QCoreApplication::applicationDirPath());
        out << DiagnosisText(DiagnoseLinks(ThisComputer()));
        return 0;
    }
    case CommandLine::Mode::Window:
        break;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine line = ParseCommandLine(arguments); line.mode != CommandLine::Mode::Window)
        return RunCommand(line, argc, argv);

    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vel"));
    InstallQtRussianTranslations(app);

    QtMessageBoxes messageBoxes;
    QtFileDialogs fileDialogs;
    QtClipboard clipboard;
    QtColorDialogs colorDialogs;
    QtDesktop desktop;
    CompiledVersionRecord versionRecord;
    RealProcessExit processExit;
    // COM ports live beside the other files the program writes (ports/comN),
    // in the folder start-up settles on.
    const std::unique_ptr<CommApi> commApi =
        MakeTermiosCommApi([](const QString& name) { return CommDeviceFor(name, DataDir); });
    SystemComPorts comPorts([] { return DataDir; });
    const Environment environment{QCoreApplication::applicationDirPath(), &messageBoxes, &fileDialogs, &clipboard,
                                  &processExit, commApi.get(), &comPorts, &colorDialogs, &desktop, &versionRecord};
    std::unique_ptr<TForm1> form;
    // A failed start-up is reported like a failed command, but there is no
    // window to go back to.
    if (!TApplication::RunGuarded([&] { form = std::make_unique<TForm1>(environment); }))
        return 1;
    // "vel FILE.Vel", as the file manager starts it: the window opens with
    // the archive, once it is up (Qt has taken its own options by now).
    if (const QString file = ArchiveToOpen(QCoreApplication::arguments().mid(1)); !file.isEmpty())
        QTimer::singleShot(0, form.get(), [&form, file] { TApplication::RunGuarded([&] { form->OpenArchiveFile(file); }); });
    return QApplication::exec();
}
