/*
 * Decodes one raw record into the columns the journal keeps beside its bytes. It copies the record
 * into a zeroed TMeasurement and reads the fields out of it.
 */
#include "history/MeasurementColumns.h"

#include "archive/MeasurementTexts.h"
#include "archive/TMeasurement.h"

#include <cstring>

MeasurementColumns DecodeMeasurement(QByteArrayView record) {
    TMeasurement m{};
    // Copies at most sizeof(TMeasurement) bytes; a shorter view leaves the remaining fields zero
    // instead of reading past its end.
    std::memcpy(&m, record.data(), std::min<std::size_t>(sizeof m, static_cast<std::size_t>(record.size())));
    MeasurementColumns columns;
    columns.number = m.Number;
    columns.density = m.Density;
    columns.material = m.Material;
    columns.temperature = m.Temperature;
    columns.deleted = m.Second == DeletedMark;
    columns.measuredAt = MeasuredAt(m);
    if (columns.measuredAt) {
        // Formatted by hand: a journal stores thousands at a time.
        columns.measuredAtText = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + m.Year, m.Month, m.Day,
                                                   m.Hour, m.Minute, columns.deleted ? 0 : int{m.Second});
    }
    return columns;
}
