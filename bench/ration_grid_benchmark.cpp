// One ration-grid update: a block changes colour, the grid item gets its new blocks and the window
// draws the frame (the item's repaint and the scene graph's synchronisation). The 500-block grid is
// measured against a 10-block grid of the same block size in the same window; the layout alone
// (the blocks' frames and paints) is measured for both sizes as well.
#include "VelmoraRelay/usage_views/codex_orbit_ration_items.h"
#include "VelmoraRelay/usage_views/codex_ration_grid.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <chrono>

namespace velmora::bench {
namespace ration_grid_benchmark {

// `blocks` blocks of 14 × 12 points, 25 to a row; `step` moves the last used block.
CodexBlockGrid gridOf(int blocks, int step)
{
    QList<int> values;
    values.reserve(blocks);
    const int used = blocks / 2 + step % 2;
    for (int i = 0; i < blocks; ++i)
        values.append(i < used ? 1 : 0);
    CodexBlockGrid grid = codex_ration_grid::miniCellGrid(values, 25, 3, VelmoraRationGridBlockStyle::polished,
                                                          VelmoraWidgetColorPreferences::defaults());
    grid.cellWidth = 14;
    grid.cellHeight = 12;
    grid.rowSpacing = 3;
    return grid;
}

void gridUpdate(benchmark::State& state)
{
    const int blocks = int(state.range(0));
    QQuickWindow window;
    window.resize(440, 360);
    CodexBlockGridItem item(window.contentItem());
    item.setSize(QSizeF(25 * 17, 20 * 15));
    item.setGrid(gridOf(blocks, 0));
    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    window.grabWindow();
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        item.setGrid(gridOf(blocks, ++step));
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["paints"] = double(item.paintCount());
}

void gridLayout(benchmark::State& state)
{
    const int blocks = int(state.range(0));
    int step = 0;
    for (auto _ : state) {
        const QList<VelmoraRationGridBlockShape> shapes = codexBlockGridShapes(gridOf(blocks, ++step));
        benchmark::DoNotOptimize(shapes.constData());
    }
}

// One name per size: the report pairs figures by name.
BENCHMARK(gridUpdate)->Name("BM_RationGridUpdate10")->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(gridUpdate)->Name("BM_RationGridUpdate500")->Arg(500)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(gridLayout)->Name("BM_RationGridLayout10")->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(gridLayout)->Name("BM_RationGridLayout500")->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace ration_grid_benchmark
} // namespace velmora::bench
