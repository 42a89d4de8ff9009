/*
 * Writes a report as an OpenDocument spreadsheet: its table becomes one sheet named "Отчёт", rows
 * and cells get automatic styles by look, and cells holding a NumberText are stored as floats with
 * their decimal count. WriteOds passes WriteDocument the spreadsheet media type and a builder.
 * WriteDocument calls the builder with the report's table and picture entries and takes back the
 * content XML. SpreadsheetContent walks the rows twice: first to collect row styles, cell styles
 * and decimal counts, then, once those styles are written, to write the rows page by page,
 * pictures included.
 */
#include "report/OpenDocumentExport.h"

#include "report/NumberText.h"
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

constexpr const char* OdsType = "application/vnd.oasis.opendocument.spreadsheet";

QByteArray SpreadsheetContent(const PreparedReport& report, const ReportTable& table,
                              const std::vector<Entry>& pictures, const ExportProgress& progress) {
    // True for a row that opens any page but the first, because its page differs from the previous
    // row's, so each page from the second starts a printed page.
    const auto breakBefore = [&](std::size_t row) {
        return table.rows[row].page > 0 && (row == 0 || table.rows[row - 1].page != table.rows[row].page);
    };
    StyleNames<Look> cellStyles(QStringLiteral("ce"));
    StyleNames<RowLook> rowStyles(QStringLiteral("ro"));
    std::vector<int> decimals;
    // The first pass registers every row and cell look, so Keys() is complete when the styles are
    // written ahead of the body, which asks the same objects for the names again.
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        rowStyles(RowLookOf(table.rows[row], breakBefore(row)));
        for (const TableCell& cell : table.rows[row].cells) {
            const std::optional<NumberText>& number = cell.number;
            cellStyles(LookOf(cell, number ? number->decimals : -1));
            if (number)
                decimals.push_back(number->decimals);
        }
    }
    // Leaves one number style per distinct decimal count: counts 2, 0 and 2 give N0 and N2.
    std::sort(decimals.begin(), decimals.end());
    decimals.erase(std::unique(decimals.begin(), decimals.end()), decimals.end());

    Xml xml;
    xml.StartDocument("office:document-content", !pictures.empty());
    FontFaces(xml, cellStyles.Keys());
    xml.Start("office:automatic-styles");
    // A number shows as many decimals as the report's text of it.
    for (int places : decimals) {
        xml.Start("number:number-style");
        xml.Attribute("style:name", QStringLiteral("N%1").arg(places));
        xml.Start("number:number");
        xml.Attribute("number:decimal-places", QString::number(places));
        // A value below 1 still shows its 0 before the decimal separator.
        xml.Attribute("number:min-integer-digits", "1");
        xml.End();
        xml.End();
    }
    xml.Start("style:style");
    xml.Attribute("style:name", "ta1");
    xml.Attribute("style:family", "table");
    xml.Attribute("style:master-page-name", "Default");
    xml.Start("style:table-properties");
    xml.Attribute("table:display", "true");
    xml.End();
    xml.End();
    ColumnStyles(xml, table);
    for (std::size_t i = 0; i < rowStyles.Keys().size(); ++i) {
        const auto& [height, pageBreak] = rowStyles.Keys()[i];
        xml.Start("style:style");
        xml.Attribute("style:name", rowStyles.Name(i));
        xml.Attribute("style:family", "table-row");
        xml.Start("style:table-row-properties");
        xml.Attribute("style:row-height", Cm(height / 100.0));
        xml.Attribute("fo:break-before", pageBreak ? "page" : "auto");
        xml.Attribute("style:use-optimal-row-height", "false");
        xml.End();
        xml.End();
    }
    for (std::size_t i = 0; i < cellStyles.Keys().size(); ++i) {
        const Look& look = cellStyles.Keys()[i];
        xml.Start("style:style");
        xml.Attribute("style:name", cellStyles.Name(i));
        xml.Attribute("style:family", "table-cell");
        xml.Attribute("style:parent-style-name", "Default");
        // A decimals value of -1 marks a cell without a number, which gets no number format.
        if (look.decimals >= 0)
            xml.Attribute("style:data-style-name", QStringLiteral("N%1").arg(look.decimals));
        xml.Start("style:table-cell-properties");
        if (look.frame)
            xml.Attribute("fo:border", FrameLine);
        xml.Attribute("style:vertical-align", look.centred ? "middle" : "top");
        xml.Attribute("fo:wrap-option", "no-wrap");
        // "fix" makes the fo:text-align below apply to numbers too, instead of aligning them by
        // value type.
        xml.Attribute("style:text-align-source", "fix");
        xml.End();
        xml.Start("style:paragraph-properties");
        xml.Attribute("fo:text-align", look.centred ? "center" : "start");
        xml.End();
        TextProperties(xml, look);
        xml.End();
    }
    // Ends office:automatic-styles; each End closes the element of the latest open Start.
    xml.End();

    xml.Start("office:body");
    xml.Start("office:spreadsheet");
    xml.Start("table:table");
    xml.Attribute("table:name", QStringLiteral("Отчёт"));
    xml.Attribute("table:style-name", "ta1");
    TableColumns(xml, table);
    // Writes a run of blank cells as one element with a repeat count: 3 gives one cell repeated
    // three times, and 0 or less writes nothing.
    const auto emptyCells = [&](int count) {
        if (count <= 0)
            return;
        xml.Start("table:table-cell");
        if (count > 1)
            xml.Attribute("table:number-columns-repeated", QString::number(count));
        xml.End();
    };
    // Index into pictures, whose entries are taken in the order the picture rows come.
    std::size_t picture = 0;
    // Called once per page with that page's rows, from first up to but not including end.
    PageByPage(report, table, progress, [&](int, std::size_t first, std::size_t end) {
        for (std::size_t r = first; r < end; ++r) {
            const TableRow& row = table.rows[r];
            xml.Start("table:table-row");
            xml.Attribute("table:style-name", rowStyles(RowLookOf(row, breakBefore(r))));
            if (row.picture) {
                // The picture anchored to the row's first cell, over the row.
                xml.Start("table:table-cell");
                PictureFrame(xml, *row.picture, pictures[picture++].name);
                xml.End();
                // The picture cell counts as the first column and the rest stay blank; none are
                // added when the table has no columns.
                emptyCells(std::max(1, table.Columns()) - 1);
                xml.End();
                continue;
            }
            int column = 0;
            for (const TableCell& cell : row.cells) {
                emptyCells(cell.column - column);
                const std::optional<NumberText>& number = cell.number;
                xml.Start("table:table-cell");
                xml.Attribute("table:style-name", cellStyles(LookOf(cell, number ? number->decimals : -1)));
                Spanned(xml, cell);
                if (number) {
                    xml.Attribute("office:value-type", "float");
                    // Written with exactly the decimals of the report's text, so the 2.5 read from
                    // "2,50" goes out as 2.50.
                    xml.Attribute("office:value", QString::number(number->value, 'f', number->decimals));
                } else if (!cell.text.isEmpty()) {
                    xml.Attribute("office:value-type", "string");
                }
                // A sheet's cell keeps its lines as paragraphs: spreadsheets
                // pass line breaks inside a paragraph on as nothing.
                if (!cell.text.isEmpty())
                    for (const QString& line : Lines(cell.text))
                        Paragraph(xml, line);
                xml.End();
                // A cell spanning 3 columns is followed by 2 covered cells, so the row keeps its
                // column count.
                CoveredCells(xml, cell.span - 1);
                column = cell.column + cell.span;
            }
            // Fills the row out to the table's columns, with at least one cell in all.
            emptyCells(std::max(1, table.Columns()) - column);
            xml.End();
        }
    });
    if (table.rows.empty()) {  // a table holds one row at least
        xml.Start("table:table-row");
        emptyCells(1);
        xml.End();
    }
    xml.End();
    xml.End();
    xml.End();
    return xml.Finish();
}

}  // namespace

QString WriteOds(const PreparedReport& report, QIODevice& out, const ExportProgress& progress) {
    return WriteDocument(out, OdsType, report, "table-cell", "Default",
                         [&](const ReportTable& table, const std::vector<Entry>& pictures) {
                             return SpreadsheetContent(report, table, pictures, progress);
                         });
}
