#pragma once

#include <QSqlQueryModel>

// The journal's measurements as the view shows them: the columns of the
// journal's view query, in the texts the main table uses for them.
class JournalMeasurementModel final : public QSqlQueryModel {
    Q_OBJECT

public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
