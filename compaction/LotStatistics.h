#pragma once

#include "compaction/MaterialTable.h"

#include <optional>
#include <span>
#include <vector>

// One measurement as the statistics see it.
struct Sample {
    double density = 0;  // kg/m³
    int material = 0;
    double temperature = 0;  // °C
    bool deleted = false;
};

// The compaction coefficient of one measurement, where its material has a
// reference density.
std::optional<double> CompactionCoefficient(const Sample& sample, const MaterialTable& materials);
// Whether one measurement meets its material's limits (nothing where the
// material sets no limit).
std::optional<bool> MeetsLimits(const Sample& sample, const MaterialTable& materials);

// How one measurement stands against its limits: no limit applies (or it is
// deleted), it meets them, or it lies outside.
enum class LimitMark { None, Meets, Outside };
LimitMark LimitMarkOf(const Sample& sample, const MaterialTable& materials);

// The figures of a lot: one material, or all measurements together.
struct LotStatistics {
    std::optional<int> material;  // none: the whole lot
    int count = 0;                // deleted records left out
    int deleted = 0;              // counted apart
    double mean = 0;
    double deviation = 0;  // the sample standard deviation (n - 1); 0 below 2
    double variation = 0;  // deviation / mean, in percent
    double minimum = 0;
    double maximum = 0;
    double meanTemperature = 0;

    // Where the material has a reference density (for the whole lot: the
    // measurements whose material has one).
    struct Compaction {
        int counted = 0;  // measurements with a coefficient
        double meanK = 0;
        double minimumK = 0;
        int outside = 0;     // below the required minimum or above the upper limit
        double share = 0;    // outside / counted, in percent
        bool limited = false;  // a limit applies: a verdict is given
        bool passes = false;   // no measurement outside its limits
    };
    std::optional<Compaction> compaction;

    // Percent within limits, with at least 3 measurements, a spread and a
    // limit, when asked for; the whole lot has none.
    struct Pwl {
        std::optional<double> qLower;
        std::optional<double> qUpper;
        double percent = 0;
    };
    std::optional<Pwl> pwl;
};

// One lot per material present, in the order of their indices, then the
// whole lot.
std::vector<LotStatistics> ComputeLotStatistics(std::span<const Sample> samples, const MaterialTable& materials,
                                                bool withPwl);
