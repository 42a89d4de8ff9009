// The program run from a script: "vel --export OUT ARCHIVE.Vel", with no
// display, against what the preview's export writes for the same archive.

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/StringGrid.h"
#include "archive/TableRendering.h"
#include "output/MeasurementReport.h"
#include "report/ReportExport.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include "support/NamedPipe.h"
#include "support/VelProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// Hands the arguments to RunVel with the built program's path VEL_PROGRAM and the test's folder as
// the working directory; the result's exitCode, out and err are what the tests below check.
Finished Vel(const QStringList& arguments, const QString& folder) {
    return RunVel(QStringLiteral(VEL_PROGRAM), arguments, folder);
}

// Yields the whole file, or an empty array when it cannot be opened, so a missing output reads the
// same as an empty one; the checks below test for emptiness to tell the two apart from success.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs pdftotext with -layout and "-" as the output, so the text arrives on standard output, and
// waits up to 60 s; whatever was read by then is decoded as UTF-8 and returned.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each test gets a fresh temporary folder that already holds full.Vel, an archive written in the
// archive file format.
class BatchExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An assertion in SetUp ends the test before any file is written when the temporary folder
        // could not be made.
        ASSERT_TRUE(folder.isValid());
        auto archive = std::make_unique<TArchive>();
        FillPlausibleArchive(*archive);
        QFile file(Path("full.Vel"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first test reads this file back and requires ArchiveCapacity records, so the filled
        // archive is expected to be full.
        file.write(ArchiveFileImage(*archive).toByteArray());
    }
    // Joins a bare file name onto the temporary folder.
    QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
};

TEST_F(BatchExportTest, EveryFormatIsWhatThePreviewWritesForTheSameArchive) {
    // The window's way: the file read, the table shown, the report laid out.
    auto archive = std::make_unique<TArchive>();
    // Starts from an empty archive, so reaching ArchiveCapacity after the read shows that the read
    // alone filled it; the empty lambda discards the int the reader reports.
    archive->Count = 0;
    QFile file(Path("full.Vel"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ReadArchiveRecords(file, *archive, [](int) {});
    ASSERT_EQ(archive->Count, ArchiveCapacity);
    // The report is prepared from the grid, not from the archive, as the window does; the batch
    // export has to reach the same result from the file alone.
    TStringGrid grid(5, 3);
    ShowArchive(grid, *archive);
    const PreparedReport report = PrepareMeasurementReport(grid);

    for (const ExportFormat& format : ExportFormats()) {
        SCOPED_TRACE(format.extension.toStdString());
        // Both outputs of one format share the folder and differ only in the stem, batch or
        // preview.
        const QString batch = folder.filePath(QStringLiteral("batch.") + format.extension);
        const QString preview = folder.filePath(QStringLiteral("preview.") + format.extension);
        const Finished run = Vel({QStringLiteral("--export"), batch, Path("full.Vel")}, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Success must also be silent: any warning on stderr fails the format.
        EXPECT_EQ(run.err, QString());
        ASSERT_TRUE(ExportReport(format, report, preview).Ok());
        if (format.extension == QLatin1String("pdf")) {
            const QString text = PdfText(batch);
            // Without this heading check, two empty texts (for example with pdftotext absent)
            // would pass the equality below.
            EXPECT_TRUE(text.contains(QStringLiteral("Измеренные значения плотности")));
            EXPECT_EQ(text, PdfText(preview));  // PDFs differ in their creation time
        } else {
            const QByteArray bytes = Content(batch);
            // Two missing files would both read as empty and compare equal, so emptiness fails on
            // its own.
            EXPECT_FALSE(bytes.isEmpty());
            EXPECT_TRUE(bytes == Content(preview)) << "the same bytes";
        }
    }
}

// The measurement report stays what it was before compaction control and
// the journal came: its exports of a three-page archive, byte for byte (their
// SHA-256, taken from the program as it was then); the spreadsheets with
// their numbers now given by the table, not read back from its texts.
TEST_F(BatchExportTest, TheMeasurementReportIsByteForByteWhatItWas) {
    auto archive = std::make_unique<TArchive>();
    FillPlausibleArchive(*archive);
    // Only the first 120 filled records stay in the archive; the test name counts them as three
    // pages.
    archive->Count = 120;
    {
        // The inner scope closes the file, flushing it, before the program reads it.
        QFile file(Path("three-pages.Vel"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ArchiveFileImage(*archive).toByteArray());
    }
    // Lowercase hex SHA-256 of each expected export, the form toHex produces; a single changed
    // byte in an output changes its hash.
    const struct {
        const char* extension;
        const char* sha256;
    } cases[] = {
        {"txt", "f4f16b16d828cae6ae563387502b75f8c37afbd75a4f8e338297249c3d178cf1"},
        {"html", "7812a0bc688a5ca4851fca20dc599bc17715af68fad2ca1e9241f5f256e6bb6f"},
        {"rtf", "2f81e5ddb3ab1655f13455189c6a414daead37e2d5f5a2ac96853770fdb060e5"},
        {"xlsx", "4826cc4e9c518d616de395103ee6b3d1caabe016ae3df23c6a818a5c4d79d640"},
        {"ods", "e5c5d356dcd227b22652ce1e6cf3d4978cb3e67d22d41673088aabfdaf176952"},
        {"odt", "a46cbbdd95701cb14f2f2ec309e2ad601cea7fa3b65cef4d5f5b35e72a3ed4e8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString out = folder.filePath(QStringLiteral("report.") + QLatin1String(c.extension));
        const Finished run = Vel({QStringLiteral("--export"), out, Path("three-pages.Vel")}, folder.path());
        // A failed run stops the loop, since hashing a missing output would only add noise.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(Content(out), QCryptographicHash::Sha256).toHex(), QByteArray(c.sha256));
    }
}

TEST_F(BatchExportTest, EnglishGivesTheEnglishHeadsAndMessages) {
    // The --language option comes after the two paths, so options are accepted behind the
    // positional arguments.
    const Finished run = Vel({QStringLiteral("--export"), Path("en.txt"), Path("full.Vel"), QStringLiteral("--language"),
                         QStringLiteral("en")},
                        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(Content(Path("en.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("Measured density values")));
    EXPECT_TRUE(text.contains(QStringLiteral("Date")));
    // The missing Russian heading shows that nothing of the default language is left in the
    // English output.
    EXPECT_FALSE(text.contains(QStringLiteral("Дата")));
}

TEST_F(BatchExportTest, EachFailureHasItsExitCodeAndOneLineAndLeavesNoFile) {
    // A zero-length archive: the temporary QFile creates it and closes at the end of the
    // statement.
    QFile(Path("empty.Vel")).open(QIODevice::WriteOnly);
    {
        // Runs aimed at old.pdf must fail without touching it; its content is checked after the
        // loop.
        QFile old(Path("old.pdf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // A directory with an output-like name, which the program must refuse to write over.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.txt")));
    const NamedPipe pipe(Path("pipe.Vel"));
    const NamedPipe silent(Path("silent.Vel"), true);
    ASSERT_TRUE(pipe.Made() && silent.Made());
    const QString full = Path("full.Vel");
    // Exit code 2 marks argument errors (missing file, unknown extension, unknown option even
    // beside --help); 1 marks files that cannot be read or written.
    const struct {
        QStringList arguments;
        int exitCode;
        QString message;
    } cases[] = {
        {{"--export", "r.pdf"}, 2, "После --export укажите файл отчёта и файл архива. Справка: vel --help."},
        {{"--export", "r.doc", full}, 2,
         "Формат файла r.doc неизвестен; расширения: txt, xlsx, pdf, html, rtf, ods, odt. Справка: vel --help."},
        {{"--bogus", "--help"}, 2, "Непонятный аргумент «--bogus». Справка: vel --help."},
        {{"--export", Path("old.pdf"), Path("missing.Vel")}, 1, "Не удаётся прочитать файл " + Path("missing.Vel") + "."},
        {{"--export", Path("old.pdf"), Path("missing.Vel"), "--language", "en"}, 1,
         "Cannot read the file " + Path("missing.Vel") + "."},
        {{"--export", Path("old.pdf"), Path("empty.Vel")}, 1, "В файле " + Path("empty.Vel") + " нет измерений."},
        // Waiting for its writer, or in read(), the export would never end.
        {{"--export", Path("old.pdf"), Path("pipe.Vel")}, 1, "Не удаётся прочитать файл " + Path("pipe.Vel") + "."},
        {{"--export", Path("old.pdf"), Path("silent.Vel")}, 1,
         "Не удаётся прочитать файл " + Path("silent.Vel") + "."},
        {{"--export", Path("no/r.pdf"), full}, 1,
         "Не удаётся записать файл " + Path("no/r.pdf") + ": папка " + Path("no") + " не существует."},
        {{"--export", Path("folder.txt"), full, "--language", "en"}, 1,
         "Cannot write the file " + Path("folder.txt") + ": it is a folder."},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        const Finished run = Vel(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << name;
        // Each failure is exactly its message plus one newline on stderr, with nothing on stdout.
        EXPECT_EQ(run.err, c.message + QLatin1Char('\n')) << name;
        EXPECT_EQ(run.out, QString()) << name;
    }
    EXPECT_EQ(Content(Path("old.pdf")), "old");
    // QDir::Files without QDir::System leaves out the named pipes and the folder.txt directory,
    // and QDir::Hidden includes dot-files, so any stray partial output would show here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"empty.Vel", "full.Vel", "old.pdf"}))
        << "nothing half-written left behind";
}

// A text renamed to .Vel is refused unless --force takes it.
TEST_F(BatchExportTest, AFileThatIsNoArchiveIsRefusedUnlessForced) {
    QFile notes(Path("notes.Vel"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // The file is made of 200 lines of text so that it is not refused as an empty file; refusal
    // has to come from its content.
    for (int i = 0; i < 200; ++i)
        notes.write("# A README that is no archive at all, renamed to .Vel by mistake.\n");
    notes.close();

    const Finished refused = Vel({QStringLiteral("--export"), Path("out.txt"), Path("notes.Vel")}, folder.path());
    EXPECT_EQ(refused.exitCode, 1);
    // A count of one newline means the refusal is a single line.
    EXPECT_EQ(refused.err.count(QLatin1Char('\n')), 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("не похож на архив"))) << refused.err.toStdString();
    // A refused run leaves no output file behind.
    EXPECT_FALSE(QFile::exists(Path("out.txt")));

    const Finished forced =
        Vel({QStringLiteral("--export"), Path("out.txt"), Path("notes.Vel"), QStringLiteral("--force")}, folder.path());
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out.txt")));
}

// Without a display: neither prints Qt's xcb abort, both are one line.
TEST_F(BatchExportTest, VersionAndUnknownOptionsNeedNoWindow) {
    const Finished version = Vel({QStringLiteral("--version")}, folder.path());
    EXPECT_EQ(version.exitCode, 0);
    // The version goes to stdout as one line starting with the program's title, and stderr stays
    // empty.
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("ВЕЛ. Плотномер асфальта. Версия "))) << version.out.toStdString();
    EXPECT_EQ(version.out.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(version.err, QString());

    const Finished unknown = Vel({QStringLiteral("--frobnicate")}, folder.path());
    // An unknown option alone exits with 2 and reports on stderr only, in one line.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, QString());
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("Непонятный аргумент «--frobnicate»."))) << unknown.err.toStdString();
    EXPECT_EQ(unknown.err.count(QLatin1Char('\n')), 1);
}

TEST_F(BatchExportTest, HelpListsTheExport) {
    const Finished run = Vel({QStringLiteral("--help")}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    // The help text must carry the full export syntax, optional --force and --language included.
    EXPECT_TRUE(run.out.contains(QStringLiteral("vel --export OUT ARCHIVE.Vel [--force] [--language en]")));
    EXPECT_EQ(run.err, QString());
}

}  // namespace
