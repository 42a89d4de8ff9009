// Each export opened by a real reader: LibreOffice converts the files of a
// three-page report to CSV (spreadsheets) or plain text (documents), and every
// text of the report must come back exactly, in order. Skipped where
// LibreOffice is not installed (scripts/install-deps installs it).

#include "output/MeasurementReport.h"
#include "report/NumberText.h"
#include "report/ReportExport.h"
#include "support/OfficeReader.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Each test exports the 110-record, three-page report to files, converts them with one LibreOffice
// run, and compares what comes back.
class ExportReadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        soffice = OfficeReader::Program();
        // An empty program path means LibreOffice was not found, and the test is skipped instead
        // of failing.
        if (soffice.isEmpty())
            GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(folder.isValid());
    }

    // The files converted by one LibreOffice run, into converted/.
    void Convert(const QString& to, const QStringList& files) {
        QString output;
        // On failure, the converter's output is printed to show why.
        ASSERT_TRUE(OfficeReader::Convert(folder.path(), to, files, output)) << output.toStdString();
    }

    QString Exported(const QString& extension) {
        // The extension is used twice, as in report-xlsx.xlsx. Exports of the same report in
        // several formats then convert to distinct names such as converted/report-xlsx.csv.
        const QString path = folder.filePath(QStringLiteral("report-%1.%1").arg(extension));
        // The export format is chosen from the path's extension.
        const ExportResult result = ExportReport(*ExportFormatFor(path), report, path);
        EXPECT_TRUE(result.Ok()) << result.detail.toStdString();
        return path;
    }

    QString Converted(const QString& extension, const char* to) const {
        return OfficeReader::Text(
            folder.filePath(QStringLiteral("converted/report-%1.%2").arg(extension, QLatin1String(to))));
    }

    // Every text of the report as a reader meets it; spreadsheets show the
    // numbers among them with a decimal point.
    QStringList Texts(bool asSpreadsheet) const {
        QStringList texts;
        // Texts are trimmed, and empty ones are skipped, because blank cells and lines are also
        // dropped on the reader's side.
        for (QString text : TextsInReadingOrder(report)) {
            text = text.trimmed();
            if (text.isEmpty())
                continue;
            // A number text such as "2345,7" parses to 2345.7 with 1 decimal and is rewritten as
            // "2345.7"; "-,3" becomes "-0.3", which is how a spreadsheet shows a real number.
            if (const std::optional<NumberText> number = ParseNumberText(text); asSpreadsheet && number)
                text = QString::number(number->value, 'f', number->decimals);
            texts << text;
        }
        return texts;
    }

    QString soffice;
    QTemporaryDir folder;
    // Every test uses this report and first checks that it has three pages.
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
};

TEST_F(ExportReadersTest, SpreadsheetsGiveBackEveryCellWithNumbersAsNumbers) {
    ASSERT_EQ(report.pages.size(), 3u);
    const QStringList files{Exported(QStringLiteral("xlsx")), Exported(QStringLiteral("ods"))};
    // Comma-separated, quoted as needed, UTF-8, the cells as shown.
    Convert(QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), files);
    for (const char* extension : {"xlsx", "ods"}) {
        SCOPED_TRACE(extension);
        const QString csv = Converted(QLatin1String(extension), "csv");
        ASSERT_FALSE(csv.isEmpty());
        QStringList fields;
        // Blank fields are dropped, so empty cells do not break the in-order match.
        for (const QString& field : CsvFields(csv))
            if (!field.trimmed().isEmpty())
                fields << field.trimmed();
        // An empty string from FirstMissing is taken as every text found, in order; otherwise the
        // first 600 characters of the CSV are printed.
        EXPECT_EQ(FirstMissing(Texts(true), fields), QString()) << csv.left(600).toStdString();
        EXPECT_TRUE(fields.contains(QStringLiteral("2345.7"))) << "a number, not the text 2345,7";
        EXPECT_FALSE(fields.contains(QStringLiteral("2345,7")));
        EXPECT_TRUE(fields.contains(QStringLiteral("-0.3"))) << "a number, not the text -,3";
        EXPECT_FALSE(fields.contains(QStringLiteral("-,3")));
    }
}

TEST_F(ExportReadersTest, DocumentsGiveBackEveryTextInOrder) {
    ASSERT_EQ(report.pages.size(), 3u);
    const QStringList files{Exported(QStringLiteral("odt")), Exported(QStringLiteral("rtf")),
                            Exported(QStringLiteral("html"))};
    Convert(QStringLiteral("txt:Text (encoded):UTF8"), files);
    for (const char* extension : {"odt", "rtf", "html"}) {
        SCOPED_TRACE(extension);
        const QString text = Converted(QLatin1String(extension), "txt");
        ASSERT_FALSE(text.isEmpty());
        QStringList lines;
        // The text output is split into lines, trimmed, and blank lines dropped, as for the
        // expected texts.
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        EXPECT_EQ(FirstMissing(Texts(false), lines), QString()) << text.left(600).toStdString();
    }
}

// Opened in LibreOffice and printed, every export keeps the report's pages:
// its columns fit the printable width and its rows the report's heights.
TEST_F(ExportReadersTest, EveryExportPrintsOnTheReportsPageCount) {
    ASSERT_EQ(report.pages.size(), 3u);
    const QStringList extensions{QStringLiteral("xlsx"), QStringLiteral("ods"), QStringLiteral("odt"),
                                 QStringLiteral("rtf"), QStringLiteral("html")};
    QStringList files;
    for (const QString& extension : extensions)
        files << Exported(extension);
    // A single run converts all five exports to PDF, named converted/report-<extension>.pdf.
    Convert(QStringLiteral("pdf"), files);
    const auto pdf = [&](const QString& extension) {
        return folder.filePath(QStringLiteral("converted/report-%1.pdf").arg(extension));
    };
    for (const QString& extension : extensions) {
        SCOPED_TRACE(extension.toStdString());
        QProcess info;
        // pdfinfo prints a "Pages:" line whose number is the printed page count; it should be 3
        // for each format, matching the report.
        info.start(QStringLiteral("pdfinfo"), {pdf(extension)});
        ASSERT_TRUE(info.waitForFinished(60000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(text);
        ASSERT_TRUE(pages.hasMatch()) << text.toStdString();
        EXPECT_EQ(pages.captured(1).toInt(), 3);
    }
    QProcess first;
    // Page 1 of the HTML export is turned into text with its layout kept and written to stdout,
    // given as "-".
    first.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-layout"), pdf(QStringLiteral("html")),
                                              QStringLiteral("-")});
    ASSERT_TRUE(first.waitForFinished(60000));
    const QString page = QString::fromUtf8(first.readAllStandardOutput());
    int records = 0;
    // Lines naming "Асфальт" are counted as record rows on that first page.
    for (const QString& line : page.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Асфальт")))
            ++records;
    EXPECT_EQ(records, 52) << page.toStdString();
}

}  // namespace
