#pragma once

#include "report/ReportTemplate.h"

#include <QString>

// A report's texts stay on one line of their place: a text wider than its
// place at the template's font is set smaller, a pixel at a time, down to
// MinFitPixels (a deleted record's date, "19 янв 2011 - удалена", in its
// 29 mm column); what is still too wide there is cut at the place's edges
// by whoever draws it, never wrapped onto a second line.

inline constexpr int MinFitPixels = 7;

// The template font height (negative: pixels at 96 dpi, positive: points)
// at which text fits on one line in width layout units, room for the frame
// kept: the style's own height when it fits, else the largest pixel height
// that does, but no smaller than MinFitPixels.
int FittingFontHeight(const TextObject& style, const QString& text, double width);
