// The overview page with all eighteen catalog surfaces on it, in a shown 1920 × 1080 window:
// building the page (the view, its model, eighteen cards with a plain surface view each, and the
// first frame), against one task changing state and the frame after it, and in edit mode one step
// of a card drag (the preview order and the frame after it). The counters give the page's items
// and a lower bound of its scene-graph nodes, from what the public item API tells: every item that
// draws brings at least one node, every clipping item a clip node and every translucent item an
// opacity node (transform nodes and the nodes inside text and images are not counted).
#include "bench_support.h"
#include "scene_item_count.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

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

class PageWindow {
public:
    PageWindow()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page's buttons draw their symbols through the provider the main window installs.
        velmora_symbol_image::install(m_engine);
        writeFile(m_folder.path() + QStringLiteral("/Surface.qml"), kSurface);
        m_surface = QUrl::fromLocalFile(m_folder.path() + QStringLiteral("/Surface.qml"));
        m_window.resize(1920, 1080);
        m_window.show();
        QCoreApplication::processEvents();
    }
    ~PageWindow() { m_page.reset(); }

    // Builds the page and draws its first frame; false (with `error`) when the page does not load.
    bool build()
    {
        m_page.reset();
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
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        frame();
        return true;
    }
    VelmoraOverviewPage* model() const { return m_page->property("model").value<VelmoraOverviewPage*>(); }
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

} // namespace overview_page_benchmark
} // namespace velmora::bench
