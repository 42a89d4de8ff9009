#include "compaction/LotStatistics.h"
#include "compaction/MaterialTable.h"
#include "compaction/PercentWithinLimits.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <numbers>

namespace {

// Percent within limits against the published table (within 0.1) and the
// closed forms of the beta function for small n: n = 3 the arcsine law,
// n = 4 a straight line, n = 6 and n = 10 binomial sums.
TEST(PercentWithinLimits, ReproducesThePublishedTable) {
    const struct {
        int n;
        double q;
        double pwl;
    } cells[] = {
        {3, 0.68, 70.0},     // published
        {5, 0.57, 70.0},     // published
        {4, 0.60, 70.0},     // 50 (1 + Q 2/3)
        {4, 1.20, 90.0},
        {3, 1.00, 83.333},   // (200/π) asin(sqrt(w)), w = sin²75°
        {3, 1.1547, 100.0},  // the largest Q three samples can give
        {6, 0.50, 68.004},
        {6, -0.30, 39.057},
        {8, 1.20, 88.835},
        {10, 1.00, 84.027},
        {10, 2.00, 98.829},
        {7, 0.0, 50.0},
        {9, -9.0, 0.0},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n << ", Q = " << c.q);
        EXPECT_NEAR(PercentWithinLimit(c.n, c.q), c.pwl, 0.1);
    }
    // Below and above the mean mirror each other.
    for (int n = 3; n <= 10; ++n)
        EXPECT_NEAR(PercentWithinLimit(n, 0.4) + PercentWithinLimit(n, -0.4), 100.0, 1e-9) << n;
    // I_x(3/2, 3/2) in closed form, for the function itself.
    for (double x : {0.05, 0.3, 0.5, 0.77, 0.99}) {
        const double closed = 2 / std::numbers::pi * (std::asin(std::sqrt(x)) - (1 - 2 * x) * std::sqrt(x * (1 - x)));
        EXPECT_NEAR(RegularizedIncompleteBeta(x, 1.5, 1.5), closed, 1e-10) << x;
    }
}

MaterialTable LabMaterials() {
    MaterialTable table;
    table.byIndex[1] = {QStringLiteral("А16Вн"), 2400.0, 0.98, std::nullopt};
    table.byIndex[3] = {QString(), 2500.0, 0.99, 1.02};
    return table;
}

// A fixture lot, checked by hand: material 1 (reference 2400, at least 0.98)
// 2400, 2352, 2351, 2304, 2448 and a deleted 1000; material 2 (no reference)
// 2300, 2350, 2400.
TEST(LotStatistics, FiguresPerMaterialAndForTheWholeLot) {
    const std::vector<Sample> samples{
        {2400, 1, 100, false}, {2352, 1, 110, false}, {2351, 1, 120, false}, {2304, 1, 130, false},
        {2448, 1, 140, false}, {1000, 1, 20, true},   {2300, 2, 100, false}, {2350, 2, 120, false},
        {2400, 2, 140, false},
    };
    const std::vector<LotStatistics> lots = ComputeLotStatistics(samples, LabMaterials(), false);
    ASSERT_EQ(lots.size(), 3u);

    const LotStatistics& one = lots[0];
    EXPECT_EQ(one.material, 1);
    EXPECT_EQ(one.count, 5);
    EXPECT_EQ(one.deleted, 1);
    EXPECT_DOUBLE_EQ(one.mean, 2371.0);
    EXPECT_NEAR(one.deviation, std::sqrt(3005.0), 1e-9);  // squares 841 + 361 + 400 + 4489 + 5929 over 4
    EXPECT_NEAR(one.variation, 100 * std::sqrt(3005.0) / 2371.0, 1e-9);
    EXPECT_DOUBLE_EQ(one.minimum, 2304);
    EXPECT_DOUBLE_EQ(one.maximum, 2448);
    EXPECT_DOUBLE_EQ(one.meanTemperature, 120);
    ASSERT_TRUE(one.compaction);
    EXPECT_EQ(one.compaction->counted, 5);
    EXPECT_EQ(one.compaction->outside, 2) << "2351 and 2304 are below 0.98; 2352 is exactly on it";
    EXPECT_DOUBLE_EQ(one.compaction->share, 40.0);
    EXPECT_NEAR(one.compaction->meanK, 2371.0 / 2400.0, 1e-12);
    EXPECT_NEAR(one.compaction->minimumK, 0.96, 1e-12);
    EXPECT_TRUE(one.compaction->limited);
    EXPECT_FALSE(one.compaction->passes);
    EXPECT_FALSE(one.pwl) << "not asked for";

    const LotStatistics& two = lots[1];
    EXPECT_EQ(two.material, 2);
    EXPECT_EQ(two.count, 3);
    EXPECT_DOUBLE_EQ(two.mean, 2350);
    EXPECT_DOUBLE_EQ(two.deviation, 50);
    EXPECT_NEAR(two.variation, 2.12766, 1e-5);
    EXPECT_FALSE(two.compaction) << "no reference density";

    const LotStatistics& all = lots[2];
    EXPECT_FALSE(all.material);
    EXPECT_EQ(all.count, 8);
    EXPECT_EQ(all.deleted, 1);
    EXPECT_DOUBLE_EQ(all.mean, 18905.0 / 8);
    EXPECT_DOUBLE_EQ(all.minimum, 2300);
    ASSERT_TRUE(all.compaction);
    EXPECT_EQ(all.compaction->counted, 5);
    EXPECT_EQ(all.compaction->outside, 2);
}

// The verdicts: every measurement within its limits passes, one outside
// fails; an upper limit counts too; PWL with one limit and with both.
TEST(LotStatistics, VerdictsAndPercentWithinLimits) {
    const MaterialTable materials = LabMaterials();
    const std::vector<Sample> passing{{2352, 1, 0, false}, {2400, 1, 0, false}, {2500, 1, 0, false}};
    const LotStatistics pass = ComputeLotStatistics(passing, materials, true)[0];
    ASSERT_TRUE(pass.compaction);
    EXPECT_TRUE(pass.compaction->passes);
    EXPECT_EQ(pass.compaction->outside, 0);
    ASSERT_TRUE(pass.pwl);
    ASSERT_TRUE(pass.pwl->qLower);
    EXPECT_FALSE(pass.pwl->qUpper);
    EXPECT_NEAR(*pass.pwl->qLower, (pass.mean - 2352) / pass.deviation, 1e-12);
    EXPECT_NEAR(pass.pwl->percent, PercentWithinLimit(3, *pass.pwl->qLower), 1e-12);

    // Material 3: 2475 to 2550 allowed (0.99 and 1.02 of 2500).
    const std::vector<Sample> bounded{{2480, 3, 0, false}, {2500, 3, 0, false}, {2560, 3, 0, false},
                                      {2520, 3, 0, false}};
    const LotStatistics both = ComputeLotStatistics(bounded, materials, true)[0];
    EXPECT_EQ(both.compaction->outside, 1) << "2560 is above 1.02";
    EXPECT_FALSE(both.compaction->passes);
    ASSERT_TRUE(both.pwl);
    ASSERT_TRUE(both.pwl->qLower && both.pwl->qUpper);
    EXPECT_NEAR(both.pwl->percent,
                PercentWithinLimit(4, *both.pwl->qLower) + PercentWithinLimit(4, *both.pwl->qUpper) - 100, 1e-9);

    // Two measurements are too few for PWL; no spread gives none either.
    EXPECT_FALSE(ComputeLotStatistics(std::vector<Sample>(passing.begin(), passing.begin() + 2), materials, true)[0].pwl);
    const std::vector<Sample> same{{2400, 1, 0, false}, {2400, 1, 0, false}, {2400, 1, 0, false}};
    EXPECT_FALSE(ComputeLotStatistics(same, materials, true)[0].pwl);
}

// The dialog's input: what it refuses, with a message, and what it takes.
TEST(MaterialTable, InputIsCheckedAndTheSettingsKeepIt) {
    const struct {
        MaterialInput input;
        const char* error;  // empty: taken
    } cases[] = {
        {{"ЩМА-20", "2450", "0,99", ""}, ""},
        {{"", "2450.5", "0.98", "1.02"}, ""},
        {{"", "", "", ""}, ""},
        {{"", "много", "", ""}, "Эталонная плотность: «много» — не число."},
        {{"", "0", "", ""}, "Эталонная плотность должна быть больше нуля."},
        {{"", "-2400", "", ""}, "Эталонная плотность должна быть больше нуля."},
        {{"", "10001", "", ""}, "Эталонная плотность не может быть больше 10000 кг/м³."},
        {{"", "2400", "0,79", ""}, "Требуемый Ку должен лежать между 0,80 и 1,20."},
        {{"", "2400", "0,98", "1,21"}, "Верхний предел Ку должен лежать между 0,80 и 1,20."},
        {{"", "2400", "0,98", "0,97"}, "Верхний предел Ку меньше требуемого."},
        {{"", "", "0,98", ""}, "Для требования к Ку нужна эталонная плотность."},
        {{"", "2400", "x", ""}, "Требуемый Ку: «x» — не число."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.reference.toStdString() + " / " + c.input.minimumK.toStdString());
        const auto parsed = ParseMaterialInput(c.input);
        if (*c.error == '\0') {
            EXPECT_TRUE(std::holds_alternative<MaterialSetting>(parsed));
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(parsed));
            EXPECT_EQ(std::get<QString>(parsed), QString::fromUtf8(c.error));
        }
    }

    // Written and read back, the table is the same; a hand-edited bad value
    // reads as not set, and the meter's names stand where the lab set none.
    MaterialTable table = LabMaterials();
    QMap<QString, QString> file;
    for (const auto& [key, value] : MaterialTableEntries(table))
        file[key] = value;
    file[QStringLiteral("Reference5")] = QStringLiteral("-3");
    const MaterialTable back = ParseMaterialTable([&](const QString& key) { return file.value(key); });
    for (int i = FirstMaterial; i <= LastMaterial; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.byIndex[i].name, table.byIndex[i].name);
        EXPECT_EQ(back.byIndex[i].reference, table.byIndex[i].reference);
        EXPECT_EQ(back.byIndex[i].minimumK, table.byIndex[i].minimumK);
        EXPECT_EQ(back.byIndex[i].maximumK, table.byIndex[i].maximumK);
    }
    EXPECT_EQ(back.NameOf(1), QStringLiteral("А16Вн"));
    EXPECT_EQ(back.NameOf(3), QStringLiteral("Асфальт 3"));
    EXPECT_EQ(back.NameOf(16), QStringLiteral("Материал 8"));
    EXPECT_DOUBLE_EQ(NormMinimum(NormCategory::DenseTypesAB), 0.99);
    EXPECT_DOUBLE_EQ(NormMinimum(NormCategory::TypesVGDAndPorous), 0.98);
    EXPECT_DOUBLE_EQ(NormMinimum(NormCategory::ColdMixes), 0.96);
}

}  // namespace
