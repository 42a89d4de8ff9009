#pragma once

#include "output/DataRecords.h"

#include <QChar>
#include <QString>

// Writes the records as data into the file at path, CSV or a workbook by its
// extension (.csv, .xlsx), the whole file or nothing of it. The failure as
// the user reads it, or nothing.
QString WriteDataFile(const QString& path, const std::vector<DataRecord>& records, QChar decimal, bool english);
