/*
 * Stores the table as rows_ of cells, indexed by row and then by column, with records_ running
 * alongside to map each row to an archive record. rowCount_ bounds only the selection and row
 * moves; storage grows on writes and is never cut. Views learn of changes through signals:
 * CellChanged for a text change, RowCountChanged, SelectionChanged whenever KeepSelection alters
 * the range, and CellsMoved after a move. KeepSelection runs again after every change to the row
 * count or the fixed rows, so the selection stays among the data rows.
 */
#include "archive/StringGrid.h"

#include <algorithm>

TStringGrid::TStringGrid(int colCount, int rowCount, QObject* parent)
    : QObject(parent), colCount_(colCount), rowCount_(std::max(rowCount, 0)) {
    // Fits the initial 2..2 selection to the given size; with fewer than three rows it becomes
    // empty, as Top 2 and Bottom 1.
    KeepSelection(selTop_, selBottom_);
}

void TStringGrid::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    // An unchanged count emits nothing and keeps the selection as it is.
    if (rows == rowCount_)
        return;
    const int old = rowCount_;
    rowCount_ = rows;
    Q_EMIT RowCountChanged(old, rows);
    KeepSelection(selTop_, selBottom_);
}

void TStringGrid::SetFixedRows(int rows) {
    fixedRows_ = std::max(rows, 0);
    KeepSelection(selTop_, selBottom_);
}

QString TStringGrid::Cells(int col, int row) const {
    // Bounds come from storage, not from rowCount_, so cells beyond the row count still read back.
    if (col < 0 || col >= colCount_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    return rows_[row][col].text;
}

std::optional<CellNumber> TStringGrid::Number(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return std::nullopt;
    return rows_[row][col].number;
}

TStringGrid::Cell* TStringGrid::CellSlot(int col, int row) {
    if (col < 0 || col >= colCount_ || row < 0)
        return nullptr;
    // Writing past storage appends full-width rows of empty cells up to the row written.
    if (row >= static_cast<int>(rows_.size()))
        rows_.resize(row + 1, std::vector<Cell>(colCount_));
    return &rows_[row][col];
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    SetCells(col, row, text, std::nullopt);
}

void TStringGrid::SetCells(int col, int row, const QString& text, std::optional<CellNumber> number) {
    Cell* slot = CellSlot(col, row);
    if (!slot)
        return;
    // The number is replaced even when the text is unchanged, but only a change of text emits a
    // signal.
    slot->number = number;
    if (slot->text == text)
        return;
    slot->text = text;
    Q_EMIT CellChanged(col, row);
}

TStringGrid::TGridRect TStringGrid::Selection() const {
    // Left is always 1, because FixedCols returns 1.
    return {FixedCols(), selTop_, colCount_ - 1, selBottom_};
}

void TStringGrid::SelectRows(int from, int to) {
    KeepSelection(std::min(from, to), std::max(from, to));
}

void TStringGrid::KeepSelection(int top, int bottom) {
    const int first = fixedRows_;
    const int last = rowCount_ - 1;
    // With no data rows, for example a row count of 2 with 2 fixed rows, the result is Top 2 and
    // Bottom 1, the empty selection.
    if (last < first) {
        top = first;
        bottom = first - 1;
    } else {
        // Bottom is held at or below last and at or above top. On data rows 2..9, SelectRows(5, 3)
        // gives 3..5 and SelectRows(1, 20) gives 2..9.
        top = std::clamp(top, first, last);
        bottom = std::clamp(bottom, top, last);
    }
    if (top == selTop_ && bottom == selBottom_)
        return;
    selTop_ = top;
    selBottom_ = bottom;
    Q_EMIT SelectionChanged();
}

int TStringGrid::RowRecord(int row) const {
    // Rows never assigned a record read as -1.
    return row >= 0 && row < static_cast<int>(records_.size()) ? records_[row] : -1;
}

void TStringGrid::SetRowRecord(int row, int record) {
    if (row < 0)
        return;
    if (row >= static_cast<int>(records_.size()))
        records_.resize(row + 1, -1);
    records_[row] = record;
}

void TStringGrid::MoveColumn(int from, int to) {
    // Column 0 stays fixed, so moves from it or to it are ignored. Every stored row is rotated,
    // the header rows included.
    if (from == to || from < FixedCols() || to < FixedCols() || from >= colCount_ || to >= colCount_)
        return;
    for (std::vector<Cell>& row : rows_) {
        if (from < to)
            std::rotate(row.begin() + from, row.begin() + from + 1, row.begin() + to + 1);
        else
            std::rotate(row.begin() + to, row.begin() + from, row.begin() + from + 1);
    }
    Q_EMIT CellsMoved();
}

void TStringGrid::MoveRow(int from, int to) {
    if (from == to || from < fixedRows_ || to < fixedRows_ || from >= rowCount_ || to >= rowCount_)
        return;
    // Grows rows_ and records_ so that both rotations reach from and to; rows inside rowCount_
    // that were never written would otherwise be out of range.
    CellSlot(0, std::max(from, to));  // both rows exist in storage from here on
    if (static_cast<int>(records_.size()) <= std::max(from, to))
        records_.resize(std::max(from, to) + 1, -1);
    const auto rotate = [from, to](auto& rows) {
        if (from < to)
            std::rotate(rows.begin() + from, rows.begin() + from + 1, rows.begin() + to + 1);
        else
            std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
    };
    rotate(rows_);
    // records_ rotates with the cells, so RowRecord follows its row.
    rotate(records_);
    Q_EMIT CellsMoved();
}
