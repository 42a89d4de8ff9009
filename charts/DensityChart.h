#pragma once

#include "compaction/MaterialTable.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct TArchive;

// What a density chart draws, decided apart from any drawing: one series a
// material (deleted records left out), along the measuring time or the
// records' order, the points outside their limits marked; the reference
// density and the limits as horizontal lines where the lab set them; the
// axes' ranges; and a histogram of density a material.

enum class ChartAxis {
    Time,   // x: the measuring time, ms since 1970 (records with an impossible date are left out)
    Order,  // x: 1, 2, ... in the order given
};

struct ChartPoint {
    double x = 0;
    double density = 0;
    int record = 0;  // archive index
};

struct DensitySeries {
    int material = 0;
    QString name;  // the lab's name of the material, or the meter's
    std::vector<ChartPoint> points;
    std::vector<ChartPoint> outside;  // those of points outside their limits
};

enum class LimitKind { Reference, Lower, Upper };

struct LimitLine {
    int material = 0;
    LimitKind kind = LimitKind::Reference;
    QString label;  // "ρэт А16Вн", "Ку ≥ 0,98 А16Вн"
    double density = 0;
};

struct DensityChart {
    std::vector<DensitySeries> series;  // by material index
    std::vector<LimitLine> lines;
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
};

// records: archive indices in the order the chart is to follow.
DensityChart MakeDensityChart(const TArchive& archive, const std::vector<int>& records,
                              const MaterialTable& materials, ChartAxis axis);

struct DensityHistogram {
    int material = 0;
    QString name;
    double start = 0;  // the first bin's lower edge, kg/m³
    double width = 1;  // of every bin
    std::vector<int> counts;
    std::optional<double> lowerLimit;  // the minimum Kу as a density, where set
    QString limitLabel;                // "Ку ≥ 0,98 А16Вн", where set
};

// A round bin width (1, 2 or 5 times a power of ten kg/m³) that splits
// low..high into at most maxBins bins.
double RoundBinWidth(double low, double high, int maxBins);

// The densities the histograms of these records cover, or nothing when no
// record counts (deleted ones are left out).
std::optional<std::pair<double, double>> DensityRange(const TArchive& archive, const std::vector<int>& records);

// What the pointer shows of a record: its number, when it was measured, its
// density and its Kу where the material has a reference, a line each.
QString ChartPointText(const TArchive& archive, int record, const MaterialTable& materials);

// One histogram a material of at least one measurement, bins of the width
// given on round multiples of it, covering every density.
std::vector<DensityHistogram> MakeDensityHistograms(const TArchive& archive, const std::vector<int>& records,
                                                    const MaterialTable& materials, double binWidth);
