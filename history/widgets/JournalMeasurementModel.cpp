/*
 * Reformats the columns of the journal's view query for display. It right-aligns the numeric
 * columns and turns the measured-at value into dd.MM.yyyy text. Density and temperature get the
 * main table's formatting, the material gets its name, and deleted rows get a word. Every other
 * role and column passes through to QSqlQueryModel unchanged.
 */
#include "history/widgets/JournalMeasurementModel.h"

#include "archive/MeasurementTexts.h"

#include <QDateTime>

#include <array>

namespace {

// These indexes must match the order of the view query's columns; Columns counts them and sizes
// the header array.
enum Column { Number, MeasuredAtColumn, Density, Material, Temperature, Deleted, Meter, Columns };

}  // namespace

QVariant JournalMeasurementModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole && (index.column() == Number || index.column() == Density ||
                                          index.column() == Temperature))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Only display text is rewritten; alignment for the numeric columns is answered above, and
    // every other role comes from the base model.
    if (role != Qt::DisplayRole)
        return QSqlQueryModel::data(index, role);
    const QVariant value = QSqlQueryModel::data(index, role);
    switch (index.column()) {
    case MeasuredAtColumn: {
        // A NULL timestamp is how the journal stores an impossible date or time, so it gets a word
        // instead of an empty cell.
        if (value.isNull())
            return QStringLiteral("дата невозможна");
        // The value may arrive either as a QDateTime or as text in the journal's stored
        // "yyyy-MM-dd HH:mm:ss" form; both end up in the same shown format.
        const QDateTime at = value.metaType().id() == QMetaType::QDateTime
                                 ? value.toDateTime()
                                 : QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case Density:
        // NULL density or temperature shows as an empty cell rather than a formatted zero.
        return value.isNull() ? QString() : FormatDensity(value.toFloat());
    case Material:
        return MaterialText(static_cast<std::int8_t>(value.toInt()));
    case Temperature:
        return value.isNull() ? QString() : FormatTemperature(value.toFloat());
    case Deleted:
        return value.toInt() != 0 ? QStringLiteral("удалена") : QString();
    default:
        return value;
    }
}

QVariant JournalMeasurementModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const std::array<const char*, Columns> heads{"№", "Время измерения", "Плотность, кг/м³", "Материал",
                                                        "Темп., °C", "Удалена", "Прибор"};
    // Only horizontal display headers within the seven known columns are replaced; anything else,
    // such as vertical headers, falls back to the base model.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columns)
        return QString::fromUtf8(heads[static_cast<std::size_t>(section)]);
    return QSqlQueryModel::headerData(section, orientation, role);
}
