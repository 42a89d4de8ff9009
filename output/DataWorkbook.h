#pragma once

#include "output/DataRecords.h"

#include <QString>

class QIODevice;

// The records as a data workbook: one sheet, one row of heads, frozen, with
// an autofilter over every column; one row a record, the measuring time a
// real date-time cell, density and temperature numbers, the material a text
// and the deleted mark "да"/"нет"; the columns as wide as their contents.
// The failure's text, or nothing.
QString WriteDataWorkbook(const std::vector<DataRecord>& records, QIODevice& out);
