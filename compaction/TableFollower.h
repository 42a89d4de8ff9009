#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class TStringGrid;

// Calls back once the table has settled after a change: a new selection, a
// new archive, moved rows, a changed cell. The table changes a cell at a
// time while an archive renders; whoever shows figures or pictures of its
// records wants them once, after the last change.
class TableFollower final : public QObject {
    Q_OBJECT

public:
    TableFollower(const TStringGrid& grid, std::function<void()> changed, QObject* parent);

    // Drops a call back still to come (the caller has just caught up).
    void Stop() { settle_.stop(); }

private:
    QTimer settle_;
};
