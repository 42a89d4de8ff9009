#pragma once

#include <QString>

class QTableWidgetItem;

// A table cell the user reads and selects but does not edit; a number's
// text stands at the right.
QTableWidgetItem* ReadOnlyCell(const QString& text, bool number = false);
