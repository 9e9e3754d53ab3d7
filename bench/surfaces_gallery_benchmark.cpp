// The Surfaces page's widget gallery in a shown 1280 × 900 window: the time from "All Widgets" to
// the first frame of the gallery, and the items and nodes it then holds, for the page's list view
// (which makes only the sections in or near view) against the same rows made all at once in a
// plain column (the baseline). Both draw the same eighteen sections from the same view model, with
// no coordinator behind the previews. The counters give the items and a lower bound of the
// scene-graph nodes from the public item API: every drawing item brings at least one node, every
// clipping item a clip node and every translucent item an opacity node.
#include "bench_support.h"
#include "scene_item_count.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace velmora::bench {
namespace surfaces_gallery_benchmark {

constexpr char kPage[] = "import QtQuick\nimport Velmora.Surfaces\nVelmoraSurfacesView { selectedVariantRawValue: \"dashboard\" }\n";

// Every row of the page made at once, in the page's own row files.
constexpr char kEagerPage[] = R"(
import QtQuick
import Velmora.Surfaces
Item {
    readonly property alias page: page
    VelmoraSurfacesPage { id: page; selectedVariantRawValue: "dashboard" }
    Flickable {
        anchors.fill: parent
        contentHeight: rows.implicitHeight
        clip: true
        Column {
            id: rows
            width: parent.width
            Repeater {
                model: page.rows
                Item {
                    id: row
                    required property url view
                    required property int surfaceID
                    required property string rawID
                    required property string displayName
                    required property real gapAbove
                    width: rows.width
                    height: row.gapAbove + content.implicitHeight
                    Loader {
                        id: content
                        x: page.columnX(rows.width)
                        y: row.gapAbove
                        width: page.columnWidth(rows.width)
                        Component.onCompleted: setSource(row.view, { page: page, relayModel: null,
                                                                     surfaceID: row.surfaceID, rawID: row.rawID,
                                                                     displayName: row.displayName })
                    }
                }
            }
        }
    }
}
)";

class GalleryWindow {
public:
    explicit GalleryWindow(const char* qml) : m_qml(qml)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        velmora_symbol_image::install(m_engine);
        m_window.resize(1280, 900);
        m_window.show();
        QCoreApplication::processEvents();
    }
    ~GalleryWindow() { m_page.reset(); }

    // Makes the page on its detail panel and draws it (not timed).
    bool build()
    {
        m_page.reset();
        QQmlComponent component(&m_engine);
        component.setData(m_qml, QUrl(QStringLiteral("file:///surfaces_gallery_benchmark.qml")));
        m_page.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_page || !model()) {
            error = component.errorString().toStdString();
            return false;
        }
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(m_window.size());
        frame();
        return true;
    }
    VelmoraSurfacesPage* model() const { return qvariant_cast<VelmoraSurfacesPage*>(m_page->property("page")); }
    QQuickItem* page() const { return m_page.get(); }
    void frame()
    {
        const QImage image = m_window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

    std::string error;

private:
    const char* m_qml;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
};

void showGallery(benchmark::State& state, const char* qml)
{
    GalleryWindow window(qml);
    for (auto _ : state) {
        state.PauseTiming();
        if (!window.build()) {
            state.SkipWithError(window.error.c_str());
            return;
        }
        state.ResumeTiming();
        window.model()->showAllWidgets();
        window.frame();
    }
    reportSceneItems(state, window.page());
}

void BM_SurfacesGalleryShowLazy(benchmark::State& state) { showGallery(state, kPage); }
BENCHMARK(BM_SurfacesGalleryShowLazy)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

void BM_SurfacesGalleryShowEagerBaseline(benchmark::State& state) { showGallery(state, kEagerPage); }
BENCHMARK(BM_SurfacesGalleryShowEagerBaseline)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

} // namespace surfaces_gallery_benchmark
} // namespace velmora::bench
