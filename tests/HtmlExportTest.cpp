/*
 * Checks the HTML export of prepared reports: HtmlText's escaping on its own, and WriteHtml's
 * whole page as written into a memory buffer. Read parses the page back as XML into an
 * HtmlDocument of pages, rows and cells, and Rule pulls a class's CSS declarations from the style
 * block. Together they check the layout, the look of each cell, texts that would break the markup,
 * per-page progress, a failing device and an empty report.
 */
#include "report/HtmlExport.h"

#include "app/MessageTable.h"
#include "output/MeasurementReport.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace {

// The page as an XML reader sees it: the markup is well-formed XML, so a
// reader that knows no HTML checks every element is closed and every text
// escaped, and gives back the texts as a browser shows them.
struct HtmlCell {
    QString style;  // its class
    int colspan = 1;
    QString text;  // <br/> read back as '\n'
};

struct HtmlRow {
    QString style;
    std::vector<HtmlCell> cells;
};

struct HtmlPage {
    QString style;  // its class
    // Counts the table elements opened inside this div; each page is expected to hold exactly one.
    int tables = 0;
    QString tableStyle;  // the class of its table
    bool breaksBefore = false;  // its table starts a new page for Writer too
    // Each col is kept as its width attribute, a space, then its style attribute, for example "60
    // width: 60.47px".
    QStringList columns;  // widths
    std::vector<HtmlRow> rows;
};

struct HtmlDocument {
    QString error;
    QString lang;
    QString title;
    QString css;
    std::vector<HtmlPage> pages;
};

// Walks the tokens in order: a div opens a new page, and table, col, tr and td attach to the last
// page and its last row. The text pointer tells where character data is appended; elements met
// before any div, or a td before any tr, are ignored. On a parse error the partly filled document
// is returned with the error set.
HtmlDocument Read(const QByteArray& html) {
    HtmlDocument document;
    QXmlStreamReader xml(html);
    HtmlCell* cell = nullptr;
    QString* text = nullptr;  // where character data goes
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const auto attribute = [&](const char* name) { return xml.attributes().value(QLatin1String(name)).toString(); };
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"html") {
                document.lang = attribute("lang");
            } else if (name == u"title") {
                text = &document.title;
            } else if (name == u"style") {
                text = &document.css;
            } else if (name == u"div") {
                // A new page starts with zero tables, no table class, no break and no columns or
                // rows.
                document.pages.push_back({attribute("class"), 0, {}, false, {}, {}});
            } else if (name == u"table" && !document.pages.empty()) {
                ++document.pages.back().tables;
                document.pages.back().tableStyle = attribute("class");
                document.pages.back().breaksBefore = attribute("style").contains(u"page-break-before: always");
            } else if (name == u"col" && !document.pages.empty()) {
                document.pages.back().columns << attribute("width") + QLatin1Char(' ') + attribute("style");
            } else if (name == u"tr" && !document.pages.empty()) {
                document.pages.back().rows.push_back({attribute("style"), {}});
            } else if (name == u"td" && !document.pages.empty() && !document.pages.back().rows.empty()) {
                const QString span = attribute("colspan");
                auto& cells = document.pages.back().rows.back().cells;
                // A missing colspan counts as 1; a non-numeric one would read as 0.
                cells.push_back({attribute("class"), span.isEmpty() ? 1 : span.toInt(), {}});
                cell = &cells.back();
                text = &cell->text;
            } else if (name == u"br" && cell) {
                cell->text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // An end tag for br must not clear the pointers, or the text after a <br/> in the same
            // cell would be lost; any other end tag stops collecting text.
            if (xml.name() != u"br") {
                text = nullptr;
                cell = nullptr;
            }
        } else if (token == QXmlStreamReader::Characters && text) {
            // The blank an empty cell holds is no text of the report.
            if (xml.text() != u"\u00A0")
                *text += xml.text();
        }
    }
    // The message carries the reader's error text and line, so an assertion on an empty error
    // shows where the markup broke.
    if (xml.hasError())
        document.error = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    return document;
}

// The declarations of a class in the style block.
QString Rule(const QString& css, const QString& selector) {
    // The selector is escaped so that a leading '.' is literal; the first matching rule wins, and
    // no match gives an empty string.
    const QRegularExpression rule(QRegularExpression::escape(selector) + QStringLiteral(R"(\s*\{([^}]*)\})"));
    return rule.match(css).captured(1);
}

// Writes into an in-memory buffer with a progress callback that does nothing; an empty returned
// string means the write succeeded.
QByteArray Html(const PreparedReport& report) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(WriteHtml(report, buffer, [](int, int) {}), QString());
    return buffer.data();
}

TEST(HtmlExportTest, TextsAreEscapedForHtml) {
    struct Case {
        QString text;
        QString html;
    };
    // Controls other than tab and newline are dropped, C1 controls and noncharacters (U+FFFE,
    // U+FDD0, U+10FFFF) are removed, and unpaired surrogates become U+FFFD. The apostrophe is left
    // as it is, and an existing entity is escaped again.
    const Case cases[] = {
        {QStringLiteral("Плотность, кг/м^3 °C"), QStringLiteral("Плотность, кг/м^3 °C")},
        {QStringLiteral("<&>\"'"), QStringLiteral("&lt;&amp;&gt;&quot;'")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QStringLiteral("a\nb\n"), QStringLiteral("a<br/>b<br/>")},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("a\x01\x1f\x7f\rb"), QStringLiteral("ab")},
        {QStringLiteral("a") + QChar(0x85) + QChar(0x9f) + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("a\uFFFE\uFDD0b"), QStringLiteral("ab")},
        {QStringLiteral("\U0001F600 \U0010FFFF"), QStringLiteral("\U0001F600 ")},
        {QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
        {QStringLiteral("a") + QChar(0xDE00) + QChar(0xD83D), QStringLiteral("a\uFFFD\uFFFD")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlText(c.text), c.html) << c.text.toStdString();
}

TEST(HtmlExportTest, EachPageIsATableOfItsRowsWithABreakAfterAllButTheLast) {
    // A grid of 110 records splits as 52 + 53 + 5 = 110 over three pages.
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
    const QByteArray html = Html(report);
    ASSERT_TRUE(html.startsWith("<!DOCTYPE html>\n"));
    ASSERT_TRUE(html.contains("<meta charset=\"utf-8\"/>"));
    const HtmlDocument document = Read(html);
    ASSERT_EQ(document.error, QString());
    EXPECT_EQ(document.lang, QStringLiteral("ru"));
    EXPECT_EQ(document.title, MessageText(TextReportTitle));

    // A4 with the template's margins of 10, 5, 10 and 20 mm.
    const QString page = Rule(document.css, QStringLiteral(".page"));
    EXPECT_TRUE(page.contains(QStringLiteral("width: 793.7px"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("padding: 37.8px 18.9px 37.8px 75.59px"))) << page.toStdString();
    EXPECT_TRUE(Rule(document.css, QStringLiteral(".next")).contains(QStringLiteral("break-before: page")));
    // Printed, the paper and margins are the page's own.
    EXPECT_TRUE(document.css.contains(QStringLiteral("@page { size: 210.0mm 297.0mm; margin: 10.0mm 5.0mm 10.0mm 20.0mm; }")))
        << document.css.toStdString();
    EXPECT_TRUE(Rule(document.css, QStringLiteral("table")).contains(QStringLiteral("border-collapse: collapse")));
    EXPECT_TRUE(Rule(document.css, QStringLiteral("table")).contains(QStringLiteral("table-layout: fixed")));

    ASSERT_EQ(document.pages.size(), 3u);
    const std::pair<QString, std::size_t> pages[] = {
        {QStringLiteral("page"), 1 + 1 + 52},  // title, header, records
        {QStringLiteral("page"), 1 + 53 + 1},  // header, records, footer
        {QStringLiteral("page"), 1 + 5 + 1},
    };
    for (std::size_t p = 0; p < 3; ++p) {
        const HtmlPage& on = document.pages[p];
        EXPECT_EQ(on.style, pages[p].first) << p;
        EXPECT_EQ(on.tables, 1) << p;
        // Each page after the first starts with its table, one break.
        EXPECT_EQ(on.tableStyle, p > 0 ? QStringLiteral("next") : QString()) << p;
        EXPECT_EQ(on.breaksBefore, p > 0) << p;
        // The width attribute is the pixel width rounded, so 60.47 gives 60 and 128.5 gives 129.
        EXPECT_EQ(on.columns, (QStringList{"60 width: 60.47px", "110 width: 109.61px", "76 width: 75.59px",
                                           "155 width: 154.96px", "170 width: 170.08px", "129 width: 128.5px"}))
            << p;
        ASSERT_EQ(on.rows.size(), pages[p].second) << p;
        for (const HtmlRow& row : on.rows) {
            int columns = 0;
            for (const HtmlCell& cell : row.cells)
                columns += cell.colspan;
            // The colspans of a row must add up to the table's six columns, whether the row is a
            // full-width title or footer or a row of six cells.
            EXPECT_EQ(columns, 6) << "every row fills the table, page " << p;
        }
    }

    // Finds the CSS rule of the class a cell carries.
    const auto look = [&](const HtmlCell& cell) { return Rule(document.css, QLatin1Char('.') + cell.style); };
    const HtmlRow& title = document.pages[0].rows[0];
    ASSERT_EQ(title.cells.size(), 1u);
    EXPECT_EQ(title.cells[0].colspan, 6);
    EXPECT_EQ(title.cells[0].text, MessageText(TextReportTitle));
    EXPECT_TRUE(look(title.cells[0]).contains(QStringLiteral("font-weight: bold")));
    EXPECT_TRUE(look(title.cells[0]).contains(QStringLiteral("font-size: 21px")));
    EXPECT_TRUE(look(title.cells[0]).contains(QStringLiteral("text-align: center; vertical-align: middle")));
    EXPECT_FALSE(look(title.cells[0]).contains(QStringLiteral("border")));
    EXPECT_EQ(title.style, QStringLiteral("height: 26.46px"));

    for (const HtmlPage& on : document.pages) {
        // On the first page the header is the second row, below the title; on later pages it comes
        // first.
        const HtmlRow& header = on.rows[&on == &document.pages[0] ? 1 : 0];  // below the title
        ASSERT_EQ(header.cells.size(), 6u);
        EXPECT_EQ(header.cells[3].text, MessageText(TextDensity));
        for (const HtmlCell& cell : header.cells) {
            EXPECT_TRUE(look(cell).contains(QStringLiteral("font-weight: bold"))) << cell.text.toStdString();
            EXPECT_TRUE(look(cell).contains(QStringLiteral("border: 1px solid #000")));
            EXPECT_TRUE(look(cell).contains(QStringLiteral("font-family: \"Times New Roman\"; font-size: 13px")));
        }
    }
    // Row 2 of the first page is the first record. Records run downward from 110, so the last
    // page's row 5, after its header and four other records, holds record 1.
    const HtmlRow& record = document.pages[0].rows[2];
    QStringList texts;
    for (const HtmlCell& cell : record.cells) {
        texts << cell.text;
        EXPECT_TRUE(look(cell).contains(QStringLiteral("border: 1px solid #000")));
        EXPECT_FALSE(look(cell).contains(QStringLiteral("bold")));
    }
    EXPECT_EQ(texts, (QStringList{"110", " 1 янв 2024", "10:20:30 ", "2345,0", "Асфальт", "120,5"}));
    EXPECT_EQ(record.style, QStringLiteral("height: 18.9px"));
    EXPECT_EQ(document.pages[2].rows[5].cells[0].text, QStringLiteral("1"));

    // Only pages 2 and 3 carry a footer, with the page number p + 1, giving "- 2 -" and "- 3 -".
    for (int p : {1, 2}) {
        const HtmlRow& footer = document.pages[p].rows.back();
        ASSERT_EQ(footer.cells.size(), 1u);
        EXPECT_EQ(footer.cells[0].colspan, 6);
        EXPECT_EQ(footer.cells[0].text, QStringLiteral("- %1 -").arg(p + 1));
        EXPECT_FALSE(look(footer.cells[0]).contains(QStringLiteral("border")));
    }
    // One class per look, not a style per cell.
    EXPECT_FALSE(html.contains("<td style"));
    // Exactly four classes named c plus digits exist, one per distinct look, whatever the number
    // of cells.
    EXPECT_EQ(document.css.count(QRegularExpression(QStringLiteral(R"(\.c\d+ \{)"))), 4);
}

// Texts that would break the markup, in cells that leave columns free.
TEST(HtmlExportTest, HostileTextsStayTextsAndTheUtf8StaysValid) {
    // Builds a report by hand: its texts set the grid, with columns at the distinct x edges 10,
    // 110, 160 and 210 and rows at the distinct y values 10 and 40.
    PreparedReport report;
    TextObject framed;
    framed.frame = true;
    framed.centred = false;
    // A font family holding a quote and a closing style tag must not end the style block or the
    // declaration early.
    framed.fontFamily = QStringLiteral("Evil\" </style><b>");
    TextObject plain;
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    report.pages.push_back({{
        {framed, QRectF(10, 10, 100, 20), QStringLiteral("</td></tr></table><script>&nbsp;")},
        {plain, QRectF(110, 10, 50, 20), QStringLiteral("\x02two\nlines\x0b")},
        {plain, QRectF(110, 40, 50, 20), lone},
        {plain, QRectF(160, 40, 50, 20), QStringLiteral("\U0001F600")},
    }});
    // This page's only text starts at x 160, so it falls in the third column, behind two empty
    // cells, which shows the columns are shared across pages.
    report.pages.push_back({{{framed, QRectF(160, 10, 50, 20), QStringLiteral("\"quoted\"")}}});

    const QByteArray html = Html(report);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding the whole output catches any byte sequence that is not valid UTF-8, such as an
    // encoded lone surrogate.
    const QString decoded = utf8.decode(html);
    EXPECT_FALSE(utf8.hasError());
    const HtmlDocument document = Read(html);
    ASSERT_EQ(document.error, QString()) << html.toStdString();
    // With no title in the report, the expected title is its first text, which must come back
    // unchanged, entity and all, after escaping.
    EXPECT_EQ(document.title, QStringLiteral("</td></tr></table><script>&nbsp;"));
    ASSERT_EQ(document.pages.size(), 2u);
    ASSERT_EQ(document.pages[0].rows.size(), 2u);
    ASSERT_EQ(document.pages[1].rows.size(), 1u);
    const auto texts = [](const HtmlRow& row) {
        QStringList texts;
        for (const HtmlCell& cell : row.cells)
            texts << cell.text;
        return texts;
    };
    EXPECT_EQ(texts(document.pages[0].rows[0]),
              (QStringList{"</td></tr></table><script>&nbsp;", "two\nlines", QString()}));
    EXPECT_EQ(texts(document.pages[0].rows[1]), (QStringList{QString(), "x\uFFFDy", "\U0001F600"}));
    EXPECT_EQ(texts(document.pages[1].rows[0]), (QStringList{QString(), QString(), "\"quoted\""}));
    // The widths come from the edges: 110 - 10 = 100, 160 - 110 = 50 and 210 - 160 = 50; the
    // table, 200 wide, is shifted right by the leftmost edge, 10.
    EXPECT_EQ(document.pages[0].columns, (QStringList{"100 width: 100px", "50 width: 50px", "50 width: 50px"}));
    // The table starts at the texts' first edge, 10 units into the page.
    EXPECT_TRUE(html.contains(
        "<table width=\"200\" cellpadding=\"0\" cellspacing=\"0\" style=\"width: 200px; margin-left: 10px\">"));

    const QString framedLook = Rule(document.css, QLatin1Char('.') + document.pages[0].rows[0].cells[0].style);
    EXPECT_TRUE(framedLook.contains(QStringLiteral("border: 1px solid #000")));
    EXPECT_FALSE(framedLook.contains(QStringLiteral("text-align: center")));
    EXPECT_FALSE(Rule(document.css, QLatin1Char('.') + document.pages[0].rows[0].cells[1].style).contains(u"border"));
}

TEST(HtmlExportTest, TellsEachPageDoneAndWhenTheDeviceFails) {
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<std::pair<int, int>> calls;
    // The callback gets (pages done, total pages) after each page, so three pages give three
    // calls, 1 to 3 out of 3.
    EXPECT_EQ(WriteHtml(report, buffer, [&](int done, int pages) { calls.emplace_back(done, pages); }), QString());
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A buffer opened only for reading cannot be written, so WriteHtml must return a non-empty
    // error text.
    EXPECT_NE(WriteHtml(report, readOnly, [](int, int) {}), QString());
}

TEST(HtmlExportTest, AnEmptyReportIsStillADocument) {
    // A report with no pages still gives well-formed markup with a default title and no page divs.
    const HtmlDocument document = Read(Html(PreparedReport{}));
    EXPECT_EQ(document.error, QString());
    EXPECT_EQ(document.title, QStringLiteral("Отчёт"));
    EXPECT_TRUE(document.pages.empty());
}

}  // namespace
