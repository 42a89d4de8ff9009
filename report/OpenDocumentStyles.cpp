/*
 * Builds the XML parts that both OpenDocument exports share, and joins them into one package.
 * WriteDocument turns the report into a table with TableOf and collects the table's pictures once.
 * It then asks the caller's content callback for content.xml with that table and those pictures,
 * adds the manifest, styles and meta data beside it, and hands everything to WritePackage with the
 * document type as the mimetype entry. A content writer uses the helpers here for looks, fonts,
 * columns, spans and picture frames, and PageByPage to walk the table's rows one page at a time.
 */
#include "report/OpenDocumentStyles.h"

#include "report/OpenDocumentPackage.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace OpenDocument {

Look LookOf(const TableCell& cell, int decimals) {
    // cell.style is dereferenced without a check, so every cell passed here must carry a style.
    const TextObject& style = *cell.style;
    // The font family goes through XmlSafe, so a font name with control characters still gives
    // well-formed XML and one style key.
    return {XmlSafe(style.fontFamily), style.fontHeight, style.bold, style.frame, style.centred, decimals};
}

RowLook RowLookOf(const TableRow& row, bool breakBefore) {
    // The height is rounded to hundredths so that rows of nearly equal height share one style key;
    // for example, 18.456 becomes 1846.
    return {std::lround(row.height * 100), breakBefore};
}

void FontFaces(Xml& xml, const std::vector<Look>& looks) {
    std::vector<QString> families;
    for (const Look& look : looks)
        families.push_back(look.family);
    // Sorting and then removing neighbouring duplicates declares each family once. The order of
    // the declarations follows the names, not the order of the looks.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    xml.Start("office:font-face-decls");
    for (const QString& family : families) {
        xml.Start("style:font-face");
        xml.Attribute("style:name", family);
        // The family is wrapped in single quotes, so a name with blanks reads as one family.
        xml.Attribute("svg:font-family", QLatin1Char('\'') + family + QLatin1Char('\''));
        xml.End();
    }
    xml.End();
}

void TextProperties(Xml& xml, const Look& look) {
    xml.Start("style:text-properties");
    xml.Attribute("style:font-name", look.family);
    xml.Attribute("fo:font-size", FontSize(look.fontHeight));
    if (look.bold)
        xml.Attribute("fo:font-weight", "bold");
    xml.End();
}

void ColumnStyles(Xml& xml, const ReportTable& table) {
    for (int column = 0; column < table.Columns(); ++column) {
        xml.Start("style:style");
        // The names "co1", "co2" ... must match the ones TableColumns writes for the same column
        // index.
        xml.Attribute("style:name", QStringLiteral("co%1").arg(column + 1));
        xml.Attribute("style:family", "table-column");
        xml.Start("style:table-column-properties");
        xml.Attribute("style:column-width", Cm(table.ColumnWidth(column)));
        xml.End();
        xml.End();
    }
}

void TableColumns(Xml& xml, const ReportTable& table) {
    for (int column = 0; column < table.Columns(); ++column) {
        xml.Start("table:table-column");
        xml.Attribute("table:style-name", QStringLiteral("co%1").arg(column + 1));
        xml.End();
    }
    // With no columns, one column without a style is still written so the table stays valid.
    if (table.Columns() == 0) {  // a table holds one column at least
        xml.Start("table:table-column");
        xml.End();
    }
}

void CoveredCells(Xml& xml, int count) {
    for (int i = 0; i < count; ++i) {
        xml.Start("table:covered-table-cell");
        xml.End();
    }
}

void Spanned(Xml& xml, const TableCell& cell) {
    // A span of one or less writes nothing; the reader's default is a single column.
    if (cell.span > 1)
        xml.Attribute("table:number-columns-spanned", QString::number(cell.span));
}

QByteArray Manifest(const char* mimetype, const std::vector<Entry>& pictures) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("manifest:manifest"));
    writer.writeAttribute(QStringLiteral("xmlns:manifest"), QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
    writer.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    const auto entry = [&](const char* path, const char* type) {
        writer.writeStartElement(QStringLiteral("manifest:file-entry"));
        writer.writeAttribute(QStringLiteral("manifest:full-path"), QString::fromLatin1(path));
        // Only the root entry "/" repeats the manifest version. Its media type is the package's
        // mimetype.
        if (path == std::string_view("/"))
            writer.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
        writer.writeAttribute(QStringLiteral("manifest:media-type"), QString::fromLatin1(type));
        writer.writeEndElement();
    };
    entry("/", mimetype);
    entry("content.xml", "text/xml");
    entry("styles.xml", "text/xml");
    entry("meta.xml", "text/xml");
    // Each picture is listed under its package name with the SVG media type, so the names must be
    // the ones PictureFiles gave.
    for (const Entry& picture : pictures)
        entry(picture.name.constData(), "image/svg+xml");
    writer.writeEndDocument();
    return bytes;
}

QByteArray Meta() {
    Xml xml;
    xml.StartDocument("office:document-meta");
    xml.Start("office:meta");
    xml.Start("meta:generator");
    // Only the generator is written. No dates or other changing values appear, so meta.xml is the
    // same on every export.
    xml.Characters(QStringLiteral("vel"));
    xml.End();
    xml.End();
    return xml.Finish();
}

namespace {

void PageLayout(Xml& xml, const PageSetup& page) {
    xml.Start("style:page-layout");
    // "pm1" is the name the master page in Styles refers to through style:page-layout-name.
    xml.Attribute("style:name", "pm1");
    xml.Start("style:page-layout-properties");
    xml.Attribute("fo:page-width", Mm(page.widthMm));
    xml.Attribute("fo:page-height", Mm(page.heightMm));
    xml.Attribute("style:print-orientation", page.landscape ? "landscape" : "portrait");
    xml.Attribute("fo:margin-left", Mm(page.leftMm));
    xml.Attribute("fo:margin-top", Mm(page.topMm));
    xml.Attribute("fo:margin-right", Mm(page.rightMm));
    xml.Attribute("fo:margin-bottom", Mm(page.bottomMm));
    xml.End();
    xml.End();
}

}  // namespace

QByteArray Styles(const PageSetup& page, const char* family, const char* masterPage) {
    Xml xml;
    xml.StartDocument("office:document-styles");
    xml.Start("office:styles");
    xml.Start("style:default-style");
    xml.Attribute("style:family", family);
    xml.Start("style:text-properties");
    xml.Attribute("fo:language", "en");
    xml.End();
    xml.End();
    // The family's text is compared, not the pointer. Only the "table-cell" family also gets a
    // named "Default" cell style.
    if (family == std::string_view("table-cell")) {
        xml.Start("style:style");
        xml.Attribute("style:name", "Default");
        xml.Attribute("style:family", "table-cell");
        xml.End();
    }
    xml.End();
    xml.Start("office:automatic-styles");
    PageLayout(xml, page);
    xml.End();
    xml.Start("office:master-styles");
    xml.Start("style:master-page");
    // The master page names no header or footer, so the report's own texts are the only ones
    // printed.
    xml.Attribute("style:name", masterPage);
    xml.Attribute("style:page-layout-name", "pm1");
    xml.End();
    xml.End();
    return xml.Finish();
}

void PageByPage(const PreparedReport& report, const ReportTable& table, const ExportProgress& progress,
                const std::function<void(int page, std::size_t first, std::size_t end)>& writePage) {
    const int pages = static_cast<int>(report.pages.size());
    std::size_t row = 0;
    // The rows must be grouped by page in ascending order. The index only moves forward, and each
    // page takes the run of rows whose page equals it. For pages 0, 0, 1, 1, page 0 gets [0, 2)
    // and page 1 gets [2, 4). A page with no rows gets first == end, and rows numbered past the
    // last page are never passed on.
    for (int page = 0; page < pages; ++page) {
        const std::size_t first = row;
        while (row < table.rows.size() && table.rows[row].page == page)
            ++row;
        writePage(page, first, row);
        // progress receives the count of pages done and the total, for example 1 of 3 after the
        // first page.
        if (progress)
            progress(page + 1, pages);
    }
}

QString WriteDocument(QIODevice& out, const char* type, const PreparedReport& report, const char* family,
                      const char* masterPage, const DocumentContent& content) {
    const ReportTable table = TableOf(report);
    // The pictures are made once, so the manifest, the content and the package entries all use the
    // same names.
    const std::vector<Entry> pictures = PictureFiles(table);
    // Every entry's bytes live in this vector until WritePackage returns, which the package needs.
    std::vector<Entry> entries{{"META-INF/manifest.xml", Manifest(type, pictures)},
                               {"content.xml", content(table, pictures)},
                               {"styles.xml", Styles(report.page, family, masterPage)},
                               {"meta.xml", Meta()}};
    entries.insert(entries.end(), pictures.begin(), pictures.end());
    // type is both the manifest's root media type and the stored mimetype entry.
    return WritePackage(out, type, entries);
}

std::vector<Entry> PictureFiles(const ReportTable& table) {
    std::vector<Entry> files;
    // Numbers count only rows with a picture. Rows with a picture, none, then a picture give
    // picture1 and picture2.
    for (const TableRow& row : table.rows)
        if (row.picture)
            files.push_back({"Pictures/picture" + QByteArray::number(static_cast<int>(files.size()) + 1) + ".svg",
                             row.picture->svg});
    return files;
}

void PictureFrame(Xml& xml, const PlacedPicture& picture, const QByteArray& file) {
    xml.Start("draw:frame");
    xml.Attribute("draw:name", picture.name);
    // Anchored as a character, the frame sits inside the paragraph's text and moves with it.
    xml.Attribute("text:anchor-type", "as-char");
    xml.Attribute("svg:width", Cm(picture.rect.width()));
    xml.Attribute("svg:height", Cm(picture.rect.height()));
    xml.Start("draw:image");
    // The link is the package's file name, which must match the entry PictureFiles made for this
    // picture.
    xml.Attribute("xlink:href", QString::fromLatin1(file));
    xml.Attribute("xlink:type", "simple");
    xml.Attribute("xlink:show", "embed");
    xml.Attribute("xlink:actuate", "onLoad");
    xml.End();
    xml.End();
}

}  // namespace OpenDocument
