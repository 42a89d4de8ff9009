/*
 * Write builds a one-sheet workbook at the path that WriteXlsxThrough supplies for out. Write adds
 * the formats, writes the heads and then one row per record, and tracks each column's widest text.
 * It then sets the widths, freezes the head row and adds the autofilter before closing the
 * workbook. The first library error stops the work and returns as a message naming where it
 * happened.
 */
#include "output/DataWorkbook.h"

#include "report/XlsxFile.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>

namespace {

// The heads are indexed up to this count, so it must not exceed DataHeads' size.
constexpr int Columns = 6;

lxw_datetime DateTimeOf(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    // Only whole seconds are kept; the milliseconds of the time are dropped.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
}

QString Write(const std::vector<DataRecord>& records, const QByteArray& path) {
    // The head takes one row, so a sheet of LXW_ROW_MAX rows holds at most LXW_ROW_MAX - 1
    // records.
    if (records.size() + 1 > LXW_ROW_MAX)
        return QStringLiteral("%1 records, a worksheet holds %2 rows").arg(records.size()).arg(LXW_ROW_MAX);
    QString failure;
    Workbook workbook = NewWorkbook(path, failure);
    if (!workbook)
        return failure;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Данные");
    lxw_format* head = workbook_add_format(workbook.get());
    lxw_format* time = workbook_add_format(workbook.get());
    lxw_format* density = workbook_add_format(workbook.get());
    lxw_format* temperature = workbook_add_format(workbook.get());
    // Any missing object stops the build before anything is written into the sheet.
    if (!sheet || !head || !time || !density || !temperature)
        return QStringLiteral("no memory for the workbook");
    format_set_bold(head);
    format_set_num_format(time, "dd.mm.yyyy hh:mm:ss");
    format_set_num_format(density, "0.00");
    format_set_num_format(temperature, "0.0");

    // Widths in characters: the longest text of each column, heads included.
    std::array<std::size_t, Columns> widths{};
    const QStringList heads = DataHeads();
    for (int c = 0; c < Columns; ++c) {
        widths[static_cast<std::size_t>(c)] = static_cast<std::size_t>(heads[c].size());
        if (const lxw_error error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                                           heads[c].toUtf8().constData(), head))
            return XlsxFailure(QStringLiteral("the heads"), error);
    }
    const auto wide = [&](int column, std::size_t characters) {
        auto& w = widths[static_cast<std::size_t>(column)];
        w = std::max(w, characters);
    };
    lxw_row_t row = 1;
    for (const DataRecord& r : records) {
        // The writes of a row are chained: after the first error, the later cells are skipped and
        // the row is reported.
        lxw_error error = worksheet_write_number(sheet, row, 0, r.number, nullptr);
        wide(0, static_cast<std::size_t>(QString::number(r.number).size()));
        if (!error && r.measuredAt) {
            lxw_datetime at = DateTimeOf(*r.measuredAt);
            error = worksheet_write_datetime(sheet, row, 1, &at, time);
            // 19 is the length of "dd.mm.yyyy hh:mm:ss" as the cell shows it.
            wide(1, 19);
        }
        if (!error && r.density) {
            error = worksheet_write_number(sheet, row, 2, r.density->value, density);
            // The width is measured on the text at the cell's shown decimals, e.g. 1850.5 as
            // "1850.50", 7 characters.
            wide(2, static_cast<std::size_t>(QString::number(r.density->value, 'f', 2).size()));
        }
        // An empty material leaves the cell blank instead of writing an empty string.
        if (!error && !r.material.isEmpty()) {
            error = worksheet_write_string(sheet, row, 3, r.material.toUtf8().constData(), nullptr);
            wide(3, static_cast<std::size_t>(r.material.size()));
        }
        if (!error && r.temperature) {
            error = worksheet_write_number(sheet, row, 4, r.temperature->value, temperature);
            wide(4, static_cast<std::size_t>(QString::number(r.temperature->value, 'f', 1).size()));
        }
        if (!error)
            error = worksheet_write_string(sheet, row, 5, DeletedText(r.deleted).toUtf8().constData(), nullptr);
        if (error)
            return XlsxFailure(QStringLiteral("row %1").arg(row + 1), error);
        ++row;
    }
    for (int c = 0; c < Columns; ++c)
        // A little room for the filter's button beside the head.
        if (const lxw_error error = worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                                         static_cast<double>(widths[static_cast<std::size_t>(c)]) + 3,
                                                         nullptr))
            return XlsxFailure(QStringLiteral("column %1").arg(c + 1), error);
    // Only the head row is frozen; no column is.
    worksheet_freeze_panes(sheet, 1, 0);
    // The filter spans row 0, the heads, to row records.size(), the last record, over columns 0 to
    // Columns - 1.
    if (const lxw_error error = worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(records.size()), Columns - 1))
        return XlsxFailure(QStringLiteral("the filter"), error);
    // release hands the workbook to workbook_close, which writes it and frees it, so the owner
    // must not free it again.
    if (const lxw_error error = workbook_close(workbook.release()))
        return XlsxFailure(QStringLiteral("the workbook"), error);
    return {};
}

}  // namespace

QString WriteDataWorkbook(const std::vector<DataRecord>& records, QIODevice& out) {
    // The outcome of Write is returned through WriteXlsxThrough as the failure text, or nothing.
    return WriteXlsxThrough(out, [&](const QByteArray& path) { return Write(records, path); });
}
