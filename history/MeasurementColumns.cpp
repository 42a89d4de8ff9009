#include "history/MeasurementColumns.h"

#include "archive/TMeasurement.h"

#include <cstring>

MeasurementColumns DecodeMeasurement(QByteArrayView record) {
    TMeasurement m{};
    std::memcpy(&m, record.data(), std::min<std::size_t>(sizeof m, static_cast<std::size_t>(record.size())));
    MeasurementColumns columns;
    columns.number = m.Number;
    columns.density = m.Density;
    columns.material = m.Material;
    columns.temperature = m.Temperature;
    columns.deleted = m.Second == DeletedMark;
    // A deleted record keeps its minute and hour; its seconds are the mark.
    const int second = columns.deleted ? 0 : m.Second;
    const QDate date(2000 + m.Year, m.Month, m.Day);
    const QTime time(m.Hour, m.Minute, second);
    if (date.isValid() && time.isValid())
        columns.measuredAt = QDateTime(date, time, Qt::UTC);
    return columns;
}
