/*
 * Builds the laid-out compaction protocol from a ProtocolInput. It copies the resource template
 * and swaps in the page, computes per-material lot statistics from the chosen records, and draws
 * the density-over-time chart to SVG. It then answers the layout engine's variable lookups from
 * three counted record sources. Names "L<n>" and "R<n>" read column n of the current lot or
 * record, and fixed names fill the title block and signatures. input.archive must point to the
 * archive the record indices belong to.
 */
#include "output/CompactionProtocol.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"
#include "charts/DensityChart.h"
#include "charts/widgets/ChartPicture.h"
#include "charts/widgets/DensityQChart.h"
#include "compaction/LotTexts.h"
#include "compaction/TableSamples.h"
#include "output/MeasurementReport.h"
#include "output/ReportResources.h"
#include "report/ReportLayout.h"

#include <memory>

namespace {

QString Known(const QString& text) {
    // An all-blank text shows as a dash, so a title-block field is never left empty; any other
    // text is shown trimmed.
    return text.trimmed().isEmpty() ? QStringLiteral("—") : text.trimmed();
}

QString ShownTime(const QDateTime& time) {
    // An invalid time, such as an unknown read-out, shows as a dash like a blank title field.
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("—");
}

}  // namespace

const ReportTemplate& CompactionProtocolTemplate() {
    // A local static: the resource is read and parsed on the first call only, and
    // LoadReportResource throws if it is missing or refused.
    static const ReportTemplate report = LoadReportResource("CompactionProtocol.json");
    return report;
}

PreparedReport PrepareCompactionProtocol(const ProtocolInput& input) {
    return PrepareCompactionProtocol(input, CompactionProtocolTemplate().page);
}

PreparedReport PrepareCompactionProtocol(const ProtocolInput& input, const PageSetup& page) {
    // A copy, so replacing the page here leaves the shared template's page as it is for other
    // callers.
    ReportTemplate report = CompactionProtocolTemplate();
    report.page = page;
    const TArchive& archive = *input.archive;
    const std::vector<Sample> samples = SamplesOf(archive, input.records);
    const std::vector<LotStatistics> lots = ComputeLotStatistics(samples, input.materials, input.withPwl);
    std::vector<QStringList> lotTexts;
    std::vector<std::vector<std::optional<CellNumber>>> lotNumbers;
    // lotTexts and lotNumbers are filled in step, so index i of both belongs to lots[i]; the "L"
    // lookup below indexes both with the same RecNo.
    for (const LotStatistics& lot : lots) {
        lotTexts.push_back(LotRowTexts(lot, input.materials, true));
        lotNumbers.push_back(LotRowNumbers(lot, true));
    }
    // A cell with a number carries it with its decimals beside the shown text; without one, only
    // the text is kept.
    const auto numbered = [](const QString& text, const std::optional<CellNumber>& number) {
        return number ? ReportValue(text, NumberText{number->value, number->decimals}) : ReportValue(text);
    };

    // The chart of the records along their measuring time, as the chart
    // window draws it; none when nothing is to be drawn.
    const DensityChart chart = MakeDensityChart(archive, input.records, input.materials, ChartAxis::Time);
    QByteArray chartSvg;
    // With no series, chartSvg stays empty, which makes the chart source's count 0 below, so the
    // chart band is not laid out.
    if (!chart.series.empty()) {
        const std::unique_ptr<QChart> drawn = MakeDensityQChart(chart, ChartAxis::Time);
        chartSvg = ChartSvgAt(*drawn, QSizeF(680, 340), QStringLiteral("Плотность по времени измерения"));
    }

    // The chart band is a source of one record or none.
    CountedRecords chartRows(chartSvg.isEmpty() ? 0 : 1);
    CountedRecords lotRows(static_cast<int>(lotTexts.size()));
    CountedRecords recordRows(static_cast<int>(input.records.size()));
    // The engine moves the three sources through their records while laying out, and this lookup
    // reads whichever RecNo is current. The result therefore depends on the band being filled. It
    // captures locals by reference and is used only inside LayOutReport.
    const VariableValue value = [&](const QString& name) -> std::optional<ReportValue> {
        // A name such as "L3" or "R5" picks the source by its first letter and the column by the
        // rest; a name whose rest is not a number falls through to the fixed names.
        if (name.size() >= 2 && (name[0] == QLatin1Char('L') || name[0] == QLatin1Char('R'))) {
            bool number = false;
            const int column = name.mid(1).toInt(&number);
            // When the lot source is at its end, the name falls through and, unless it matches a
            // fixed name, yields nothing.
            if (number && name[0] == QLatin1Char('L') && !lotRows.Eof()) {
                const auto lot = static_cast<std::size_t>(lotRows.RecNo());
                const auto& numbers = lotNumbers[lot];
                // QStringList::value gives an empty text for a column past the row, and the number
                // is bounded the same way, so "L99" shows an empty cell without a number.
                return numbered(lotTexts[lot].value(column),
                                column >= 0 && column < static_cast<int>(numbers.size())
                                    ? numbers[static_cast<std::size_t>(column)]
                                    : std::nullopt);
            }
            if (number && name[0] == QLatin1Char('R') && !recordRows.Eof()) {
                const TMeasurement& m =
                    archive.Records[input.records[static_cast<std::size_t>(recordRows.RecNo())]];
                const Sample sample = SampleOf(m);
                switch (column) {
                case 0:
                    // The record number is exported as a number with 0 decimals.
                    return numbered(QString::number(m.Number), CellNumber{static_cast<double>(m.Number), 0});
                case 1:
                case 2: {
                    // Columns 1 and 2 both split the same date-time text, taking the date or the
                    // time part, each trimmed.
                    const DateTimeParts parts = SplitDateTime(TimeDateText(m));
                    return (column == 1 ? parts.date : parts.time).trimmed();
                }
                case 3:
                    return numbered(FormatDensity(m.Density), DensityNumber(m.Density));
                case 4:
                    return input.materials.NameOf(m.Material);
                case 5: {
                    // Without a coefficient the cell is empty text with no number.
                    const std::optional<double> k = CompactionCoefficient(sample, input.materials);
                    return k ? numbered(DecimalText(*k, 3), DecimalNumber(*k, 3)) : ReportValue(QString());
                }
                case 6:
                    // A deleted record shows "удалена" in place of its limit mark.
                    return sample.deleted ? QStringLiteral("удалена")
                                          : LimitMarkText(LimitMarkOf(sample, input.materials));
                // An unknown column still counts as a known variable, giving an empty text rather
                // than nothing.
                default:
                    return QString();
                }
            }
        }
        if (name == u"Объект")
            return Known(input.details.object);
        if (name == u"Слой")
            return Known(input.details.layer);
        if (name == u"ДатаИспытания")
            return Known(input.details.testDate);
        if (name == u"Прибор")
            return Known(input.meter);
        if (name == u"ДатаСчитывания")
            return ShownTime(input.readAt);
        if (name == u"ДатаПечати")
            return ShownTime(input.printedAt);
        if (name == u"График")
            return ReportValue::Picture(chartSvg);
        // Unlike the title block, a blank name for a signature stays empty rather than becoming a
        // dash.
        if (name == u"Лаборант")
            return input.details.technician.trimmed();
        if (name == u"Проверил")
            return input.details.checker.trimmed();
        // Nothing tells the engine the name is not one of this report's variables.
        return std::nullopt;
    };
    // The source names must match the bands the template names; each source is passed by address
    // and must outlive the call.
    return LayOutReport(report, value,
                        RecordSources{{QStringLiteral("lots"), &lotRows},
                                      {QStringLiteral("chart"), &chartRows},
                                      {QStringLiteral("records"), &recordRows}});
}
