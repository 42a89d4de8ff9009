#pragma once

#include "archive/CellNumber.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

struct TArchive;

// The measurements as data for spreadsheets, one row a record with its
// values as values (the report's exports are pages instead): number, when
// it was measured, density, material, temperature and whether it was
// deleted. Shared by the CSV and the data workbook.
struct DataRecord {
    int number = 0;
    std::optional<QDateTime> measuredAt;       // nothing where the date or time is impossible
    std::optional<CellNumber> density;         // nothing where the meter gave no number
    QString material;
    std::optional<CellNumber> temperature;
    bool deleted = false;
};

// The heads of the columns, in their order.
QStringList DataHeads();

// records: archive indices in the order to write.
std::vector<DataRecord> DataRecordsOf(const TArchive& archive, const std::vector<int>& records);

// "да" / "нет".
QString DeletedText(bool deleted);
