// The reset surfaces' layout work on every redraw (each minute, and on every resize): the pacing
// guidance chart with its collision-free labels and spread refill badges, the credit expiry
// schedule's view model, and a reset card's text fitting. Each crowded case is measured against the
// same work on empty data in the same run: guidance without credits, a schedule without credits and
// a card large enough that nothing has to shrink or go. The crowded chart's paint is measured in
// bands against whole.
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"
#include "VelmoraRelay/reset_views/velmora_reset_guidance_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"

#include "VelmoraRelay/reset_views/reset_drawing.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace velmora::bench {
namespace reset_layout_benchmark {

constexpr std::int64_t kNow = 1'700'000'000;
constexpr double kDay = 86400;

// Twenty credits, one every 1.4 days across the four weeks: twenty badges and labels that crowd.
CodexResetGuidance crowdedGuidance()
{
    QList<double> expiries;
    for (int k = 1; k <= 20; ++k)
        expiries.append(kNow + k * 1.4 * kDay);
    return *CodexResetGuidance::make(40, 28, kNow, kNow + 3 * kDay, expiries);
}

CodexResetGuidance emptyGuidance() { return *CodexResetGuidance::make(40, 28, kNow, kNow + 3 * kDay, {}); }

void guidanceLayout(benchmark::State& state, const CodexResetGuidance& guidance)
{
    const GuidanceTextContext context{systemResetTextMeasure(), QLocale(QLocale::English), QTimeZone::utc()};
    for (auto _ : state) {
        auto panel = layoutGuidancePanel({guidance, AgentProvider::codex, VelmoraHomeWidgetSize::large,
                                          QSizeF(336, 354), context});
        benchmark::DoNotOptimize(panel);
    }
}

void BM_ResetGuidanceCrowded(benchmark::State& state) { guidanceLayout(state, crowdedGuidance()); }
void BM_ResetGuidanceEmpty(benchmark::State& state) { guidanceLayout(state, emptyGuidance()); }

CodexResetCreditsSnapshot creditsSnapshot(int count)
{
    CodexResetCreditsSnapshot s;
    s.availableCount = count;
    QList<CodexResetCredit> credits;
    for (int k = 0; k < count; ++k) {
        CodexResetCredit c;
        c.grantedAtEpochSeconds = kNow - 86400;
        c.expiresAtEpochSeconds = kNow + 3600 + k * 7 * 3600;
        credits.append(c);
    }
    s.credits = credits;
    s.generatedAtEpochSeconds = kNow - 60;
    s.availability = CodexResetCreditsAvailability::current;
    s.source = QStringLiteral("Codex");
    return s;
}

// The schedule's view model recomputing its card for new credits at the large size.
void scheduleModel(benchmark::State& state, int count)
{
    static ManualClock clock(kNow * 1000);
    VelmoraResetCreditScheduleModel model;
    model.setClock(clock);
    model.setTimeZone(QTimeZone::utc());
    model.setFamily(2);
    model.setWidth(332);
    model.setHeight(350);
    const ResetSurfaceInputs inputs{std::nullopt, creditsSnapshot(count), std::nullopt, AgentProvider::codex};
    for (auto _ : state) {
        model.setInputs(inputs);
        benchmark::DoNotOptimize(model.card());
    }
}

void BM_ResetScheduleCrowded(benchmark::State& state) { scheduleModel(state, 100); }
void BM_ResetScheduleEmpty(benchmark::State& state) { scheduleModel(state, 0); }

// The credits card's text fitting for a hundred credits with a long message.
void cardLayout(benchmark::State& state, QSizeF size)
{
    auto snapshot = creditsSnapshot(100);
    snapshot.message = QStringLiteral("Personal availability from the signed-in Codex account on this computer; "
                                      "credits expire in the order shown and refresh the weekly allowance.");
    const auto content = resetCreditsCardContent(snapshot, kNow, QLocale(QLocale::English), QTimeZone::utc());
    const auto blocks = resetCreditsCardBlocks(content);
    const auto measure = systemResetTextMeasure();
    for (auto _ : state) {
        auto layout = layoutResetCard(size, blocks, measure);
        benchmark::DoNotOptimize(layout);
    }
}

void BM_ResetCardLayoutSmall(benchmark::State& state) { cardLayout(state, QSizeF(170, 170)); }
void BM_ResetCardLayoutLarge(benchmark::State& state) { cardLayout(state, QSizeF(364, 382)); }

// One repaint of the crowded large pacing chart, as its drawing item paints it each minute: in
// bands of device rows against the same drawing painted whole, at a device pixel ratio of 1 and 2.
// Painted whole the raster engine splits its fills across its thread pool, so the time is wall
// time; the banded paint runs on the calling thread alone.
void chartPaint(benchmark::State& state, bool banded)
{
    const double dpr = double(state.range(0));
    const QSizeF size(336, 354);
    const GuidanceTextContext context{systemResetTextMeasure(), QLocale(QLocale::English), QTimeZone::utc()};
    const ResetDrawing drawing =
        layoutGuidancePanel({crowdedGuidance(), AgentProvider::codex, VelmoraHomeWidgetSize::large, size, context}).drawing;
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        if (banded)
            paintResetDrawingInBands(painter, drawing, QRectF(QPointF(0, 0), size));
        else
            paintResetDrawing(painter, drawing);
    }
    benchmark::DoNotOptimize(image.constBits());
}

void BM_ResetChartPaintBanded(benchmark::State& state) { chartPaint(state, true); }
void BM_ResetChartPaintWhole(benchmark::State& state) { chartPaint(state, false); }

BENCHMARK(BM_ResetChartPaintBanded)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetChartPaintWhole)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetGuidanceCrowded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetGuidanceEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetScheduleCrowded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetScheduleEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetCardLayoutSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetCardLayoutLarge)->Unit(benchmark::kMicrosecond);

} // namespace reset_layout_benchmark

} // namespace velmora::bench
