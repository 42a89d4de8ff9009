/*
 * Covers the export formats and ExportReport. ExportFormatFor picks a format by a file's
 * extension, and each format's write function fills a QIODevice. ExportReport writes a format to a
 * path and returns an ExportResult, and ExportErrorText turns its error into Russian or English
 * words. Two small write functions, one failing after half a file and one writing a single page,
 * let the fixture check that a failed export keeps the old file and leaves no temporary one.
 * WithFormatExtension is checked to add the extension only when the name lacks it.
 */
#include "report/ReportExport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Only the last suffix counts, in any case: x.tar.xlsx is xlsx, Report.PDF is pdf and x.pdf.bak is
// none. .htm and .xls have no format, though .html and .xlsx do.
TEST(ReportExportTest, TheFormatIsTheOneTheExtensionNamesInAnyCase) {
    const struct {
        const char* name;
        const char* extension;  // nullptr: no format
    } cases[] = {
        {"report.txt", "txt"},   {"/a/b/Report.PDF", "pdf"}, {"x.tar.xlsx", "xlsx"}, {"x.html", "html"},
        {"x.Rtf", "rtf"},        {"x.ods", "ods"},           {"x.odt", "odt"},       {"x.htm", nullptr},
        {"x.xls", nullptr},      {"report", nullptr},        {"x.Vel", nullptr},     {"x.pdf.bak", nullptr},
    };
    for (const auto& c : cases) {
        const ExportFormat* format = ExportFormatFor(QString::fromUtf8(c.name));
        if (!c.extension) {
            EXPECT_EQ(format, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(format, nullptr) << c.name;
        EXPECT_EQ(format->extension, QLatin1String(c.extension)) << c.name;
        // The filter's last part must name the same extension the format was chosen by.
        EXPECT_TRUE(format->filter.endsWith(QStringLiteral("|*.") + format->extension)) << c.name;
        EXPECT_TRUE(format->action.startsWith(QStringLiteral("Export"))) << c.name;
    }
}

// Nobody to tell of the pages: each format writes all the same.
TEST(ReportExportTest, EveryFormatWritesWithoutAProgressToTell) {
    // One framed text on one page is all each format needs to write something.
    PreparedReport report;
    TextObject style;
    style.frame = true;
    report.pages.push_back({{{style, QRectF(10, 10, 200, 24), QStringLiteral("Архив")}}});
    for (const ExportFormat& format : ExportFormats()) {
        SCOPED_TRACE(format.extension.toStdString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // An empty progress callback is passed, and an empty error string means the write
        // succeeded.
        EXPECT_EQ(format.write(report, out, {}).toStdString(), "");
        EXPECT_FALSE(out.data().isEmpty());
    }
}

// A format whose writing goes wrong after part of the file is out.
QString WriteHalfThenFail(const PreparedReport&, QIODevice& out, const ExportProgress& progress) {
    // Bytes are out before the failure, so the test below can see that none of them reach the
    // target path.
    out.write("half a file");
    if (progress)
        progress(1, 2);
    return QStringLiteral("broken");
}

// Writes "new" and reports page 1 of 1, the single progress call the test expects.
QString WriteOnePage(const PreparedReport&, QIODevice& out, const ExportProgress& progress) {
    out.write("new");
    if (progress)
        progress(1, 1);
    return {};
}

// Each test gets its own temporary folder. Files lists hidden files too, so a leftover temporary
// file of an export would show up in it.
class ReportExportFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return folder.filePath(name); }
    QByteArray Content(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
    // Only the extension and the write function are set; the other three fields stay empty.
    const ExportFormat failing{QStringLiteral("x"), {}, {}, {}, WriteHalfThenFail};
    const ExportFormat good{QStringLiteral("x"), {}, {}, {}, WriteOnePage};
};

TEST_F(ReportExportFileTest, AFailedFormatLeavesTheOldFileAndNoTemporaryOne) {
    Put(QStringLiteral("old.x"), "old");
    // The failure is NotMade, with the format's own text as the detail, and old.x still holds
    // "old".
    const ExportResult result = ExportReport(failing, PreparedReport{}, Path(QStringLiteral("old.x")));
    EXPECT_EQ(result.error, ExportError::NotMade);
    EXPECT_EQ(result.detail, QStringLiteral("broken"));
    EXPECT_EQ(Content(QStringLiteral("old.x")), "old");
    // A failure where no file existed creates none. Afterwards the folder holds only old.x, with
    // no leftover temporary file.
    EXPECT_EQ(ExportReport(failing, PreparedReport{}, Path(QStringLiteral("new.x"))).error, ExportError::NotMade);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("old.x")});

    std::vector<std::pair<int, int>> told;
    // A success overwrites the existing file without asking, and passes each progress call through
    // as (done, pages).
    EXPECT_TRUE(ExportReport(good, PreparedReport{}, Path(QStringLiteral("old.x")),
                             [&](int done, int pages) { told.emplace_back(done, pages); })
                    .Ok());
    EXPECT_EQ(Content(QStringLiteral("old.x")), "new") << "replaced without a question";
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("old.x")});
}

// A name keeps its extension only when it is already this format's, in any case. Another extension
// gets .pdf after it, and a dot in a folder name is not taken as an extension.
TEST(ReportExportNames, AnExportGetsItsFormatsExtension) {
    const ExportFormat& pdf = *ExportFormatFor(QStringLiteral("x.pdf"));
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"/t/report", "/t/report.pdf"}, {"/t/report.pdf", "/t/report.pdf"}, {"/t/R.PDF", "/t/R.PDF"},
        {"/t/a.txt", "/t/a.txt.pdf"},   {"/t/v1.2/report", "/t/v1.2/report.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFormatExtension(QString::fromUtf8(c.given), pdf), QString::fromUtf8(c.written)) << c.given;
}

TEST_F(ReportExportFileTest, EachReasonAFileCannotBeWrittenIsToldInWords) {
    // Three obstacles are set up: sub is a folder standing at an export path, locked.x is a file
    // its owner can only read, and dangling.x is a link into a missing folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    Put(QStringLiteral("locked.x"), "old");
    QFile::setPermissions(Path(QStringLiteral("locked.x")), QFileDevice::ReadOwner);
    const bool root = ::geteuid() == 0;  // root writes whatever the permissions say
    // A link whose target's folder is gone is told by that folder.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("gone/a.x")), Path(QStringLiteral("dangling.x"))));

    const struct {
        const char* name;
        ExportError error;
        const char* russian;
        const char* english;
    } cases[] = {
        {"missing/a.x", ExportError::NoFolder, "папка %1/missing не существует", "the folder %1/missing does not exist"},
        {"dangling.x", ExportError::NoFolder, "папка %1/gone не существует", "the folder %1/gone does not exist"},
        {"sub", ExportError::IsFolder, "это папка", "it is a folder"},
        {"locked.x", ExportError::FileDenied, "файл защищён от записи", "the file is write-protected"},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString::fromUtf8(c.name));
        if (root && c.error == ExportError::FileDenied)
            continue;
        const ExportResult result = ExportReport(good, PreparedReport{}, path);
        EXPECT_EQ(result.error, c.error) << c.name;
        const QString russian = ExportErrorText(result, path);
        // The message is the fixed lead-in, the path, and then the reason. Any %1 in the reason is
        // filled with the test folder, so "missing" becomes the full path of the missing folder.
        EXPECT_TRUE(russian.startsWith(QStringLiteral("Не удаётся записать файл %1: %2").arg(path, QString::fromUtf8(c.russian).arg(folder.path()))))
            << russian.toStdString();
        EXPECT_TRUE(russian.endsWith(QLatin1Char('.')));
        // Passing true asks for the English text of the same result.
        const QString english = ExportErrorText(result, path, true);
        EXPECT_TRUE(english.startsWith(QStringLiteral("Cannot write the file %1: %2").arg(path, QString::fromUtf8(c.english).arg(folder.path()))))
            << english.toStdString();
    }
    // The refused write left locked.x as it was.
    EXPECT_EQ(Content(QStringLiteral("locked.x")), "old");
    // An ExportResult with no error gives an empty text, so there is nothing to show.
    EXPECT_EQ(ExportErrorText(ExportResult{}, Path(QStringLiteral("a.x"))), QString());
}

}  // namespace
