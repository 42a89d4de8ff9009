#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

// What the journal keeps of a record beside its raw bytes, for its queries:
// decoded from the 24 bytes as the table reads them.
struct MeasurementColumns {
    int number = 0;
    std::optional<QDateTime> measuredAt;  // nothing where the date or time is impossible
    QString measuredAtText;               // "yyyy-MM-dd hh:mm:ss", empty where impossible
    double density = 0;                   // NaN and infinities come as they are
    int material = 0;
    double temperature = 0;
    bool deleted = false;
};

// record: exactly 24 bytes.
MeasurementColumns DecodeMeasurement(QByteArrayView record);
