#pragma once

#include "compaction/LotStatistics.h"

#include <QString>

#include <vector>

class TStringGrid;
struct TArchive;
struct TMeasurement;

Sample SampleOf(const TMeasurement& record);

// The records the table shows, in its order as the user arranged it: all of
// them, or only the selected rows when more than one is selected.
struct TableSelection {
    std::vector<int> records;  // archive indices
    bool selectedOnly = false;
};
TableSelection RecordsOfTable(const TStringGrid& grid, const TArchive& archive);
// What the figures of a window cover: "По всем записям: 25" or "По выделенным строкам: 3".
QString CoverText(const TableSelection& selection);

std::vector<Sample> SamplesOf(const TArchive& archive, const std::vector<int>& records);
