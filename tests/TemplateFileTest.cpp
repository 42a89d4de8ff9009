/*
 * Checks ReadReportTemplate, which turns a JSON report template into a ReportTemplate holding a
 * page, bands, text objects and pictures, or into an error text naming the band and object at
 * fault. One test reads a full template and compares each field, including defaults for fields
 * left out. Another reads a picture band. The last feeds malformed documents and checks how each
 * error begins.
 */
#include "report/TemplateFile.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateFileTest, ReadsPageBandsAndObjects) {
    // A 210 by 297 page with left and right margins of 20 and 5 and top and bottom margins of 10
    // and 10 leaves 185 by 277 mm, which the checks convert with UnitsPerMm.
    const TemplateReading reading = ReadReportTemplate(R"({
        "name": "Measurements",
        "page": { "width": 210, "height": 297, "margins": { "left": 20, "top": 10, "right": 5, "bottom": 10 } },
        "bands": [
            { "kind": "ReportTitle", "name": "ReportTitle1", "height": 37.8,
              "objects": [ { "name": "Memo2", "width": 699.2, "height": 26.5,
                             "font": { "family": "Times New Roman", "height": -21, "bold": true },
                             "text": "[Заголовок]" } ] },
            { "kind": "PageFooter", "name": "PageFooter1", "height": 22.7, "printOnFirstPage": false,
              "objects": [ { "name": "Memo1", "top": 3.8, "width": 699.2, "height": 18.9, "frame": false,
                             "centred": false, "text": "- [Page#] -" } ] }
        ] })");
    ASSERT_TRUE(reading.report) << reading.error.toStdString();
    const ReportTemplate& report = *reading.report;
    EXPECT_EQ(report.name, "Measurements");
    EXPECT_DOUBLE_EQ(report.page.PrintableWidth(), 185 * UnitsPerMm);
    EXPECT_DOUBLE_EQ(report.page.PrintableHeight(), 277 * UnitsPerMm);
    ASSERT_EQ(report.bands.size(), 2u);

    const Band& title = report.bands[0];
    EXPECT_EQ(title.kind, BandKind::ReportTitle);
    // The title band gives no printOnFirstPage, so it takes the default of true.
    EXPECT_TRUE(title.printOnFirstPage);
    ASSERT_EQ(title.objects.size(), 1u);
    // The expected object sets only the fields given in the JSON; left, top, frame, centred and
    // fontFamily keep their TextObject defaults, so the whole-object comparison checks those
    // defaults as well.
    TextObject memo2;
    memo2.name = "Memo2";
    memo2.width = 699.2;
    memo2.height = 26.5;
    memo2.fontHeight = -21;
    memo2.bold = true;
    memo2.text = QStringLiteral("[Заголовок]");
    EXPECT_EQ(title.objects[0], memo2);

    const Band& footer = report.bands[1];
    EXPECT_EQ(footer.kind, BandKind::PageFooter);
    EXPECT_FALSE(footer.printOnFirstPage);
    EXPECT_DOUBLE_EQ(footer.objects[0].top, 3.8);
    EXPECT_FALSE(footer.objects[0].centred);
    EXPECT_EQ(footer.objects[0].fontFamily, "Times New Roman") << "the default";
    // Find returns a pointer into bands for the kind asked, and nullptr when no band has it.
    EXPECT_EQ(report.Find(BandKind::PageFooter), &footer);
    EXPECT_EQ(report.Find(BandKind::MasterData), nullptr);
}

TEST(TemplateFileTest, ReadsPictures) {
    const TemplateReading reading = ReadReportTemplate(R"({"bands": [{"kind": "MasterData", "height": 372,
        "pictures": [{"name": "ChartPicture", "left": 1, "top": 30, "width": 680, "height": 340, "source": "Chart"}]}]})");
    ASSERT_TRUE(reading.report) << reading.error.toStdString();
    ASSERT_EQ(reading.report->bands.at(0).pictures.size(), 1u);
    // Fields in order: name, left, top, width, height and source.
    EXPECT_EQ(reading.report->bands[0].pictures[0],
              (PictureObject{QStringLiteral("ChartPicture"), 1, 30, 680, 340, QStringLiteral("Chart")}));
}

TEST(TemplateFileTest, RefusesWhatIsNoTemplateAndSaysWhere) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Band, object and picture numbers in the messages count from 1.
    const Case cases[] = {
        {"{", "not JSON"},
        {"[1, 2]", "not a template: the document is no object"},
        {R"({"bands": [{"kind": "Footer", "height": 5}]})", "band 1: unknown band kind \"Footer\""},
        {R"({"bands": [{"kind": "MasterData"}]})", "band 1: \"height\" must be a number"},
        {R"({"bands": [{"kind": "MasterData", "height": 5, "objects": [{"width": 1, "height": 1}]}]})",
         "band 1, object 1: \"text\" must be a text"},
        {R"({"page": {"width": "wide"}})", "page: \"width\" must be a number"},
        {R"({"bands": [{"kind": "MasterData", "height": 5, "pictures": [{"width": 1, "height": 1}]}]})",
         "band 1, picture 1: \"source\" must be a text"},
    };
    for (const Case& c : cases) {
        const TemplateReading reading = ReadReportTemplate(c.json);
        EXPECT_FALSE(reading.report) << c.json;
        // Only the start is compared, so a message may carry further detail after it.
        EXPECT_TRUE(reading.error.startsWith(QString::fromUtf8(c.error))) << reading.error.toStdString();
    }
}

}  // namespace
