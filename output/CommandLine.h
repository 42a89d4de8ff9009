#pragma once

#include <QString>
#include <QStringList>

// What the program was asked on its command line. Without arguments of its
// own it opens its window as always (Qt's own arguments, "-platform ...",
// and anything else then go to Qt); "--export", "--language", "--help",
// "-h", "--version" or any other argument that starts with "--" anywhere make
// it a command that runs without a window, and then every argument must be
// one of these (an archive file alone opens the window with it):
//   vel --export OUT ARCHIVE.Vel [--force] [--language ru|en]
//   vel --export OUT --report compaction ARCHIVE.Vel [--settings FILE] [--force]
//   vel --data OUT.csv|OUT.xlsx ARCHIVE.Vel [--csv-decimal .|,] [--force]
//   vel --read usb OUT [--quiet] [--language ru|en]
//   vel --read com N OUT [--quiet] [--language ru|en]
//   vel --diagnose
//   vel --help [--language ru|en]
//   vel --version [--language ru|en]
struct CommandLine {
    enum class Mode {
        Window,  // start the program as usual
        Help,    // print the usage and end
        Version, // print the version line and end
        Export,  // write the measurement report of an archive file
        Read,    // read the meter without a window
        Diagnose,  // print what the program sees of its links
        Wrong,   // a usage error; problem says what
    };
    Mode mode = Mode::Window;
    QString out;      // Export, Read: the file to write, its format by extension
    QString archive;  // Export: the archive file to read
    bool english = false;
    bool force = false;  // Export: take a file that does not look like an archive
    bool compaction = false;  // Export: the compaction protocol, not the measurement report
    QString settings;         // Export: the settings file to take the materials from; empty: the program's
    bool data = false;        // Export: the records as data (CSV or a workbook by extension), not a report
    QChar csvDecimal = QLatin1Char(',');  // Export of CSV data: the decimal separator
    bool readUsb = true;      // Read: over USB, or over comPort
    int comPort = 0;
    bool quiet = false;       // Read: no progress and summary, only what failed
    QString problem;  // Wrong: one line, in the language asked for
};

// arguments: without the program's own name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The archive file a window start names ("vel FILE.Vel", as a file manager
// starts it), from the arguments Qt has left (its own options taken out):
// the first that is no option; nothing when there is none.
QString ArchiveToOpen(const QStringList& arguments);

// The usage, several lines, ending in a line break.
QString HelpText(bool english);

// The program's version line for --version, ending in a line break:
// "ВЕЛ. Плотномер асфальта. Версия 2.1.4.18 от 6 ноября 2013 г.".
QString VersionText(bool english, const QString& fileVersion);
