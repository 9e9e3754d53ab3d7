// The overview page with all eighteen catalog surfaces on it, in a shown 1920 × 1080 window:
// building the page (the view, its model, eighteen cards with a plain surface view each, and the
// first frame), against one task changing state and the frame after it. The counters give the
// page's items and the items that draw (each brings at least one scene-graph node).
#include "bench_support.h"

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
namespace {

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

void countItems(QQuickItem* item, int& items, int& drawing)
{
    ++items;
    if (item->flags().testFlag(QQuickItem::ItemHasContents))
        ++drawing;
    for (QQuickItem* child : item->childItems())
        countItems(child, items, drawing);
}

class PageWindow {
public:
    PageWindow()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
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
    int items = 0;
    int drawing = 0;
    countItems(window.page(), items, drawing);
    state.counters["cards"] = window.model()->cardModel().rowCount();
    state.counters["items"] = items;
    state.counters["drawing_items"] = drawing;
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

} // namespace
} // namespace velmora::bench
