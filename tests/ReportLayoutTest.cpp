#include "report/ReportLayout.h"

#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QStringList>

#include <vector>

namespace {

TextObject Text(const char* name, const char* text, double left = 0, double width = 100, double height = 10) {
    TextObject object;
    object.name = QString::fromLatin1(name);
    object.left = left;
    object.width = width;
    object.height = height;
    object.text = QString::fromUtf8(text);
    return object;
}

// A page of 100 units high inside its margins: a 30 high title, a 10 high
// header, 10 high records and a 20 high footer not on the first page.
ReportTemplate SmallReport() {
    ReportTemplate report;
    report.page.widthMm = 100;
    report.page.heightMm = 120 / UnitsPerMm;
    report.page.leftMm = 5;
    report.page.topMm = 10 / UnitsPerMm;
    report.page.bottomMm = 10 / UnitsPerMm;
    report.bands = {
        {BandKind::PageFooter, "Footer", 20, false, {Text("PageNo", "- [Page#] -")}, {}},
        {BandKind::MasterData, "Data", 10, true, {Text("No", "[No]"), Text("Value", "v[No]=[Value]", 50)}, {}},
        {BandKind::PageHeader, "Header", 10, true, {Text("Head", "No")}, {}},
        {BandKind::ReportTitle, "Title", 30, true, {Text("Title", "[Title]")}, {}},
    };
    return report;
}

class ReportLayoutTest : public ::testing::Test {
protected:
    PreparedReport LayOut(int count) {
        CountedRecords source(count);
        records = &source;
        const PreparedReport prepared = LayOutReport(report, [this](const QString& name) -> std::optional<QString> {
            if (name == QLatin1String("Title"))
                return QStringLiteral("Report");
            if (name == QLatin1String("No"))
                return QString::number(records->RecNo() + 1);
            return std::nullopt;
        }, source);
        records = nullptr;
        return prepared;
    }

    ReportTemplate report = SmallReport();
    RecordSource* records = nullptr;
};

TEST_F(ReportLayoutTest, PutsTheBandsOnThePagesInTheirOrder) {
    struct Case {
        int records;
        std::vector<QStringList> pages;
    };
    // Page 1 holds 6 records below title and header; the others 7 above the footer.
    const Case cases[] = {
        {0, {{"Report", "No"}}},
        {1, {{"Report", "No", "1", "v1=[Value]"}}},
        {6, {{"Report", "No", "1", "v1=[Value]", "2", "v2=[Value]", "3", "v3=[Value]", "4", "v4=[Value]", "5",
              "v5=[Value]", "6", "v6=[Value]"}}},
        {8, {{"Report", "No", "1", "v1=[Value]", "2", "v2=[Value]", "3", "v3=[Value]", "4", "v4=[Value]", "5",
              "v5=[Value]", "6", "v6=[Value]"},
             {"- 2 -", "No", "7", "v7=[Value]", "8", "v8=[Value]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        EXPECT_EQ(PageTexts(LayOut(c.records)), c.pages);
    }
}

TEST_F(ReportLayoutTest, CountsPagesAndPlacesTheFooterAtTheFoot) {
    const PreparedReport prepared = LayOut(6 + 7 + 1);
    ASSERT_EQ(prepared.pages.size(), 3u);
    EXPECT_EQ(PageTexts(prepared)[1].size(), 2 + 7 * 2);
    const PlacedText& footer = prepared.pages[2].texts[0];
    EXPECT_EQ(footer.text, "- 3 -");
    // From the paper's corner: the left margin, and the foot of the printable area.
    EXPECT_NEAR(footer.rect.left(), 5 * UnitsPerMm, 1e-9);
    EXPECT_NEAR(footer.rect.bottom(), 10 + 100 - 20 + 10, 1e-9);
    const PlacedText& firstRecordOnPage2 = prepared.pages[1].texts[2];
    EXPECT_NEAR(firstRecordOnPage2.rect.top(), 10 + 10, 1e-9) << "below the header";
    const PlacedText& value = prepared.pages[1].texts[3];
    EXPECT_NEAR(value.rect.left(), 5 * UnitsPerMm + 50, 1e-9);
}

TEST_F(ReportLayoutTest, AFooterForTheFirstPageTooTakesItsPlaceThere) {
    report.bands[0].printOnFirstPage = true;
    const std::vector<QStringList> pages = PageTexts(LayOut(5));
    ASSERT_EQ(pages.size(), 2u) << "page 1 now holds 4 records";
    EXPECT_EQ(pages[0].front(), "- 1 -");
    EXPECT_EQ(pages[1].size(), 1 + 1 + 2);
}

// Two data bands of two sources, each after its group header, which stays
// with its first record and comes again on the pages its records go on to;
// the summary last; "стр. X из N" counts the pages.
TEST_F(ReportLayoutTest, DataSourcesInTurnWithTheirGroupHeadersAndTheSummary) {
    report.bands[0].objects[0].text = QStringLiteral("стр. [Page#] из [Pages#]");
    report.bands[1].dataSource = QStringLiteral("lots");
    report.bands[1].objects = {Text("Lot", "lot [Lot]")};
    report.bands.push_back({BandKind::GroupHeader, "LotHead", 10, true, {Text("LotHead", "Lots")}, "lots"});
    report.bands.push_back({BandKind::MasterData, "Rows", 10, true, {Text("Row", "row [Row]")}, "rows"});
    report.bands.push_back({BandKind::GroupHeader, "RowHead", 10, true, {Text("RowHead", "Rows")}, "rows"});
    report.bands.push_back({BandKind::ReportSummary, "Sign", 20, true, {Text("Sign", "Signed")}, {}});
    CountedRecords lots(2);
    CountedRecords rows(9);
    RecordSource* lotsNow = &lots;
    RecordSource* rowsNow = &rows;
    const VariableValue value = [&](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("Title"))
            return QStringLiteral("Report");
        if (name == QLatin1String("Lot"))
            return QString::number(lotsNow->RecNo() + 1);
        if (name == QLatin1String("Row"))
            return QString::number(rowsNow->RecNo() + 1);
        return std::nullopt;
    };
    // Page 1: 60 below title and header: the lots' head and 2 lots, the
    // rows' head and 2 rows. Page 2: 70 above the footer: the rows' head
    // again and 6 rows. Page 3: the head, the last row, the summary.
    EXPECT_EQ(PageTexts(LayOutReport(report, value, RecordSources{{"lots", &lots}, {"rows", &rows}})),
              (std::vector<QStringList>{
                  {"Report", "No", "Lots", "lot 1", "lot 2", "Rows", "row 1", "row 2"},
                  {"стр. 2 из 3", "No", "Rows", "row 3", "row 4", "row 5", "row 6", "row 7", "row 8"},
                  {"стр. 3 из 3", "No", "Rows", "row 9", "Signed"},
              }));
    // A group header with no room for its first record goes to the next page.
    CountedRecords five(5);
    CountedRecords one(1);
    lotsNow = &five;
    rowsNow = &one;
    EXPECT_EQ(PageTexts(LayOutReport(report, value, RecordSources{{"lots", &five}, {"rows", &one}}))[1].mid(1, 3),
              (QStringList{"No", "Rows", "row 1"}));
}

// A picture goes where its band does, with the caller's picture; a source
// that gives none places nothing.
TEST_F(ReportLayoutTest, PicturesTakeTheCallersPictureAtTheirPlace) {
    report.bands[1].pictures = {{QStringLiteral("Chart"), 5, 2, 80, 6, QStringLiteral("Picture")}};
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    CountedRecords records(2);
    const auto layOut = [&](const QByteArray& picture) {
        return LayOutReport(report, [&](const QString& name) -> std::optional<ReportValue> {
            if (name == QLatin1String("Picture"))
                return ReportValue::Picture(picture);
            return std::nullopt;
        }, records);
    };
    const PreparedReport shown = layOut(svg);
    const std::vector<PlacedPicture>& pictures = shown.pages.at(0).pictures;
    ASSERT_EQ(pictures.size(), 2u) << "one a record";
    const std::vector<PlacedText>& texts = shown.pages[0].texts;
    const auto first =
        std::find_if(texts.begin(), texts.end(), [](const PlacedText& t) { return t.style.name == "No"; });
    ASSERT_NE(first, texts.end());
    EXPECT_EQ(pictures[0].name, QStringLiteral("Chart"));
    EXPECT_EQ(pictures[0].svg, svg);
    EXPECT_DOUBLE_EQ(pictures[0].rect.left(), first->rect.left() + 5);
    EXPECT_DOUBLE_EQ(pictures[0].rect.top(), first->rect.top() + 2);
    EXPECT_DOUBLE_EQ(pictures[1].rect.top(), pictures[0].rect.top() + report.bands[1].height);
    EXPECT_TRUE(layOut(QByteArray()).pages.at(0).pictures.empty());
}

TEST_F(ReportLayoutTest, ABandTallerThanAPageStillGoesOnOne) {
    report.bands[1].height = 500;
    // One record a page, never an endless run of empty pages.
    EXPECT_EQ(PageTexts(LayOut(2)), (std::vector<QStringList>{{"Report", "No", "1", "v1=[Value]"},
                                                          {"- 2 -", "No", "2", "v2=[Value]"}}));
}

}  // namespace
