/*
 * Turns the archive's records into grid rows and reads them back. ShowArchive and RenderedRows
 * both list records newest first, built from the same per-record texts and numbers. ClearTable
 * resets the grid to its headers and one empty row, and TableRecords reads each row's stored
 * record index back in row order. The grid's row-record slots tie the two directions together.
 */
#include "archive/TableRendering.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"
#include "archive/StringGrid.h"

#include <QCoreApplication>

void ShowArchive(TStringGrid& grid, TArchive& archive) {
    const int count = ValidCount(archive);
    grid.SetRowCount(count + 2);
    grid.SetCells(0, 1, QStringLiteral("(%1)").arg(count));
    // Reversed order: with a count of 3, DisplayOrder becomes 2, 1, 0, so row 2 shows record 2.
    for (int p = 0; p < count; ++p)
        archive.DisplayOrder[p] = count - 1 - p;

    for (int p = 0; p < ValidCount(archive); ++p) {
        const TMeasurement& record = archive.Records[archive.DisplayOrder[p]];
        const std::array<QString, 5> texts = MeasurementRowTexts(record);
        const std::array<std::optional<CellNumber>, 5> numbers = MeasurementRowNumbers(record);
        for (int col = 0; col < 5; ++col)
            grid.SetCells(col, p + 2, texts[col], numbers[col]);
        grid.SetRowRecord(p + 2, archive.DisplayOrder[p]);
        QCoreApplication::processEvents();
    }
}

std::vector<RenderedRow> RenderedRows(const TArchive& archive) {
    const int count = ValidCount(archive);
    std::vector<RenderedRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    // Counts down from the last valid record, giving the same order ShowArchive builds through
    // DisplayOrder, but without touching it.
    for (int record = count - 1; record >= 0; --record)
        rows.push_back({MeasurementRowTexts(archive.Records[record]), MeasurementRowNumbers(archive.Records[record])});
    return rows;
}

void ClearTable(TStringGrid& grid, const std::function<void()>& formResize) {
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (int col = 1; col < grid.ColCount(); ++col)
            grid.SetCells(col, row, QString());
        grid.SetRowRecord(row, -1);
    }
    // Three rows with two of them fixed leave exactly one data row, row 2.
    grid.SetRowCount(3);
    grid.SetFixedRows(2);
    if (formResize)
        formResize();
}

void WriteHeaderTexts(TStringGrid& grid) {
    grid.SetCells(0, 0, QStringLiteral(" № зап."));
    grid.SetCells(1, 0, QStringLiteral("Дата, время"));
    grid.SetCells(1, 1, QString());
    grid.SetCells(2, 0, QStringLiteral("Плотность,"));
    grid.SetCells(2, 1, QStringLiteral("  кг/м^3"));
    grid.SetCells(3, 0, QStringLiteral("Материал"));
    grid.SetCells(4, 0, QStringLiteral("Температура,"));
    grid.SetCells(4, 1, QStringLiteral("°C"));
}

std::vector<int> TableRecords(const TStringGrid& grid, const TArchive& archive) {
    std::vector<int> records;
    const int count = ValidCount(archive);
    // Starts below the fixed header rows; the bounds test drops the -1 that ClearTable writes and
    // any index the current archive no longer holds.
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
        if (const int record = grid.RowRecord(row); record >= 0 && record < count)
            records.push_back(record);
    return records;
}
