/*
 * Turns archive records into DataRecord rows and supplies the shared column heads and deleted-mark
 * text. The heads' order is the order of DataRecord's fields and of the CSV and workbook columns.
 */
#include "output/DataRecords.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"

QStringList DataHeads() {
    return {QStringLiteral("№ записи"),         QStringLiteral("Дата и время"), QStringLiteral("Плотность, кг/м³"),
            QStringLiteral("Материал"),         QStringLiteral("Температура, °C"), QStringLiteral("Удалена")};
}

std::vector<DataRecord> DataRecordsOf(const TArchive& archive, const std::vector<int>& records) {
    std::vector<DataRecord> rows;
    rows.reserve(records.size());
    for (int record : records) {
        // Each index must be a valid position in archive.Records; none is checked here.
        const TMeasurement& m = archive.Records[record];
        rows.push_back({m.Number, MeasuredAt(m), DensityNumber(m.Density), MaterialText(m.Material),
                        TemperatureNumber(m.Temperature), m.Second == DeletedMark});
    }
    return rows;
}

QString DeletedText(bool deleted) {
    return deleted ? QStringLiteral("да") : QStringLiteral("нет");
}
