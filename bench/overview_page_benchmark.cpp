// The overview page with all eighteen catalog surfaces on it, in a shown 1920 × 1080 window:
// building the page (the view, its model, eighteen cards with a plain surface view each, and the
// first frame), against one task changing state and the frame after it, and in edit mode one step
// of a card drag (the preview order and the frame after it). The counters give the page's items
// and a lower bound of its scene-graph nodes, from what the public item API tells: every item that
// draws brings at least one node, every clipping item a clip node and every translucent item an
// opacity node (transform nodes and the nodes inside text and images are not counted).
// One frame of the settled page (the build's glides ended) is measured against a plain Qt Quick
// ListView with as many rows as the page shows cards, in the same window (tools/bench.sh draws both
// on OpenGL); its "layers" counter gives the offscreen layers the page draws each frame. With the
// background on, every frame shows the aurora one thirtieth of a second further on, as the
// running program draws it, asked to shade `aurora_scale` percent of the pixels on each side (100:
// every pixel, by the scene graph's own colour effect; 50 is what the program asks). As in the
// program, the process gives Mesa's rasteriser its one thread (benchmark_main.cpp), the aurora
// shades fewer texels where the processor rasterises the window, and it draws the page's canvas
// and veil in its own pass where it can: the "aurora_texels" counter gives the texels it shaded
// and "backdrop_in_aurora" whether it drew the canvas and veil.
#include "bench_support.h"
#include "scene_item_count.h"

#include "VelmoraRelay/atmosphere/aurora_payday_reduced_effect.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace velmora::bench {
namespace overview_page_benchmark {

constexpr char kSurface[] = R"(
import QtQuick
Rectangle {
    property QtObject relayModel: null
    property int surfaceID: -1
    property int family: -1
    anchors.fill: parent
    color: "#223344"
    Text { anchors.centerIn: parent; color: "white"; text: "surface " + parent.surfaceID }
}
)";

// A surface drawn as the widgets draw theirs: its content kept inside the widget margins.
constexpr char kPaddedSurface[] = R"(
import QtQuick
Item {
    property QtObject relayModel: null
    property int surfaceID: -1
    property int family: -1
    anchors.fill: parent
    Column {
        x: 16; y: 16
        width: parent.width - 32
        spacing: 6
        Text { color: "#1c1c1e"; font.pixelSize: 13; font.weight: Font.DemiBold; text: "Surface " + surfaceID }
        Text { color: "#1c1c1e"; font.pixelSize: 22; text: (surfaceID * 7 % 100) + "%" }
        Rectangle {
            width: parent.width; height: 6; radius: 3; color: "#e5e5ea"
            Rectangle { width: parent.width * 0.6; height: parent.height; radius: 3; color: "#34c759" }
        }
    }
}
)";

QString everySurfaceLayout()
{
    VelmoraOverviewSurfaceLayout layout = VelmoraOverviewSurfaceLayout::catalogDefaultLayout();
    for (const VelmoraOverviewSurfaceLayout::Entry& entry : VelmoraOverviewSurfaceLayout::catalogDefaultLayout().entries)
        layout.setVisible(true, entry.surfaceID);
    return layout.encodedString();
}

VelmoraContentState stateWithTasks(CodexTaskPhase firstPhase)
{
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 8; ++i) {
        CodexTaskSnapshot task;
        task.id = QStringLiteral("task-%1").arg(i);
        task.title = QStringLiteral("Task %1").arg(i);
        task.phase = i == 0 ? firstPhase : CodexTaskPhase::thinking;
        task.updatedAtEpochSeconds = 1'700'000'000 + i;
        tasks.append(task);
    }
    return VelmoraContentState(tasks, {});
}

// Shows `window` and waits until the display exposes it, at most half a minute: a window not yet
// exposed is grabbed on the calling thread, not drawn by its render thread, which is not the frame
// measured here. False when it is not exposed in time.
bool showExposed(QQuickWindow& window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.isExposed() && waited.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return window.isExposed();
}

class PageWindow {
public:
    // Every card shows a surface that fills it edge to edge, or with `padded` one that keeps its
    // content inside the widget margins; without `backdrop` the page draws no background.
    explicit PageWindow(bool padded = false, bool backdrop = true) : m_backdrop(backdrop)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page's buttons draw their symbols through the provider the main window installs.
        velmora_symbol_image::install(m_engine);
        writeFile(m_folder.path() + QStringLiteral("/Surface.qml"), padded ? kPaddedSurface : kSurface);
        m_surface = QUrl::fromLocalFile(m_folder.path() + QStringLiteral("/Surface.qml"));
        m_window.resize(1920, 1080);
        m_exposed = showExposed(m_window);
    }
    ~PageWindow() { m_page.reset(); }

    // Builds the page and draws its first frame; false (with `error`) when the page does not load.
    bool build()
    {
        m_page.reset();
        if (!m_exposed) {
            error = "the window was not exposed";
            return false;
        }
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Overview\nVelmoraOverviewView {}\n",
                          QUrl(QStringLiteral("file:///overview_page_benchmark.qml")));
        m_page.reset(qobject_cast<QQuickItem*>(component.create()));
        auto* model = m_page ? m_page->property("model").value<VelmoraOverviewPage*>() : nullptr;
        if (!model) {
            error = component.errorString().toStdString();
            return false;
        }
        const QUrl surface = m_surface;
        model->setSurfaceViews([surface](VelmoraSurfaceID) { return surface; });
        model->setSourceState(stateWithTasks(CodexTaskPhase::thinking));
        m_page->setProperty("layoutRawValue", everySurfaceLayout());
        m_page->setProperty("showsBackground", m_backdrop);
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        frame();
        return true;
    }
    VelmoraOverviewPage* model() const { return m_page->property("model").value<VelmoraOverviewPage*>(); }
    QQuickWindow& window() { return m_window; }
    QQuickItem* page() const { return m_page.get(); }
    void frame()
    {
        const QImage image = m_window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    std::string error;

private:
    ScratchFolder m_folder;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QUrl m_surface;
    bool m_backdrop = true;
    bool m_exposed = false;
    std::unique_ptr<QQuickItem> m_page;
};

void BM_OverviewPageBuild18(benchmark::State& state)
{
    PageWindow window;
    for (auto _ : state) {
        if (!window.build()) {
            state.SkipWithError(window.error.c_str());
            return;
        }
    }
    state.counters["cards"] = window.model()->cardModel().rowCount();
    reportSceneItems(state, window.page());
}
BENCHMARK(BM_OverviewPageBuild18)->Unit(benchmark::kMillisecond);

void BM_OverviewPageOneTaskChange18(benchmark::State& state)
{
    PageWindow window;
    if (!window.build()) {
        state.SkipWithError(window.error.c_str());
        return;
    }
    bool complete = false;
    for (auto _ : state) {
        complete = !complete;
        window.model()->setSourceState(stateWithTasks(complete ? CodexTaskPhase::complete : CodexTaskPhase::thinking));
        window.frame();
    }
    state.counters["cards"] = window.model()->cardModel().rowCount();
}
BENCHMARK(BM_OverviewPageOneTaskChange18)->Unit(benchmark::kMillisecond);

// Edit mode with every card's controls; each step moves the dragged first card over another card
// and back, so every step draws a new preview order.
void BM_OverviewPageEditModeDragStep18(benchmark::State& state)
{
    PageWindow window;
    if (!window.build()) {
        state.SkipWithError(window.error.c_str());
        return;
    }
    VelmoraOverviewPage* model = window.model();
    model->beginCustomization();
    window.frame();
    const QList<VelmoraOverviewCard> cards = model->cardModel().cards();
    if (cards.size() < 3) {
        state.SkipWithError("too few cards");
        return;
    }
    const int dragged = static_cast<int>(cards.front().surfaceID);
    const QPointF start = cards.front().frame.center();
    const QPointF other = cards.at(2).frame.center();
    bool away = false;
    for (auto _ : state) {
        away = !away;
        const QPointF to = away ? other : start;
        model->dragChanged(dragged, start.x(), start.y(), to.x(), to.y());
        window.frame();
    }
    model->dragEnded(dragged);
    state.counters["cards"] = model->cardModel().rowCount();
    reportSceneItems(state, window.page());
}
BENCHMARK(BM_OverviewPageEditModeDragStep18)->Unit(benchmark::kMillisecond);

// The card delegates under `item`: the items that carry a card's name and frame.
void collectCards(QQuickItem* item, QList<QQuickItem*>& cards)
{
    if (item->property("cardObjectName").isValid() && item->property("cardX").isValid()) {
        cards.append(item);
        return;
    }
    for (QQuickItem* child : item->childItems())
        collectCards(child, cards);
}

// Whether every card is at the frame the page computed for it: the glides of the build ended.
bool cardsSettled(const QList<QQuickItem*>& cards)
{
    for (QQuickItem* card : cards) {
        const QRectF frame(card->property("cardX").toDouble(), card->property("cardY").toDouble(),
                           card->property("cardWidth").toDouble(), card->property("cardHeight").toDouble());
        if (QRectF(card->position(), card->size()) != frame || card->scale() != card->property("cardScale").toDouble())
            return false;
    }
    return true;
}

// The cards at least partly inside the window.
int cardsInSight(const QList<QQuickItem*>& cards, QSizeF window)
{
    int count = 0;
    for (QQuickItem* card : cards)
        count += card->mapRectToScene(QRectF(QPointF(0, 0), card->size())).intersects(QRectF(QPointF(0, 0), window));
    return count;
}

// Draws frames of the built page until its glides end; false (with `error`) when they do not
// end within a minute.
bool settle(PageWindow& window, std::string& error)
{
    QList<QQuickItem*> cards;
    collectCards(window.page(), cards);
    QElapsedTimer waited;
    waited.start();
    while (!cardsSettled(cards)) {
        if (waited.elapsed() > 60'000) {
            error = "the cards' glides did not end";
            return false;
        }
        QCoreApplication::processEvents();
        window.frame();
    }
    return true;
}

// One frame of the settled page, nothing changed but the aurora moving on: the scene graph drawn
// and read back (on OpenGL under tools/bench.sh). The time is the frame's wall time; the processor
// time is the whole process's (the render thread and Mesa's rasteriser included), which is what a
// frame costs the machine. `padded` picks the surface that keeps inside the
// widget margins; without `backdrop` the page draws no background, which tells the cards' share of
// the frame; without `moves` the aurora stands still, which tells the share of its shading.
void BM_OverviewPageFrame18(benchmark::State& state)
{
    keepFreedMemoryForFrameReadback();
    PageWindow window(state.range(0) != 0, state.range(1) != 0);
    std::string error;
    if (!window.build() || !settle(window, error)) {
        state.SkipWithError((window.error + error).c_str());
        return;
    }
    QQuickItem* aurora = window.page()->findChild<QQuickItem*>(QStringLiteral("AuroraPaydayBackground"));
    if (state.range(1) != 0 && !aurora) {
        state.SkipWithError("the page shows no aurora");
        return;
    }
    if (aurora)
        aurora->setProperty("effectResolutionScale", double(state.range(2)) / 100);
    double seconds = 4;
    if (aurora)
        aurora->setProperty("referenceTime", seconds);
    const bool moves = state.range(3) != 0;
    for (auto _ : state) {
        if (aurora && moves)
            aurora->setProperty("referenceTime", seconds += 1.0 / 30);
        window.frame();
    }
    QList<QQuickItem*> cards;
    collectCards(window.page(), cards);
    state.counters["cards"] = cards.size();
    state.counters["cards_in_sight"] = cardsInSight(cards, window.window().size());
    const auto* reduced = window.page()->findChild<AuroraPaydayReducedEffect*>(QStringLiteral("auroraReducedEffect"));
    const QSize texels = reduced && reduced->isVisible() ? reduced->shadedTextureSize() : QSize(0, 0);
    state.counters["aurora_texels"] = texels.width() * texels.height();
    state.counters["backdrop_in_aurora"] = reduced && reduced->isVisible() && reduced->drawsBackdrop();
    reportSceneItems(state, window.page());
}
BENCHMARK(BM_OverviewPageFrame18)
    ->Args({0, 1, 50, 1})
    ->Args({1, 1, 50, 1})
    ->Args({1, 1, 50, 0})
    ->Args({1, 1, 100, 1})
    ->Args({1, 0, 50, 1})
    ->ArgNames({"padded", "backdrop", "aurora_scale", "moves"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The anchor: a ListView of rectangles with a line of text each, `rows` of them in sight.
const QByteArray kAnchorList = velmora::bench::anchorListQml(18, 15, "Surface");

// How many cards the page shows in the benchmarks' window once settled (not timed).
int pageCardsInSight()
{
    PageWindow window;
    std::string error;
    if (!window.build() || !settle(window, error))
        return 0;
    QList<QQuickItem*> cards;
    collectCards(window.page(), cards);
    return cardsInSight(cards, window.window().size());
}

// Baseline: one frame of the anchor list, as many rows in sight as the page shows cards, in the
// same shown window.
void BM_OverviewAnchorListFrame(benchmark::State& state)
{
    keepFreedMemoryForFrameReadback();
    const int rows = std::max(1, pageCardsInSight());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kAnchorList, QUrl(QStringLiteral("file:///overview_anchor_list.qml")));
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"rows", rows}})));
    if (!list) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(1920, 1080);
    if (!showExposed(window)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    list->setParentItem(window.contentItem());
    list->setSize(window.size());
    QCoreApplication::processEvents();
    const auto frame = [&window] {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["cards_in_sight"] = rows;
    reportSceneItems(state, list.get());
}
BENCHMARK(BM_OverviewAnchorListFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace overview_page_benchmark
} // namespace velmora::bench
