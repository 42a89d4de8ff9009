/*
 * Checks the measurement report built from the archive grid: the template's margins and column
 * widths, the split of a time-and-date cell, the lookup of report variables, the spread of grid
 * rows over pages, and laying out finished pages again. MeasurementGrid gives a grid with the
 * requested number of records, newest first, and PageTexts reduces a prepared report to each
 * page's texts in order. PrepareMeasurementReport turns a grid into pages, which LayOutAgain and
 * FindInReport then take as input.
 */
#include "output/MeasurementReport.h"

#include "report/ReportFind.h"

#include "app/MessageTable.h"
#include "archive/StringGrid.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(MeasurementReportTest, TheTemplateHasTheLabReportsGeometry) {
    const ReportTemplate& report = MeasurementTemplate();
    // The columns add up to 16 + 29 + 20 + 41 + 45 + 34 = 185 mm, which at about 3.7795 units per
    // millimetre gives the 699.213 printable width between the 20 mm and 5 mm margins.
    EXPECT_NEAR(report.page.PrintableWidth(), 699.21305, 1e-3);
    EXPECT_DOUBLE_EQ(report.page.leftMm, 20);
    EXPECT_DOUBLE_EQ(report.page.rightMm, 5);
    EXPECT_DOUBLE_EQ(report.page.topMm, 10);
    EXPECT_DOUBLE_EQ(report.page.bottomMm, 10);
    const Band* data = report.Find(BandKind::MasterData);
    ASSERT_NE(data, nullptr);
    std::vector<long> widthsMm;
    double right = 0;
    // Each column must start where the previous one ended, the first at 0, and each must be
    // framed.
    for (const TextObject& object : data->objects) {
        widthsMm.push_back(std::lround(object.width / UnitsPerMm));
        EXPECT_NEAR(object.left, right, 1e-3) << object.name.toStdString() << ": the columns touch";
        right = object.left + object.width;
        EXPECT_TRUE(object.frame);
    }
    EXPECT_EQ(widthsMm, (std::vector<long>{16, 29, 20, 41, 45, 34}));
    EXPECT_NEAR(right, report.page.PrintableWidth(), 1e-3);
    // This matches the page numbers below, which appear from page two only.
    EXPECT_FALSE(report.Find(BandKind::PageFooter)->printOnFirstPage);
}

TEST(MeasurementReportTest, SplitsTheDateTimeCell) {
    struct Case {
        const char* cell;
        const char* time;
        const char* date;
    };
    // The time keeps its trailing space and ends before "("; the date is what lies between the
    // parentheses, followed by anything after ")"; with no "(" the whole cell is the time.
    const Case cases[] = {
        {"10:20:30 (15 мар 2011)", "10:20:30 ", "15 мар 2011"},
        {" 9:05:00 ( 1 янв 2024)", " 9:05:00 ", " 1 янв 2024"},
        {"10:20:30 (15 мар 2011) - удалена", "10:20:30 ", "15 мар 2011 - удалена"},
        {"", "", ""},
        {"no date", "no date", ""},
        {"10:20 (", "10:20 ", ""},
    };
    for (const Case& c : cases) {
        const DateTimeParts parts = SplitDateTime(QString::fromUtf8(c.cell));
        EXPECT_EQ(parts.time, QString::fromUtf8(c.time)) << c.cell;
        EXPECT_EQ(parts.date, QString::fromUtf8(c.date)) << c.cell;
    }
}

TEST(MeasurementReportTest, ResolvesTheVariablesFromTheGridAndTheMessageTable) {
    const auto grid = MeasurementGrid(2);
    struct Case {
        const char* name;
        int recNo;
        std::optional<QString> value;
    };
    // Names ending in 0 are column headings taken from the message table; the others read row
    // recNo of the grid.
    const Case cases[] = {
        {"Заголовок", 0, MessageText(TextReportTitle)},
        {"Дата0", 0, MessageText(TextDate)},
        {"Время0", 0, MessageText(TextTime)},
        {"Плотность0", 0, MessageText(TextDensity)},
        {"Материал0", 0, MessageText(TextMaterial)},
        {"Температура0", 0, MessageText(TextTemperature)},
        {"№№", 0, QStringLiteral("2")},
        {"№№", 1, QStringLiteral("1")},
        {"Дата", 1, QStringLiteral(" 2 янв 2024")},
        {"Время", 1, QStringLiteral("10:20:30 ")},
        {"Плотность", 1, QStringLiteral("2345,1")},
        {"Материал", 0, QStringLiteral("Асфальт")},
        {"Температура", 0, QStringLiteral("120,5")},
        {"Page#", 0, std::nullopt},
        {"дата", 0, std::nullopt},
    };
    // "№№" counts down: on the two-record grid row 0 is record 2 and row 1 record 1; a decimal
    // comma is expected, and an unknown name or one in the wrong case gives nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(rptReport1GetValue(QString::fromUtf8(c.name), *grid, c.recNo), c.value) << c.name;
}

TEST(MeasurementReportTest, OneFramedLinePerGridRowAndPageNumbersFromPageTwo) {
    // One record fills one page: the title and six headings, then the record's six cells.
    const std::vector<QStringList> one = PageTexts(PrepareMeasurementReport(*MeasurementGrid(1)));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (QStringList{MessageText(TextReportTitle), "№", MessageText(TextDate), MessageText(TextTime),
                                   MessageText(TextDensity), MessageText(TextMaterial), MessageText(TextTemperature),
                                   "1", " 1 янв 2024", "10:20:30 ", "2345,0", "Асфальт", "120,5"}));

    // A4 with these bands: 52 lines on page 1, 53 on each page after it.
    const std::vector<QStringList> three = PageTexts(PrepareMeasurementReport(*MeasurementGrid(52 + 53 + 1)));
    ASSERT_EQ(three.size(), 3u);
    // Page 1 holds 7 + 312 = 319 texts; later pages add their page number, so the last has 1 + 6 +
    // 6 = 13.
    EXPECT_EQ(three[0].size(), 7 + 52 * 6);
    EXPECT_EQ(three[1].size(), 1 + 6 + 53 * 6);
    EXPECT_EQ(three[1][0], "- 2 -");
    EXPECT_EQ(three[1][1], "№") << "the header line repeats";
    EXPECT_EQ(three[2][0], "- 3 -");
    EXPECT_EQ(three[2].size(), 1 + 6 + 6);
    EXPECT_EQ(three[2].back(), ",5") << "the temperature of the grid's last row";
    // Index 7 is the first cell after the page number and the six headings.
    EXPECT_EQ(three[2][7], "1") << "the grid's last row, the oldest record";
}

TEST(MeasurementReportTest, RowsMovedInTheGridPrintInTheirNewOrder) {
    const auto grid = MeasurementGrid(3);  // numbers 3, 2, 1 in rows 2, 3, 4
    // Moving row 4, record 1, up to row 2 gives the order 1, 3, 2.
    grid->MoveRow(4, 2);
    const QStringList texts = PageTexts(PrepareMeasurementReport(*grid))[0];
    QStringList numbers;
    // Texts from index 7 in steps of 6 are the number column of each line.
    for (int i = 7; i < texts.size(); i += 6)
        numbers << texts[i];
    EXPECT_EQ(numbers, (QStringList{"1", "3", "2"}));
}

// What the pages show is enough to lay the report out again: on its own page
// it comes back as it was, on another as the table would lay out there, and
// a report of another template is not taken for this one.
TEST(MeasurementReportTest, ALaidOutReportLaysOutAgainFromItsPages) {
    // 110 records run to three pages on the default page; one cell carries the "- удалена" suffix,
    // so a date with trailing text goes through the second layout too.
    auto grid = MeasurementGrid(110);
    grid->SetCells(1, 5, QStringLiteral("10:20:30 (19 янв 2011) - удалена"));
    const ReportTemplate& report = MeasurementTemplate();
    PageSetup landscape = report.page;
    landscape.landscape = true;
    // Landscape swaps width and height; the A5 setup keeps the template's margins on a 148 by 210
    // mm sheet.
    std::swap(landscape.widthMm, landscape.heightMm);
    PageSetup a5 = report.page;
    a5.widthMm = 148;
    a5.heightMm = 210;
    for (const PageSetup& page : {report.page, landscape, a5}) {
        const PreparedReport expected = PrepareMeasurementReport(*grid, page);
        // The report laid out on the default page is laid out on each setup and must match the one
        // prepared for that setup directly, in texts and rectangles alike.
        const std::optional<PreparedReport> again = LayOutAgain(report, PrepareMeasurementReport(*grid), page);
        ASSERT_TRUE(again);
        EXPECT_EQ(PageTexts(*again), PageTexts(expected)) << page.widthMm;
        ASSERT_EQ(again->pages.size(), expected.pages.size());
        for (std::size_t p = 0; p < expected.pages.size(); ++p)
            for (std::size_t t = 0; t < expected.pages[p].texts.size(); ++t)
                EXPECT_EQ(again->pages[p].texts[t].rect, expected.pages[p].texts[t].rect);
    }

    TextObject elsewhere;
    elsewhere.name = QStringLiteral("Elsewhere");
    elsewhere.text = QStringLiteral("[x]");
    PreparedReport foreign;
    foreign.pages.push_back(PreparedPage{{PlacedText{elsewhere, QRectF(0, 0, 10, 10), QStringLiteral("1")}}});
    // A text whose object name the template lacks makes LayOutAgain return no result.
    EXPECT_FALSE(LayOutAgain(report, foreign, report.page));
}

TEST(MeasurementReportTest, FindShowsTheRecordOnItsPage) {
    // A full archive, newest first: record 1800 is the 878th line, on page 17.
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(2677));
    // 52 + 50 × 53 = 2702 lines hold 2677 records, while 52 + 49 × 53 = 2649 do not, hence 51
    // pages.
    ASSERT_EQ(report.pages.size(), 51u) << "52 lines on page 1, up to 53 on each of the 50 after it";
    const std::optional<FoundText> found = FindInReport(report, QStringLiteral("1800"), false, std::nullopt, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->page, 16);
    // found->text indexes that page's texts.
    EXPECT_EQ(report.pages[16].texts[static_cast<std::size_t>(found->text)].text, "1800");
}

}  // namespace
