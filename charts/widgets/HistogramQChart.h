#pragma once

#include "charts/DensityChart.h"

#include <QChart>

#include <memory>
#include <vector>

// Histograms of density as Qt Charts draws them: the materials' bars side by
// side on shared bins, in the materials' colours, and each material's lower
// limit as a dashed upright line of its colour. Qt Charts puts bars on
// categories only, so the x axis counts bins (bin i centred on i) and its
// labels give the bins' edges in kg/m³; a limit is drawn where its density
// falls between them.
std::unique_ptr<QChart> MakeHistogramQChart(const std::vector<DensityHistogram>& histograms);

// Where a density falls on that axis, for bins from start of the width.
double BinPosition(double density, double start, double width);
