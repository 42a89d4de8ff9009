/*
 * Turns the program's arguments into a CommandLine: either Window (no argument of its own), a
 * command with its files and options, or Wrong with a one-line complaint. Parsing runs in three
 * passes. A first scan settles the language so every complaint uses it. A single pass over the
 * arguments records flags and takes each option's values, failing at the first unknown or
 * malformed one. Final checks then choose the mode by priority (help, version, diagnose, read,
 * export) and reject combinations that do not fit. The file also builds the usage text, with the
 * export extensions filled in, and the version line.
 */
#include "output/CommandLine.h"

#include "app/ApplicationTitle.h"
#include "app/BuildDate.h"
#include "report/ReportExport.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Qt's own options take one dash ("-platform xcb"); every double-dash
// argument is ours, an unknown one a usage error rather than something the
// window's start-up would silently pass by.
bool IsOurs(const QString& argument) {
    // "-h" counts as ours too, so it alone switches to command mode.
    return argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-h");
}

// Joins the extensions of every export format with ", ", e.g. "pdf, docx" when two formats are
// listed; used in the usage text and in the unknown-format complaints.
QString Extensions() {
    QStringList extensions;
    for (const ExportFormat& format : ExportFormats())
        extensions << format.extension;
    return extensions.join(QStringLiteral(", "));
}

}  // namespace

// Only a leading dash marks an option here. The first argument without one is returned even if
// later ones follow.
QString ArchiveToOpen(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    return {};
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // No argument is ours, so the defaults stand: mode Window, and an archive path alone is left
    // to ArchiveToOpen.
    if (std::none_of(arguments.begin(), arguments.end(), IsOurs))
        return line;

    // The language first, so that every complaint is in it.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--language") && i + 1 < arguments.size())
            line.english = arguments[i + 1] == QLatin1String("en");
    const bool en = line.english;
    // Sets mode and problem on line itself and returns a copy, so each caller can simply return
    // its result. The " See vel --help." tail is appended in the same language.
    const auto wrong = [&](const QString& russian, const QString& english) {
        line.mode = CommandLine::Mode::Wrong;
        line.problem = (en ? english : russian) +
                       (en ? QStringLiteral(" See vel --help.") : QStringLiteral(" Справка: vel --help."));
        return line;
    };

    bool help = false;
    bool version = false;
    bool exporting = false;
    bool language = false;
    bool report = false;
    bool decimal = false;
    bool reading = false;
    bool diagnose = false;
    // The complaint names --data or --export after line.data, which is set before any call that
    // can reach it.
    const auto needsArchive = [&] {
        return line.data ? wrong(QStringLiteral("После --data укажите файл данных и файл архива."),
                                 QStringLiteral("--data takes the data file and the archive file."))
                         : wrong(QStringLiteral("После --export укажите файл отчёта и файл архива."),
                                 QStringLiteral("--export takes the report file and the archive file."));
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Help is only noted here. Later arguments are still parsed, so "--help --bogus" is still
        // a usage error.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else if (argument == QLatin1String("--force")) {
            line.force = true;
        } else if (argument == QLatin1String("--language")) {
            if (language)
                return wrong(QStringLiteral("Язык указан дважды."), QStringLiteral("The language is given twice."));
            if (i + 1 >= arguments.size() ||
                (arguments[i + 1] != QLatin1String("ru") && arguments[i + 1] != QLatin1String("en")))
                return wrong(QStringLiteral("После --language укажите ru или en."),
                             QStringLiteral("--language takes ru or en."));
            language = true;
            ++i;
        } else if (argument == QLatin1String("--export") || argument == QLatin1String("--data")) {
            if (reading)
                return wrong(QStringLiteral("--read не сочетается с --export, --data и самим собой."),
                             QStringLiteral("--read goes with neither --export, --data nor itself."));
            if (exporting)
                return wrong(QStringLiteral("%1 указан дважды.").arg(line.data ? QStringLiteral("--data")
                                                                              : QStringLiteral("--export")),
                             QStringLiteral("%1 is given twice.").arg(line.data ? QStringLiteral("--data")
                                                                               : QStringLiteral("--export")));
            // Recorded before the OUT check, so needsArchive names the option actually given.
            line.data = argument == QLatin1String("--data");
            // OUT must be the very next argument and not one of ours; "--export --force" is
            // rejected here.
            if (i + 1 >= arguments.size() || IsOurs(arguments[i + 1]))
                return needsArchive();
            exporting = true;
            line.out = arguments[i + 1];
            ++i;
            // The archive right after OUT, or after the options that follow it.
            if (i + 1 < arguments.size() && !IsOurs(arguments[i + 1]))
                line.archive = arguments[++i];
        } else if (argument == QLatin1String("--read")) {
            if (reading || exporting)
                return wrong(QStringLiteral("--read не сочетается с --export, --data и самим собой."),
                             QStringLiteral("--read goes with neither --export, --data nor itself."));
            reading = true;
            const auto usage = [&] {
                return wrong(QStringLiteral("Укажите --read usb OUT или --read com N OUT."),
                             QStringLiteral("Give --read usb OUT or --read com N OUT."));
            };
            if (i + 1 >= arguments.size())
                return usage();
            // The link word is compared case-insensitively, so "USB" and "Com" are accepted.
            const QString link = arguments[++i].toLower();
            if (link == QLatin1String("com")) {
                bool number = false;
                // With no argument left, comPort becomes 0 and number stays false, so the range
                // check below fails. "--read com 3 out.vel" gives comPort 3.
                line.comPort = i + 1 < arguments.size() ? arguments[i + 1].toInt(&number) : 0;
                if (!number || line.comPort < 1 || line.comPort > 99)
                    return wrong(QStringLiteral("После --read com укажите номер порта от 1 до 99."),
                                 QStringLiteral("--read com takes a port number from 1 to 99."));
                line.readUsb = false;
                // Steps past the port number, so OUT is the argument after it.
                ++i;
            } else if (link != QLatin1String("usb")) {
                return usage();
            }
            // OUT is required after the link (and after the port for COM), and it must not be one
            // of our options.
            if (i + 1 >= arguments.size() || IsOurs(arguments[i + 1]))
                return usage();
            line.out = arguments[++i];
        } else if (argument == QLatin1String("--diagnose")) {
            diagnose = true;
        } else if (argument == QLatin1String("--quiet")) {
            line.quiet = true;
        } else if (argument == QLatin1String("--csv-decimal")) {
            if (decimal || i + 1 >= arguments.size() ||
                (arguments[i + 1] != QLatin1String(".") && arguments[i + 1] != QLatin1String(",")))
                return wrong(QStringLiteral("После --csv-decimal укажите . или , (один раз)."),
                             QStringLiteral("--csv-decimal takes . or , (once)."));
            decimal = true;
            // The value was checked to be exactly "." or ",", so its first character is the
            // separator.
            line.csvDecimal = arguments[++i].front();
        } else if (argument == QLatin1String("--report")) {
            if (report)
                return wrong(QStringLiteral("--report указан дважды."), QStringLiteral("--report is given twice."));
            if (i + 1 >= arguments.size() || (arguments[i + 1] != QLatin1String("measurement") &&
                                              arguments[i + 1] != QLatin1String("compaction")))
                return wrong(QStringLiteral("После --report укажите measurement или compaction."),
                             QStringLiteral("--report takes measurement or compaction."));
            report = true;
            // Any value other than "compaction" (that is, "measurement") leaves the measurement
            // report.
            line.compaction = arguments[++i] == QLatin1String("compaction");
        } else if (argument == QLatin1String("--settings")) {
            // A second --settings is caught by settings already being non-empty.
            if (!line.settings.isEmpty() || i + 1 >= arguments.size() || IsOurs(arguments[i + 1]))
                return wrong(QStringLiteral("После --settings укажите один файл настроек."),
                             QStringLiteral("--settings takes one settings file."));
            line.settings = arguments[++i];
        } else if (exporting && line.archive.isEmpty() && !IsOurs(argument)) {
            line.archive = argument;
        } else {
            return wrong(QStringLiteral("Непонятный аргумент «%1».").arg(argument),
                         QStringLiteral("Unknown argument \"%1\".").arg(argument));
        }
    }
    // Help wins over every other mode once the pass succeeds, whatever else was given.
    if (help) {
        line.mode = CommandLine::Mode::Help;
        return line;
    }
    // Version is checked before diagnose, so "--version --diagnose" prints the version.
    if (version) {
        if (exporting || reading)
            return wrong(QStringLiteral("--version не сочетается с --export."),
                         QStringLiteral("--version does not go with --export."));
        line.mode = CommandLine::Mode::Version;
        return line;
    }
    if (diagnose) {
        if (reading || exporting)
            return wrong(QStringLiteral("--diagnose идёт один."), QStringLiteral("--diagnose goes alone."));
        line.mode = CommandLine::Mode::Diagnose;
        return line;
    }
    if (reading) {
        // Read takes only --quiet and --language; --force is rejected here although it is harmless
        // elsewhere.
        if (report || !line.settings.isEmpty() || decimal || line.force)
            return wrong(QStringLiteral("С --read идут только --quiet и --language."),
                         QStringLiteral("--read goes with --quiet and --language only."));
        // OUT must be a .vel archive (any case) or a known report format.
        if (QFileInfo(line.out).suffix().compare(QLatin1String("vel"), Qt::CaseInsensitive) != 0 &&
            !ExportFormatFor(line.out))
            return wrong(QStringLiteral("Формат файла %1 неизвестен; расширения: vel, %2.").arg(line.out, Extensions()),
                         QStringLiteral("The format of %1 is unknown; extensions: vel, %2.").arg(line.out, Extensions()));
        line.mode = CommandLine::Mode::Read;
        return line;
    }
    // Quiet reaches this point only without --read, so it is a usage error.
    if (line.quiet)
        return wrong(QStringLiteral("--quiet только с --read."), QStringLiteral("--quiet goes with --read only."));
    if (!exporting)
        return wrong(QStringLiteral("Не указано, что делать."), QStringLiteral("Nothing to do."));
    // An export whose archive was never found, e.g. "--export out.pdf" alone, fails here with the
    // same message as a missing OUT.
    if (line.archive.isEmpty())
        return needsArchive();
    if (line.data) {
        // The extension is lowered, so "OUT.CSV" and "out.Xlsx" are both accepted.
        const QString extension = QFileInfo(line.out).suffix().toLower();
        if (extension != QLatin1String("csv") && extension != QLatin1String("xlsx"))
            return wrong(QStringLiteral("Данные пишутся в файл .csv или .xlsx, не в %1.").arg(line.out),
                         QStringLiteral("Data go to a .csv or .xlsx file, not to %1.").arg(line.out));
        if (report || !line.settings.isEmpty())
            return wrong(QStringLiteral("--report и --settings не сочетаются с --data."),
                         QStringLiteral("--report and --settings do not go with --data."));
        // A separator makes sense only for CSV; with a workbook it is rejected rather than
        // ignored.
        if (decimal && extension != QLatin1String("csv"))
            return wrong(QStringLiteral("--csv-decimal только для файла .csv."),
                         QStringLiteral("--csv-decimal is for a .csv file only."));
        line.mode = CommandLine::Mode::Export;
        return line;
    }
    // Reached only for a report export, where the separator has no use.
    if (decimal)
        return wrong(QStringLiteral("--csv-decimal только с --data."), QStringLiteral("--csv-decimal goes with --data only."));
    // The report export's format is chosen by OUT's extension alone, the same lookup Export uses
    // at run time.
    if (!ExportFormatFor(line.out))
        return wrong(QStringLiteral("Формат файла %1 неизвестен; расширения: %2.").arg(line.out, Extensions()),
                     QStringLiteral("The format of %1 is unknown; extensions: %2.").arg(line.out, Extensions()));
    line.mode = CommandLine::Mode::Export;
    return line;
}

QString HelpText(bool english) {
    if (english)
        return QStringLiteral(
                   "Usage:\n"
                   "  vel                          open the program's window\n"
                   "  vel --export OUT ARCHIVE.Vel [--force] [--language en]\n"
                   "                               write the measurement report of an archive file\n"
                   "                               without a window; the format is OUT's extension:\n"
                   "                               %1\n"
                   "                               --force takes a file that does not look like an archive\n"
                   "  vel --export OUT --report compaction ARCHIVE.Vel [--settings FILE]\n"
                   "                               write the compaction protocol instead, with the\n"
                   "                               materials of the program's settings file or of FILE\n"
                   "  vel --data OUT.csv|OUT.xlsx ARCHIVE.Vel [--csv-decimal .]\n"
                   "                               write the records as data for spreadsheets: CSV\n"
                   "                               (UTF-8, \";\" between fields, \",\" or \".\" as the decimal\n"
                   "                               separator) or a workbook of one sheet\n"
                   "  vel --read usb OUT [--quiet]\n"
                   "  vel --read com N OUT [--quiet]\n"
                   "                               read the meter without a window, over USB or COM N,\n"
                   "                               into OUT: a .Vel archive file or a report (by extension);\n"
                   "                               the progress goes to stderr, the read-out to the journal\n"
                   "  vel --diagnose               show what the program sees of its links (USB, COM ports),\n"
                   "                               with what to do where something is wrong\n"
                   "  vel --help                   show this text\n"
                   "  vel --version                show the program's version\n"
                   "\n"
                   "--language en gives the report's title and column heads and the messages in English.\n"
                   "Exit codes: 0 done, 1 a file could not be read or written (--read: no meter, the link failed),\n"
                   "2 a usage error, 3 (--read) the read was cut short: what was read is written and kept.\n")
            .arg(Extensions());
    // Both texts fill %1 with the same extension list; only the wording differs.
    return QStringLiteral(
               "Запуск:\n"
               "  vel                          открыть окно программы\n"
               "  vel --export OUT ARCHIVE.Vel [--force] [--language en]\n"
               "                               записать отчёт об измерениях из файла архива\n"
               "                               без окна; формат задаёт расширение OUT:\n"
               "                               %1\n"
               "                               --force берёт и файл, не похожий на архив\n"
               "  vel --export OUT --report compaction ARCHIVE.Vel [--settings FILE]\n"
               "                               записать вместо него протокол контроля уплотнения\n"
               "                               с материалами из файла настроек программы или из FILE\n"
               "  vel --data OUT.csv|OUT.xlsx ARCHIVE.Vel [--csv-decimal .]\n"
               "                               записать записи как данные для электронных таблиц:\n"
               "                               CSV (UTF-8, поля через \";\", десятичная запятая\n"
               "                               или точка) или книгу из одного листа\n"
               "  vel --read usb OUT [--quiet]\n"
               "  vel --read com N OUT [--quiet]\n"
               "                               считать прибор без окна по USB или через COM N\n"
               "                               в OUT: файл архива .Vel или отчёт (по расширению);\n"
               "                               ход чтения — в stderr, считанное — в журнал\n"
               "  vel --diagnose               показать, что программа видит на линиях связи (USB, COM-порты),\n"
               "                               и что сделать, если что-то не так\n"
               "  vel --help                   показать эту справку\n"
               "  vel --version                показать версию программы\n"
               "\n"
               "С --language en заголовок и названия столбцов отчёта и сообщения будут на английском.\n"
               "Коды завершения: 0 готово, 1 файл не прочитан или не записан (--read: нет прибора, сбой связи),\n"
               "2 ошибка в аргументах, 3 (--read) чтение прервано: считанное записано и сохранено.\n")
        .arg(Extensions());
}

QString VersionText(bool english, const QString& fileVersion) {
    const BuildDate& date = ProgramBuildDate();
    if (english)
        return QStringLiteral("VEL asphalt density meter, version %1 of %2 %3 %4\n")
            .arg(fileVersion, date.day, date.month, date.year);
    // The Russian line takes the title and the version line from their own helpers; only the
    // trailing line break is added here.
    return ApplicationTitle() + QStringLiteral(". ") + VersionLine(fileVersion, date) + QLatin1Char('\n');
}
