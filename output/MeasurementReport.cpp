#include "output/MeasurementReport.h"

#include "app/MessageTable.h"
#include "archive/StringGrid.h"
#include "output/ReportResources.h"

const ReportTemplate& MeasurementTemplate() {
    static const ReportTemplate report = LoadReportResource("MeasurementReport.json");
    return report;
}

DateTimeParts SplitDateTime(const QString& cell) {
    const qsizetype open = cell.indexOf(QLatin1Char('('));
    if (open < 0)
        return {QString(), cell};
    const QString time = cell.left(open);
    const qsizetype close = cell.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return {cell.mid(open + 1).chopped(cell.size() > open + 1 ? 1 : 0), time};
    return {cell.mid(open + 1, close - open - 1) + cell.mid(close + 1), time};
}

void rptUserDataSet1::First() {
    recNo_ = 0;
    end_ = grid_.RowCount() - 2;
}

bool rptUserDataSet1::Eof() {
    return recNo_ >= end_ || recNo_ >= grid_.RowCount() - 2;
}

namespace {

// A variable's text, the current record's cells by column.
std::optional<QString> ReportValue(const QString& VarName, const std::function<QString(int column)>& cell,
                                   std::uint8_t language) {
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
    if (VarName == QStringLiteral("№№"))
        return cell(0);
    if (VarName == QStringLiteral("Дата"))
        return SplitDateTime(cell(1)).date;
    if (VarName == QStringLiteral("Время"))
        return SplitDateTime(cell(1)).time;
    if (VarName == QStringLiteral("Плотность"))
        return cell(2);
    if (VarName == QStringLiteral("Материал"))
        return cell(3);
    if (VarName == QStringLiteral("Температура"))
        return cell(4);
    return std::nullopt;
}

}  // namespace

std::optional<QString> rptReport1GetValue(const QString& VarName, const TStringGrid& grid, int recNo) {
    return ReportValue(VarName, [&](int column) { return grid.Cells(column, recNo + 2); }, LanguageIndex);
}

PreparedReport PrepareMeasurementReport(const TStringGrid& grid) {
    return PrepareMeasurementReport(grid, MeasurementTemplate().page);
}

PreparedReport PrepareMeasurementReport(const std::vector<std::array<QString, 5>>& rows, std::uint8_t language) {
    CountedRecords records(static_cast<int>(rows.size()));
    const auto cell = [&](int column) {
        return records.Eof() || column < 0 || column >= 5
                   ? QString()
                   : rows[static_cast<std::size_t>(records.RecNo())][static_cast<std::size_t>(column)];
    };
    return LayOutReport(
        MeasurementTemplate(), [&](const QString& name) { return ReportValue(name, cell, language); }, records);
}

PreparedReport PrepareMeasurementReport(const TStringGrid& grid, const PageSetup& page) {
    ReportTemplate report = MeasurementTemplate();
    report.page = page;
    rptUserDataSet1 records(grid);
    return LayOutReport(
        report, [&](const QString& name) { return rptReport1GetValue(name, grid, records.RecNo()); }, records);
}
