/*
 * Checks PDF export by writing reports into a temporary folder and reading them back with the
 * poppler command-line tools pdfinfo, pdftotext and pdffonts, plus one direct paint of a prepared
 * page into an image. Tool gives a program's standard output, or an empty string when the program
 * does not finish within 30 s or exits with a non-zero code, so a missing tool shows up as failed
 * expectations rather than a crash. ExportPdf picks the format from the path and keeps only
 * whether the export succeeded.
 */
#include "report/ReportExport.h"

#include "app/MessageTable.h"
#include "archive/StringGrid.h"
#include "output/MeasurementReport.h"
#include "report/ReportPainter.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// What a poppler tool prints for the file.
QString Tool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool ExportPdf(const PreparedReport& report, const QString& path) {
    return ExportReport(*ExportFormatFor(path), report, path).Ok();
}

// Each test gets its own temporary folder, removed when the test ends.
class PdfExportTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder;
};

TEST_F(PdfExportTest, WritesTheReportsPagesWithTheirTextSelectable) {
    const QString pdf = Path("report.pdf");
    ASSERT_TRUE(ExportPdf(PrepareMeasurementReport(*MeasurementGrid(110)), pdf));

    const QString info = Tool(QStringLiteral("pdfinfo"), {pdf});
    // \b keeps a count such as 30 from passing as 3.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"re(Pages:\s+3\b)re")))) << info.toStdString();
    // A4 is about 595 by 841 or 842 points, depending on rounding.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"re(Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\))re")))) << info.toStdString();

    const QString text = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(MessageText(TextReportTitle))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(MessageText(TextDensity)));
    EXPECT_TRUE(text.contains(QStringLiteral("1 янв 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Асфальт")));
    // The layout text closes the blanks up: "- 2 -" reads "-2-".
    const auto pageNumber = [&](int n) { return text.contains(QRegularExpression(QStringLiteral(R"(-\s*%1\s*-)").arg(n))); };
    EXPECT_TRUE(pageNumber(2));
    EXPECT_TRUE(pageNumber(3));
    EXPECT_FALSE(pageNumber(1));

    const QString fonts = Tool(QStringLiteral("pdffonts"), {pdf});
    // pdffonts has to list LiberationSerif among the document's fonts.
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSerif"))) << fonts.toStdString();
}

TEST_F(PdfExportTest, ColumnsStandWhereTheTemplatePutsThem) {
    const QString pdf = Path("one.pdf");
    ASSERT_TRUE(ExportPdf(PrepareMeasurementReport(*MeasurementGrid(1)), pdf));
    // Word boxes in points from the top-left corner.
    const QString boxes = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const auto left = [&](const QString& word) {
        const QRegularExpression box(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>%1</word>)re")
                                         .arg(QRegularExpression::escape(word)));
        const QRegularExpressionMatch match = box.match(boxes);
        // Points to millimetres at 72 points per inch; -1 when the word is missing, which fails
        // the greater-than checks.
        return match.hasMatch() ? match.captured(1).toDouble() * 25.4 / 72 : -1.0;  // mm
    };
    // Each text centred in its column: 20 mm margin, then 16, 29, 20, 41, 45, 34 mm.
    EXPECT_GT(left(QStringLiteral("№")), 20.0);
    EXPECT_LT(left(QStringLiteral("№")), 20.0 + 16);
    // Density in the fourth column, between 85 and 126 mm.
    EXPECT_GT(left(QStringLiteral("2345,0")), 20.0 + 16 + 29 + 20);
    EXPECT_LT(left(QStringLiteral("2345,0")), 20.0 + 16 + 29 + 20 + 41);
    // Temperature in the last column, from 171 mm to the 205 mm edge.
    EXPECT_GT(left(QStringLiteral("120,5")), 20.0 + 16 + 29 + 20 + 41 + 45);
    EXPECT_LT(left(QStringLiteral("120,5")), 205.0);
}

// A deleted record's date is set smaller to stay on its record's line, the
// table's cell as it was; a hostile density is cut at its cell's frame,
// never drawn over the next cell (left empty here) or past the page.
TEST_F(PdfExportTest, EveryRecordStaysOneLineInItsCells) {
    // Three cells of a three-record grid are overwritten: a deleted record's time and date, an
    // over-long density and an empty text.
    auto grid = MeasurementGrid(3);
    const QString deleted = QStringLiteral("10:20:30 (19 янв 2011) - удалена");
    grid->SetCells(1, 3, deleted);
    grid->SetCells(2, 4, QStringLiteral("1,00000001504747E30"));
    grid->SetCells(3, 4, QString());
    const PreparedReport report = PrepareMeasurementReport(*grid);
    EXPECT_EQ(grid->Cells(1, 3), deleted) << "the table keeps its text";

    const PreparedPage& page = report.pages.at(0);
    const auto placed = [&](const QString& text) -> const PlacedText* {
        for (const PlacedText& t : page.texts)
            if (t.text == text)
                return &t;
        return nullptr;
    };
    const PlacedText* date = placed(QStringLiteral("19 янв 2011 - удалена"));
    ASSERT_NE(date, nullptr);
    // Heights are negative, as the -13 of text that fits shows; the date has to come out at 12 or
    // smaller.
    EXPECT_GT(date->style.fontHeight, -13) << "set smaller";
    EXPECT_GE(date->style.fontHeight, -12);
    QFont font(date->style.fontFamily);
    // The font is measured at ten times the size and divided back, since the pixel size is a whole
    // number: a height of -12 is measured at 120 px.
    font.setPixelSize(-date->style.fontHeight * 10);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(date->text) / 10, date->rect.width()) << "on one line";
    EXPECT_EQ(placed(QStringLiteral("Асфальт"))->style.fontHeight, -13) << "what fits keeps its size";
    const PlacedText* hostile = placed(QStringLiteral("1,00000001504747E30"));
    ASSERT_NE(hostile, nullptr);

    // Painted: no ink inside the empty cell beside the hostile value.
    QImage image(QSize(800, 1130), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintReportPage(painter, page, 1.0);
    }
    // A rectangle of the same size directly right of the hostile text, inset 3 units on each side
    // so the cell frames are not counted as ink.
    const QRectF beside = hostile->rect.translated(hostile->rect.width(), 0).adjusted(3, 3, -3, -3);
    int ink = 0;
    for (int y = static_cast<int>(beside.top()); y < beside.bottom(); ++y)
        for (int x = static_cast<int>(beside.left()); x < beside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ++ink;
    EXPECT_EQ(ink, 0) << "the hostile value ran into the next cell";

    // The PDF's text: the deleted record's line holds its number, date and time.
    const QString pdf = Path("deleted.pdf");
    ASSERT_TRUE(ExportPdf(report, pdf));
    const QString text = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    bool oneLine = false;
    // The last line mentioning the deletion decides, and it must also carry the date, the time and
    // the record's density "2345,1".
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("удалена")))
            oneLine = line.contains(QStringLiteral("19 янв 2011")) && line.contains(QStringLiteral("10:20:30")) &&
                      line.contains(QStringLiteral("2345,1"));
    EXPECT_TRUE(oneLine) << text.toStdString();
}

TEST_F(PdfExportTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    const QString pdf = Path("kept.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The target's folder does not exist, so the export has to fail without creating the file and
    // without touching the file written before.
    EXPECT_FALSE(ExportPdf(PrepareMeasurementReport(*MeasurementGrid(1)), Path("missing/folder/x.pdf")));
    EXPECT_FALSE(QFile::exists(Path("missing/folder/x.pdf")));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

}  // namespace
