// The records as data for spreadsheets: the CSV's exact text in both decimal
// styles, and the program's CSV files and data workbook read back by
// LibreOffice with every record once, numbers as numbers and the measuring
// time as a date-time.

#include "output/DataCsv.h"
#include "output/DataRecords.h"

#include "archive/Archive.h"
#include "archive/ArchiveFile.h"
#include "archive/MeasurementTexts.h"
#include "support/OfficeReader.h"
#include "support/Records.h"
#include "support/VelProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Three archive records are built in place: an ordinary one, one marked deleted through its
// seconds field, and one that cannot yield a date or a density. A fourth data record, with only a
// number and a name, is added by hand afterwards.
TEST(DataCsvTest, OneLineARecordNumbersUnquotedTextsQuotedWhereTheyMust) {
    auto archive = std::make_unique<TArchive>();
    archive->Count = 0;
    archive->Records[archive->Count++] = MakeRecord(12, 10, 3, 0, 1, 6, 26, 2345.678f, 2, 120.0f);
    TMeasurement deleted = MakeRecord(13, 9, 5, 0, 2, 6, 26, 2310.0f, 3, -5.5f);
    deleted.Second = DeletedMark;
    archive->Records[archive->Count++] = deleted;
    // 31 February, and no density at all.
    archive->Records[archive->Count++] =
        MakeRecord(14, 9, 5, 0, 31, 2, 26, std::numeric_limits<float>::quiet_NaN(), 1, 20.0f);
    // The order list {2, 0, 1} takes archive index 2 (record 14) first, then index 0 (record 12),
    // then index 1 (record 13), which is the line order both expected texts check.
    std::vector<DataRecord> records = DataRecordsOf(*archive, {2, 0, 1});
    // This record exercises quoting. Its name holds the semicolon separator and double quotes, so
    // the expected cell is wrapped in quotes with each inner quote doubled. The empty optionals
    // give empty cells, and false gives «нет».
    records.push_back({15, std::nullopt, std::nullopt, QStringLiteral("Смесь; тип \"А\""), std::nullopt, false});

    // One header serves both decimal styles, because fields stay separated by semicolons and lines
    // end in CR LF; only the numbers change.
    const QByteArray heads = "\xEF\xBB\xBF№ записи;Дата и время;Плотность, кг/м³;Материал;Температура, °C;Удалена\r\n";
    // With a comma for decimals, density 2345.678 is written to two places as 2345,68 and
    // temperatures to one place. Record 14 gets empty date and density cells but keeps its
    // material and temperature.
    EXPECT_EQ(DataCsv(records, QLatin1Char(',')).toStdString(), (heads +
                                                       "14;;;Асфальт базовый;20,0;нет\r\n"
                                                       "12;01.06.2026 10:03:00;2345,68;Асфальт 2;120,0;нет\r\n"
                                                       "13;02.06.2026 09:05:00;2310,00;Асфальт 3;-5,5;да\r\n"
                                                       "15;;;\"Смесь; тип \"\"А\"\"\";;нет\r\n").toStdString());
    EXPECT_EQ(DataCsv(records, QLatin1Char('.')).toStdString(), (heads +
                                                       "14;;;Асфальт базовый;20.0;нет\r\n"
                                                       "12;01.06.2026 10:03:00;2345.68;Асфальт 2;120.0;нет\r\n"
                                                       "13;02.06.2026 09:05:00;2310.00;Асфальт 3;-5.5;да\r\n"
                                                       "15;;;\"Смесь; тип \"\"А\"\"\";;нет\r\n").toStdString());
}

// A spreadsheet's cells as LibreOffice keeps them in a flat OpenDocument
// file: the value's type, and the value (a date-time as ISO 8601).
struct SheetCell {
    QString type;
    QString value;
};
// Reads the flat OpenDocument XML once, starting a new row at each table-row element and adding
// cells to the last row. Cells met before any row are dropped, and a file that cannot be opened
// gives no rows.
std::vector<std::vector<SheetCell>> SheetRows(const QString& fods) {
    std::vector<std::vector<SheetCell>> rows;
    QFile file(fods);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.qualifiedName() == QLatin1String("table:table-row")) {
            rows.emplace_back();
        } else if (xml.qualifiedName() == QLatin1String("table:table-cell") && !rows.empty()) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QLatin1String("office:value-type")).toString();
            QString value = a.value(QLatin1String("office:value")).toString();
            // Dates keep their value in a separate attribute, so its ISO text replaces the numeric
            // value for them.
            if (type == QLatin1String("date"))
                value = a.value(QLatin1String("office:date-value")).toString();
            // A run of equal cells is stored once with a repeat count. Expanding it, capped at 8
            // copies, keeps a trailing empty run small while still covering the six columns
            // checked below.
            const int repeated = std::max(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
            // String cells hold their text in child elements rather than an attribute, so the
            // element text is read, nested elements included, and trimmed.
            if (type == QLatin1String("string"))
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            for (int i = 0; i < std::min(repeated, 8); ++i)
                rows.back().push_back({type, value});
        }
    }
    return rows;
}

// Writes a full archive as a .Vel file and has the program export it three ways. LibreOffice then
// converts each export to flat OpenDocument, and every record is checked cell by cell.
TEST(DataExportTest, TheProgramsFilesOpenInLibreOfficeWithValuesAsValues) {
    if (OfficeReader::Program().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir folder;
    auto archive = std::make_unique<TArchive>();
    FillPlausibleArchive(*archive);
    {
        QFile file(folder.filePath(QStringLiteral("full.Vel")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The inner block closes the file before the program runs, so the whole image is on disk
        // when it reads it.
        file.write(ArchiveFileImage(*archive).toByteArray());
    }
    const auto vel = [&](const QStringList& arguments) {
        return RunVel(QStringLiteral(VEL_PROGRAM), arguments, folder.path());
    };
    for (const auto& arguments : {QStringList{QStringLiteral("--data"), QStringLiteral("comma.csv"), QStringLiteral("full.Vel")},
                                  QStringList{QStringLiteral("--data"), QStringLiteral("point.csv"), QStringLiteral("full.Vel"),
                                              QStringLiteral("--csv-decimal"), QStringLiteral(".")},
                                  QStringList{QStringLiteral("--data"), QStringLiteral("sheet.xlsx"), QStringLiteral("full.Vel")}}) {
        const Finished run = vel(arguments);
        ASSERT_EQ(run.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << run.err.toStdString();
    }
    // A path into a folder that does not exist must make the program exit with code 1.
    EXPECT_EQ(vel({QStringLiteral("--data"), QStringLiteral("no/such/folder.csv"), QStringLiteral("full.Vel")}).exitCode, 1);

    // A Russian-locale spreadsheet takes the comma file as it is; the point
    // file goes with an English one, its time column read day first.
    QString output;
    // The filter options tell LibreOffice how to split and read each CSV. The two strings differ
    // only in their last fields, which pair each decimal style with its locale.
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("fods"), {folder.filePath(QStringLiteral("comma.csv"))},
                                      output, QStringLiteral("CSV:59,34,76,1,,1049")))
        << output.toStdString();
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("fods"), {folder.filePath(QStringLiteral("point.csv"))},
                                      output, QStringLiteral("CSV:59,34,76,1,2/4,1033")))
        << output.toStdString();
    // The workbook needs no import options, since its cells carry their own types.
    ASSERT_TRUE(OfficeReader::Convert(folder.path(), QStringLiteral("fods"), {folder.filePath(QStringLiteral("sheet.xlsx"))},
                                      output))
        << output.toStdString();

    for (const char* name : {"comma", "point", "sheet"}) {
        SCOPED_TRACE(name);
        const std::vector<std::vector<SheetCell>> rows =
            SheetRows(folder.filePath(QStringLiteral("converted/%1.fods").arg(QLatin1String(name))));
        // There must be a header row plus one row per archive slot; rows beyond that are not
        // checked.
        ASSERT_GE(rows.size(), static_cast<std::size_t>(ArchiveCapacity) + 1);
        EXPECT_EQ(rows[0].at(2).value, QStringLiteral("Плотность, кг/м³"));
        // Newest first, as the table shows them: row r is record 2677 - r.
        int dated = 0;
        for (int r = 1; r <= ArchiveCapacity; ++r) {
            const std::vector<SheetCell>& row = rows[static_cast<std::size_t>(r)];
            const TMeasurement& m = archive->Records[ArchiveCapacity - r];
            ASSERT_GE(row.size(), 6u) << "row " << r;
            EXPECT_EQ(row[0].type, QStringLiteral("float"));
            EXPECT_EQ(row[0].value.toInt(), m.Number) << "row " << r;
            // A record without a usable date-time is not required to have a date cell and is not
            // counted in dated.
            if (const std::optional<QDateTime> at = MeasuredAt(m)) {
                EXPECT_EQ(row[1].type, QStringLiteral("date")) << "row " << r;
                // A time of midnight is the day alone.
                EXPECT_EQ(row[1].value, at->time() == QTime(0, 0) ? at->toString(QStringLiteral("yyyy-MM-dd"))
                                                                  : at->toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")))
                    << "row " << r;
                ++dated;
            }
            // Density and temperature are checked only when they yield a number, so a missing
            // value may come back as any cell type.
            if (const std::optional<CellNumber> density = DensityNumber(m.Density)) {
                EXPECT_EQ(row[2].type, QStringLiteral("float")) << "row " << r;
                EXPECT_NEAR(row[2].value.toDouble(), density->value, 1e-9) << "row " << r;
            }
            EXPECT_EQ(row[3].value, MaterialText(m.Material)) << "row " << r;
            if (const std::optional<CellNumber> temperature = TemperatureNumber(m.Temperature)) {
                EXPECT_EQ(row[4].type, QStringLiteral("float")) << "row " << r;
                EXPECT_NEAR(row[4].value.toDouble(), temperature->value, 1e-9) << "row " << r;
            }
            EXPECT_EQ(row[5].value, m.Second == DeletedMark ? QStringLiteral("да") : QStringLiteral("нет"));
            // Stops at the first failing row, so one systematic error is not reported once per
            // record.
            if (HasFailure())
                break;
        }
        // More than half the slots must carry a real date-time. An export that writes dates as
        // text or leaves them out fails here, even though each row's other checks would pass.
        EXPECT_GT(dated, ArchiveCapacity / 2);
    }
}

}  // namespace
