// The kanban page with 500 tasks and 500 worktrees: showing it (the view model's lanes and bucket
// columns, then the QML page drawn once offscreen), and one task change applied to a page that
// shows the board against rebuilding the page from the same snapshot (the baseline). The page's
// build and first frame, its scene items and one frame of the shown page are measured against a
// plain Qt Quick ListView of 500 rows that shows as many rows as the page shows task cards, in
// the same window size (tools/bench.sh draws the frames on OpenGL).
#include "bench_support.h"
#include "scene_item_count.h"

#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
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

constexpr int kWindowWidth = 1480;
constexpr int kWindowHeight = 900;

constexpr char kBoardPage[] = "import QtQuick\nimport Velmora.Board\nVelmoraBoardView { width: 1480; height: 900 }";

// The anchor: a ListView of 500 rows, each a rectangle with a line of text, `rows` of them in sight.
const QByteArray kAnchorList = velmora::bench::anchorListQml(500, 20, "Task", 1480, 900);

// Whether `item` is at least partly inside every clipping item above it (inside a lane's list).
bool inSight(QQuickItem* item)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip() && !above->mapRectToScene(QRectF(0, 0, above->width(), above->height())).intersects(rect))
            return false;
    }
    return rect.intersects(QRectF(0, 0, kWindowWidth, kWindowHeight));
}

// The task cards the page shows: shown delegates named after their card and in sight.
int cardsInSight(QQuickItem* item)
{
    if (!item->isVisible())
        return 0;
    if (item->objectName().startsWith(QLatin1String("VelmoraBoardCard-")))
        return inSight(item) ? 1 : 0;
    int count = 0;
    for (QQuickItem* child : item->childItems())
        count += cardsInSight(child);
    return count;
}

// A QML page on an engine of its own; `page` builds the board page's view model for it.
class PageHost {
public:
    explicit PageHost(const char* qml)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        velmora_symbol_image::install(m_engine);
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(qml, QUrl(QStringLiteral("file:///board_page_benchmark.qml")));
        if (m_component->isError())
            error = m_component->errorString().toStdString();
    }

    // The page under `window`'s content item, or null (with `error`).
    std::unique_ptr<QQuickItem> create(QQuickWindow& window, const QVariantMap& properties)
    {
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(m_component->createWithInitialProperties(properties)));
        if (!item) {
            error = "the page did not load: " + m_component->errorString().toStdString();
            return item;
        }
        item->setParentItem(window.contentItem());
        return item;
    }

    std::string error;

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
};

void drawFrame(QQuickWindow& window)
{
    const QImage image = window.grabWindow();
    benchmark::DoNotOptimize(image.constBits());
}

// How many task cards the board page shows in a window of the benchmarks' size (not timed).
int boardCardsInSight()
{
    Fixture fixture;
    PageHost host(kBoardPage);
    auto page = makePage(fixture, QStringLiteral("workflow"));
    page->setSnapshot(boardSnapshot(fixture.clock.nowEpochSeconds()), {});
    QQuickWindow window;
    window.resize(kWindowWidth, kWindowHeight);
    auto item = host.create(window, {{QStringLiteral("page"), QVariant::fromValue(page.get())}});
    if (!item)
        return 0;
    drawFrame(window);
    return cardsInSight(item.get());
}

// The QML page drawn once in an offscreen window with the whole board (workflow presentation): the
// view model and the view built, and their first frame.
void BM_BoardPageShownOffscreen(benchmark::State& state)
{
    Fixture fixture;
    const VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    PageHost host(kBoardPage);
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    SceneItemCount count;
    int cards = 0;
    for (auto _ : state) {
        auto page = makePage(fixture, QStringLiteral("workflow"));
        page->setSnapshot(snapshot, {});
        QQuickWindow window;
        window.resize(kWindowWidth, kWindowHeight);
        auto item = host.create(window, {{QStringLiteral("page"), QVariant::fromValue(page.get())}});
        if (!item) {
            state.SkipWithError(host.error.c_str());
            return;
        }
        drawFrame(window);
        state.PauseTiming();
        count = countSceneItems(item.get());
        cards = cardsInSight(item.get());
        state.ResumeTiming();
        item.reset();
    }
    state.counters["items"] = count.items;
    state.counters["drawing_items"] = count.drawing;
    state.counters["nodes_at_least"] = count.nodesAtLeast;
    state.counters["cards_in_sight"] = cards;
}
BENCHMARK(BM_BoardPageShownOffscreen)->Unit(benchmark::kMillisecond);

// Baseline: the anchor list built and drawn once the same way, with as many rows in sight as the
// page shows cards.
void BM_BoardAnchorListShownOffscreen(benchmark::State& state)
{
    const int rows = std::max(1, boardCardsInSight());
    PageHost host(kAnchorList.constData());
    if (!host.error.empty()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    SceneItemCount count;
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(kWindowWidth, kWindowHeight);
        auto item = host.create(window, {{QStringLiteral("rows"), rows}});
        if (!item) {
            state.SkipWithError(host.error.c_str());
            return;
        }
        drawFrame(window);
        state.PauseTiming();
        count = countSceneItems(item.get());
        state.ResumeTiming();
        item.reset();
    }
    state.counters["items"] = count.items;
    state.counters["drawing_items"] = count.drawing;
    state.counters["nodes_at_least"] = count.nodesAtLeast;
    state.counters["cards_in_sight"] = rows;
}
BENCHMARK(BM_BoardAnchorListShownOffscreen)->Unit(benchmark::kMillisecond);

// Frames of what `host` builds with `properties`, in a shown window, nothing changed: the scene
// graph drawn and read back each iteration.
void measureShownFrames(benchmark::State& state, PageHost& host, const QVariantMap& properties)
{
    keepFreedMemoryForFrameReadback();
    QQuickWindow window;
    window.resize(kWindowWidth, kWindowHeight);
    auto item = host.create(window, properties);
    if (!item) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    window.show();
    QCoreApplication::processEvents();
    drawFrame(window);
    for (auto _ : state)
        drawFrame(window);
    reportSceneItems(state, item.get());
}

// One frame of the board page in a shown window, nothing changed: the scene graph drawn and read
// back (on OpenGL under tools/bench.sh).
void BM_BoardPageFrame(benchmark::State& state)
{
    Fixture fixture;
    PageHost host(kBoardPage);
    auto page = makePage(fixture, QStringLiteral("workflow"));
    page->setSnapshot(boardSnapshot(fixture.clock.nowEpochSeconds()), {});
    measureShownFrames(state, host, {{QStringLiteral("page"), QVariant::fromValue(page.get())}});
}
BENCHMARK(BM_BoardPageFrame)->Unit(benchmark::kMillisecond);

// Baseline: one frame of the anchor list in the same shown window.
void BM_BoardAnchorListFrame(benchmark::State& state)
{
    const int rows = std::max(1, boardCardsInSight());
    PageHost host(kAnchorList.constData());
    measureShownFrames(state, host, {{QStringLiteral("rows"), rows}});
}
BENCHMARK(BM_BoardAnchorListFrame)->Unit(benchmark::kMillisecond);

// One task marked done on the QML page that shows the board, drawn again: one delegate goes and one
// comes; the baseline is BM_BoardPageShownOffscreen, the page built and drawn anew.
void BM_BoardPageShownOneTaskChange(benchmark::State& state)
{
    Fixture fixture;
    VelmoraBoardSnapshot snapshot = boardSnapshot(fixture.clock.nowEpochSeconds());
    PageHost host(kBoardPage);
    auto page = makePage(fixture, QStringLiteral("workflow"));
    page->setSnapshot(snapshot, {});
    QQuickWindow window;
    window.resize(kWindowWidth, kWindowHeight);
    auto item = host.create(window, {{QStringLiteral("page"), QVariant::fromValue(page.get())}});
    if (!item) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    drawFrame(window);
    bool done = false;
    for (auto _ : state) {
        // The first card of the Needs You lane, which is in sight.
        done = !done;
        snapshot.tasks[0].isDone = done;
        page->setSnapshot(snapshot, {});
        drawFrame(window);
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
