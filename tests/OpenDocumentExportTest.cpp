/*
 * Checks the spreadsheet and text exports by reading their packages back the way an OpenDocument
 * reader would. Unzip lists the zip entries in their stored order, ParseXml turns one entry into a
 * Node tree, and Rows, CellText and AutomaticStyles pull out cells, their displayed text and
 * flattened style properties. Written runs a writer into an in-memory buffer, keeping its failure
 * text and every progress call, and Content expects the export to have succeeded before it parses
 * content.xml. Each test prepares a report from the fixtures, writes it with one or both entries
 * of Formats, and compares what comes back with the report's own table.
 */
#include "report/OpenDocumentExport.h"

#include "report/NumberText.h"
#include "report/ReportTable.h"

#include "output/MeasurementReport.h"
#include "support/ReportFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// Failures show the texts rather than their bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// ---- The package as a reader finds it ----

struct PackageEntry {
    QString name;
    int method = 0;  // ZIP_CM_STORE, ZIP_CM_DEFLATE
    // libzip's mtime for the entry; the tests compare it across entries and against the clock.
    std::time_t modified = 0;
    QByteArray bytes;
};

// Deleters for unique_ptr so that each early return in Unzip closes the entry and the archive;
// zip_discard closes without writing back, which is all a read-only archive needs.
struct ArchiveClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entries in the order the package holds them; nothing when it is not a zip.
std::vector<PackageEntry> Unzip(const QByteArray& package) {
    // Only whether the archive opens matters, so the error is finalised without being looked at.
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means libzip never frees the buffer, so the QByteArray's data must stay alive
    // while the archive is open, which holds for the length of this call.
    zip_source_t* source = zip_source_buffer_create(package.constData(), package.size(), 0, &error);
    // ZIP_CHECKCONS makes libzip check the central directory against the local headers, so a
    // package whose headers disagree fails to open and yields an empty list.
    std::unique_ptr<zip_t, ArchiveClose> archive(source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
    zip_error_fini(&error);
    if (!archive) {
        // On a failed open the source still belongs to the caller and is freed here; after a
        // successful open the archive owns it.
        if (source)
            zip_source_free(source);
        return {};
    }
    std::vector<PackageEntry> entries;
    // Entries are read by index, so the order is the order of the central directory, which is what
    // lets tests ask for "mimetype" at index 0.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) < 0)
            return {};
        // The buffer is sized from stat.size and left uninitialised because zip_fread must then
        // fill all of it.
        PackageEntry entry{QString::fromUtf8(stat.name), stat.comp_method, stat.mtime, QByteArray(stat.size, Qt::Uninitialized)};
        std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive.get(), i, 0));
        // A missing entry or a short read discards everything read so far, so a damaged package
        // shows up as a wrong entry count rather than as partial data.
        if (!file || zip_fread(file.get(), entry.bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            return {};
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Bytes of the first entry with that name, or an empty array when there is none; parsing that
// empty array then fails, so a missing entry is reported as bad XML.
QByteArray EntryBytes(const std::vector<PackageEntry>& entries, const char* name) {
    for (const PackageEntry& entry : entries)
        if (entry.name == QLatin1String(name))
            return entry.bytes;
    return {};
}

// ---- Its XML as a tree ----

struct Node {
    QString name;  // qualified, "table:table-cell"; empty for a piece of text
    std::map<QString, QString> attributes;
    std::vector<Node> children;
    // Characters of a text piece; empty for an element.
    QString text;

    // An absent attribute and an empty one both come back as an empty string, which callers use as
    // "not set".
    QString Attribute(const char* attribute) const {
        const auto at = attributes.find(QLatin1String(attribute));
        return at == attributes.end() ? QString() : at->second;
    }
    // Direct children only, unlike All, which searches the whole subtree.
    std::vector<const Node*> Children(const char* element) const {
        std::vector<const Node*> found;
        for (const Node& child : children)
            if (child.name == QLatin1String(element))
                found.push_back(&child);
        return found;
    }
    // Every element of the name below this one, in document order.
    void FindAll(const char* element, std::vector<const Node*>& found) const {
        for (const Node& child : children) {
            if (child.name == QLatin1String(element))
                found.push_back(&child);
            child.FindAll(element, found);
        }
    }
    std::vector<const Node*> All(const char* element) const {
        std::vector<const Node*> found;
        FindAll(element, found);
        return found;
    }
};

// The document element, or why the bytes are not well-formed XML.
std::pair<Node, QString> ParseXml(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    Node document;
    // Stack of the elements still open. Only the innermost open element's children vector grows,
    // and none of its children is on the stack at that moment, so the stacked pointers stay valid.
    std::vector<Node*> open{&document};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The qualified name keeps the prefix as written, so lookups such as
            // "table:table-cell" assume the writer uses the usual OpenDocument prefixes.
            Node element{reader.qualifiedName().toString(), {}, {}, {}};
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element.attributes[attribute.qualifiedName().toString()] = attribute.value().toString();
            open.back()->children.push_back(std::move(element));
            open.push_back(&open.back()->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        // Each run of characters becomes an unnamed child, keeping its place among the elements so
        // that paragraph text can be read in order.
        case QXmlStreamReader::Characters:
            open.back()->children.push_back({{}, {}, {}, reader.text().toString()});
            break;
        // Comments, processing instructions and the document type add nothing to the tree.
        default:
            break;
        }
    }
    // Any reader error wins over the partial tree, which is dropped.
    if (reader.hasError())
        return {{}, reader.errorString()};
    // A tree must have exactly one top-level node; anything else is reported as a failure.
    if (document.children.size() != 1)
        return {{}, QStringLiteral("no document element")};
    return {std::move(document.children.front()), {}};
}

// A paragraph's text as an OpenDocument reader takes it: a blank after a
// blank or at the paragraph's start is dropped, text:s counts its blanks.
QString ParagraphText(const Node& paragraph) {
    QString text;
    // True at the paragraph's start, so leading blanks are dropped; for example the raw text " \n
    // x" reads as "x", which is why a writer has to spell such blanks out with text:s and
    // text:line-break.
    bool blankMayGo = true;
    for (const Node& piece : paragraph.children) {
        if (piece.name.isEmpty()) {
            for (QChar c : piece.text) {
                // Tab, newline and carriage return in raw text count as blanks and become one
                // space; "a \t b" reads as "a b".
                const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
                if (blank && blankMayGo)
                    continue;
                text += blank ? QChar(QLatin1Char(' ')) : c;
                blankMayGo = blank;
            }
            continue;
        }
        // text:c gives the number of spaces, 1 when it is absent: <text:s text:c="3"/> adds three
        // spaces.
        if (piece.name == QLatin1String("text:s"))
            text += QString(piece.Attribute("text:c").isEmpty() ? 1 : piece.Attribute("text:c").toInt(), QLatin1Char(' '));
        else if (piece.name == QLatin1String("text:tab"))
            text += QLatin1Char('\t');
        else if (piece.name == QLatin1String("text:line-break"))
            text += QLatin1Char('\n');
        else
            text += ParagraphText(piece);
        // After any element a literal blank is kept, so a space that follows text:s or text:span
        // survives.
        blankMayGo = false;
    }
    return text;
}

// Only direct text:p children are read, joined with line feeds; a cell without paragraphs reads as
// empty.
QString CellText(const Node& cell) {
    QStringList paragraphs;
    for (const Node* paragraph : cell.Children("text:p"))
        paragraphs << ParagraphText(*paragraph);
    return paragraphs.join(QLatin1Char('\n'));
}

// The automatic styles by name, each with its own attributes and those of its
// properties, as "style:family" or "fo:border".
std::map<QString, std::map<QString, QString>> AutomaticStyles(const Node& root) {
    // Only office:automatic-styles directly under the root are read, which serves content.xml and
    // styles.xml alike.
    std::map<QString, std::map<QString, QString>> styles;
    for (const Node* list : root.Children("office:automatic-styles"))
        for (const Node& style : list->children) {
            // Keyed by style:name; a child without a name lands under the empty key, and a later
            // style with the same name replaces an earlier one through the assignment below.
            auto& properties = styles[style.Attribute("style:name")];
            properties = style.attributes;
            std::vector<const Node*> parts;
            // Attributes of children and grandchildren are merged in, which reaches
            // style:table-cell-properties under a style and number:number under a number style.
            for (const Node& part : style.children) {
                parts.push_back(&part);
                for (const Node& inner : part.children)
                    parts.push_back(&inner);
            }
            for (const Node* part : parts)
                properties.insert(part->attributes.begin(), part->attributes.end());
        }
    return styles;
}

// A table row's cells where they stand, with the columns covered by spans.
struct ReadCell {
    // Index of the cell's first column, counting every earlier child of the row together with its
    // repeats.
    int column = 0;
    int span = 1;
    QString text;
    QString style;
    QString type;   // office:value-type
    QString value;  // office:value
};
struct ReadRow {
    QString style;
    std::vector<ReadCell> cells;  // those with a style: the report's cells
    // Column indexes taken by covered-table-cell elements, repeats included.
    std::set<int> covered;
    // Width of the row in columns once all its children have been counted.
    int columns = 0;
};

std::vector<ReadRow> Rows(const Node& table) {
    std::vector<ReadRow> rows;
    // Rows are found at any depth below the table, in document order, so grouped rows count the
    // same as plain ones.
    for (const Node* row : table.All("table:table-row")) {
        ReadRow read{row->Attribute("table:style-name"), {}, {}, 0};
        for (const Node& cell : row->children) {
            const QString repeated = cell.Attribute("table:number-columns-repeated");
            // An absent number-columns-repeated counts as 1.
            const int count = repeated.isEmpty() ? 1 : repeated.toInt();
            if (cell.name == QLatin1String("table:covered-table-cell")) {
                for (int i = 0; i < count; ++i)
                    read.covered.insert(read.columns + i);
            } else if (cell.name == QLatin1String("table:table-cell") && !cell.Attribute("table:style-name").isEmpty()) {
                const QString span = cell.Attribute("table:number-columns-spanned");
                // A span does not move the column count itself; the covered cells that follow it
                // do. A cell at column 0 spanning 6, followed by five covered columns, leaves
                // columns at 6.
                read.cells.push_back({read.columns, span.isEmpty() ? 1 : span.toInt(), CellText(cell),
                                      cell.Attribute("table:style-name"), cell.Attribute("office:value-type"),
                                      cell.Attribute("office:value")});
            }
            // Every child advances the count, so column positions include unstyled and covered
            // cells.
            read.columns += count;
        }
        rows.push_back(std::move(read));
    }
    return rows;
}

// A length as "1.6000cm", in centimetres; NaN for another unit.
double Centimetres(const QString& length) {
    // "1.6000cm" is chopped to "1.6000" and gives 1.6. A different unit gives NaN, and EXPECT_NEAR
    // never accepts NaN, so a unit change makes the comparison fail.
    return length.endsWith(QLatin1String("cm")) ? length.chopped(2).toDouble() : std::nan("");
}

// Report units taken at 96 per inch: 96 units give 2.54 cm, and 60.47 units give about 1.6 cm.
double Centimetres(double units) {
    return units * 2.54 / 96;
}

// ---- The exports ----

struct Export {
    // Bytes the writer produced through the QBuffer.
    QByteArray package;
    // The writer's returned message; the tests treat an empty one as success.
    QString failure;
    // Each progress call as (done, pages), in call order.
    std::vector<std::pair<int, int>> progress;
};

Export Written(ReportWriter write, const PreparedReport& report) {
    Export result;
    // QBuffer writes straight into result.package, so after the call the package holds exactly
    // what the writer produced.
    QBuffer buffer(&result.package);
    buffer.open(QIODevice::WriteOnly);
    result.failure = write(report, buffer, [&](int done, int pages) { result.progress.emplace_back(done, pages); });
    return result;
}

struct Format {
    const char* name;
    ReportWriter write;
    const char* mimetype;
};
// Both writers, each with the mimetype its package has to start with.
const Format Formats[] = {
    {"ods", WriteOds, "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", WriteOdt, "application/vnd.oasis.opendocument.text"},
};

// The content of a package that must have been written, parsed.
Node Content(const Export& written) {
    // EXPECT rather than ASSERT, so a failed export is reported and the test carries on with
    // whatever, possibly empty, tree comes back.
    EXPECT_EQ(written.failure, QString());
    const auto [content, error] = ParseXml(EntryBytes(Unzip(written.package), "content.xml"));
    EXPECT_EQ(error, QString());
    return content;
}

// 110 records fill three pages, which the progress check below relies on.
TEST(OpenDocumentExportTest, PackagesStartWithTheirTypeStoredAndComeOutTheSameEachTime) {
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
    ASSERT_EQ(report.pages.size(), 3u);
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const Export written = Written(format.write, report);
        ASSERT_EQ(written.failure, QString());
        // Readers that sniff the type find it right after the first local header.
        EXPECT_EQ(written.package.mid(30, 8 + qstrlen(format.mimetype)), QByteArray("mimetype") + format.mimetype);

        const std::vector<PackageEntry> entries = Unzip(written.package);
        // The mimetype entry plus manifest, content, styles and meta.
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[0].name, QStringLiteral("mimetype"));
        EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
        EXPECT_EQ(entries[0].bytes, QByteArray(format.mimetype));
        std::set<QString> names;
        // Not the clock's time: that would make each export differ from the last.
        EXPECT_GT(std::abs(std::difftime(std::time(nullptr), entries[0].modified)), 24 * 3600.0);
        for (std::size_t i = 1; i < entries.size(); ++i) {
            names.insert(entries[i].name);
            // Every entry carries the same stamp as mimetype, and every entry after it is
            // compressed and well-formed XML.
            EXPECT_EQ(entries[i].modified, entries[0].modified);
            EXPECT_EQ(entries[i].method, ZIP_CM_DEFLATE) << entries[i].name.toStdString();
            EXPECT_EQ(ParseXml(entries[i].bytes).second, QString()) << entries[i].name.toStdString();
        }
        EXPECT_EQ(names, (std::set<QString>{"META-INF/manifest.xml", "content.xml", "styles.xml", "meta.xml"}));

        const Node manifest = ParseXml(EntryBytes(entries, "META-INF/manifest.xml")).first;
        std::map<QString, QString> types;
        for (const Node* entry : manifest.All("manifest:file-entry"))
            types[entry->Attribute("manifest:full-path")] = entry->Attribute("manifest:media-type");
        // The manifest's entry for "/" is the package itself and has to repeat the mimetype.
        EXPECT_EQ(types[QStringLiteral("/")], QString::fromLatin1(format.mimetype));
        EXPECT_EQ(types.count(QStringLiteral("content.xml")), 1u);

        const Node styles = ParseXml(EntryBytes(entries, "styles.xml")).first;
        const std::vector<const Node*> defaults = styles.All("style:default-style");
        ASSERT_EQ(defaults.size(), 1u);
        // styles.xml carries exactly one default style, whose text properties set the language to
        // "en".
        EXPECT_EQ(defaults[0]->All("style:text-properties").at(0)->Attribute("fo:language"), QStringLiteral("en"));

        // One progress call per page, counting up to the page total.
        EXPECT_EQ(written.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        // A second export of the same report has to give identical bytes.
        EXPECT_EQ(Written(format.write, report).package, written.package) << "the same bytes for the same report";
    }
}

TEST(OpenDocumentExportTest, PagesTakeTheReportsPaperOrientationAndMargins) {
    // The expected values below read these arguments as width and height in mm, landscape, then
    // the left, top, right and bottom margins.
    PageSetup landscape{297, 210, true, 15, 12, 10, 8};
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(3), landscape);
    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const Node styles = ParseXml(EntryBytes(Unzip(Written(format.write, report).package), "styles.xml")).first;
        const std::vector<const Node*> masters = styles.All("style:master-page");
        ASSERT_EQ(masters.size(), 1u);
        // The page layout is found through the single master page's page-layout-name among
        // styles.xml's automatic styles.
        const auto layout = AutomaticStyles(styles)[masters[0]->Attribute("style:page-layout-name")];
        const std::map<QString, QString> expected{
            {"fo:page-width", "297.00mm"}, {"fo:page-height", "210.00mm"}, {"style:print-orientation", "landscape"},
            {"fo:margin-left", "15.00mm"}, {"fo:margin-top", "12.00mm"},   {"fo:margin-right", "10.00mm"},
            {"fo:margin-bottom", "8.00mm"},
        };
        for (const auto& [property, value] : expected)
            EXPECT_EQ(layout.count(property) ? layout.at(property) : QString(), value) << property.toStdString();
    }
}

// Columns as a reader lays them out: the report's table, cell by cell.
void ExpectRowsHoldTheTable(const std::vector<ReadRow>& rows, const ReportTable& table,
                            std::size_t first, std::size_t end) {
    // Rows first to end of the report table are compared with rows, in order.
    ASSERT_EQ(rows.size(), end - first);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TableRow& expected = table.rows[first + r];
        const ReadRow& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << first + r);
        // Every row, spans and coverings included, has to be as wide as the table.
        EXPECT_EQ(row.columns, table.Columns());
        ASSERT_EQ(row.cells.size(), expected.cells.size());
        std::set<int> covered;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            EXPECT_EQ(row.cells[c].text, expected.cells[c].text);
            EXPECT_EQ(row.cells[c].column, expected.cells[c].column);
            EXPECT_EQ(row.cells[c].span, expected.cells[c].span);
            // The columns a span covers beyond its first must be exactly the covered ones: a span
            // of 6 at column 0 means covered {1, 2, 3, 4, 5}.
            for (int i = 1; i < expected.cells[c].span; ++i)
                covered.insert(expected.cells[c].column + i);
        }
        EXPECT_EQ(row.covered, covered);
    }
}

TEST(OpenDocumentExportTest, SheetHoldsEveryCellInOrderWithNumbersAsNumbersAndPageBreaks) {
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
    const ReportTable table = TableOf(report);
    const Node content = Content(Written(WriteOds, report));
    const std::vector<const Node*> sheets = content.All("table:table");
    ASSERT_EQ(sheets.size(), 1u);
    // The sheet keeps its Cyrillic name, so the writer has to carry non-Latin text in attributes.
    EXPECT_EQ(sheets[0]->Attribute("table:name"), QStringLiteral("Отчёт"));
    const std::vector<ReadRow> rows = Rows(*sheets[0]);
    ExpectRowsHoldTheTable(rows, table, 0, table.rows.size());
    ASSERT_EQ(rows.size(), table.rows.size());

    auto styles = AutomaticStyles(content);
    const std::vector<const Node*> columns = sheets[0]->Children("table:table-column");
    ASSERT_EQ(static_cast<int>(columns.size()), table.Columns());
    // The first column is 1.6 cm wide.
    EXPECT_NEAR(Centimetres(styles[columns[0]->Attribute("table:style-name")]["style:column-width"]), 1.6, 1e-3);

    int numbers = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A row starts a page when its page differs from the previous row's; rows of page 0 never
        // do.
        const bool startsPage = table.rows[r].page > 0 && table.rows[r - 1].page != table.rows[r].page;
        auto& rowStyle = styles[rows[r].style];
        EXPECT_EQ(rowStyle["fo:break-before"] == QLatin1String("page"), startsPage) << "row " << r;
        // Spreadsheet rows use row-height, and it has to match the table's height in units
        // converted to cm.
        EXPECT_NEAR(Centimetres(rowStyle["style:row-height"]), Centimetres(table.rows[r].height), 1e-3);
        for (const ReadCell& cell : rows[r].cells) {
            // Whatever ParseNumberText accepts must be a float cell holding the same value;
            // anything else must not be a float.
            const std::optional<NumberText> number = ParseNumberText(cell.text);
            auto& style = styles[cell.style];
            if (!number) {
                EXPECT_NE(cell.type, QStringLiteral("float")) << cell.text.toStdString();
                continue;
            }
            ++numbers;
            EXPECT_EQ(cell.type, QStringLiteral("float")) << cell.text.toStdString();
            EXPECT_DOUBLE_EQ(cell.value.toDouble(), number->value) << cell.text.toStdString();
            // The data style's decimal places follow the text, so a text shown with two decimals
            // gets number:decimal-places "2".
            EXPECT_EQ(styles[style["style:data-style-name"]]["number:decimal-places"], QString::number(number->decimals))
                << cell.text.toStdString();
        }
    }
    // Number, density and temperature for each of the 110 records: 330 numeric cells.
    EXPECT_EQ(numbers, 110 * 3) << "number, density and temperature of every record";
    const auto pageStarts = std::count_if(rows.begin(), rows.end(),
                                          [&](const ReadRow& row) { return styles[row.style]["fo:break-before"] == "page"; });
    // Three pages give two page starts.
    EXPECT_EQ(pageStarts, 2);
}

TEST(OpenDocumentExportTest, CellsLookAsTheirTextObjects) {
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(60));
    const Export sheet = Written(WriteOds, report);
    const Export document = Written(WriteOdt, report);
    struct Case {
        int row;  // of the table: the title, the head, a record, the page number
        bool bold;
        bool frame;
        const char* size;
        int span;
    };
    // Row indexes: the title, the head, the first record, and -1 for the last row, which holds the
    // page number.
    const Case cases[] = {
        {0, true, false, "15.75pt", 6},
        {1, true, true, "9.75pt", 1},
        {2, false, true, "9.75pt", 1},
        {-1, false, false, "9.75pt", 6},
    };
    const Node sheetContent = Content(sheet);
    const std::vector<ReadRow> sheetRows = Rows(*sheetContent.All("table:table").at(0));
    auto sheetStyles = AutomaticStyles(sheetContent);
    const Node documentContent = Content(document);
    auto documentStyles = AutomaticStyles(documentContent);
    std::vector<ReadRow> documentRows;
    for (const Node* table : documentContent.All("table:table"))
        for (ReadRow& row : Rows(*table))
            documentRows.push_back(std::move(row));
    // Both exports must have the same number of rows, so one index picks the same cell in each.
    ASSERT_EQ(documentRows.size(), sheetRows.size());

    for (const Case& c : cases) {
        // A negative index counts back from the end: -1 becomes the last row.
        const std::size_t row = c.row < 0 ? sheetRows.size() + c.row : c.row;
        SCOPED_TRACE(testing::Message() << "row " << row);
        const ReadCell& cell = sheetRows[row].cells.at(0);
        EXPECT_EQ(cell.span, c.span);
        auto& style = sheetStyles[cell.style];
        EXPECT_EQ(style["fo:font-weight"] == QLatin1String("bold"), c.bold);
        // In the sheet a frameless cell has no border attribute at all; the document below writes
        // "none" instead.
        EXPECT_EQ(style["fo:border"], c.frame ? QStringLiteral("0.5pt solid #000000") : QString());
        EXPECT_EQ(style["fo:font-size"], QString::fromLatin1(c.size));
        EXPECT_EQ(style["style:font-name"], QStringLiteral("Times New Roman"));
        EXPECT_EQ(style["fo:text-align"], QStringLiteral("center"));
        EXPECT_EQ(style["style:vertical-align"], QStringLiteral("middle"));

        // The document keeps the border on the cell and the font on its paragraph.
        const ReadCell& documentCell = documentRows[row].cells.at(0);
        EXPECT_EQ(documentCell.span, c.span);
        EXPECT_EQ(documentStyles[documentCell.style]["fo:border"], c.frame ? QStringLiteral("0.5pt solid #000000") : QStringLiteral("none"));
        EXPECT_EQ(documentStyles[documentCell.style]["style:vertical-align"], QStringLiteral("middle"));
    }
    // In the document the header text "№" sits in a paragraph whose style holds the bold, 9.75pt,
    // centred text.
    for (const Node* paragraph : documentContent.All("text:p")) {
        auto& style = documentStyles[paragraph->Attribute("text:style-name")];
        if (ParagraphText(*paragraph) == QStringLiteral("№")) {
            EXPECT_EQ(style["fo:font-weight"], QStringLiteral("bold"));
            EXPECT_EQ(style["fo:font-size"], QStringLiteral("9.75pt"));
            EXPECT_EQ(style["fo:text-align"], QStringLiteral("center"));
        }
    }
}

// 110 records give as many tables as the report has pages.
TEST(OpenDocumentExportTest, DocumentHasOneTablePerPageEachAfterAPageBreak) {
    const PreparedReport report = PrepareMeasurementReport(*MeasurementGrid(110));
    const ReportTable table = TableOf(report);
    const Export written = Written(WriteOdt, report);
    const Node content = Content(written);
    auto styles = AutomaticStyles(content);
    const std::vector<const Node*> tables = content.All("table:table");
    ASSERT_EQ(tables.size(), report.pages.size());
    std::size_t first = 0;
    for (std::size_t page = 0; page < tables.size(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        std::size_t end = first;
        // Rows belong to this page while their page index matches, which requires the table's rows
        // to be grouped by page in order.
        while (end < table.rows.size() && table.rows[end].page == static_cast<int>(page))
            ++end;
        const std::vector<ReadRow> rows = Rows(*tables[page]);
        ExpectRowsHoldTheTable(rows, table, first, end);
        for (std::size_t r = 0; r < rows.size() && first + r < end; ++r)
            EXPECT_NEAR(Centimetres(styles[rows[r].style]["style:min-row-height"]), Centimetres(table.rows[first + r].height), 1e-3);
        first = end;

        auto& tableStyle = styles[tables[page]->Attribute("table:style-name")];
        // A page break before every table except the first.
        EXPECT_EQ(tableStyle["fo:break-before"] == QLatin1String("page"), page > 0);
        // The six column widths sum to 16 + 29 + 20 + 41 + 45 + 34 = 185 mm, which is 18.5 cm.
        EXPECT_NEAR(Centimetres(tableStyle["style:width"]), 18.5, 1e-3) << "the printable width";
        const std::vector<const Node*> columns = tables[page]->Children("table:table-column");
        ASSERT_EQ(static_cast<int>(columns.size()), table.Columns());
        // The sixth column's 34 mm.
        EXPECT_NEAR(Centimetres(styles[columns[5]->Attribute("table:style-name")]["style:column-width"]), 3.4, 1e-3);
    }
}

// A report of one text per row, the texts as the cases give them.
PreparedReport OneTextPerRow(const std::vector<QString>& texts) {
    // One page with each text framed, 200 by 20 units, stacked 20 units apart from y 40, so each
    // text lands in its own row.
    PreparedReport report;
    report.pages.emplace_back();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TextObject style;
        style.frame = true;
        report.pages[0].texts.push_back({style, QRectF(75, 40 + 20.0 * i, 200, 20), texts[i]});
    }
    return WithNumbers(report);
}

TEST(OpenDocumentExportTest, AwkwardTextsEndAsValidXmlWithTheirPrintableCharactersKept) {
    struct Case {
        QString text;
        QString read;         // what a reader gets back
        const char* value;    // the spreadsheet's number, or nullptr for a text
    };
    // Markup characters and Cyrillic survive; control characters, noncharacters and a lone
    // surrogate are dropped while a valid surrogate pair stays; runs of blanks, a tab and leading
    // blanks before a line break are kept; CRLF and a bare CR become line feeds; comma decimals
    // become floats with a dot, while "007" stays a string.
    const Case cases[] = {
        {QStringLiteral("<&> \"quoted\" 'single'"), QStringLiteral("<&> \"quoted\" 'single'"), nullptr},
        {QStringLiteral("Отчёт № 5, °C"), QStringLiteral("Отчёт № 5, °C"), nullptr},
        {QString::fromUtf8("bell\x07, escape\x1b, nul") + QChar(0) + QStringLiteral("end"), QStringLiteral("bell, escape, nulend"), nullptr},
        {QStringLiteral("not a char ") + QChar(0xFFFF) + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("!"), QStringLiteral("not a char !"), nullptr},
        {QStringLiteral("pair ") + QChar(0xD83D) + QChar(0xDE00), QStringLiteral("pair ") + QChar(0xD83D) + QChar(0xDE00), nullptr},
        {QStringLiteral("  two  blanks, three   "), QStringLiteral("  two  blanks, three   "), nullptr},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there"), nullptr},
        {QStringLiteral("stacked\nlines\r\nand\rmore"), QStringLiteral("stacked\nlines\nand\nmore"), nullptr},
        {QStringLiteral(" \n x"), QStringLiteral(" \n x"), nullptr},
        {QStringLiteral("-0,25"), QStringLiteral("-0,25"), "-0.25"},
        {QStringLiteral("2345,68"), QStringLiteral("2345,68"), "2345.68"},
        {QStringLiteral("007"), QStringLiteral("007"), nullptr},
        {QString(), QString(), nullptr},  // an empty framed text: the cell keeps its border
    };
    std::vector<QString> texts;
    for (const Case& c : cases)
        texts.push_back(c.text);
    const PreparedReport report = OneTextPerRow(texts);

    for (const Format& format : Formats) {
        SCOPED_TRACE(format.name);
        const Node content = Content(Written(format.write, report));
        auto styles = AutomaticStyles(content);
        const std::vector<ReadRow> rows = Rows(*content.All("table:table").at(0));
        ASSERT_EQ(rows.size(), std::size(cases));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.text.toStdString());
            ASSERT_EQ(rows[i].cells.size(), 1u);
            const ReadCell& cell = rows[i].cells[0];
            EXPECT_EQ(cell.text, c.read);
            EXPECT_EQ(styles[cell.style]["fo:border"], QStringLiteral("0.5pt solid #000000"));
            // Value types are only checked in the spreadsheet.
            if (format.write == WriteOds) {
                // An empty text gets no value type at all, yet the cell keeps its border.
                EXPECT_EQ(cell.type, c.value ? QStringLiteral("float") : c.text.isEmpty() ? QString() : QStringLiteral("string"));
                EXPECT_EQ(cell.value, c.value ? QString::fromLatin1(c.value) : QString());
            }
        }
    }
}

}  // namespace
