#pragma once

#include "output/DataRecords.h"

#include <QByteArray>
#include <QChar>

// The records as CSV for a spreadsheet: UTF-8 with a byte order mark, ";"
// between fields, lines ended CR LF; one line of heads, then one a record:
// number, date and time "ДД.ММ.ГГГГ чч:мм:сс", density, material,
// temperature, deleted ("да"/"нет"). Numbers are unquoted with the decimal
// separator given ("," opens directly in a Russian-locale spreadsheet);
// texts are quoted only where they must be. A value the record lacks is an
// empty field.
QByteArray DataCsv(const std::vector<DataRecord>& records, QChar decimal);
