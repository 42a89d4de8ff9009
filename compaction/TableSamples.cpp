/*
 * Gathers the records the table shows as archive indices, turns them into samples for the
 * statistics and words what the figures cover. RecordsOfTable gives the index list that SamplesOf
 * and CoverText then take.
 */
#include "compaction/TableSamples.h"

#include "archive/Archive.h"
#include "archive/StringGrid.h"

Sample SampleOf(const TMeasurement& record) {
    return {record.Density, record.Material, record.Temperature, record.Second == DeletedMark};
}

TableSelection RecordsOfTable(const TStringGrid& grid, const TArchive& archive) {
    TableSelection selection;
    const TStringGrid::TGridRect rect = grid.Selection();
    // A single selected row (Bottom equal to Top) counts as no selection, so the whole table is
    // taken from the first row below the fixed ones to the last row.
    selection.selectedOnly = rect.Bottom > rect.Top;
    const int first = selection.selectedOnly ? rect.Top : grid.FixedRows();
    const int last = selection.selectedOnly ? rect.Bottom : grid.RowCount() - 1;
    const int count = ValidCount(archive);
    for (int row = first; row <= last; ++row) {
        const int record = grid.RowRecord(row);
        // Rows whose record is negative, or at or past ValidCount, are left out of the list.
        if (record >= 0 && record < count)
            selection.records.push_back(record);
    }
    return selection;
}

std::vector<Sample> SamplesOf(const TArchive& archive, const std::vector<int>& records) {
    std::vector<Sample> samples;
    samples.reserve(records.size());
    for (int record : records)
        samples.push_back(SampleOf(archive.Records[record]));
    return samples;
}

QString CoverText(const TableSelection& selection) {
    const int covered = static_cast<int>(selection.records.size());
    return selection.selectedOnly ? QStringLiteral("По выделенным строкам: %1").arg(covered)
                                  : QStringLiteral("По всем записям: %1").arg(covered);
}
