// The kanban page with 500 tasks and 500 worktrees: showing it (the view model's lanes and bucket
// columns, then the QML page drawn once offscreen), and one task change applied to a page that
// shows the board against rebuilding the page from the same snapshot (the baseline).
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace velmora::bench {
namespace board_page_benchmark {

constexpr int kCards = 500;

struct Fixture {
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath(QStringLiteral("defaults.json"))};
    ManualClock clock{1'800'000'000'000};
    ManualScheduler scheduler{clock};
};

VelmoraBoardSnapshot boardSnapshot(std::int64_t now)
{
    QList<VelmoraBoardTask> tasks;
    const CodexTaskPhase phases[] = {CodexTaskPhase::requiresInput, CodexTaskPhase::thinking, CodexTaskPhase::complete,
                                     CodexTaskPhase::idle};
    for (int i = 0; i < kCards; ++i) {
        VelmoraBoardTask task;
        task.task.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i, 12, 10, QLatin1Char('0'));
        task.task.title = QStringLiteral("Refactor module %1 of the relay").arg(i);
        task.task.phase = phases[i % 4];
        task.task.updatedAtEpochSeconds = now - i * 7;
        task.task.provider = agent_provider::allCases()[i % 3];
        task.task.observation = AgentTaskObservation{now - 10, now + 50};
        task.isDone = i % 9 == 8;
        tasks << task;
    }
    QList<VelmoraWorktree> worktrees;
    const auto& buckets = velmora_board_bucket::allCases();
    for (int i = 0; i < kCards; ++i) {
        VelmoraWorktree w;
        w.id = QStringLiteral("wt-%1").arg(i);
        w.name = QStringLiteral("feature-%1").arg(i);
        w.repository = QStringLiteral("relay-%1").arg(i % 12);
        w.branch = QStringLiteral("feature/%1").arg(i);
        w.location = QStringLiteral("projects/feature-%1").arg(i);
        w.sizeBytes = 4096 * (i + 1);
        w.isDirty = i % 4 == 0;
        w.evidence = VelmoraTidewardenEvidence{buckets[i % 5], QStringLiteral("label"), QStringLiteral("note")};
        worktrees << w;
    }
    VelmoraWorktreeInventory fields;
    fields.state = VelmoraWorktreeInventory::State::ready;
    fields.worktrees = worktrees;
    fields.totalWorktreeCount = kCards;
    return VelmoraBoardSnapshot(tasks, now, false, VelmoraWorktreeInventory::make(fields));
}

std::unique_ptr<VelmoraBoardPageModel> makePage(Fixture& fixture, const QString& presentation)
{
    auto page = std::make_unique<VelmoraBoardPageModel>(fixture.defaults, fixture.clock, fixture.scheduler,
                                                        VelmoraBoardPageModel::Actions{});
    page->setPresentationRawValue(presentation);
    return page;
}

// The view model of a page shown afresh with the whole board, in each presentation.
void BM_BoardPageModelShowsTheBoard(benchmark::State& state)
{
    Fixture fixture;
    const VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    const QString presentation = state.range(0) ? QStringLiteral("workflow") : QStringLiteral("buckets");
    for (auto _ : state) {
        auto page = makePage(fixture, presentation);
        page->setSnapshot(snapshot, {});
        benchmark::DoNotOptimize(page->headerCountText());
    }
}
BENCHMARK(BM_BoardPageModelShowsTheBoard)->Arg(1)->Arg(0)->ArgName("workflow")->Unit(benchmark::kMillisecond);

// The QML page drawn once in an offscreen window with the whole board (workflow presentation).
void BM_BoardPageShownOffscreen(benchmark::State& state)
{
    Fixture fixture;
    const VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    velmora_symbol_image::install(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmora.Board\nVelmoraBoardView { width: 1480; height: 900 }",
                      QUrl(QStringLiteral("file:///bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        auto page = makePage(fixture, QStringLiteral("workflow"));
        page->setSnapshot(snapshot, {});
        QQuickWindow window;
        window.resize(1480, 900);
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page.get())}}));
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item) {
            state.SkipWithError("the page did not load");
            return;
        }
        item->setParentItem(window.contentItem());
        benchmark::DoNotOptimize(window.grabWindow());
        root.reset();
    }
}
BENCHMARK(BM_BoardPageShownOffscreen)->Unit(benchmark::kMillisecond);

// One task marked done on the QML page that shows the board, drawn again: one delegate goes and one
// comes; the baseline is BM_BoardPageShownOffscreen, the page built and drawn anew.
void BM_BoardPageShownOneTaskChange(benchmark::State& state)
{
    Fixture fixture;
    VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    velmora_symbol_image::install(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmora.Board\nVelmoraBoardView { width: 1480; height: 900 }",
                      QUrl(QStringLiteral("file:///bench.qml")));
    auto page = makePage(fixture, QStringLiteral("workflow"));
    page->setSnapshot(snapshot, {});
    QQuickWindow window;
    window.resize(1480, 900);
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue(page.get())}}));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
        state.SkipWithError("the page did not load");
        return;
    }
    item->setParentItem(window.contentItem());
    benchmark::DoNotOptimize(window.grabWindow());
    bool done = false;
    for (auto _ : state) {
        // The first card of the Needs You lane, which is in sight.
        done = !done;
        snapshot.tasks[0].isDone = done;
        page->setSnapshot(snapshot, {});
        benchmark::DoNotOptimize(window.grabWindow());
    }
}
BENCHMARK(BM_BoardPageShownOneTaskChange)->Unit(benchmark::kMillisecond);

// One task marked done on a page that shows the board: one card leaves its lane for Done.
void BM_BoardPageOneTaskChange(benchmark::State& state)
{
    Fixture fixture;
    VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    auto page = makePage(fixture, QStringLiteral("workflow"));
    page->setSnapshot(snapshot, {});
    bool done = false;
    for (auto _ : state) {
        done = !done;
        snapshot.tasks[7].isDone = done;
        page->setSnapshot(snapshot, {});
    }
}
BENCHMARK(BM_BoardPageOneTaskChange)->Unit(benchmark::kMicrosecond);

// Baseline: the same change shown by building the page anew from the snapshot.
void BM_BoardPageFullRebuild(benchmark::State& state)
{
    Fixture fixture;
    VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    bool done = false;
    for (auto _ : state) {
        done = !done;
        snapshot.tasks[7].isDone = done;
        auto page = makePage(fixture, QStringLiteral("workflow"));
        page->setSnapshot(snapshot, {});
    }
}
BENCHMARK(BM_BoardPageFullRebuild)->Unit(benchmark::kMicrosecond);

// The search while the user types: a locale-aware case-insensitive test of the query against the
// four searched texts of 500 worktrees.
QStringList searchedTexts()
{
    QStringList texts;
    for (int i = 0; i < kCards; ++i)
        texts << QStringLiteral("relay-feature-%1").arg(i) << QStringLiteral("Velmora Relay")
              << QStringLiteral("feature/ÉCOLE-%1").arg(i) << QStringLiteral("/home/dev/code/relay-feature-%1").arg(i);
    return texts;
}

void BM_BoardQueryMatchesWorktreeTexts(benchmark::State& state)
{
    const QStringList texts = searchedTexts();
    const VelmoraBoardQuery query(QStringLiteral("école-42"));
    for (auto _ : state) {
        int matches = 0;
        for (const QString& text : texts)
            matches += query.matches(text) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_BoardQueryMatchesWorktreeTexts)->Unit(benchmark::kMicrosecond);

// Baseline: the same texts with Qt's locale-blind case folding.
void BM_BoardQueryCaseFoldedBaseline(benchmark::State& state)
{
    const QStringList texts = searchedTexts();
    const QString query = QStringLiteral("école-42");
    for (auto _ : state) {
        int matches = 0;
        for (const QString& text : texts)
            matches += text.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_BoardQueryCaseFoldedBaseline)->Unit(benchmark::kMicrosecond);

} // namespace board_page_benchmark
} // namespace velmora::bench
