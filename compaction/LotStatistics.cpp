/*
 * Computes the lot statistics. ComputeLotStatistics groups the non-deleted samples by material and
 * counts deleted ones apart. Figures turns each group, and then all non-deleted samples together,
 * into density, temperature and compaction figures. Per-material lots may also get a PWL from
 * their mean, deviation and the material's limits. CompactionCoefficient and MeetsLimits look up
 * the MaterialTable for every sample.
 */
#include "compaction/LotStatistics.h"

#include "compaction/PercentWithinLimits.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Within this much a coefficient counts as meeting its limit: the meter's
// densities carry two decimals, and 0.98 * 2400 must pass at 2352.
constexpr double KTolerance = 1e-9;

LotStatistics Figures(std::optional<int> material, const std::vector<const Sample*>& lot, int deleted,
                      const MaterialTable& materials) {
    LotStatistics s;
    s.material = material;
    s.deleted = deleted;
    s.count = static_cast<int>(lot.size());
    // A lot of deleted records alone keeps count 0, zero figures and no compaction.
    if (lot.empty())
        return s;
    double sum = 0;
    double temperatures = 0;
    s.minimum = lot.front()->density;
    s.maximum = lot.front()->density;
    for (const Sample* x : lot) {
        sum += x->density;
        temperatures += x->temperature;
        s.minimum = std::min(s.minimum, x->density);
        s.maximum = std::max(s.maximum, x->density);
    }
    s.mean = sum / s.count;
    s.meanTemperature = temperatures / s.count;
    if (s.count >= 2) {
        double squares = 0;
        for (const Sample* x : lot)
            squares += (x->density - s.mean) * (x->density - s.mean);
        s.deviation = std::sqrt(squares / (s.count - 1));
    }
    // A zero mean gives a variation of 0 rather than a division by zero.
    s.variation = s.mean != 0 ? 100.0 * s.deviation / s.mean : 0;

    LotStatistics::Compaction c;
    double ks = 0;
    // Only samples whose material has a positive reference density are counted; in the whole lot
    // these are mixed across materials. limited turns true as soon as any counted sample has a
    // limit.
    for (const Sample* x : lot) {
        const std::optional<double> k = CompactionCoefficient(*x, materials);
        if (!k)
            continue;
        c.minimumK = c.counted == 0 ? *k : std::min(c.minimumK, *k);
        ks += *k;
        ++c.counted;
        if (const std::optional<bool> meets = MeetsLimits(*x, materials)) {
            c.limited = true;
            c.outside += *meets ? 0 : 1;
        }
    }
    // Where no sample has a coefficient, compaction stays empty.
    if (c.counted > 0) {
        c.meanK = ks / c.counted;
        c.share = 100.0 * c.outside / c.counted;
        c.passes = c.limited && c.outside == 0;
        s.compaction = c;
    }
    return s;
}

}  // namespace

std::optional<double> CompactionCoefficient(const Sample& sample, const MaterialTable& materials) {
    const MaterialSetting* setting = materials.Find(sample.material);
    // Kу = ρ / ρref; for example, 2352 / 2400 = 0.98. An index outside 1..16, or a missing or
    // non-positive reference, gives nothing.
    if (!setting || !setting->reference || *setting->reference <= 0)
        return std::nullopt;
    return sample.density / *setting->reference;
}

std::optional<bool> MeetsLimits(const Sample& sample, const MaterialTable& materials) {
    const MaterialSetting* setting = materials.Find(sample.material);
    const std::optional<double> k = CompactionCoefficient(sample, materials);
    // No coefficient, or a material with neither limit, gives no verdict. setting is only
    // dereferenced after a coefficient was found, and a coefficient requires a setting.
    if (!k || (!setting->minimumK && !setting->maximumK))
        return std::nullopt;
    if (setting->minimumK && *k < *setting->minimumK - KTolerance)
        return false;
    if (setting->maximumK && *k > *setting->maximumK + KTolerance)
        return false;
    return true;
}

LimitMark LimitMarkOf(const Sample& sample, const MaterialTable& materials) {
    if (sample.deleted)
        return LimitMark::None;
    const std::optional<bool> meets = MeetsLimits(sample, materials);
    if (!meets)
        return LimitMark::None;
    return *meets ? LimitMark::Meets : LimitMark::Outside;
}

std::vector<LotStatistics> ComputeLotStatistics(std::span<const Sample> samples, const MaterialTable& materials,
                                                bool withPwl) {
    std::map<int, std::vector<const Sample*>> byMaterial;
    // operator[] makes a count of 0 for materials with no deleted record, and the map keeps
    // materials in index order.
    std::map<int, int> deletedBy;
    std::vector<const Sample*> all;
    int deleted = 0;
    for (const Sample& x : samples) {
        if (x.deleted) {
            ++deleted;
            ++deletedBy[x.material];
            byMaterial[x.material];  // a material of deleted records alone still shows
            continue;
        }
        byMaterial[x.material].push_back(&x);
        all.push_back(&x);
    }
    std::vector<LotStatistics> lots;
    for (const auto& [material, lot] : byMaterial) {
        LotStatistics s = Figures(material, lot, deletedBy[material], materials);
        const MaterialSetting* setting = materials.Find(material);
        // For example, with reference 2400, minimum 0.98, mean 2380 and s 14: Q_L = (2380 - 2352)
        // / 14 = 2.0.
        if (withPwl && setting && setting->reference && s.count >= 3 && s.deviation > 0 &&
            (setting->minimumK || setting->maximumK)) {
            LotStatistics::Pwl pwl;
            double percent = 100.0;
            if (setting->minimumK) {
                pwl.qLower = (s.mean - *setting->minimumK * *setting->reference) / s.deviation;
                percent = PercentWithinLimit(s.count, *pwl.qLower);
            }
            if (setting->maximumK) {
                pwl.qUpper = (*setting->maximumK * *setting->reference - s.mean) / s.deviation;
                const double upper = PercentWithinLimit(s.count, *pwl.qUpper);
                // With both limits PWL = P_L + P_U - 100; with the upper limit alone it is P_U. A
                // negative sum is held at 0 below.
                percent = pwl.qLower ? percent + upper - 100.0 : upper;
            }
            pwl.percent = std::max(0.0, percent);
            s.pwl = pwl;
        }
        lots.push_back(std::move(s));
    }
    // The whole lot comes last, without a PWL.
    lots.push_back(Figures(std::nullopt, all, deleted, materials));
    return lots;
}
