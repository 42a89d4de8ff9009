/*
 * Turns archive records into chart data: per-material density points with their out-of-limit
 * subset, reference and limit lines from the material settings, and padded axis ranges. It also
 * builds per-material histograms on bins RoundBinWidth can choose, finds the density span of a
 * selection and writes a point's tooltip text. Every builder skips deleted records and densities
 * that are not finite. Records are taken in the caller's order, which is what the Order axis
 * plots.
 */
#include "charts/DensityChart.h"

#include "archive/Archive.h"
#include "archive/MeasurementTexts.h"
#include "compaction/LotStatistics.h"
#include "compaction/LotTexts.h"
#include "compaction/TableSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Shared by the chart's lower line and the histogram, so both label the limit alike.
QString LowerLimitLabel(double k, const QString& material) {
    return QStringLiteral("Ку ≥ %1 %2").arg(DecimalText(k, 2), material);
}

// On the Order axis x is the record's 1-based position in the caller's list; otherwise it is
// milliseconds since the epoch. A record with no usable time gets no x at all, which drops its
// point.
std::optional<double> XOf(const TArchive& archive, int record, int order, ChartAxis axis) {
    if (axis == ChartAxis::Order)
        return static_cast<double>(order);
    const std::optional<QDateTime> at = MeasuredAt(archive.Records[record]);
    if (!at)
        return std::nullopt;
    return static_cast<double>(at->toMSecsSinceEpoch());
}

}  // namespace

DensityChart MakeDensityChart(const TArchive& archive, const std::vector<int>& records,
                              const MaterialTable& materials, ChartAxis axis) {
    DensityChart chart;
    std::map<int, DensitySeries> byMaterial;
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -xMin;
    double yMin = xMin;
    double yMax = -xMin;
    int order = 0;
    for (int record : records) {
        // Counted before any skip: with the second of three records deleted, the points sit at x 1
        // and 3.
        ++order;
        const Sample sample = SampleOf(archive.Records[record]);
        if (sample.deleted || !std::isfinite(sample.density))
            continue;
        const std::optional<double> x = XOf(archive, record, order, axis);
        if (!x)
            continue;
        // std::map keeps materials in ascending index order, so series and lines come out in that
        // order.
        DensitySeries& series = byMaterial[sample.material];
        series.material = sample.material;
        const ChartPoint point{*x, sample.density, record};
        series.points.push_back(point);
        // Outside points stay in points as well; outside is an extra layer drawn over them.
        if (LimitMarkOf(sample, materials) == LimitMark::Outside)
            series.outside.push_back(point);
        xMin = std::min(xMin, *x);
        xMax = std::max(xMax, *x);
        yMin = std::min(yMin, sample.density);
        yMax = std::max(yMax, sample.density);
    }
    for (auto& [material, series] : byMaterial) {
        series.name = materials.NameOf(material);
        // Lines appear only when the material has a reference density; each K limit is that
        // reference times K, e.g. K 0.95 on 2000 gives 1900.
        if (const MaterialSetting* setting = materials.Find(material); setting && setting->reference) {
            const double reference = *setting->reference;
            chart.lines.push_back({material, LimitKind::Reference, QStringLiteral("ρэт %1").arg(series.name), reference});
            if (setting->minimumK)
                chart.lines.push_back({material, LimitKind::Lower, LowerLimitLabel(*setting->minimumK, series.name),
                                       *setting->minimumK * reference});
            if (setting->maximumK)
                chart.lines.push_back({material, LimitKind::Upper,
                                       QStringLiteral("Ку ≤ %1 %2").arg(DecimalText(*setting->maximumK, 2), series.name),
                                       *setting->maximumK * reference});
        }
        chart.series.push_back(std::move(series));
    }
    // Lines widen the range so a limit beyond every point is still drawn.
    for (const LimitLine& line : chart.lines) {
        yMin = std::min(yMin, line.density);
        yMax = std::max(yMax, line.density);
    }
    if (!std::isfinite(xMin)) {
        xMin = 0;
        xMax = 1;
    }
    if (!std::isfinite(yMin)) {
        yMin = 0;
        yMax = 1;
    }
    // Room around the points and lines, a twentieth of the span (or of the value).
    const double ySpan = yMax > yMin ? yMax - yMin : std::max(1.0, std::fabs(yMax));
    chart.yMin = yMin - ySpan / 20;
    chart.yMax = yMax + ySpan / 20;
    chart.xMin = xMin;
    // A single point or equal times still give a nonzero x span.
    chart.xMax = xMax > xMin ? xMax : xMin + 1;
    return chart;
}

std::vector<DensityHistogram> MakeDensityHistograms(const TArchive& archive, const std::vector<int>& records,
                                                    const MaterialTable& materials, double binWidth) {
    std::map<int, std::vector<double>> byMaterial;
    for (int record : records) {
        const Sample sample = SampleOf(archive.Records[record]);
        if (!sample.deleted && std::isfinite(sample.density))
            byMaterial[sample.material].push_back(sample.density);
    }
    std::vector<DensityHistogram> histograms;
    for (const auto& [material, densities] : byMaterial) {
        DensityHistogram h;
        h.material = material;
        h.name = materials.NameOf(material);
        h.width = binWidth;
        const auto [low, high] = std::minmax_element(densities.begin(), densities.end());
        // Bins start on a multiple of the width: low 1987, high 2043 and width 20 give start 1980
        // and floor(63/20) + 1 = 4 bins.
        h.start = std::floor(*low / binWidth) * binWidth;
        const int bins = static_cast<int>(std::floor((*high - h.start) / binWidth)) + 1;
        h.counts.assign(static_cast<std::size_t>(bins), 0);
        for (double density : densities)
            ++h.counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>((density - h.start) / binWidth)))];
        if (const MaterialSetting* setting = materials.Find(material);
            setting && setting->reference && setting->minimumK) {
            h.lowerLimit = *setting->minimumK * *setting->reference;
            h.limitLabel = LowerLimitLabel(*setting->minimumK, h.name);
        }
        histograms.push_back(std::move(h));
    }
    return histograms;
}

// Tries widths 1, 2, 5, 10, 20, 50 and so on up to 5e11, returning the first that needs at most
// maxBins bins. For example, 1900 to 2100 with 20 bins settles on width 20 (95 to 105, 11 bins).
double RoundBinWidth(double low, double high, int maxBins) {
    double decade = 1;
    for (int power = 0; power < 12; ++power, decade *= 10) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double width = step * decade;
            // Bins on round multiples: the first may start below low.
            const double bins = std::floor(high / width) - std::floor(low / width) + 1;
            if (bins <= maxBins)
                return width;
        }
    }
    // After the twelve decades the loop leaves decade at 1e12.
    return decade;  // nothing sensible (not numbers): one wide bin
}

std::optional<std::pair<double, double>> DensityRange(const TArchive& archive, const std::vector<int>& records) {
    std::optional<std::pair<double, double>> range;
    for (int record : records) {
        const Sample sample = SampleOf(archive.Records[record]);
        if (sample.deleted || !std::isfinite(sample.density))
            continue;
        // The first qualifying density seeds both ends; nullopt remains when none qualifies.
        if (!range)
            range.emplace(sample.density, sample.density);
        range->first = std::min(range->first, sample.density);
        range->second = std::max(range->second, sample.density);
    }
    return range;
}

QString ChartPointText(const TArchive& archive, int record, const MaterialTable& materials) {
    const TMeasurement& m = archive.Records[record];
    const std::array<QString, 5> texts = MeasurementRowTexts(m);
    QStringList lines{QStringLiteral("Запись № %1").arg(texts[0].trimmed())};
    if (const std::optional<QDateTime> at = MeasuredAt(m))
        lines << at->toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    lines << QStringLiteral("Плотность %1 кг/м³").arg(texts[2].trimmed());
    // The coefficient line appears only when CompactionCoefficient yields a value.
    if (const std::optional<double> k = CompactionCoefficient(SampleOf(m), materials))
        lines << QStringLiteral("Ку %1").arg(DecimalText(*k, 3));
    lines << materials.NameOf(m.Material);
    return lines.join(QLatin1Char('\n'));
}
