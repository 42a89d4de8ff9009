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
        ++order;
        const Sample sample = SampleOf(archive.Records[record]);
        if (sample.deleted || !std::isfinite(sample.density))
            continue;
        const std::optional<double> x = XOf(archive, record, order, axis);
        if (!x)
            continue;
        DensitySeries& series = byMaterial[sample.material];
        series.material = sample.material;
        const ChartPoint point{*x, sample.density, record};
        series.points.push_back(point);
        if (LimitMarkOf(sample, materials) == LimitMark::Outside)
            series.outside.push_back(point);
        xMin = std::min(xMin, *x);
        xMax = std::max(xMax, *x);
        yMin = std::min(yMin, sample.density);
        yMax = std::max(yMax, sample.density);
    }
    for (auto& [material, series] : byMaterial) {
        series.name = materials.NameOf(material);
        if (const MaterialSetting* setting = materials.Find(material); setting && setting->reference) {
            const double reference = *setting->reference;
            chart.lines.push_back({material, QStringLiteral("ρэт %1").arg(series.name), reference});
            if (setting->minimumK)
                chart.lines.push_back({material,
                                       QStringLiteral("Ку ≥ %1 %2").arg(DecimalText(*setting->minimumK, 2), series.name),
                                       *setting->minimumK * reference});
            if (setting->maximumK)
                chart.lines.push_back({material,
                                       QStringLiteral("Ку ≤ %1 %2").arg(DecimalText(*setting->maximumK, 2), series.name),
                                       *setting->maximumK * reference});
        }
        chart.series.push_back(std::move(series));
    }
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
        h.start = std::floor(*low / binWidth) * binWidth;
        const int bins = static_cast<int>(std::floor((*high - h.start) / binWidth)) + 1;
        h.counts.assign(static_cast<std::size_t>(bins), 0);
        for (double density : densities)
            ++h.counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>((density - h.start) / binWidth)))];
        if (const MaterialSetting* setting = materials.Find(material);
            setting && setting->reference && setting->minimumK)
            h.lowerLimit = *setting->minimumK * *setting->reference;
        histograms.push_back(std::move(h));
    }
    return histograms;
}
