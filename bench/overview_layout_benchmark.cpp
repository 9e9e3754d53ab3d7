// The overview's layout work on every draw and drag step: packing the eighteen catalog surfaces into
// cells, fitting their spans to the width, and one step of a resize handle's drag (the page's resize
// preview applied to the displayed layout). The baseline copies the same layout and sorts its
// entries by order, which every layout operation does at least.
#include "VelmoraRelay/overview/velmora_overview_edit_state.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace velmora::bench {
namespace overview_layout_benchmark {

const VelmoraOverviewSurfaceLayout& layout()
{
    static const VelmoraOverviewSurfaceLayout l = VelmoraOverviewSurfaceLayout::defaultLayout();
    return l;
}

void BM_OverviewPack18(benchmark::State& state)
{
    const auto entries = layout().visibleEntries();
    for (auto _ : state) {
        auto plan = VelmoraPackedOverviewPlan::pack(entries, 924, 144);
        benchmark::DoNotOptimize(plan);
    }
}

void BM_OverviewResizeStep(benchmark::State& state)
{
    VelmoraOverviewEditState edit;
    int step = 0;
    for (auto _ : state) {
        edit.resizePreview(VelmoraSurfaceID::runway, (++step & 1) ? VelmoraOverviewSpan::large : VelmoraOverviewSpan::wide);
        auto shown = edit.displayedLayout(layout(), 924, 144);
        benchmark::DoNotOptimize(shown);
    }
}

void BM_OverviewLayoutCopySort(benchmark::State& state)
{
    for (auto _ : state) {
        VelmoraOverviewSurfaceLayout copy = layout();
        copy.entries.detach();
        std::stable_sort(copy.entries.begin(), copy.entries.end(),
                         [](const auto& a, const auto& b) { return a.order < b.order; });
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_OverviewPack18)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewResizeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverviewLayoutCopySort)->Unit(benchmark::kMicrosecond);

} // namespace overview_layout_benchmark

} // namespace velmora::bench
