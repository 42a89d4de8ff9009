/*
 * Holds and checks the lab's per-material settings. ParseMaterialInput validates one dialog entry
 * and returns the first problem it finds. ParseMaterialTable reads the [Materials] keys of indices
 * 1..16 through a lookup function and keeps what is sound of entries that fail.
 * MaterialTableEntries turns a table back into key texts that ParseMaterialTable reads. Reading
 * and writing go through the settings file with the Profile and Settings helpers.
 */
#include "compaction/MaterialTable.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "archive/MeasurementTexts.h"
#include "platform/Profile.h"

#include <cmath>

namespace {

constexpr double MaxReference = 10000.0;
constexpr double MinK = 0.80;
constexpr double MaxK = 1.20;

// "2400", "2400.5", "2400,5" and blanks around them; nothing for anything else.
std::optional<double> Number(const QString& text) {
    // Comma and point are both accepted as the decimal separator; a value that parses but is not
    // finite is refused.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString Text(double value) {
    // Up to 10 significant digits with no trailing zeros: 2400.5 writes as "2400.5" and 0.98 as
    // "0.98".
    return QString::number(value, 'g', 10);
}

bool KInRange(double k) {
    // The small margin lets typed bounds such as 0,80 and 1,20 pass despite floating-point
    // rounding.
    return k >= MinK - 1e-12 && k <= MaxK + 1e-12;
}

}  // namespace

const MaterialSetting* MaterialTable::Find(int index) const {
    // Index 0 and anything outside 1..16 give null, which CompactionCoefficient and NameOf treat
    // as no setting.
    return index >= FirstMaterial && index <= LastMaterial ? &byIndex[static_cast<std::size_t>(index)] : nullptr;
}

QString MaterialTable::NameOf(int index) const {
    const MaterialSetting* setting = Find(index);
    if (setting && !setting->name.trimmed().isEmpty())
        return setting->name.trimmed();
    // A blank or spaces-only name falls back to the meter's name for the index.
    return MaterialText(static_cast<std::int8_t>(index));
}

double NormMinimum(NormCategory category) {
    switch (category) {
    case NormCategory::DenseTypesAB:
        return 0.99;
    case NormCategory::TypesVGDAndPorous:
        return 0.98;
    case NormCategory::ColdMixes:
        return 0.96;
    }
    // Reached only for a value outside the enumerators; it gives the middle category's 0.98.
    return 0.98;
}

QString NormCategoryText(NormCategory category) {
    switch (category) {
    case NormCategory::DenseTypesAB:
        return QStringLiteral("Плотные горячие смеси типов А и Б (0,99)");
    case NormCategory::TypesVGDAndPorous:
        return QStringLiteral("Типы В, Г, Д, пористые и высокопористые (0,98)");
    case NormCategory::ColdMixes:
        return QStringLiteral("Холодные смеси (0,96)");
    }
    return {};
}

std::variant<MaterialSetting, QString> ParseMaterialInput(const MaterialInput& input) {
    MaterialSetting setting;
    setting.name = input.name.trimmed();
    // A blank field leaves its value unset and is not an error. Text that does not parse gives a
    // message naming the field and the text.
    const auto field = [](const QString& text, const QString& what,
                          std::optional<double>& into) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const std::optional<double> value = Number(text);
        if (!value)
            return QStringLiteral("%1: «%2» — не число.").arg(what, text.trimmed());
        into = value;
        return std::nullopt;
    };
    if (auto error = field(input.reference, QStringLiteral("Эталонная плотность"), setting.reference))
        return *error;
    if (auto error = field(input.minimumK, QStringLiteral("Требуемый Ку"), setting.minimumK))
        return *error;
    if (auto error = field(input.maximumK, QStringLiteral("Верхний предел Ку"), setting.maximumK))
        return *error;
    // Checks run in order and the first one that fails is returned: numbers, reference range, Kу
    // range, limit order, then a reference being needed. For example, minimum "0,98" with a blank
    // reference passes the first four checks and fails the last.
    if (setting.reference && *setting.reference <= 0)
        return QStringLiteral("Эталонная плотность должна быть больше нуля.");
    if (setting.reference && *setting.reference > MaxReference)
        return QStringLiteral("Эталонная плотность не может быть больше 10000 кг/м³.");
    for (const auto& [k, what] : {std::pair{setting.minimumK, QStringLiteral("Требуемый Ку")},
                                  std::pair{setting.maximumK, QStringLiteral("Верхний предел Ку")}})
        if (k && !KInRange(*k))
            return QStringLiteral("%1 должен лежать между 0,80 и 1,20.").arg(what);
    if (setting.minimumK && setting.maximumK && *setting.maximumK < *setting.minimumK)
        return QStringLiteral("Верхний предел Ку меньше требуемого.");
    if ((setting.minimumK || setting.maximumK) && !setting.reference)
        return QStringLiteral("Для требования к Ку нужна эталонная плотность.");
    return setting;
}

MaterialTable ParseMaterialTable(const std::function<QString(const QString& key)>& value) {
    MaterialTable table;
    for (int i = FirstMaterial; i <= LastMaterial; ++i) {
        const MaterialInput input{value(QStringLiteral("Name%1").arg(i)), value(QStringLiteral("Reference%1").arg(i)),
                                  value(QStringLiteral("MinimumK%1").arg(i)),
                                  value(QStringLiteral("MaximumK%1").arg(i))};
        const auto parsed = ParseMaterialInput(input);
        MaterialSetting& setting = table.byIndex[static_cast<std::size_t>(i)];
        if (const auto* ok = std::get_if<MaterialSetting>(&parsed)) {
            setting = *ok;
            continue;
        }
        // A file edited by hand: keep what is sound of it.
        setting.name = input.name.trimmed();
        // Only a reference in (0, 10000] is kept, and the minimum only together with it and within
        // 0.80–1.20. The upper limit is never kept on this path.
        const std::optional<double> reference = Number(input.reference);
        if (reference && *reference > 0 && *reference <= MaxReference) {
            setting.reference = reference;
            const std::optional<double> minimum = Number(input.minimumK);
            if (minimum && KInRange(*minimum))
                setting.minimumK = minimum;
        }
    }
    return table;
}

std::vector<std::pair<QString, QString>> MaterialTableEntries(const MaterialTable& table) {
    std::vector<std::pair<QString, QString>> entries;
    // Four keys per index, 64 in all, in index order.
    for (int i = FirstMaterial; i <= LastMaterial; ++i) {
        const MaterialSetting& s = table.byIndex[static_cast<std::size_t>(i)];
        // Unset values are written as empty strings, which ParseMaterialTable reads back as unset.
        const auto text = [](const std::optional<double>& v) { return v ? Text(*v) : QString(); };
        entries.emplace_back(QStringLiteral("Name%1").arg(i), s.name);
        entries.emplace_back(QStringLiteral("Reference%1").arg(i), text(s.reference));
        entries.emplace_back(QStringLiteral("MinimumK%1").arg(i), text(s.minimumK));
        entries.emplace_back(QStringLiteral("MaximumK%1").arg(i), text(s.maximumK));
    }
    return entries;
}

MaterialTable ReadMaterialTable() {
    return ReadMaterialTableFrom(SettingsPath);
}

MaterialTable ReadMaterialTableFrom(const QString& settingsFile) {
    return ParseMaterialTable([&](const QString& key) {
        // A missing key reads as the empty default, that is, unset.
        return Profile::ReadString(settingsFile, QStringLiteral("Materials"), key, QString(), 257);
    });
}

void WriteMaterialTable(const MaterialTable& table) {
    // Each entry goes through WriteSetting under [Materials], one key at a time.
    for (const auto& [key, value] : MaterialTableEntries(table))
        WriteSetting(QStringLiteral("Materials"), key, value);
}
