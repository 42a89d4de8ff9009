#pragma once

#include "compaction/LotStatistics.h"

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

std::vector<Sample> SamplesOf(const TArchive& archive, const std::vector<int>& records);
