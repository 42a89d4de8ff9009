/*
 * Matches the report's decimal-comma notation and gives a match's value and its count of decimals.
 */
#include "report/NumberText.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<NumberText> ParseNumberText(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^-?(?:(?:0|[1-9][0-9]{0,14})(?:,([0-9]{1,15}))?|,([0-9]{1,15}))$)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString c = text;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    // The table's "#.0" gives no digit before the comma below 1: ",5", "-,3".
    const int decimals = static_cast<int>(std::max(match.capturedLength(1), match.capturedLength(2)));
    return NumberText{c.toDouble(), decimals};
}
