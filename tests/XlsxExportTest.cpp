/*
 * Tests the XLSX export by writing prepared reports through WriteXlsx into an in-memory buffer,
 * then unzipping the workbook and parsing its worksheet, styles, shared strings and document
 * properties back into a Sheet. ZipEntry pulls single entries out of the archive, Styles resolves
 * each cell style index to a font, border, number format and alignment, and Read joins these into
 * cells keyed by their reference. The tests then check texts, numeric cells, styles, column
 * widths, row heights, page setup, page breaks, repeatable output, locale independence and the
 * refusal of over-long texts.
 */
#include "report/ReportExport.h"
#include "report/XlsxExport.h"

#include "app/MessageTable.h"
#include "archive/StringGrid.h"
#include "output/MeasurementReport.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// One file of a zip archive held in memory, or nothing.
QByteArray ZipEntry(const QByteArray& zipped, const char* name) {
    // libzip reports failures into this error record, so it must be initialised before the first
    // call that may fill it.
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the bytes of zipped in place without taking or freeing them (freep is 0),
    // so zipped must outlive the archive, which it does within this function.
    zip_source_t* source = zip_source_buffer_create(zipped.constData(), zipped.size(), 0, &error);
    if (!source)
        return {};
    // Once opened, the archive owns the source; zip_discard closes it without writing anything
    // back.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &error),
                                                                 zip_discard);
    // When opening fails the source still belongs to the caller and has to be freed here.
    if (!archive) {
        zip_source_free(source);
        return {};
    }
    // The stat gives the entry's uncompressed size; a missing entry yields an empty array, which
    // the XML readers then treat as a document with no elements.
    zip_stat_t stat;
    if (zip_stat(archive.get(), name, 0, &stat) != 0)
        return {};
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive.get(), name, 0), zip_fclose);
    if (!file)
        return {};
    // The buffer is sized from the stat, and any short read turns the whole result into an empty
    // array.
    QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
    if (zip_fread(file.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
        return {};
    return bytes;
}

// A cell's look as Excel resolves it through styles.xml.
struct Style {
    QString numberFormat;
    bool bold = false;
    double size = 0;
    QString font;
    // Set only when the border has a thin line on each of the four sides; three thin sides leave
    // it false.
    bool framed = false;  // a thin line on all four sides
    QString horizontal;
    QString vertical;
    bool wrap = false;
};

struct Cell {
    // For a shared string this is the looked-up text, not the index stored in the cell.
    QString text;  // a string's text, or a number's value as written
    bool number = false;
    Style style;
};

// What the tests read back out of a workbook.
struct Sheet {
    // Any cell without an entry reads back through At as an empty, non-numeric cell.
    std::map<QString, Cell> cells;  // by reference, "A1"
    QStringList merges;
    // Keys start at 0 even though the col elements count from 1; Read subtracts one.
    std::map<int, double> widths;   // of column 0, 1, ...
    // Keys are the 1-based row numbers, and only rows that carry an explicit ht attribute appear.
    std::map<int, double> heights;  // of row 1, 2, ...
    // Each value is a brk id, the row after which that page ends.
    std::vector<int> breaks;        // the rows each page break follows
    std::map<QString, QString> pageSetup;
    std::map<QString, QString> margins;
    QByteArray xml;  // the worksheet as it is
    QByteArray core; // the document's properties

    // The cell, or an empty one.
    Cell At(const QString& ref) const {
        const auto found = cells.find(ref);
        return found == cells.end() ? Cell{} : found->second;
    }
};

std::map<QString, QString> Attributes(const QXmlStreamReader& xml) {
    std::map<QString, QString> attributes;
    for (const QXmlStreamAttribute& a : xml.attributes())
        attributes[a.name().toString()] = a.value().toString();
    return attributes;
}

// Walks styles.xml once and remembers the current section, because font, border and xf elements
// mean different things in different sections. Only xf elements under cellXfs are collected, so
// the position of each Style in the result matches the s index a cell uses.
std::vector<Style> Styles(const QByteArray& stylesXml) {
    // Built-in formats 0, 1 and 2 are known without a numFmt entry; custom numFmt entries add to
    // or replace these by id.
    std::map<int, QString> numberFormats{{0, "General"}, {1, "0"}, {2, "0.00"}};
    struct Font {
        bool bold = false;
        double size = 0;
        QString name;
    };
    std::vector<Font> fonts;
    std::vector<bool> borders;
    std::vector<Style> styles;
    QString section;
    // Counts thin sides inside the current border element and restarts at 0 for each new border.
    int thinSides = 0;
    QXmlStreamReader xml(stylesXml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == "fonts" || name == "borders" || name == "cellXfs" || name == "cellStyleXfs" || name == "cellStyles")
            section = name;
        else if (name == "numFmt")
            numberFormats[a.value("numFmtId").toInt()] = a.value("formatCode").toString();
        else if (section == "fonts" && name == "font")
            fonts.emplace_back();
        else if (section == "fonts" && name == "b")
            fonts.back().bold = true;
        else if (section == "fonts" && name == "sz")
            fonts.back().size = a.value("val").toDouble();
        else if (section == "fonts" && name == "name")
            fonts.back().name = a.value("val").toString();
        else if (section == "borders" && name == "border") {
            thinSides = 0;
            borders.push_back(false);
        } else if (section == "borders" && (name == "left" || name == "right" || name == "top" || name == "bottom")) {
            // Turns true only when the fourth thin side is counted: left, right and bottom thin
            // with top missing gives 3, so the border stays unframed.
            if (a.value("style") == QLatin1String("thin"))
                borders.back() = ++thinSides == 4;
        }
        else if (section == "cellXfs" && name == "xf") {
            Style style;
            style.numberFormat = numberFormats[a.value("numFmtId").toInt()];
            // An out-of-range fontId or borderId throws from at(), which fails the test rather
            // than reading past the lists.
            const Font& font = fonts.at(a.value("fontId").toInt());
            style.bold = font.bold;
            style.size = font.size;
            style.font = font.name;
            style.framed = borders.at(a.value("borderId").toInt());
            styles.push_back(style);
        } else if (section == "cellXfs" && name == "alignment") {
            styles.back().horizontal = a.value("horizontal").toString();
            styles.back().vertical = a.value("vertical").toString();
            styles.back().wrap = a.value("wrapText") == QLatin1String("1");
        }
    }
    return styles;
}

Sheet Read(const QByteArray& workbook) {
    Sheet sheet;
    sheet.xml = ZipEntry(workbook, "xl/worksheets/sheet1.xml");
    sheet.core = ZipEntry(workbook, "docProps/core.xml");
    const std::vector<Style> styles = Styles(ZipEntry(workbook, "xl/styles.xml"));

    QStringList strings;
    // Each t element is appended in document order, so a cell's v value is taken as an index into
    // this list.
    QXmlStreamReader shared(ZipEntry(workbook, "xl/sharedStrings.xml"));
    while (!shared.atEnd())
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("t"))
            strings << shared.readElementText();

    QXmlStreamReader xml(sheet.xml);
    // Kept between elements so that a v element is stored into the cell whose c element came just
    // before it.
    QString ref;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const std::map<QString, QString> a = Attributes(xml);
        const auto value = [&](const char* key) {
            const auto found = a.find(QString::fromLatin1(key));
            return found == a.end() ? QString() : found->second;
        };
        // A single col element can cover a span min to max, and every column in the span gets the
        // same width.
        if (name == "col")
            for (int c = value("min").toInt(); c <= value("max").toInt(); ++c)
                sheet.widths[c - 1] = value("width").toDouble();
        else if (name == "row" && !value("ht").isEmpty())
            sheet.heights[value("r").toInt()] = value("ht").toDouble();
        else if (name == "c") {
            ref = value("r");
            Cell& cell = sheet.cells[ref];
            // A missing s attribute converts to 0 and so takes the first style.
            const int s = value("s").toInt();
            // An index past the parsed styles falls back to a default Style instead of failing.
            cell.style = s < static_cast<int>(styles.size()) ? styles[s] : Style{};
            // A cell without a t attribute holds a number; any t attribute means v is read as a
            // shared-string index.
            cell.number = value("t").isEmpty();
        } else if (name == "v") {
            Cell& cell = sheet.cells[ref];
            const QString v = xml.readElementText();
            // QStringList::value returns an empty string for an index outside the list.
            cell.text = cell.number ? v : strings.value(v.toInt());
        } else if (name == "mergeCell")
            sheet.merges << value("ref");
        else if (name == "brk")
            sheet.breaks.push_back(value("id").toInt());
        else if (name == "pageSetup")
            sheet.pageSetup = a;
        else if (name == "pageMargins")
            sheet.margins = a;
    }
    return sheet;
}

// failure is empty on success; progress records each callback's pair of pages done and pages in
// all.
struct Export {
    QString failure;
    QByteArray bytes;
    std::vector<std::pair<int, int>> progress;
};

// The buffer appends straight into result.bytes, and the callback runs during WriteXlsx,
// collecting progress as it is reported.
Export Xlsx(const PreparedReport& report) {
    Export result;
    QBuffer out(&result.bytes);
    out.open(QIODevice::WriteOnly);
    result.failure = WriteXlsx(report, out, [&](int done, int pages) { result.progress.emplace_back(done, pages); });
    return result;
}

TEST(XlsxExportTest, EveryTextInItsCellWithNumbersAsNumbersAndTheLayoutsLook) {
    // Two records give the title in row 1, the heading in row 2 and the records in rows 3 and 4.
    const Export xlsx = Xlsx(PrepareMeasurementReport(*MeasurementGrid(2)));
    ASSERT_EQ(xlsx.failure, QString());
    const Sheet sheet = Read(xlsx.bytes);
    ASSERT_FALSE(sheet.xml.isEmpty());

    struct Expected {
        const char* ref;
        QString text;
        bool number;
        const char* numberFormat;
        bool bold;
        bool framed;
    };
    const Expected cases[] = {
        {"A1", MessageText(TextReportTitle), false, "General", true, false},
        {"A2", QStringLiteral("№"), false, "General", true, true},
        {"D2", MessageText(TextDensity), false, "General", true, true},
        {"A3", QStringLiteral("2"), true, "0", false, true},
        {"B3", QStringLiteral(" 1 янв 2024"), false, "General", false, true},
        {"C3", QStringLiteral("10:20:30 "), false, "General", false, true},
        {"D3", QStringLiteral("2345"), true, "0.0", false, true},
        {"E3", QStringLiteral("Асфальт"), false, "General", false, true},
        {"F3", QStringLiteral("120.5"), true, "0.0", false, true},
        {"A4", QStringLiteral("1"), true, "0", false, true},
        {"D4", QStringLiteral("2345.1"), true, "0.0", false, true},
    };
    for (const Expected& c : cases) {
        const Cell cell = sheet.At(QString::fromLatin1(c.ref));
        EXPECT_EQ(cell.text, c.text) << c.ref;
        EXPECT_EQ(cell.number, c.number) << c.ref;
        EXPECT_EQ(cell.style.numberFormat, QString::fromLatin1(c.numberFormat)) << c.ref;
        EXPECT_EQ(cell.style.bold, c.bold) << c.ref;
        EXPECT_EQ(cell.style.framed, c.framed) << c.ref;
        EXPECT_EQ(cell.style.font, QStringLiteral("Times New Roman")) << c.ref;
        EXPECT_EQ(cell.style.horizontal, QStringLiteral("center")) << c.ref;
        EXPECT_EQ(cell.style.vertical, QStringLiteral("center")) << c.ref;
    }
    // Row 5 would follow the second record, so no cell may exist there.
    EXPECT_EQ(sheet.cells.count(QStringLiteral("A5")), 0u) << "nothing after the last record";
    // -21 and -13 pixels at 96 dpi.
    EXPECT_DOUBLE_EQ(sheet.At(QStringLiteral("A1")).style.size, 15.75);
    EXPECT_DOUBLE_EQ(sheet.At(QStringLiteral("A3")).style.size, 9.75);
    EXPECT_EQ(sheet.merges, QStringList{QStringLiteral("A1:F1")}) << "the title over all columns";

    // Excel's width in characters, 7 pixels each, comes back to the column's
    // width in pixels: 16, 29, 20, 41, 45 and 34 mm.
    const double pixels[] = {60.47, 109.61, 75.59, 154.96, 170.08, 128.50};
    // The worksheet must declare exactly six column widths, one per table column.
    ASSERT_EQ(sheet.widths.size(), std::size(pixels));
    double total = 0;
    for (std::size_t c = 0; c < std::size(pixels); ++c) {
        // Widths come back in characters; times 7 and rounded they give pixels, and 16 mm is 16 /
        // 25.4 × 96 ≈ 60.47 pixels.
        const double width = std::round(sheet.widths.at(static_cast<int>(c)) * 7);
        EXPECT_NEAR(width, pixels[c], 1.0) << "column " << c;
        total += width;
    }
    // The table fills the printable width; a pixel more and Excel prints the
    // last column on pages of its own.
    EXPECT_LE(total, MeasurementTemplate().page.PrintableWidth());
    // Heights are in points, 0.75 per pixel: 26.46 pixels is 7 mm at 96 dpi and 18.90 pixels is 5
    // mm.
    EXPECT_NEAR(sheet.heights.at(1), 26.46 * 0.75, 0.01);
    EXPECT_NEAR(sheet.heights.at(3), 18.90 * 0.75, 0.01);

    // Paper code 9 is the one the paper test below expects for an A4 page.
    EXPECT_EQ(sheet.pageSetup.at(QStringLiteral("paperSize")), QStringLiteral("9"));
    EXPECT_EQ(sheet.pageSetup.at(QStringLiteral("orientation")), QStringLiteral("portrait"));
    // Margins are written in inches, so 20 mm becomes 20 / 25.4 ≈ 0.787.
    EXPECT_NEAR(sheet.margins.at(QStringLiteral("left")).toDouble(), 20 / 25.4, 1e-4);
    EXPECT_NEAR(sheet.margins.at(QStringLiteral("right")).toDouble(), 5 / 25.4, 1e-4);
    EXPECT_NEAR(sheet.margins.at(QStringLiteral("top")).toDouble(), 10 / 25.4, 1e-4);
    EXPECT_FALSE(sheet.xml.contains("headerFooter")) << "no header or footer of Excel's own";
}

// The table's "#.0" leaves the whole part out below 1.
TEST(XlsxExportTest, TemperaturesBelowOneAreNumbersToo) {
    // Ten records are enough to reach the rows F8 and F11 whose temperatures lie below 1.
    const Export xlsx = Xlsx(PrepareMeasurementReport(*MeasurementGrid(10)));
    ASSERT_EQ(xlsx.failure, QString());
    const Sheet sheet = Read(xlsx.bytes);
    for (const auto& [ref, text] : {std::pair{"F8", "0.5"}, std::pair{"F11", "-0.3"}}) {
        const Cell cell = sheet.At(QString::fromLatin1(ref));
        EXPECT_EQ(cell.text, QString::fromLatin1(text)) << ref;
        EXPECT_TRUE(cell.number) << ref;
        EXPECT_EQ(cell.style.numberFormat, QStringLiteral("0.0")) << ref;
    }
}

// 110 records fill three pages, and the export reports progress once per page with the page count.
TEST(XlsxExportTest, PagesFollowEachOtherWithABreakBeforeEachAndTheirNumbersBelow) {
    const Export xlsx = Xlsx(PrepareMeasurementReport(*MeasurementGrid(110)));
    ASSERT_EQ(xlsx.failure, QString());
    EXPECT_EQ(xlsx.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const Sheet sheet = Read(xlsx.bytes);
    // Three pages need two breaks; a failure prints the tail of the worksheet XML to show what was
    // written instead.
    ASSERT_EQ(sheet.breaks.size(), 2u) << sheet.xml.right(600).toStdString();

    const auto row = [](int r) { return QString::number(r); };
    const QString heading = QStringLiteral("№");
    for (const int brk : sheet.breaks) {
        // The break falls between row brk and row brk + 1 (both from 1): a
        // page's footer above it, the next page's header below.
        EXPECT_EQ(sheet.At(QStringLiteral("A") + row(brk + 1)).text, heading) << brk;
        EXPECT_FALSE(sheet.At(QStringLiteral("A") + row(brk)).text.isEmpty()) << brk;
    }
    // The highest row number with a height is taken as the last row, since heights is ordered by
    // row.
    const int last = sheet.heights.rbegin()->first;
    // Page 2's footer sits in the row just above the second break; page 3's footer is the sheet's
    // last row.
    const QString footers[] = {sheet.At(QStringLiteral("A") + row(sheet.breaks[1])).text,
                               sheet.At(QStringLiteral("A") + row(last)).text};
    EXPECT_EQ(footers[0], QStringLiteral("- 2 -"));
    EXPECT_EQ(footers[1], QStringLiteral("- 3 -"));
    EXPECT_FALSE(sheet.At(QStringLiteral("A") + row(last)).number) << "a page number is a text";
    // Each footer is merged over all six columns, A to F, of its row.
    EXPECT_TRUE(sheet.merges.contains(QStringLiteral("A%1:F%1").arg(last)));
    EXPECT_TRUE(sheet.merges.contains(QStringLiteral("A%1:F%1").arg(sheet.breaks[1])));
    // The row above the first break belongs to page 1, which carries no footer, so it must not
    // start with a page number.
    EXPECT_FALSE(sheet.At(QStringLiteral("A") + row(sheet.breaks[0])).text.startsWith(QLatin1Char('-')))
        << "the first page has no footer";
}

// Texts the measurement report has none of: framed but empty, a number over
// two columns, and two texts stacked in one cell.
TEST(XlsxExportTest, BlankFramesNumbersOverColumnsAndStackedTextsKeepTheirLook) {
    TextObject framed;
    framed.frame = true;
    framed.fontHeight = 12;  // points
    TextObject left = framed;
    left.centred = false;
    left.frame = false;
    PreparedReport report;
    // Column edges at 0, 50, 100 and 150 and row edges at 0, 20 and 40 place the first three texts
    // in A1, B1 and C1, the 100-wide number over A2:B2, both left-aligned texts in C2, and the
    // zero-height text in row 3.
    report.pages.push_back({{
        {framed, QRectF(0, 0, 50, 20), QString()},
        {framed, QRectF(50, 0, 50, 20), QStringLiteral("x")},
        {framed, QRectF(100, 0, 50, 20), QStringLiteral("y")},
        {framed, QRectF(0, 20, 100, 20), QStringLiteral("-12,50")},
        {left, QRectF(100, 20, 50, 10), QStringLiteral("над")},
        {left, QRectF(110, 20, 40, 10), QStringLiteral("под")},
        {left, QRectF(0, 40, 150, 0), QStringLiteral("007")},
    }});
    // WithNumbers gives this export the report's numeric values; the export of the bare report
    // further down is its counterpart.
    const Export xlsx = Xlsx(WithNumbers(report));
    ASSERT_EQ(xlsx.failure, QString());
    const Sheet sheet = Read(xlsx.bytes);

    const Cell blank = sheet.At(QStringLiteral("A1"));
    // The cell must exist even with no text, so that its border is still drawn.
    EXPECT_TRUE(sheet.cells.count(QStringLiteral("A1"))) << "an empty frame keeps its lines";
    EXPECT_TRUE(blank.style.framed);
    EXPECT_EQ(blank.text, QString());
    EXPECT_DOUBLE_EQ(blank.style.size, 12);

    EXPECT_TRUE(sheet.merges.contains(QStringLiteral("A2:B2")));
    const Cell number = sheet.At(QStringLiteral("A2"));
    EXPECT_TRUE(number.number);
    // The shown text -12,50 becomes the value -12.5, and its two decimals become the 0.00 format.
    EXPECT_EQ(number.text, QStringLiteral("-12.5"));
    EXPECT_EQ(number.style.numberFormat, QStringLiteral("0.00"));
    EXPECT_TRUE(number.style.framed);
    // B2 lies inside the merge, and it also carries the frame so the lines run round the whole
    // range.
    EXPECT_TRUE(sheet.At(QStringLiteral("B2")).style.framed) << "the merged range framed all round";

    const Cell stacked = sheet.At(QStringLiteral("C2"));
    // Two texts that fall in one cell are joined with a line break, which is why the cell wraps.
    EXPECT_EQ(stacked.text, QStringLiteral("над\nпод"));
    EXPECT_TRUE(stacked.style.wrap);
    EXPECT_EQ(stacked.style.horizontal, QStringLiteral("left"));
    EXPECT_EQ(stacked.style.vertical, QStringLiteral("top"));
    // B1 holds a single text, so it gets no wrapping.
    EXPECT_FALSE(sheet.At(QStringLiteral("B1")).style.wrap);

    // Kept as text so that the leading zeros stay.
    EXPECT_EQ(sheet.At(QStringLiteral("A3")).text, QStringLiteral("007"));
    EXPECT_FALSE(sheet.At(QStringLiteral("A3")).number);

    // Numbers come from the report's source, never from its texts: the same
    // text without its number stays a text.
    const Sheet plain = Read(Xlsx(report).bytes);
    EXPECT_FALSE(plain.At(QStringLiteral("A2")).number);
    EXPECT_EQ(plain.At(QStringLiteral("A2")).text, QStringLiteral("-12,50"));
    // The zero-height row must not be written with a hidden attribute.
    EXPECT_FALSE(sheet.xml.contains("hidden=")) << "a row of zero height stays visible";
}

TEST(XlsxExportTest, PaperAndOrientationFromThePage) {
    struct Case {
        double widthMm;
        double heightMm;
        bool landscape;
        const char* paperSize;
    };
    // The expected paper codes for known sizes, a size between papers and one larger than all of
    // them.
    const Case cases[] = {
        {297, 210, true, "9"},       // A4 lying
        {148, 210, false, "11"},     // A5
        {215.9, 279.4, false, "1"},  // Letter
        {200, 280, false, "9"},      // no paper of its own: the smallest that holds it
        {500, 700, false, "8"},      // larger than any: the largest
    };
    for (const Case& c : cases) {
        // Starts from the template's page so that only the size and orientation differ from the
        // default.
        PageSetup page = MeasurementTemplate().page;
        page.widthMm = c.widthMm;
        page.heightMm = c.heightMm;
        page.landscape = c.landscape;
        const Export xlsx = Xlsx(PrepareMeasurementReport(*MeasurementGrid(1), page));
        ASSERT_EQ(xlsx.failure, QString());
        const Sheet sheet = Read(xlsx.bytes);
        EXPECT_EQ(sheet.pageSetup.at(QStringLiteral("paperSize")), QString::fromLatin1(c.paperSize)) << c.widthMm;
        EXPECT_EQ(sheet.pageSetup.at(QStringLiteral("orientation")),
                  c.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
            << c.widthMm;
    }
}

TEST(XlsxExportTest, TheSameReportMakesTheSameBytesAtAnyTime) {
    QTemporaryDir folder;
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(60));
    QByteArray files[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = folder.filePath(QStringLiteral("report%1.xlsx").arg(i));
        // Goes through the full file export, with the format chosen from the .xlsx path, so the
        // bytes compared are what lands on disk.
        ASSERT_TRUE(ExportReport(*ExportFormatFor(path), report, path).Ok());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files[i] = file.readAll();
    }
    ASSERT_FALSE(files[0].isEmpty());
    EXPECT_EQ(files[0], files[1]);
    // Two exports in one second would match even with the time of day in them.
    const QByteArray core = Read(files[0]).core;
    ASSERT_TRUE(core.contains("dcterms:created"));
    EXPECT_FALSE(core.contains(QDate::currentDate().toString(Qt::ISODate).toLatin1())) << core.toStdString();
}

// The application runs in its user's locale; in many of them printf writes a
// decimal comma.
TEST(XlsxExportTest, NumbersInTheFileKeepTheDecimalPointUnderADecimalCommaLocale) {
    // Installed locale names differ from system to system, so several spellings are tried and the
    // first that exists is used.
    locale_t comma = static_cast<locale_t>(nullptr);
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if ((comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) != static_cast<locale_t>(nullptr))
            break;
    if (comma == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << "no locale with a decimal comma here";
    // Owns the locale until the end of the test, after the thread's previous locale has been
    // restored.
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> owned(comma, freelocale);
    // uselocale switches only the calling thread, and the export runs on it under the comma
    // locale.
    const locale_t before = uselocale(comma);
    const Export xlsx = Xlsx(PrepareMeasurementReport(*MeasurementGrid(2)));
    char printed[16];
    // Printing 0.5 while the locale is active shows whether this locale really writes a comma; the
    // check runs only after restoring.
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    uselocale(before);
    ASSERT_EQ(QByteArray(printed), QByteArray("0,5")) << "the locale has its comma";
    ASSERT_EQ(xlsx.failure, QString());

    const Sheet sheet = Read(xlsx.bytes);
    // The value, the column width, the margin and the font size all pass through number
    // formatting, and each must have kept its decimal point.
    EXPECT_EQ(sheet.At(QStringLiteral("F3")).text, QStringLiteral("120.5"));
    EXPECT_NEAR(sheet.widths.at(0) * 7, 60.47, 1.0);
    EXPECT_NEAR(sheet.margins.at(QStringLiteral("left")).toDouble(), 20 / 25.4, 1e-4);
    EXPECT_EQ(sheet.At(QStringLiteral("A3")).style.size, 9.75);
}

TEST(XlsxExportTest, ATextTooLongForACellFailsTheExportWithAReason) {
    PreparedReport report;
    // Forty thousand characters are more than the 32,767 that an Excel cell can hold.
    report.pages.push_back({{{TextObject{}, QRectF(0, 0, 100, 20), QString(40000, QLatin1Char('x'))}}});
    const Export xlsx = Xlsx(report);
    EXPECT_NE(xlsx.failure, QString());
    // A failed export must leave nothing in the output, not a partial workbook.
    EXPECT_TRUE(xlsx.bytes.isEmpty());
}

}  // namespace
