// One frame of the aurora behind a 1280×800 window against a plain rectangle of the same size, on
// the same OpenGL scene graph (tools/bench.sh runs it on a virtual X display through Mesa's
// software rasteriser, like the frame tests). Each iteration moves the aurora's time, so every
// frame draws the shader anew; the figure is the whole frame read back (grabWindow), the same
// work for both, so the ratio is the aurora's own cost.
#include "bench_support.h"

#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <memory>

namespace velmora::bench {
namespace aurora_frame_benchmark {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class FrameWindow {
public:
    explicit FrameWindow(const char* content)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(QByteArray(R"(
import QtQuick
import Velmora.Atmosphere
Rectangle {
    color: "black"
)") + content + "\n}\n",
                          QUrl(QStringLiteral("file:///aurora_frame_benchmark.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            m_error = component.errorString().toStdString();
            return;
        }
        m_window.resize(kWidth, kHeight);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        m_window.show();
        QCoreApplication::processEvents();
        m_window.grabWindow();
        if (m_window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            m_error = "the software scene graph draws no shader: run on OpenGL";
        m_aurora = m_root->findChild<QQuickItem*>(QStringLiteral("aurora"));
    }

    const std::string& error() const { return m_error; }
    QQuickItem* aurora() const { return m_aurora; }

    void frame()
    {
        const QImage image = m_window.grabWindow();
        benchmark::DoNotOptimize(image.constBits());
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    QQuickItem* m_aurora = nullptr;
    std::string m_error;
};

void run(benchmark::State& state, const char* content)
{
    keepFreedMemoryForFrameReadback();
    FrameWindow window(content);
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 30;
        if (window.aurora())
            window.aurora()->setProperty("referenceTime", time);
        window.frame();
    }
}

void BM_AuroraFrameColorEffect(benchmark::State& state)
{
    run(state, R"(AuroraPaydayBackground { objectName: "aurora"; anchors.fill: parent; style: "auroraPayday" })");
}

void BM_AuroraFrameNative(benchmark::State& state)
{
    run(state, R"(AuroraPaydayBackground { objectName: "aurora"; anchors.fill: parent; style: "auroraPayday";
                  nativeRenderingEnabled: true })");
}

// The baseline: the same window with one plain rectangle over the whole of it.
void BM_PlainRectangleFrame(benchmark::State& state)
{
    run(state, R"(Rectangle { anchors.fill: parent; color: "#20305a" })");
}

BENCHMARK(BM_AuroraFrameColorEffect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuroraFrameNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectangleFrame)->Unit(benchmark::kMillisecond);

} // namespace aurora_frame_benchmark
} // namespace velmora::bench
