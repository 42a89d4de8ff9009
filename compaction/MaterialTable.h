#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

// What the lab sets for each material the meter knows by index (1 to 16):
// a name of its own, the reference density (of the laboratory-compacted
// sample, kg/m³), the required minimum compaction coefficient
// Kу = ρ / ρref (none: no verdict) and optionally an upper limit.
struct MaterialSetting {
    QString name;  // empty: the meter's own name
    std::optional<double> reference;
    std::optional<double> minimumK;
    std::optional<double> maximumK;
};

inline constexpr int FirstMaterial = 1;
inline constexpr int LastMaterial = 16;

struct MaterialTable {
    std::array<MaterialSetting, LastMaterial + 1> byIndex;  // [0] unused

    // The setting of a material index, or nothing outside 1..16.
    const MaterialSetting* Find(int index) const;
    // The lab's name, or the meter's where the lab gave none.
    QString NameOf(int index) const;
};

// The minimum Kу of the road norms' categories of hot and cold mixes.
enum class NormCategory {
    DenseTypesAB,           // dense hot mixes of types А and Б: 0.99
    TypesVGDAndPorous,      // types В, Г, Д, porous and highly porous: 0.98
    ColdMixes,              // 0.96
};
double NormMinimum(NormCategory category);
QString NormCategoryText(NormCategory category);

// The dialog's texts for one material, as typed ("2400", "0,98").
struct MaterialInput {
    QString name;
    QString reference;
    QString minimumK;
    QString maximumK;
};
// The setting, or a message that says what is wrong with the input: text
// where a number belongs, 0 or a negative density, one above 10000 kg/m³,
// a Kу outside 0.80–1.20, an upper limit below the minimum, a limit without
// a reference density.
std::variant<MaterialSetting, QString> ParseMaterialInput(const MaterialInput& input);

// The settings file's [Materials] section: Name<i>, Reference<i>,
// MinimumK<i>, MaximumK<i> for i = 1..16; values that do not parse or lie
// outside the ranges above read as not set.
MaterialTable ParseMaterialTable(const std::function<QString(const QString& key)>& value);
// The keys and values to write, in order.
std::vector<std::pair<QString, QString>> MaterialTableEntries(const MaterialTable& table);

// From the program's settings file, or from another one.
MaterialTable ReadMaterialTable();
MaterialTable ReadMaterialTableFrom(const QString& settingsFile);
void WriteMaterialTable(const MaterialTable& table);
