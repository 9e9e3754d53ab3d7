// Laying out the weekly budget's bars: one week's day segments walked in the local calendar and
// every bar's layers worked out (eight days from a week that starts at 09:00, in the luminous
// edges finish, with a pace line, an expected reset and a credit expiry), against the layers of
// one bar alone. The ratio says what a week costs over a single day. And one bar's paint, in bands
// and whole.
#include "bench_support.h"

#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTimeZone>

namespace velmora::bench {
namespace daily_budget_bar_benchmark {

// Tuesday 9 June 2026, 09:00 in Berlin, and two and a quarter days later.
constexpr std::int64_t kWeekStart = 1'780'988'400;
constexpr std::int64_t kNow = kWeekStart + 2 * 86400 + 6 * 3600;

CodexUsageWindow week()
{
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = 0.55;
    w.durationMinutes = 10080;
    w.resetAtEpochSeconds = kWeekStart + 10080 * 60;
    return w;
}

CodexDailyBudgetBarInput barFor(const CodexDailyBudgetSegment& segment, const QTimeZone& zone)
{
    CodexDailyBudgetBarInput input;
    input.segment = segment;
    input.fillColor = segment.usageFraction > segment.elapsedFraction ? VelmoraSystemColor::orange() : VelmoraSystemColor::cyan();
    input.barStyle = VelmoraWeeklyBudgetBarStyle::luminousEdges;
    input.usesResetAwareCorners = true;
    input.expectedResetBottomFraction = segment.isCurrent ? std::optional<double>(0.75) : std::nullopt;
    input.creditExpiryEpochSeconds = {kNow + 86400};
    input.timeZone = zone;
    input.usageColor = VelmoraSystemColor::cyan();
    input.paceColor = VelmoraSystemColor::purple();
    input.resetLineColor = VelmoraSystemColor::red();
    return input;
}

void weekOfBars(benchmark::State& state)
{
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const CodexUsageWindow w = week();
    qsizetype layers = 0;
    for (auto _ : state) {
        const QList<CodexDailyBudgetSegment> segments = w.dailyBudgetSegments(kNow, zone);
        for (const CodexDailyBudgetSegment& segment : segments) {
            const CodexDailyBudgetBarLayers bar = codexDailyBudgetBarLayers(barFor(segment, zone), 36, 160);
            layers += bar.layers.size();
            benchmark::DoNotOptimize(bar.layers.constData());
        }
    }
    state.counters["layers_per_week"] = benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
}

void oneBar(benchmark::State& state)
{
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QList<CodexDailyBudgetSegment> segments = week().dailyBudgetSegments(kNow, zone);
    const CodexDailyBudgetBarInput input = barFor(segments[2], zone);
    for (auto _ : state) {
        const CodexDailyBudgetBarLayers bar = codexDailyBudgetBarLayers(input, 36, 160);
        benchmark::DoNotOptimize(bar.layers.constData());
    }
}

// One repaint of the current day's bar at a card's size (44 × 320), as its item paints it each
// minute, in bands against whole, at a device pixel ratio of 1 and 2. Wall time: painted whole the
// raster engine splits its fills across its thread pool.
void barPaint(benchmark::State& state, bool banded)
{
    const double dpr = double(state.range(0));
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QList<CodexDailyBudgetSegment> segments = week().dailyBudgetSegments(kNow, zone);
    CodexDailyBudgetBarItem item;
    item.setSize(QSizeF(44, 320));
    item.setInput(codexDailyBudgetBarInputMap(barFor(segments[2], zone)));
    QImage image((item.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        if (banded)
            item.paint(&painter);
        else
            item.paint(&painter, 1 << 20);
    }
    benchmark::DoNotOptimize(image.constBits());
}

void BM_DailyBudgetBarPaintBanded(benchmark::State& state) { barPaint(state, true); }
void BM_DailyBudgetBarPaintWhole(benchmark::State& state) { barPaint(state, false); }

BENCHMARK(BM_DailyBudgetBarPaintBanded)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DailyBudgetBarPaintWhole)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(weekOfBars)->Name("BM_DailyBudgetWeekOfBars")->Unit(benchmark::kMicrosecond);
BENCHMARK(oneBar)->Name("BM_DailyBudgetOneBar")->Unit(benchmark::kMicrosecond);

} // namespace daily_budget_bar_benchmark
} // namespace velmora::bench
