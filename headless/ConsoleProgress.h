#pragma once

#include <QString>

#include <optional>

// How a read-out's progress reads on stderr without a window: on a terminal
// one line that rewrites itself, otherwise a plain line at every tenth.

// "Чтение: 1234 / 2677" ("Reading: 1234 / 2677").
QString ProgressText(int done, int total, bool english);

// The tenth (1 to 10) that done of total has reached, when it is past the
// last one printed; nothing otherwise (or with nothing to count).
std::optional<int> TenthToPrint(int done, int total, int lastPrinted);
