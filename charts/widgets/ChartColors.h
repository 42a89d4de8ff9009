#pragma once

#include <QColor>

// The colour of a material's (by its index) series, bars and lines, the same on every chart
// of the program so that a material reads the same everywhere: well apart
// from each other on white and in grey print, and none of them the red of
// the marks of points outside their limits.
QColor MaterialColor(int material);

// Points outside their limits.
inline const QColor OutsideColor{0xd0, 0x10, 0x10};
