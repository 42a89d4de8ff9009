/*
 * Tests the density chart and histogram data built from archive records. Each material becomes a
 * series, and deleted records are left out. Points below the reference density times the
 * coefficient are also gathered as outside points. Reference and limit lines are drawn only for
 * materials found in the material table. The x axis is either record order or time, and records
 * without a valid date are dropped on the time axis. DensityRange gives the span of the
 * non-deleted densities, MakeDensityHistograms bins them per material, and RoundBinWidth picks the
 * bin width.
 */
#include "charts/DensityChart.h"

#include "archive/Archive.h"
#include "support/Records.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <memory>

namespace {

// The statistics' fixture lot in table order: material 1 (2400 kg/m³, at
// least 0.98) 2400, 2352, 2351, 2304, 2448, a deleted 1000, then material 2
// (no reference) 2300, 2350, 2400; one a minute from 10:00 on 1 June 2026,
// and a material 2 record of 31 February.
class DensityChartTest : public ::testing::Test {
protected:
    // A fresh TArchive is made for each test, so the fixture's records are the only ones present.
    void SetUp() override {
        archive = std::make_unique<TArchive>();
        archive->Count = 0;
        const struct {
            float density;
            std::int8_t material;
        } rows[] = {{2400, 1}, {2352, 1}, {2351, 1}, {2304, 1}, {2448, 1}, {1000, 1}, {2300, 2}, {2350, 2}, {2400, 2}};
        for (const auto& r : rows) {
            const int i = archive->Count;
            TMeasurement m = MakeRecord(static_cast<std::uint16_t>(i + 1), 10, static_cast<std::uint8_t>(i), 0, 1, 6,
                                        26, r.density, r.material, 120.0f);
            // Row 5 is the density 1000; writing DeletedMark into Second is how a record is marked
            // deleted.
            if (i == 5)
                m.Second = DeletedMark;
            archive->Records[archive->Count++] = m;
        }
        // The tenth record is dated 31 February and has material 2 with density 2375.
        archive->Records[archive->Count++] = MakeRecord(10, 10, 0, 0, 31, 2, 26, 2375.0f, 2, 120.0f);
        for (int i = 0; i < archive->Count; ++i)
            records.push_back(i);
        // Only material 1 gets a table entry, with reference density 2400 and coefficient 0.98.
        materials.byIndex[1] = {QStringLiteral("А16Вн"), 2400.0, 0.98, std::nullopt};
    }

    std::unique_ptr<TArchive> archive;
    std::vector<int> records;
    MaterialTable materials;
};

TEST_F(DensityChartTest, SeriesAMaterialWithTheLimitsAndTheRanges) {
    // On the order axis the deleted record keeps its position. Material 2 therefore sits at 7 to
    // 10, and xMax is 10.
    const DensityChart chart = MakeDensityChart(*archive, records, materials, ChartAxis::Order);
    ASSERT_EQ(chart.series.size(), 2u);
    const DensitySeries& one = chart.series[0];
    EXPECT_EQ(one.material, 1);
    EXPECT_EQ(one.name, QStringLiteral("А16Вн"));
    ASSERT_EQ(one.points.size(), 5u) << "the deleted record left out";
    EXPECT_DOUBLE_EQ(one.points[0].x, 1);
    EXPECT_DOUBLE_EQ(one.points[4].x, 5);
    // The lower limit is 2400 × 0.98 = 2352. Only 2351 and 2304 fall below it; 2352 itself and
    // 2448 do not count as outside.
    ASSERT_EQ(one.outside.size(), 2u);
    EXPECT_DOUBLE_EQ(one.outside[0].density, 2351);
    EXPECT_DOUBLE_EQ(one.outside[1].density, 2304);
    // A material missing from the table is named after its number.
    EXPECT_EQ(chart.series[1].name, QStringLiteral("Асфальт 2"));
    EXPECT_EQ(chart.series[1].points.size(), 4u);
    EXPECT_TRUE(chart.series[1].outside.empty()) << "no limits, nothing outside";

    // Only material 1 has a table entry, so both lines belong to it.
    ASSERT_EQ(chart.lines.size(), 2u);
    EXPECT_EQ(chart.lines[0].label, QStringLiteral("ρэт А16Вн"));
    EXPECT_DOUBLE_EQ(chart.lines[0].density, 2400);
    EXPECT_EQ(chart.lines[1].label, QStringLiteral("Ку ≥ 0,98 А16Вн"));
    EXPECT_DOUBLE_EQ(chart.lines[1].density, 2352);

    EXPECT_DOUBLE_EQ(chart.xMin, 1);
    EXPECT_DOUBLE_EQ(chart.xMax, 10);
    // Densities span 2300 to 2448, that is 148. A twentieth of that, 7.4, pads each end, giving
    // 2292.6 to 2455.4.
    EXPECT_DOUBLE_EQ(chart.yMin, 2300 - 148.0 / 20);
    EXPECT_DOUBLE_EQ(chart.yMax, 2448 + 148.0 / 20);

    // Along the time: the record of 31 February has no place.
    const DensityChart timed = MakeDensityChart(*archive, records, materials, ChartAxis::Time);
    // Material 2 drops from four points to three, because the 31 February record has no time.
    EXPECT_EQ(timed.series[1].points.size(), 3u);
    const QDateTime first(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
    // Time is in UTC milliseconds with no padding. Records 0 to 8 run one a minute, so the last
    // one is at 10:08.
    EXPECT_DOUBLE_EQ(timed.xMin, static_cast<double>(first.toMSecsSinceEpoch()));
    EXPECT_DOUBLE_EQ(timed.xMax, static_cast<double>(first.addSecs(8 * 60).toMSecsSinceEpoch()));

    // Nothing to draw still gives ranges an axis can take.
    const DensityChart empty = MakeDensityChart(*archive, {}, materials, ChartAxis::Order);
    EXPECT_TRUE(empty.series.empty());
    EXPECT_LT(empty.xMin, empty.xMax);
    EXPECT_LT(empty.yMin, empty.yMax);
}

TEST_F(DensityChartTest, HistogramsAMaterialOnRoundBins) {
    // Bins are 50 wide; the histogram takes no dates, so the 31 February record is counted.
    const std::vector<DensityHistogram> histograms = MakeDensityHistograms(*archive, records, materials, 50);
    ASSERT_EQ(histograms.size(), 2u);
    const DensityHistogram& one = histograms[0];
    // The start is the smallest density, 2304, rounded down to a multiple of the width.
    EXPECT_DOUBLE_EQ(one.start, 2300);
    EXPECT_DOUBLE_EQ(one.width, 50);
    EXPECT_EQ(one.counts, (std::vector<int>{1, 2, 2})) << "2304 | 2351, 2352 | 2400, 2448";
    ASSERT_TRUE(one.lowerLimit);
    EXPECT_DOUBLE_EQ(*one.lowerLimit, 2352);
    const DensityHistogram& two = histograms[1];
    EXPECT_EQ(two.counts, (std::vector<int>{1, 2, 1})) << "2300 | 2350, 2375 | 2400";
    EXPECT_FALSE(two.lowerLimit);

    // The range runs over all ten indices, deleted one included, and comes back as an optional
    // pair.
    const auto range = DensityRange(*archive, records);
    ASSERT_TRUE(range);
    EXPECT_EQ(*range, std::make_pair(2300.0, 2448.0)) << "the deleted 1000 left out";
    // Index 5 is the deleted record, so the range has no values and is empty.
    EXPECT_FALSE(DensityRange(*archive, {5})) << "only a deleted record";
}

// Each case gives a low and high value, the most bins allowed, and the expected round width.
TEST(RoundBinWidth, TheRoundestWidthThatKeepsTheBinsFew) {
    const struct {
        double low, high;
        int most;
        double width;
    } cases[] = {
        {2300, 2448, 30, 5},    // 2300 .. 2445: 30 bins
        {2300, 2450, 30, 10},   // 5 would need 31
        {2300, 2300, 30, 1},    // one value, one bin
        {2293, 2455, 8, 50},    // axis ticks: 2250 .. 2450
        {1, 9, 10, 1},
        {0, 2677, 10, 500},
        {2301.5, 2302.5, 30, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundBinWidth(c.low, c.high, c.most), c.width) << c.low << ".." << c.high << " in " << c.most;
    // Even a NaN bound yields a positive width.
    EXPECT_GT(RoundBinWidth(std::nan(""), 1, 10), 0) << "ends on what is not a number";
}

}  // namespace
