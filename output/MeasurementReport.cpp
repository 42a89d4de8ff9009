/*
 * Fills the measurement report template from a grid or from rendered rows. Both routes share
 * ValueOf, which maps each variable name to a heading in the chosen language or to a cell of the
 * current record through a CellOf. Grid records start at grid row 2, while rendered rows start at
 * 0. rptUserDataSet1 walks the grid's data rows as the records that LayOutReport steps through.
 */
#include "output/MeasurementReport.h"

#include "app/MessageTable.h"
#include "archive/StringGrid.h"
#include "output/ReportResources.h"

const ReportTemplate& MeasurementTemplate() {
    // Loaded once on the first call, and shared by every later one.
    static const ReportTemplate report = LoadReportResource("MeasurementReport.json");
    return report;
}

// E.g. "12:30:00 (05 мар 2024) - удалена" gives time "12:30:00 " and date "05 мар 2024 - удалена";
// a cell without "(" is all time, with an empty date.
DateTimeParts SplitDateTime(const QString& cell) {
    const qsizetype open = cell.indexOf(QLatin1Char('('));
    if (open < 0)
        return {QString(), cell};
    const QString time = cell.left(open);
    const qsizetype close = cell.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return {cell.mid(open + 1).chopped(cell.size() > open + 1 ? 1 : 0), time};
    // The text after ")" stays with the date, so a deleted record's note appears in the date
    // column.
    return {cell.mid(open + 1, close - open - 1) + cell.mid(close + 1), time};
}

void rptUserDataSet1::First() {
    recNo_ = 0;
    // The first two grid rows are not records: a grid of 10 rows gives 8 records, recNo 0 to 7.
    end_ = grid_.RowCount() - 2;
}

bool rptUserDataSet1::Eof() {
    // The row count is checked again, so a grid that has shrunk since First still ends at its last
    // data row.
    return recNo_ >= end_ || recNo_ >= grid_.RowCount() - 2;
}

namespace {

// The current record's cell of a column: its text, and its number where it
// shows one.
using CellOf = std::function<std::pair<QString, std::optional<CellNumber>>(int column)>;

// A variable's value from the current record's cells by column.
std::optional<ReportValue> ValueOf(const QString& VarName, const CellOf& cell, std::uint8_t language) {
    const auto text = [&](int column) { return cell(column).first; };
    const auto numbered = [&](int column) {
        const auto [shown, number] = cell(column);
        return number ? ReportValue(shown, NumberText{number->value, number->decimals}) : ReportValue(shown);
    };
    if (VarName == QStringLiteral("Заголовок"))
        return MessageText(TextReportTitle, language);
    if (VarName == QStringLiteral("Дата0"))
        return MessageText(TextDate, language);
    if (VarName == QStringLiteral("Время0"))
        return MessageText(TextTime, language);
    if (VarName == QStringLiteral("Плотность0"))
        return MessageText(TextDensity, language);
    if (VarName == QStringLiteral("Материал0"))
        return MessageText(TextMaterial, language);
    if (VarName == QStringLiteral("Температура0"))
        return MessageText(TextTemperature, language);
    // Columns: 0 is the number, 1 the date and time, 2 the density, 3 the material and 4 the
    // temperature.
    if (VarName == QStringLiteral("№№"))
        return numbered(0);
    if (VarName == QStringLiteral("Дата"))
        return SplitDateTime(text(1)).date;
    if (VarName == QStringLiteral("Время"))
        return SplitDateTime(text(1)).time;
    if (VarName == QStringLiteral("Плотность"))
        return numbered(2);
    if (VarName == QStringLiteral("Материал"))
        return numbered(3);
    if (VarName == QStringLiteral("Температура"))
        return numbered(4);
    return std::nullopt;
}

// The cells of the grid's row of a record (from row 2).
CellOf GridCells(const TStringGrid& grid, const std::function<int()>& recNo) {
    return [&grid, recNo](int column) {
        // recNo is called anew for each cell, so the cells follow the source as the layout moves
        // it on.
        const int row = recNo() + 2;
        return std::pair{grid.Cells(column, row), grid.Number(column, row)};
    };
}

}  // namespace

std::optional<QString> rptReport1GetValue(const QString& VarName, const TStringGrid& grid, int recNo) {
    // Here the record is fixed at recNo, which reads grid row recNo + 2.
    const std::optional<ReportValue> value = ValueOf(VarName, GridCells(grid, [recNo] { return recNo; }), LanguageIndex);
    return value ? std::optional<QString>(value->text) : std::nullopt;
}

PreparedReport PrepareMeasurementReport(const TStringGrid& grid) {
    return PrepareMeasurementReport(grid, MeasurementTemplate().page);
}

PreparedReport PrepareMeasurementReport(const std::vector<RenderedRow>& rows, std::uint8_t language) {
    CountedRecords records(static_cast<int>(rows.size()));
    const CellOf cell = [&](int column) -> std::pair<QString, std::optional<CellNumber>> {
        // Past the last row, or outside the five rendered columns, a cell is empty text with no
        // number.
        if (records.Eof() || column < 0 || column >= 5)
            return {};
        const RenderedRow& row = rows[static_cast<std::size_t>(records.RecNo())];
        return {row.texts[static_cast<std::size_t>(column)], row.numbers[static_cast<std::size_t>(column)]};
    };
    return LayOutReport(
        MeasurementTemplate(), [&](const QString& name) { return ValueOf(name, cell, language); }, records);
}

PreparedReport PrepareMeasurementReport(const TStringGrid& grid, const PageSetup& page) {
    ReportTemplate report = MeasurementTemplate();
    report.page = page;
    rptUserDataSet1 records(grid);
    return LayOutReport(
        report,
        [&, cells = GridCells(grid, [&records] { return records.RecNo(); })](const QString& name) {
            return ValueOf(name, cells, LanguageIndex);
        },
        records);
}
