#include "report/XlsxExport.h"

#include "report/NumberText.h"
#include "report/ReportPainter.h"
#include "report/ReportTable.h"
#include "report/XlsxFile.h"

#include <QIODevice>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr double PointsPerUnit = 72.0 / 96.0;
constexpr double MmPerInch = 25.4;

// Excel refuses longer font names; libxlsxwriter would cut a longer one at a
// byte count, possibly inside a character.
constexpr int FontNameMax = 31;




// What a cell looks like; one workbook format for each look in the report.
struct Look {
    QString font;
    int fontHeight = 0;
    bool bold = false;
    bool frame = false;
    bool centred = false;
    bool wrap = false;
    int decimals = -1;  // a number shown with that many; -1 for a text

    bool operator<(const Look& other) const {
        return std::tie(font, fontHeight, bold, frame, centred, wrap, decimals) <
               std::tie(other.font, other.fontHeight, other.bold, other.frame, other.centred, other.wrap,
                        other.decimals);
    }
};

class Formats {
public:
    explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}

    // The workbook's format of the look, made on first use; nullptr when the
    // library cannot make one.
    lxw_format* For(const Look& look) {
        const auto found = made_.find(look);
        if (found != made_.end())
            return found->second;
        lxw_format* format = workbook_add_format(workbook_);
        if (!format)
            return nullptr;
        if (!look.font.isEmpty()) {
            QString font = look.font;
            if (font.size() > FontNameMax) {
                font.truncate(FontNameMax);
                if (font.back().isHighSurrogate())
                    font.chop(1);
            }
            format_set_font_name(format, font.toUtf8().constData());
        }
        // Negative heights are pixels at 96 dpi, positive ones points.
        if (look.fontHeight < 0)
            format_set_font_size(format, -look.fontHeight * PointsPerUnit);
        else if (look.fontHeight > 0)
            format_set_font_size(format, look.fontHeight);
        if (look.bold)
            format_set_bold(format);
        if (look.frame)
            format_set_border(format, LXW_BORDER_THIN);
        format_set_align(format, look.centred ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        format_set_align(format, look.centred ? LXW_ALIGN_VERTICAL_CENTER : LXW_ALIGN_VERTICAL_TOP);
        if (look.wrap)
            format_set_text_wrap(format);
        if (look.decimals >= 0) {
            QByteArray pattern("0");
            if (look.decimals > 0)
                pattern += '.' + QByteArray(look.decimals, '0');
            format_set_num_format(format, pattern.constData());
        }
        made_.emplace(look, format);
        return format;
    }

private:
    lxw_workbook* workbook_;
    std::map<Look, lxw_format*> made_;
};

// Excel's code of the paper, which it knows by number only: the paper of the
// same size, or else the smallest ISO paper that holds the page (the lab's
// printers have those, not the American ones), or else the largest.
std::uint8_t PaperCode(const PageSetup& page) {
    struct Paper {
        std::uint8_t code;
        double shortMm;
        double longMm;
        bool iso;
    };
    static constexpr Paper papers[] = {
        {11, 148, 210, true},        // A5
        {13, 182, 257, true},        // B5
        {9, 210, 297, true},         // A4
        {12, 250, 354, true},        // B4
        {8, 297, 420, true},         // A3
        {1, 215.9, 279.4, false},    // Letter
        {5, 215.9, 355.6, false},    // Legal
    };
    const double shortMm = std::min(page.widthMm, page.heightMm);
    const double longMm = std::max(page.widthMm, page.heightMm);
    constexpr double tolerance = 1;
    for (const Paper& paper : papers)
        if (std::abs(paper.shortMm - shortMm) <= tolerance && std::abs(paper.longMm - longMm) <= tolerance)
            return paper.code;
    // The ISO papers stand from the smallest to the largest.
    for (const Paper& paper : papers)
        if (paper.iso && paper.shortMm + tolerance >= shortMm && paper.longMm + tolerance >= longMm)
            return paper.code;
    return 8;  // A3
}

// Excel keeps a column's width in whole pixels. Counted from the first edge
// and rounded down there, the columns together are never wider than the
// table: the measurement report fills the printable width to a fraction of a
// pixel, and a pixel more would print its last column on pages of its own.
// No column gets none, which would hide it and its texts.
std::vector<int> ColumnPixels(const ReportTable& table) {
    std::vector<int> pixels;
    int done = 0;
    for (int c = 0; c < table.Columns(); ++c) {
        const int edge = static_cast<int>(std::floor(table.edges[c + 1] - table.edges[0]));
        pixels.push_back(std::max(1, edge - done));
        done += pixels.back();
    }
    return pixels;
}

// A width in pixels as Excel's column width in characters of the default
// font: 7 pixels a character after 5 pixels of padding, and narrow columns at
// 12 pixels a character.
double ColumnCharacters(int pixels) {
    return pixels > 12 ? (pixels - 5) / 7.0 : pixels / 12.0;
}

void PageSetupOf(lxw_worksheet* sheet, const PageSetup& page) {
    worksheet_set_paper(sheet, PaperCode(page));
    if (page.landscape)
        worksheet_set_landscape(sheet);
    else
        worksheet_set_portrait(sheet);
    // One page wide: where the reader lacks the workbook's default font
    // (Calibri), its stand-in sizes the columns wider than the printable
    // width, and the last column would print on pages of its own. The
    // breaks before each page still make the pages.
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_set_margins(sheet, std::max(0.0, page.leftMm) / MmPerInch, std::max(0.0, page.rightMm) / MmPerInch,
                          std::max(0.0, page.topMm) / MmPerInch, std::max(0.0, page.bottomMm) / MmPerInch);
}

// One row's cells into the sheet's row r.
QString WriteRow(lxw_worksheet* sheet, Formats& formats, lxw_row_t r, const TableRow& row) {
    static const TextObject plain;
    // A zero height would hide the row in Excel; it keeps the default.
    if (row.height > 0) {
        if (const lxw_error error = worksheet_set_row(sheet, r, row.height * PointsPerUnit, nullptr))
            return XlsxFailure(QStringLiteral("row %1").arg(r + 1), error);
    }
    for (const TableCell& cell : row.cells) {
        const TextObject& style = cell.style ? *cell.style : plain;
        const std::optional<NumberText>& number = cell.number;
        const Look look{style.fontFamily,
                        style.fontHeight,
                        style.bold,
                        style.frame,
                        style.centred,
                        cell.text.contains(QLatin1Char('\n')),
                        number ? number->decimals : -1};
        lxw_format* format = formats.For(look);
        if (!format)
            return QStringLiteral("no memory for the workbook's formats");

        const auto first = static_cast<lxw_col_t>(cell.column);
        const QByteArray text = number ? QByteArray() : cell.text.toUtf8();
        lxw_error error = LXW_NO_ERROR;
        // A merged range takes the format on every cell, so its frame goes
        // all round; its value stands in the first cell.
        if (cell.span > 1)
            error = worksheet_merge_range(sheet, r, first, r, static_cast<lxw_col_t>(cell.column + cell.span - 1),
                                          text.constData(), format);
        if (!error && number)
            error = worksheet_write_number(sheet, r, first, number->value, format);
        else if (!error && cell.span == 1 && !text.isEmpty())
            error = worksheet_write_string(sheet, r, first, text.constData(), format);
        else if (!error && cell.span == 1 && style.frame)
            error = worksheet_write_blank(sheet, r, first, format);
        if (error)
            return XlsxFailure(QStringLiteral("row %1, column %2").arg(r + 1).arg(cell.column + 1), error);
    }
    return {};
}

// The whole workbook into the file at path.
QString WriteWorkbook(const PreparedReport& report, const QByteArray& path, const ExportProgress& progress) {
    const ReportTable table = TableOf(report);
    if (table.rows.size() > LXW_ROW_MAX)
        return QStringLiteral("the report has %1 rows, a worksheet holds %2").arg(table.rows.size()).arg(LXW_ROW_MAX);
    if (table.Columns() > LXW_COL_MAX)
        return QStringLiteral("the report has %1 columns, a worksheet holds %2").arg(table.Columns()).arg(LXW_COL_MAX);

    std::deque<QByteArray> pictures;  // the workbook may read them until it is gone
    QString failure;
    Workbook workbook = NewWorkbook(path, failure);
    if (!workbook)
        return failure;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Отчёт");
    if (!sheet)
        return QStringLiteral("the worksheet cannot be added");
    PageSetupOf(sheet, report.page);

    const std::vector<int> pixels = ColumnPixels(table);
    for (std::size_t c = 0; c < pixels.size(); ++c)
        if (const lxw_error error = worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                                         ColumnCharacters(pixels[c]), nullptr))
            return XlsxFailure(QStringLiteral("column %1").arg(c + 1), error);

    Formats formats(workbook.get());
    std::vector<lxw_row_t> breaks;
    const int pages = static_cast<int>(report.pages.size());
    std::size_t r = 0;
    for (int p = 0; p < pages; ++p) {
        // Excel keeps no more breaks than LXW_BREAKS_MAX; past them it breaks
        // the pages where they fill up.
        if (r > 0 && r < table.rows.size() && table.rows[r].page == p && breaks.size() < LXW_BREAKS_MAX)
            breaks.push_back(static_cast<lxw_row_t>(r));
        for (; r < table.rows.size() && table.rows[r].page == p; ++r) {
            if (QString row = WriteRow(sheet, formats, static_cast<lxw_row_t>(r), table.rows[r]); !row.isEmpty())
                return row;
            if (const PlacedPicture* picture = table.rows[r].picture) {
                // As a PNG at twice the screen's pixels, scaled to its place
                // (a workbook takes no SVG Excel of every age shows).
                const QByteArray& png = pictures.emplace_back(PicturePng(*picture, 2));
                lxw_image_options options{};
                options.x_scale = 0.5;
                options.y_scale = 0.5;
                options.object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE;
                if (const lxw_error error = worksheet_insert_image_buffer_opt(
                        sheet, static_cast<lxw_row_t>(r), 0, reinterpret_cast<const unsigned char*>(png.constData()),
                        static_cast<size_t>(png.size()), &options))
                    return XlsxFailure(QStringLiteral("the picture in row %1").arg(r + 1), error);
            }
        }
        if (progress)
            progress(p + 1, pages);
    }
    if (!breaks.empty()) {
        breaks.push_back(0);  // the end of the list
        if (const lxw_error error = worksheet_set_h_pagebreaks(sheet, breaks.data()))
            return XlsxFailure(QStringLiteral("the page breaks"), error);
    }

    // Closing writes the file and frees the workbook, whatever it returns.
    if (const lxw_error error = workbook_close(workbook.release()))
        return XlsxFailure(QStringLiteral("the workbook"), error);
    return {};
}

}  // namespace

QString WriteXlsx(const PreparedReport& report, QIODevice& out, const ExportProgress& progress) {
    return WriteXlsxThrough(out, [&](const QByteArray& path) { return WriteWorkbook(report, path, progress); });
}
