/*
 * Builds the content part of an OpenDocument text package from a prepared report and hands it to
 * WriteDocument, along with the text type, the "paragraph" default family and the "Standard"
 * master page. TextContent first walks every row to register row heights and cell looks, so each
 * style name is numbered before any style is declared. It then writes the automatic styles and,
 * through PageByPage, one table per report page, or a break paragraph for a page without rows.
 * Picture rows take the entries of pictures in row order: the n-th picture row uses the n-th
 * entry's name.
 */
#include "report/OpenDocumentExport.h"

#include "report/OpenDocumentStyles.h"
#include "report/OpenDocumentXml.h"
#include "report/ReportTable.h"

#include <QIODevice>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace OpenDocument;

namespace {

// Media type handed to WriteDocument for the text package.
constexpr const char* OdtType = "application/vnd.oasis.opendocument.text";

// Returns the content.xml bytes; pictures must hold at least one entry per picture row of the
// table.
QByteArray TextContent(const PreparedReport& report, const ReportTable& table, const std::vector<Entry>& pictures,
                       const ExportProgress& progress) {
    StyleNames<Look> looks(QStringLiteral("ce"));  // a cell style and its paragraph's, "P" and the same number
    StyleNames<long> rowStyles(QStringLiteral("ro"));
    for (const TableRow& row : table.rows) {
        // Heights are keyed in rounded hundredths, so rows that differ only past the second
        // decimal share a style; for example 18.004 and 17.996 both give 1800.
        rowStyles(std::lround(row.height * 100));
        for (const TableCell& cell : row.cells)
            looks(LookOf(cell, -1));
    }
    // Sum of every column's width, in the units Cm converts at 96 per inch, given as the table's
    // width.
    double width = 0;
    for (int column = 0; column < table.Columns(); ++column)
        width += table.ColumnWidth(column);
    // The table starts where the report's first column does, inside the margin.
    const double indent = table.edges.empty() ? 0 : std::max(0.0, table.edges.front() - report.page.leftMm * UnitsPerMm);

    Xml xml;
    xml.StartDocument("office:document-content", !pictures.empty());
    FontFaces(xml, looks.Keys());
    xml.Start("office:automatic-styles");
    // Two table styles that differ only by the break: Table1 for the first report page, Table2 for
    // every later page.
    for (const char* name : {"Table1", "Table2"}) {
        xml.Start("style:style");
        xml.Attribute("style:name", name);
        xml.Attribute("style:family", "table");
        xml.Start("style:table-properties");
        xml.Attribute("style:width", Cm(width));
        xml.Attribute("table:align", "left");
        xml.Attribute("fo:margin-left", Cm(indent));
        // Every report page after the first begins a page of the document.
        if (name == std::string_view("Table2"))
            xml.Attribute("fo:break-before", "page");
        xml.End();
        xml.End();
    }
    ColumnStyles(xml, table);
    for (std::size_t i = 0; i < rowStyles.Keys().size(); ++i) {
        xml.Start("style:style");
        xml.Attribute("style:name", rowStyles.Name(i));
        xml.Attribute("style:family", "table-row");
        xml.Start("style:table-row-properties");
        xml.Attribute("style:min-row-height", Cm(rowStyles.Keys()[i] / 100.0));
        xml.End();
        xml.End();
    }
    // Each look gives a cell style ceN and a paragraph style PN with the same N, which the body
    // finds again by swapping the prefix; for example ce3 pairs with P3.
    for (std::size_t i = 0; i < looks.Keys().size(); ++i) {
        const Look& look = looks.Keys()[i];
        xml.Start("style:style");
        xml.Attribute("style:name", looks.Name(i));
        xml.Attribute("style:family", "table-cell");
        xml.Start("style:table-cell-properties");
        xml.Attribute("fo:border", look.frame ? FrameLine : "none");
        // No padding above and below: with the borders a row of the report's
        // height would outgrow it, and the pages with it.
        xml.Attribute("fo:padding-left", "0.05cm");
        xml.Attribute("fo:padding-right", "0.05cm");
        xml.Attribute("fo:padding-top", "0cm");
        xml.Attribute("fo:padding-bottom", "0cm");
        xml.Attribute("style:vertical-align", look.centred ? "middle" : "top");
        xml.End();
        xml.End();
        xml.Start("style:style");
        xml.Attribute("style:name", QStringLiteral("P%1").arg(i + 1));
        xml.Attribute("style:family", "paragraph");
        xml.Start("style:paragraph-properties");
        xml.Attribute("fo:text-align", look.centred ? "center" : "start");
        xml.End();
        TextProperties(xml, look);
        xml.End();
    }
    // A report page without texts still takes its page.
    xml.Start("style:style");
    xml.Attribute("style:name", "PageBreak");
    xml.Attribute("style:family", "paragraph");
    xml.Start("style:paragraph-properties");
    xml.Attribute("fo:break-before", "page");
    xml.End();
    xml.End();
    xml.End();

    xml.Start("office:body");
    xml.Start("office:text");
    // Fills a column that no report cell occupies; it still gets an empty paragraph.
    const auto emptyCell = [&] {
        xml.Start("table:table-cell");
        Paragraph(xml, {});
        xml.End();
    };
    // Index into pictures, advanced once per picture row across all pages.
    std::size_t picture = 0;
    PageByPage(report, table, progress, [&](int page, std::size_t first, std::size_t end) {
        // A page with no rows writes no table; after the first page, a break paragraph keeps the
        // page count. The first page needs none, because the document starts on it.
        if (first == end) {
            if (page > 0)
                Paragraph(xml, {}, QStringLiteral("PageBreak"));
            return;
        }
        xml.Start("table:table");
        xml.Attribute("table:name", QStringLiteral("Страница %1").arg(page + 1));
        xml.Attribute("table:style-name", page == 0 ? "Table1" : "Table2");
        TableColumns(xml, table);
        for (std::size_t r = first; r < end; ++r) {
            const TableRow& row = table.rows[r];
            xml.Start("table:table-row");
            xml.Attribute("table:style-name", rowStyles(std::lround(row.height * 100)));
            if (row.picture) {
                // One cell across the table, its paragraph holding the picture.
                xml.Start("table:table-cell");
                xml.Attribute("table:number-columns-spanned", QString::number(table.Columns()));
                xml.Start("text:p");
                PictureFrame(xml, *row.picture, pictures[picture++].name);
                xml.End();
                xml.End();
                // The covered cells bring the row up to table.Columns() cells after its one
                // spanning cell.
                CoveredCells(xml, table.Columns() - 1);
                xml.End();
                continue;
            }
            int column = 0;
            for (const TableCell& cell : row.cells) {
                // Gaps before the cell's column become empty cells; for example, a cell at column
                // 3 after one ending at column 1 adds two.
                for (; column < cell.column; ++column)
                    emptyCell();
                const QString style = looks(LookOf(cell, -1));
                xml.Start("table:table-cell");
                xml.Attribute("table:style-name", style);
                Spanned(xml, cell);
                xml.Attribute("office:value-type", "string");
                // style.mid(2) drops the "ce" prefix, so ce12 gives P12.
                Paragraph(xml, cell.text, QLatin1Char('P') + style.mid(2));
                xml.End();
                CoveredCells(xml, cell.span - 1);
                // Next free column: a cell at column 2 spanning 3 moves it to 5.
                column = cell.column + cell.span;
            }
            // Trailing empty cells give every row table.Columns() cells.
            for (; column < table.Columns(); ++column)
                emptyCell();
            xml.End();
        }
        xml.End();
    });
    xml.End();
    xml.End();
    return xml.Finish();
}

}  // namespace

// Returns whatever WriteDocument returns; the callback builds content.xml from the table and
// picture entries it receives.
QString WriteOdt(const PreparedReport& report, QIODevice& out, const ExportProgress& progress) {
    return WriteDocument(out, OdtType, report, "paragraph", "Standard",
                         [&](const ReportTable& table, const std::vector<Entry>& pictures) {
                             return TextContent(report, table, pictures, progress);
                         });
}
