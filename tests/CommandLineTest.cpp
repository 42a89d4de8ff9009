/*
 * Tests the command-line parser, the usage text and the version text. The first test runs a table
 * of argument lists through ParseCommandLine and checks each result's mode, paths, language flag
 * and the start of its problem message. Fields that only matter to one mode are checked only for
 * that mode. The other two tests check that HelpText and VersionText hold their fixed pieces in
 * both languages.
 */
#include "output/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Mode = CommandLine::Mode;

// The table covers the window, help, version, export, data, read and usage errors. A bare archive
// and Qt's single-dash "-platform offscreen" open the window, while any unknown double-dash option
// or stray argument is Wrong.
TEST(CommandLineTest, OurArgumentsMakeACommandAndAnythingElseOpensTheWindow) {
    // out and archive are what the parser had taken before it stopped, so a Wrong case can still
    // carry them: "--export r.pdf" leaves out "r.pdf" and archive empty. A rejected "--language
    // de" leaves both empty, since nothing after it was taken.
    const struct {
        QStringList arguments;
        Mode mode;
        const char* out;
        const char* archive;
        bool english;
        const char* problem;  // the start of it
    } cases[] = {
        {{}, Mode::Window, "", "", false, ""},
        {{"-platform", "offscreen"}, Mode::Window, "", "", false, ""},  // Qt's own
        {{"a.Vel"}, Mode::Window, "", "", false, ""},
        {{"--export", "r.pdf", "a.Vel"}, Mode::Export, "r.pdf", "a.Vel", false, ""},
        {{"--export", "R.XLSX", "a.Vel", "--language", "en"}, Mode::Export, "R.XLSX", "a.Vel", true, ""},
        {{"--language", "ru", "--export", "r.odt", "a.Vel"}, Mode::Export, "r.odt", "a.Vel", false, ""},
        {{"--help"}, Mode::Help, "", "", false, ""},
        {{"-h", "--language", "en"}, Mode::Help, "", "", true, ""},
        {{"--export", "r.pdf", "a.Vel", "--help"}, Mode::Help, "r.pdf", "a.Vel", false, ""},
        {{"--export", "r.pdf"}, Mode::Wrong, "r.pdf", "", false, "После --export укажите файл отчёта и файл архива."},
        {{"--export", "r.pdf", "--language", "en"}, Mode::Wrong, "r.pdf", "", true, "--export takes the report file"},
        {{"--export", "r.doc", "a.Vel"}, Mode::Wrong, "r.doc", "a.Vel", false,
         "Формат файла r.doc неизвестен; расширения: txt, xlsx, pdf, html, rtf, ods, odt."},
        {{"--export", "r", "a.Vel"}, Mode::Wrong, "r", "a.Vel", false, "Формат файла r неизвестен"},
        {{"--export", "r.pdf", "a.Vel", "b.Vel"}, Mode::Wrong, "r.pdf", "a.Vel", false, "Непонятный аргумент «b.Vel»."},
        {{"--export", "r.pdf", "a.Vel", "--export", "s.pdf", "b.Vel"}, Mode::Wrong, "r.pdf", "a.Vel", false,
         "--export указан дважды."},
        {{"--language", "de", "--export", "r.pdf", "a.Vel"}, Mode::Wrong, "", "", false,
         "После --language укажите ru или en."},
        {{"--language", "en"}, Mode::Wrong, "", "", true, "Nothing to do."},
        {{"--language", "en", "--language", "en", "-h"}, Mode::Wrong, "", "", true, "The language is given twice."},
        {{"--export", "r.pdf", "a.Vel", "-platform", "xcb"}, Mode::Wrong, "r.pdf", "a.Vel", false,
         "Непонятный аргумент «-platform»."},
        {{"--version"}, Mode::Version, "", "", false, ""},
        {{"--export", "r.pdf", "a.Vel", "--force"}, Mode::Export, "r.pdf", "a.Vel", false, ""},
        {{"--language", "en", "--version"}, Mode::Version, "", "", true, ""},
        {{"--version", "--export", "r.pdf", "a.Vel"}, Mode::Wrong, "r.pdf", "a.Vel", false, "--version не сочетается"},
        // An option nobody knows is a usage error, never the window.
        {{"--frobnicate"}, Mode::Wrong, "", "", false, "Непонятный аргумент «--frobnicate»."},
        {{"a.Vel", "--verbose"}, Mode::Wrong, "", "", false, "Непонятный аргумент «a.Vel»."},
        {{"--platform", "offscreen"}, Mode::Wrong, "", "", false, "Непонятный аргумент «--platform»."},
        // The compaction protocol: the archive after the report's options too.
        {{"--export", "p.pdf", "--report", "compaction", "a.Vel"}, Mode::Export, "p.pdf", "a.Vel", false, ""},
        {{"--export", "p.pdf", "a.Vel", "--report", "measurement"}, Mode::Export, "p.pdf", "a.Vel", false, ""},
        {{"--export", "p.pdf", "--settings", "lab.ini", "--report", "compaction", "a.Vel"}, Mode::Export, "p.pdf",
         "a.Vel", false, ""},
        {{"--export", "p.pdf", "--report", "compaction"}, Mode::Wrong, "p.pdf", "", false,
         "После --export укажите файл отчёта и файл архива."},
        {{"--export", "p.pdf", "--report", "summary", "a.Vel"}, Mode::Wrong, "p.pdf", "", false,
         "После --report укажите measurement или compaction."},
        {{"--export", "p.pdf", "a.Vel", "--settings"}, Mode::Wrong, "p.pdf", "a.Vel", false,
         "После --settings укажите один файл настроек."},
        {{"--export", "p.pdf", "a.Vel", "--report", "compaction", "--report", "compaction"}, Mode::Wrong, "p.pdf",
         "a.Vel", false, "--report указан дважды."},
        // The records as data.
        {{"--data", "d.csv", "a.Vel"}, Mode::Export, "d.csv", "a.Vel", false, ""},
        {{"--data", "d.CSV", "a.Vel", "--csv-decimal", "."}, Mode::Export, "d.CSV", "a.Vel", false, ""},
        {{"--data", "d.xlsx", "a.Vel", "--language", "en"}, Mode::Export, "d.xlsx", "a.Vel", true, ""},
        {{"--data", "d.pdf", "a.Vel"}, Mode::Wrong, "d.pdf", "a.Vel", false, "Данные пишутся в файл .csv или .xlsx"},
        {{"--data", "d.csv"}, Mode::Wrong, "d.csv", "", false, "После --data укажите файл данных и файл архива."},
        {{"--data", "d.xlsx", "a.Vel", "--csv-decimal", "."}, Mode::Wrong, "d.xlsx", "a.Vel", false,
         "--csv-decimal только для файла .csv."},
        {{"--data", "d.csv", "a.Vel", "--csv-decimal", ";"}, Mode::Wrong, "d.csv", "a.Vel", false,
         "После --csv-decimal укажите . или ,"},
        {{"--export", "r.pdf", "a.Vel", "--csv-decimal", "."}, Mode::Wrong, "r.pdf", "a.Vel", false,
         "--csv-decimal только с --data."},
        {{"--data", "d.csv", "a.Vel", "--export", "r.pdf"}, Mode::Wrong, "d.csv", "a.Vel", false,
         "--data указан дважды."},
        // Reading the meter without a window.
        {{"--read", "usb", "lot.Vel"}, Mode::Read, "lot.Vel", "", false, ""},
        {{"--read", "com", "7", "lot.pdf", "--quiet", "--language", "en"}, Mode::Read, "lot.pdf", "", true, ""},
        {{"--read", "usb"}, Mode::Wrong, "", "", false, "Укажите --read usb OUT или --read com N OUT."},
        {{"--read", "com", "0", "lot.Vel"}, Mode::Wrong, "", "", false, "После --read com укажите номер порта от 1 до 99."},
        {{"--read", "com", "lot.Vel"}, Mode::Wrong, "", "", false, "После --read com укажите номер порта"},
        {{"--read", "bluetooth", "lot.Vel"}, Mode::Wrong, "", "", false, "Укажите --read usb OUT"},
        {{"--read", "usb", "lot.doc"}, Mode::Wrong, "lot.doc", "", false, "Формат файла lot.doc неизвестен; расширения: vel,"},
        {{"--read", "usb", "lot.Vel", "--export", "r.pdf", "a.Vel"}, Mode::Wrong, "lot.Vel", "", false,
         "--read не сочетается"},
        {{"--export", "r.pdf", "a.Vel", "--quiet"}, Mode::Wrong, "r.pdf", "a.Vel", false, "--quiet только с --read."},
    };
    // Every case is checked on its own, and the joined arguments label any failure, so one bad
    // case does not hide the rest.
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.mode, c.mode) << name;
        EXPECT_EQ(line.out, QString::fromUtf8(c.out)) << name;
        EXPECT_EQ(line.archive, QString::fromUtf8(c.archive)) << name;
        EXPECT_EQ(line.english, c.english) << name;
        // For Read, the expected port follows from the table, where the only com case names port
        // 7. A usb read therefore expects comPort 0, and a com read expects 7.
        if (c.mode == Mode::Read) {
            EXPECT_EQ(line.readUsb, c.arguments.contains(QStringLiteral("usb"))) << name;
            EXPECT_EQ(line.comPort, line.readUsb ? 0 : 7) << name;
            EXPECT_EQ(line.quiet, c.arguments.contains(QStringLiteral("--quiet"))) << name;
        }
        // For Export, the expected flags are read off the arguments. compaction is set if the word
        // "compaction" appears and data if "--data" appears. The decimal is '.' only when a lone
        // "." was passed, and ',' otherwise.
        if (c.mode == Mode::Export) {
            EXPECT_EQ(line.compaction, c.arguments.contains(QStringLiteral("compaction"))) << name;
            EXPECT_EQ(line.data, c.arguments.contains(QStringLiteral("--data"))) << name;
            EXPECT_EQ(line.csvDecimal, c.arguments.contains(QStringLiteral(".")) ? QLatin1Char('.') : QLatin1Char(','))
                << name;
        }
        // settings is checked in every mode. Only the case that names lab.ini expects it set;
        // every other case expects an empty string, including Wrong ones.
        EXPECT_EQ(line.settings, c.arguments.contains(QStringLiteral("lab.ini")) ? QStringLiteral("lab.ini") : QString())
            << name;
        const QString problem = QString::fromUtf8(c.problem);
        // Only as many leading characters as the expected text has are compared. A case may
        // therefore give just the start of a long message, such as "--export takes the report
        // file", and leave out the rest of it.
        EXPECT_EQ(line.problem.left(problem.size()), problem) << name << ": " << line.problem.toStdString();
        // The help pointer's language follows english, which the parser sets even when the parse
        // fails. So "--export r.pdf --language en" must end in English although the export itself
        // is wrong.
        if (c.mode == Mode::Wrong) {
            EXPECT_TRUE(line.problem.endsWith(c.english ? QStringLiteral("See vel --help.")
                                                        : QStringLiteral("Справка: vel --help.")))
                << name;
        }
        // Every problem, whatever its mode, must fit on one line.
        EXPECT_FALSE(line.problem.contains(QLatin1Char('\n'))) << name << ": one line";
    }
}

// Both languages are checked. The export and compaction usage lines, the format list and "vel
// --version" are expected as the same literal text in each.
TEST(CommandLineTest, TheUsageNamesTheExportEveryFormatAndTheExitCodes) {
    for (bool english : {false, true}) {
        const QString help = HelpText(english);
        EXPECT_TRUE(help.contains(QStringLiteral("vel --export OUT ARCHIVE.Vel [--force] [--language en]")));
        EXPECT_TRUE(help.contains(QStringLiteral("txt, xlsx, pdf, html, rtf, ods, odt")));
        // Only the heading and the first code are matched, so the wording of the other exit codes
        // is free to change.
        EXPECT_TRUE(help.contains(english ? QStringLiteral("Exit codes: 0") : QStringLiteral("Коды завершения: 0")));
        EXPECT_TRUE(help.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(help.contains(QStringLiteral("vel --version")));
        EXPECT_TRUE(help.contains(QStringLiteral("vel --export OUT --report compaction ARCHIVE.Vel [--settings FILE]")));
    }
}

// VersionText is given the version string rather than finding it, so the test can pass a known
// value and look for it in the output.
TEST(CommandLineTest, TheVersionTextIsOneLineWithTheVersion) {
    for (bool english : {false, true}) {
        const QString text = VersionText(english, QStringLiteral("2.1.4.18"));
        EXPECT_TRUE(text.contains(QStringLiteral("2.1.4.18"))) << text.toStdString();
        // Exactly one newline together with the check below means a single line with its
        // terminator, with no blank line before it.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
    }
    // Only the Russian text is pinned down, and only up to "от ". What follows is not compared,
    // and the English line is not matched beyond the version.
    EXPECT_TRUE(VersionText(false, QStringLiteral("2.1.4.18")).startsWith(QStringLiteral("ВЕЛ. Плотномер асфальта. Версия 2.1.4.18 от ")));
}

}  // namespace
