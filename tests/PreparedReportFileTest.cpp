/*
 * Writes prepared reports with WritePreparedReport and reads the bytes back with
 * ReadPreparedReport, all in memory. TwoPages builds the report that is written, and ExpectSame
 * compares what is read against it field by field. The cases cover a plain round trip, and a
 * picture that raises the written version from 2 to 3. They also cover numbers taken from the
 * texts of a version 1 file, and the exact errors for bytes that are no prepared report or come
 * from a later version.
 */
#include "report/PreparedReportFile.h"

#include <gtest/gtest.h>

namespace {

// Page settings differ from their defaults, so a page field lost on the way fails the comparison.
// Page 1 holds one framed text that carries a number. Page 2 holds a plain text and the same
// framed style with no number, so both a present and an absent number make the round trip.
PreparedReport TwoPages() {
    PreparedReport report;
    report.page.leftMm = 20;
    report.page.rightMm = 5;
    report.page.landscape = true;
    TextObject framed;
    framed.name = QStringLiteral("Memo9");
    framed.frame = true;
    framed.bold = true;
    framed.fontHeight = -21;
    framed.text = QStringLiteral("[№№]");
    TextObject plain;
    plain.name = QStringLiteral("Memo1");
    plain.centred = false;
    plain.fontFamily = QStringLiteral("DejaVu Sans");
    plain.text = QStringLiteral("- [Page#] -");
    report.pages = {{{{framed, QRectF(75.6, 37.8, 60.47, 18.9), QStringLiteral("2677"), NumberText{2677, 0}}}},
                    {{{plain, QRectF(75.6, 1000.5, 699.2, 18.9), QStringLiteral("- 2 -")},
                      {framed, QRectF(75.6, 37.8, 60.47, 18.9), QStringLiteral("Плотность, кг/м^3")}}}};
    return report;
}

// Compares the page settings, then each text of each page in order. ASSERT on the counts stops the
// loop before it indexes past the shorter list. Only the style fields listed here are compared, so
// a style field left out is not checked by these round trips.
void ExpectSame(const PreparedReport& read, const PreparedReport& written) {
    EXPECT_EQ(read.page, written.page);
    ASSERT_EQ(read.pages.size(), written.pages.size());
    for (std::size_t p = 0; p < read.pages.size(); ++p) {
        ASSERT_EQ(read.pages[p].texts.size(), written.pages[p].texts.size());
        for (std::size_t t = 0; t < read.pages[p].texts.size(); ++t) {
            const PlacedText& a = read.pages[p].texts[t];
            const PlacedText& b = written.pages[p].texts[t];
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.rect, b.rect);
            EXPECT_EQ(a.style.name, b.style.name);
            EXPECT_EQ(a.style.fontFamily, b.style.fontFamily);
            EXPECT_EQ(a.style.fontHeight, b.style.fontHeight);
            EXPECT_EQ(a.style.bold, b.style.bold);
            EXPECT_EQ(a.style.frame, b.style.frame);
            EXPECT_EQ(a.style.centred, b.style.centred);
            EXPECT_EQ(a.style.text, b.style.text);
            // A number lost or added on the way fails here. Value and decimals are only compared
            // when both sides have one.
            EXPECT_EQ(a.number.has_value(), b.number.has_value());
            if (a.number && b.number) {
                EXPECT_EQ(a.number->value, b.number->value);
                EXPECT_EQ(a.number->decimals, b.number->decimals);
            }
        }
    }
}

TEST(PreparedReportFileTest, AReportOpensAgainAsItWasSaved) {
    const PreparedReport written = TwoPages();
    // The written bytes go straight into the reader with no file in between. A failed read prints
    // its error text.
    const PreparedReportReading reading = ReadPreparedReport(WritePreparedReport(written));
    ASSERT_TRUE(reading.report) << reading.error.toStdString();
    ExpectSame(*reading.report, written);
}

// A picture goes with its page; a report without pictures stays a file of
// the version before them, which the programs before them read.
TEST(PreparedReportFileTest, PicturesAreKeptWithTheirPages) {
    PreparedReport written = TwoPages();
    // Without pictures the same report is written as version 2.
    EXPECT_TRUE(WritePreparedReport(written).contains("\"version\":2"));
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)";
    written.pages.at(1).pictures.push_back({QStringLiteral("ChartPicture"), QRectF(10, 20, 300, 150), svg});
    const QByteArray bytes = WritePreparedReport(written);
    // One picture on any page makes the file version 3.
    EXPECT_TRUE(bytes.contains("\"version\":3"));
    const PreparedReportReading reading = ReadPreparedReport(bytes);
    ASSERT_TRUE(reading.report) << reading.error.toStdString();
    ExpectSame(*reading.report, written);
    // The picture stays on the page it was added to; page 1 gets none.
    EXPECT_TRUE(reading.report->pages.at(0).pictures.empty());
    ASSERT_EQ(reading.report->pages.at(1).pictures.size(), 1u);
    const PlacedPicture& picture = reading.report->pages.at(1).pictures[0];
    EXPECT_EQ(picture.name, QStringLiteral("ChartPicture"));
    EXPECT_EQ(picture.rect, QRectF(10, 20, 300, 150));
    EXPECT_EQ(picture.svg, svg);
}

// A file of the first version kept no numbers: the texts of its variables
// in the report's notation give them, so it exports as it did.
TEST(PreparedReportFileTest, AFileOfTheFirstVersionGetsItsNumbersFromItsTexts) {
    // A version 1 file: each text has its template and its filled text, and no number field.
    const QByteArray first = R"({"format": "vel prepared report", "version": 1, "page": {}, "pages": [[
        {"name": "Memo12", "template": "[Плотность]", "text": "2345,68", "x": 0, "y": 0, "w": 10, "h": 10},
        {"name": "Memo13", "template": "[Материал]", "text": "Асфальт 2", "x": 0, "y": 0, "w": 10, "h": 10},
        {"name": "Memo1", "template": "- [Page#] -", "text": "- 1 -", "x": 0, "y": 0, "w": 10, "h": 10}]]})";
    const PreparedReportReading reading = ReadPreparedReport(first);
    ASSERT_TRUE(reading.report) << reading.error.toStdString();
    const std::vector<PlacedText>& texts = reading.report->pages.at(0).texts;
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_TRUE(texts[0].number);
    // The text "2345,68" of a one-variable template reads as 2345.68 with 2 decimals, the comma
    // taken as the decimal point. "Асфальт 2" and "- 1 -" are not numbers as a whole and get none.
    EXPECT_DOUBLE_EQ(texts[0].number->value, 2345.68);
    EXPECT_EQ(texts[0].number->decimals, 2);
    EXPECT_FALSE(texts[1].number);
    EXPECT_FALSE(texts[2].number);
}

// Each case must give its exact message. The cases are an empty file, JSON of another format, a
// JSON array instead of an object, and version 4, one past the 3 written above, which has its own
// message.
TEST(PreparedReportFileTest, RefusesOtherFilesAndLaterVersions) {
    struct Case {
        QByteArray bytes;
        const char* error;
    };
    const Case cases[] = {
        {"", "not a prepared report"},
        {"{\"format\": \"something else\", \"version\": 1}", "not a prepared report"},
        {"[1]", "not a prepared report"},
        {"{\"format\": \"vel prepared report\", \"version\": 4, \"pages\": []}",
         "a prepared report of a later version of the program"},
    };
    for (const Case& c : cases) {
        const PreparedReportReading reading = ReadPreparedReport(c.bytes);
        EXPECT_FALSE(reading.report) << c.bytes.constData();
        EXPECT_EQ(reading.error, QString::fromLatin1(c.error));
    }
}

}  // namespace
