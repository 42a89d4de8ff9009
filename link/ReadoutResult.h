#pragma once

#include "archive/TMeasurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What one read-out of the meter handed over, over either link: the seam
// the journal of read-outs (and reading without a window) hangs on.
struct ReadoutResult {
    QString link;        // "USB" or "COM5"
    QString meter;       // the meter's identification as the link gives it
    int announced = 0;   // the record count the meter announced
    QByteArray records;  // the records stored, raw as the archive holds them, in its order
    bool complete = false;  // false: cut short; records holds what was read
    QDateTime started;
    QDateTime finished;

    int Count() const { return static_cast<int>(records.size() / static_cast<qsizetype>(sizeof(TMeasurement))); }
};
