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
    const int year = 2000 + m.Year;
    if (QDate::isValid(year, m.Month, m.Day) && QTime::isValid(m.Hour, m.Minute, second)) {
        columns.measuredAt = QDateTime(QDate(year, m.Month, m.Day), QTime(m.Hour, m.Minute, second), Qt::UTC);
        // Formatted by hand: a journal stores thousands at a time.
        columns.measuredAtText = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, m.Month, m.Day, m.Hour,
                                                   m.Minute, second);
    }
    return columns;
}
