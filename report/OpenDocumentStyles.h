#pragma once

#include "report/OpenDocumentPackage.h"
#include "report/OpenDocumentXml.h"
#include "report/PreparedReport.h"
#include "report/ReportExport.h"
#include "report/ReportTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

// The styles both OpenDocument exports share: how a cell looks, style names,
// fonts, columns and the page, and the package's manifest and meta data.
namespace OpenDocument {

// How a cell looks: its text object's font, frame and alignment, and for a
// spreadsheet's number the decimals it shows (-1: not a number).
struct Look {
    QString family;
    int fontHeight = 0;
    bool bold = false;
    bool frame = false;
    bool centred = false;
    int decimals = -1;

    bool operator<(const Look& other) const {
        return std::tie(family, fontHeight, bold, frame, centred, decimals) <
               std::tie(other.family, other.fontHeight, other.bold, other.frame, other.centred, other.decimals);
    }
};

// Style names for the keys, numbered in the order the keys first come.
template <typename Key>
class StyleNames {
public:
    explicit StyleNames(QString prefix) : prefix_(std::move(prefix)) {}

    QString operator()(const Key& key) {
        auto [at, added] = numbers_.try_emplace(key, static_cast<int>(keys_.size()) + 1);
        if (added)
            keys_.push_back(key);
        return Name(at->second - 1);
    }
    const std::vector<Key>& Keys() const { return keys_; }
    QString Name(std::size_t index) const { return prefix_ + QString::number(index + 1); }

private:
    QString prefix_;
    std::map<Key, int> numbers_;
    std::vector<Key> keys_;
};

using RowLook = std::pair<long, bool>;  // height in hundredths of a unit, a page break before

// The frame a text object draws, a single thin line on all four sides.
constexpr const char* FrameLine = "0.5pt solid #000000";

Look LookOf(const TableCell& cell, int decimals);

RowLook RowLookOf(const TableRow& row, bool breakBefore);

// The font faces the looks use, each once.
void FontFaces(Xml& xml, const std::vector<Look>& looks);
void TextProperties(Xml& xml, const Look& look);

// Column styles "co1", "co2" ... of the table's widths, and the columns
// that use them.
void ColumnStyles(Xml& xml, const ReportTable& table);
void TableColumns(Xml& xml, const ReportTable& table);

// The columns a cell covers beyond its first.
void CoveredCells(Xml& xml, int count);

// A cell's span, where it spans more than one column.
void Spanned(Xml& xml, const TableCell& cell);

// The package's files; pictures as "Pictures/..." with their SVG media type.
QByteArray Manifest(const char* mimetype, const std::vector<Entry>& pictures = {});

// No dates: the same report gives the same file.
QByteArray Meta();

// The default style of a family, in English; then the page, with no header
// or footer of its own: the report brings its own.
QByteArray Styles(const PageSetup& page, const char* family, const char* masterPage);

// The whole package of a report as a document: its manifest, the content
// made of the report's table and its pictures' files, the styles of the
// family's default on the report's page, meta data, and the pictures. An
// error text, or nothing when out has it all.
using DocumentContent = std::function<QByteArray(const ReportTable& table, const std::vector<Entry>& pictures)>;
QString WriteDocument(QIODevice& out, const char* type, const PreparedReport& report, const char* family,
                      const char* masterPage, const DocumentContent& content);

// The table's pictures as package files "Pictures/picture1.svg" ..., in the
// order of its rows.
std::vector<Entry> PictureFiles(const ReportTable& table);
// A picture's frame, showing the package file of that name.
void PictureFrame(Xml& xml, const PlacedPicture& picture, const QByteArray& file);

// The rows of each page in turn, told to progress as each page is done.
void PageByPage(const PreparedReport& report, const ReportTable& table, const ExportProgress& progress,
                const std::function<void(int page, std::size_t first, std::size_t end)>& writePage);

}  // namespace OpenDocument
