/*
 * Turns a burst of table signals into one call: each of the four grid signals restarts a 100 ms
 * single-shot timer, and only its timeout calls back, 100 ms after the last change.
 */
#include "compaction/TableFollower.h"

#include "archive/StringGrid.h"

TableFollower::TableFollower(const TStringGrid& grid, std::function<void()> changed, QObject* parent)
    : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, std::move(changed));
    const auto restart = [this] { settle_.start(); };
    connect(&grid, &TStringGrid::SelectionChanged, this, restart);
    connect(&grid, &TStringGrid::RowCountChanged, this, restart);
    connect(&grid, &TStringGrid::CellsMoved, this, restart);
    connect(&grid, &TStringGrid::CellChanged, this, restart);
}
