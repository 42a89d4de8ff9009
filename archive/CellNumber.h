#pragma once

// The number a table cell shows: its value as the text rounds it, and the
// decimals the text has. Exports write it as a number, shown alike.
struct CellNumber {
    double value = 0;
    int decimals = 0;

    bool operator==(const CellNumber&) const = default;
};
