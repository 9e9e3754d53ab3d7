// One usage-surface update: the content state changes (the week's usage moves), the surface's view
// model derives everything again and the window brings the pace lanes' nodes up to date. The figure
// is the view model's recomputation plus the scene graph's synchronisation of that frame. The
// baseline derives the same numbers and texts (surface, header, lanes) with no view at all.
#include "bench_support.h"

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_pace_lanes.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace velmora::bench {
namespace usage_surface_benchmark {

// One fixed instant, in epoch seconds, feeds the generated states, the view model's clock and the
// baseline, so the derived numbers do not depend on when the benchmark runs.
constexpr std::int64_t kNow = 1'700'000'000;

CodexUsageWindow window(CodexUsageHorizon horizon, double used, double elapsed, std::int64_t minutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = elapsed;
    w.durationMinutes = minutes;
    // The reset lies ahead of kNow by the part of the window not yet elapsed. For the week, 0.75
    // of 10080 minutes times 60 gives 453,600 seconds.
    w.resetAtEpochSeconds = kNow + std::int64_t((1 - elapsed) * double(minutes) * 60);
    return w;
}

// A state with three windows; `step` moves the week's usage.
VelmoraContentState stateAt(int step)
{
    CodexUsageSnapshot usage;
    usage.windows = {window(CodexUsageHorizon::fiveHour, 0.62, 0.5, 300),
                     window(CodexUsageHorizon::week, 0.30 + 0.01 * (step % 2), 0.25, 10080),
                     window(CodexUsageHorizon::today, 0.40, 0.4, 1440)};
    usage.generatedAtEpochSeconds = kNow;
    VelmoraContentState state;
    state.generatedAtEpochSeconds = kNow;
    state.usage = usage;
    return state;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Holds one shown window with the surface in it. Callers must check error() before update(): when
// the QML cannot be created the constructor returns early and m_model stays null.
class SurfaceWindow {
public:
    SurfaceWindow()
    {
        // The import path has to be set before the component is created, or the Velmora.UsageViews
        // import below would not be found in the resources.
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        velmora_symbol_image::install(m_engine);
        QQmlComponent component(&m_engine);
        component.setData(QStringLiteral(R"(
import QtQuick
import Velmora.UsageViews

Rectangle {
    color: "#1b2340"
    UsageSurface {
        objectName: "surface"
        x: 16; y: 16
        width: 332; height: 138
        surfaceID: %1
        family: 1
    }
}
)")
                              .arg(int(VelmoraSurfaceID::paceCompare))
                              .toUtf8(),
                          QUrl(QStringLiteral("file:///usage_surface_benchmark.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            m_error = component.errorString().toStdString();
            return;
        }
        // Leaves the same 16 pixel margin on every side of the surface: 16 + 332 + 16 = 364 and 16
        // + 138 + 16 = 170.
        m_window.resize(364, 170);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        QQuickItem* surface = m_root->findChild<QQuickItem*>(QStringLiteral("surface"));
        m_model = qobject_cast<CodexUsageSurfaceViewModel*>(surface->property("viewModel").value<QObject*>());
        m_model->setClock(&m_clock);
        m_model->setContentState(stateAt(0));
        // A direct connection runs the handler in the thread that emits the signal, at that
        // moment. With a threaded render loop a queued one would run later in the GUI thread and
        // record the wrong time.
        QObject::connect(&m_window, &QQuickWindow::beforeSynchronizing, &m_window,
                         [this] { m_syncStart = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::afterSynchronizing, &m_window,
                         [this] { m_syncEnd = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
        m_window.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Draws a first frame outside the measurement, so update() times changes to an existing
        // scene and not its first construction.
        m_window.grabWindow();
    }

    const std::string& error() const { return m_error; }

    // One update: the recomputation's and the synchronisation's duration in seconds.
    std::pair<double, double> update(int step)
    {
        const auto start = std::chrono::steady_clock::now();
        m_model->setContentState(stateAt(step));
        // The recomputation is finished inside the first interval, before the frame is requested.
        m_model->refresh();
        const auto derived = std::chrono::steady_clock::now();
        // Grabbing renders a frame before it returns, so both synchronisation stamps belong to
        // this update when they are read below.
        const QImage image = m_window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
        // Only the span between the two stamps counts for the frame; drawing and reading back the
        // image are left out.
        return {seconds(derived - start), seconds(m_syncEnd - m_syncStart)};
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    // Declared after the engine and the window, so it is destroyed before them.
    std::unique_ptr<QQuickItem> m_root;
    CodexUsageSurfaceViewModel* m_model = nullptr;
    ManualClock m_clock{kNow * 1000};
    std::string m_error;
    std::chrono::steady_clock::time_point m_syncStart;
    std::chrono::steady_clock::time_point m_syncEnd;
};

void usageSurfaceUpdate(benchmark::State& state)
{
    SurfaceWindow window;
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    int step = 0;
    double derive = 0;
    double sync = 0;
    for (auto _ : state) {
        // The constructor already showed step 0, so counting starts at 1 and the first iteration
        // is a real change.
        const auto [derived, synchronised] = window.update(++step);
        state.SetIterationTime(derived + synchronised);
        derive += derived;
        sync += synchronised;
    }
    // The sums are in seconds; kAvgIterations divides them by the iteration count. A total of
    // 0.002 s over 100 iterations reports 20.
    state.counters["derive_us"] = benchmark::Counter(derive * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["sync_us"] = benchmark::Counter(sync * 1e6, benchmark::Counter::kAvgIterations);
}

void usageNumbersOnly(benchmark::State& state)
{
    // Looked up once, outside the loop, so the baseline's time holds only the derivation.
    const VelmoraSurfaceDescriptor descriptor = *velmora_surface_catalog::descriptor(VelmoraSurfaceID::paceCompare);
    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::load();
    int step = 0;
    for (auto _ : state) {
        const CodexUsageSurface surface(stateAt(++step), descriptor, CodexUsagePresentation::homeMedium);
        const CodexUsageSnapshot snapshot = surface.usageSnapshot(kNow);
        const CodexUsageSurfaceHeader header = surface.header(kNow);
        const CodexUsageHeaderContent content = CodexUsageHeader{
            descriptor.displayName, snapshot, surface.focusWindow(), header.compact, kNow, std::nullopt,
            header.showsRemainingOnRight}.content(kNow, colors);
        const CodexPaceLanesLayout lanes = codexPaceLanesLayout({snapshot, CodexUsagePresentation::homeMedium, kNow, 332, 100, 14}, colors);
        const QString summary = surface.accessibilitySummary(kNow);
        benchmark::DoNotOptimize(content.remainingText.constData());
        benchmark::DoNotOptimize(lanes.lanes.constData());
        benchmark::DoNotOptimize(summary.constData());
    }
}

// Manual time makes the library use the value given to SetIterationTime, not the whole loop body
// with its image grab.
BENCHMARK(usageSurfaceUpdate)->Name("BM_UsageSurfaceUpdate")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(usageNumbersOnly)->Name("BM_UsageNumbersOnly")->Unit(benchmark::kMicrosecond);

} // namespace usage_surface_benchmark
} // namespace velmora::bench
