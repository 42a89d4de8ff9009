/*
 * Turns LotStatistics into the statistics table's texts and, column for column, the numbers those
 * texts show. LotHeads, LotRowTexts and LotRowNumbers must keep the same columns in the same
 * order: 13 without PWL and 14 with it.
 */
#include "compaction/LotTexts.h"

#include <cmath>

QString DecimalText(double value, int decimals) {
    // Infinities and NaN show as an empty cell.
    if (!std::isfinite(value))
        return QString();
    QString text = QString::number(value, 'f', decimals);
    // The sign goes when only zeros remain besides it and the point. For example, -0.001 at 2
    // decimals gives "-0.00" (5 characters, 3 zeros) and becomes "0.00".
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
        text.remove(0, 1);  // no "-0,00"
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<CellNumber> DecimalNumber(double value, int decimals) {
    if (!std::isfinite(value))
        return std::nullopt;
    // Rounding through the text makes the cell's value equal what is shown; for example, 2351.996
    // at 2 decimals reads back as 2352.
    return CellNumber{QString::number(value, 'f', decimals).toDouble(), decimals};
}

QString VerdictText(const LotStatistics& lot) {
    if (!lot.compaction || !lot.compaction->limited)
        return QString();
    // A lot with no coefficient at all, or whose compaction has no limit, gets no verdict.
    return lot.compaction->passes ? QStringLiteral("соответствует") : QStringLiteral("не соответствует");
}

QString LimitMarkText(LimitMark mark) {
    switch (mark) {
    case LimitMark::Meets:
        return QStringLiteral("да");
    case LimitMark::Outside:
        return QStringLiteral("нет");
    case LimitMark::None:
        break;
    }
    return QString();
}

QStringList LotHeads(bool withPwl) {
    QStringList heads{QStringLiteral("Материал"), QStringLiteral("n"),       QStringLiteral("Удалено"),
                      QStringLiteral("ρ ср., кг/м³"), QStringLiteral("s"),   QStringLiteral("CV, %"),
                      QStringLiteral("ρ мин."),   QStringLiteral("ρ макс."), QStringLiteral("t ср., °C"),
                      QStringLiteral("Ку ср."),   QStringLiteral("Ку мин."), QStringLiteral("Ниже нормы")};
    if (withPwl)
        heads << QStringLiteral("PWL, %");
    heads << QStringLiteral("Вывод");
    return heads;
}

QStringList LotRowTexts(const LotStatistics& lot, const MaterialTable& materials, bool withPwl) {
    // Figures that need a sample are blank for an empty lot. s and CV are blank below 2 samples,
    // where Figures leaves them 0.
    const bool any = lot.count > 0;
    QStringList row{lot.material ? materials.NameOf(*lot.material) : QStringLiteral("Всего"),
                    QString::number(lot.count),
                    QString::number(lot.deleted),
                    any ? DecimalText(lot.mean, 2) : QString(),
                    lot.count >= 2 ? DecimalText(lot.deviation, 2) : QString(),
                    lot.count >= 2 ? DecimalText(lot.variation, 2) : QString(),
                    any ? DecimalText(lot.minimum, 2) : QString(),
                    any ? DecimalText(lot.maximum, 2) : QString(),
                    any ? DecimalText(lot.meanTemperature, 1) : QString()};
    if (lot.compaction) {
        const auto& c = *lot.compaction;
        // The outside column reads like "2 (40,0 %)", and only where a limit applies; a lot
        // without compaction gets three blanks.
        row << DecimalText(c.meanK, 3) << DecimalText(c.minimumK, 3)
            << (c.limited ? QStringLiteral("%1 (%2 %)").arg(c.outside).arg(DecimalText(c.share, 1)) : QString());
    } else {
        row << QString() << QString() << QString();
    }
    if (withPwl)
        row << (lot.pwl ? DecimalText(lot.pwl->percent, 1) : QString());
    row << VerdictText(lot);
    return row;
}

std::vector<std::optional<CellNumber>> LotRowNumbers(const LotStatistics& lot, bool withPwl) {
    const bool any = lot.count > 0;
    const bool spread = lot.count >= 2;
    // when() takes its value eagerly, so the compaction and PWL arguments below check the optional
    // before reading from it.
    const auto when = [](bool shown, double value, int decimals) {
        return shown ? DecimalNumber(value, decimals) : std::nullopt;
    };
    // The material, outside and verdict columns are texts only and carry no number.
    std::vector<std::optional<CellNumber>> row{std::nullopt,
                                               CellNumber{static_cast<double>(lot.count), 0},
                                               CellNumber{static_cast<double>(lot.deleted), 0},
                                               when(any, lot.mean, 2),
                                               when(spread, lot.deviation, 2),
                                               when(spread, lot.variation, 2),
                                               when(any, lot.minimum, 2),
                                               when(any, lot.maximum, 2),
                                               when(any, lot.meanTemperature, 1),
                                               when(lot.compaction.has_value(), lot.compaction ? lot.compaction->meanK : 0, 3),
                                               when(lot.compaction.has_value(), lot.compaction ? lot.compaction->minimumK : 0, 3),
                                               std::nullopt};
    // Pushed at the same place as the PWL text, so that texts and numbers stay aligned.
    if (withPwl)
        row.push_back(when(lot.pwl.has_value(), lot.pwl ? lot.pwl->percent : 0, 1));
    row.push_back(std::nullopt);
    return row;
}
