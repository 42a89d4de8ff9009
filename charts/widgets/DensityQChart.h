#pragma once

#include "charts/DensityChart.h"

#include <QChart>

#include <memory>

// A density chart as Qt Charts draws it: one line with its points a material
// in the material's colour, the points outside their limits ringed in red,
// the reference density as a thin line and the Kу limits as dashed lines of
// the material's colour, the axes on the chart's ranges. The same chart goes
// to the window, the files and the protocol.

// Each series is named for what it draws ("series", "limit", "outside") and
// keeps the index of its DensitySeries or LimitLine as the property "source".
std::unique_ptr<QChart> MakeDensityQChart(const DensityChart& chart, ChartAxis axis);

// The x a point is drawn at: the time axis shows the meter's own clock, which
// knows no time zones, so its UTC milliseconds become the same wall time
// here; the order axis takes x as it is.
double ShownX(double x, ChartAxis axis);
