#pragma once

#include "archive/CellNumber.h"
#include "compaction/LotStatistics.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How the statistics read, in the statistics window and the compaction
// protocol alike: numbers with "," as the decimal separator.
QString DecimalText(double value, int decimals);
// The number that text shows: the value as rounded there.
std::optional<CellNumber> DecimalNumber(double value, int decimals);

// The verdict of a lot: "соответствует", "не соответствует", or empty where
// no limit applies.
QString VerdictText(const LotStatistics& lot);

// "да", "нет" or nothing.
QString LimitMarkText(LimitMark mark);

// The column heads of the statistics table, and one lot's row under them:
// material, n, deleted, mean, s, CV %, min, max, mean temperature, mean Kу,
// min Kу, outside the limits ("2 (40,0 %)"), PWL where asked for, verdict.
QStringList LotHeads(bool withPwl);
QStringList LotRowTexts(const LotStatistics& lot, const MaterialTable& materials, bool withPwl);
// The numbers among those texts, column by column.
std::vector<std::optional<CellNumber>> LotRowNumbers(const LotStatistics& lot, bool withPwl);
