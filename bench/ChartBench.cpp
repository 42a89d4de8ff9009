// The charts of a full archive: opening one (built and first painted), and
// each frame while the wheel zooms.

#include "BenchWindow.h"

#include "charts/widgets/ChartPanel.h"
#include "charts/widgets/DensityChartView.h"

#include <benchmark/benchmark.h>

#include <QChart>
#include <QCoreApplication>

#include <numeric>

namespace {

// Gives material indices 1 to 4 the same setting, each with an empty name; other indices stay as
// MaterialTable makes them.
MaterialTable LabMaterials() {
    MaterialTable materials;
    for (int m = 1; m <= 4; ++m)
        materials.byIndex[static_cast<std::size_t>(m)] = {QString(), 2400.0, 0.98, std::nullopt};
    return materials;
}

std::vector<int> AllRecords() {
    std::vector<int> records(static_cast<std::size_t>(Archive.Count));
    // Filling through reverse iterators: a count of 3 yields 2, 1, 0.
    std::iota(records.rbegin(), records.rend(), 0);  // newest first, as the table shows them
    return records;
}

void BM_OpenChart2677(benchmark::State& state) {
    FillArchive();
    FakeEnvironment env;
    const std::vector<int> records = AllRecords();
    const MaterialTable materials = LabMaterials();
    // A new panel each pass, so construction, layout and the first paint all fall inside the timed
    // loop.
    for (auto _ : state) {
        ChartPanel panel(env.fileDialogs, env.clipboard, env.messageBoxes);
        panel.resize(1000, 640);
        panel.show();
        panel.Show(Archive, records, materials);
        QCoreApplication::processEvents();
        panel.DensityView->viewport()->repaint();
    }
    // Empties the shared archive so later benchmarks start without these records.
    Archive.Count = 0;
    state.SetLabel("target: < 200 ms, 2677 records drawn and painted");
}
BENCHMARK(BM_OpenChart2677)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ChartZoomFrame2677(benchmark::State& state) {
    FillArchive();
    FakeEnvironment env;
    ChartPanel panel(env.fileDialogs, env.clipboard, env.messageBoxes);
    panel.resize(1000, 640);
    panel.show();
    panel.Show(Archive, AllRecords(), LabMaterials());
    QCoreApplication::processEvents();
    DensityChartView& view = *panel.DensityView;
    // One fixed point off the plot centre, so every step zooms about the same spot.
    const QPointF at = view.chart()->plotArea().center() + QPointF(50, 20);
    int step = 0;
    // 25 wheel steps in, then 25 out: each step zoomed and painted.
    for (auto _ : state) {
        // The comparison is true for steps 0 to 24 and false for 25 to 49, matching the 50
        // iterations.
        view.ZoomAt(at, step++ < 25);
        view.viewport()->repaint();
    }
    Archive.Count = 0;
    state.SetLabel("target: < 16 ms a frame, 50 zoom steps over 2677 records");
}
BENCHMARK(BM_ChartZoomFrame2677)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
