// One card's update after a resize: a window holding one container chrome (glass fill, clipped
// content, hairline) whose size changes every iteration. The figure is the scene graph's
// synchronisation, where every item of the card brings its nodes up to date (updatePaintNode);
// the whole frame is a counter beside it. The baseline is QPainter filling the same rounded
// rectangle, antialiased, into an image of the card's size in device pixels.
//
// A page's worth of cards: building N chromes with typical content (a header row, lines of text, a
// progress bar, a press area) in a shown window up to its first frame, against the same cards
// built with a plain item in place of the chrome. Counters: the heap each card holds, and the
// connections to the window's items that the first frame adds (the chrome's clip follows its
// content and the items above it from then on), each a card.
#include "bench_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <memory>

namespace velmora::bench {
namespace container_chrome_benchmark {

constexpr qreal kRadius = 16;

struct CardCase {
    const char* name;
    int width;
    int height;
    qreal ratio;
};

constexpr CardCase kCases[] = {
    {"360x200_1x", 360, 200, 1},
    {"800x600_1x", 800, 600, 1},
    {"800x600_2x", 800, 600, 2},
};

// A shown window on the screen of the device pixel ratio, holding one card with plain content.
class CardWindow {
public:
    explicit CardWindow(const CardCase& card)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    color: "#1b2340"
    VelmoraContainerChrome {
        objectName: "card"
        x: 10; y: 10
        shape: VelmoraGeometry.roundedRectangle(16)
        isPrimary: true
        Rectangle { anchors.fill: parent; color: "#e05a2a" }
        Text { x: 14; y: 12; color: "white"; font.pixelSize: 14; text: "Weekly allowance" }
    }
}
)",
                          QUrl(QStringLiteral("file:///container_chrome_benchmark.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            m_error = component.errorString().toStdString();
            return;
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (qFuzzyCompare(screen->devicePixelRatio(), card.ratio))
                m_window.setScreen(screen);
        }
        if (!qFuzzyCompare(m_window.devicePixelRatio(), card.ratio)) {
            m_error = "no screen of this device pixel ratio";
            return;
        }
        m_window.resize(card.width + 40, card.height + 40);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        m_card = m_root->findChild<QQuickItem*>(QStringLiteral("card"));
        m_card->setSize(QSizeF(card.width, card.height));
        QObject::connect(&m_window, &QQuickWindow::beforeSynchronizing, &m_window, [this] { m_syncStart = now(); },
                         Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::afterSynchronizing, &m_window, [this] { m_syncEnd = now(); },
                         Qt::DirectConnection);
        m_window.show();
        QCoreApplication::processEvents();
        m_window.grabWindow();
    }

    const std::string& error() const { return m_error; }
    QQuickItem* card() const { return m_card; }

    // Renders a frame; returns the synchronisation's and the frame's duration in seconds.
    std::pair<double, double> frame()
    {
        const auto start = now();
        const QImage image = m_window.grabWindow();
        const auto end = now();
        benchmark::DoNotOptimize(image.constBits());
        return {seconds(m_syncEnd - m_syncStart), seconds(end - start)};
    }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    static double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    QQuickItem* m_card = nullptr;
    std::string m_error;
    std::chrono::steady_clock::time_point m_syncStart;
    std::chrono::steady_clock::time_point m_syncEnd;
};

void cardResize(benchmark::State& state, const CardCase& card)
{
    CardWindow window(card);
    if (!window.error().empty()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    double frames = 0;
    bool wider = false;
    for (auto _ : state) {
        // Alternate between two sizes a pixel apart, so that every frame follows a resize.
        wider = !wider;
        window.card()->setSize(QSizeF(card.width + (wider ? 1 : 0), card.height + (wider ? 1 : 0)));
        const auto [sync, frame] = window.frame();
        state.SetIterationTime(sync);
        frames += frame;
    }
    state.counters["frame_us"] = benchmark::Counter(frames * 1e6, benchmark::Counter::kAvgIterations);
}

void roundedRectPaint(benchmark::State& state, const CardCase& card)
{
    QImage image(QSize(qCeil(card.width * card.ratio), qCeil(card.height * card.ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(card.ratio);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, card.width, card.height), kRadius, kRadius);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, QColor(255, 255, 255, 14));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Bytes the allocator has handed out and not had back, from its heap and mapped on their own
// (large images; the allocator moves its threshold between the two as it goes).
std::int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
}

// Connections to the signals of `item` and of every item below it.
struct ReceiverCount : QObject {
    static int of(const QObject* object, const char* signal) { return (object->*(&ReceiverCount::receivers))(signal); }
};

std::int64_t connectionsBelow(const QQuickItem* item)
{
    std::int64_t count = 0;
    const QMetaObject* type = item->metaObject();
    for (int i = 0; i < type->methodCount(); ++i) {
        const QMetaMethod method = type->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            count += ReceiverCount::of(item, QByteArray("2" + method.methodSignature()).constData());
    }
    for (const QQuickItem* child : item->childItems())
        count += connectionsBelow(child);
    return count;
}

// N cards in a flow; `chrome` is the type each card is made of.
QByteArray pageOfCards(int count, bool chrome)
{
    const QByteArray card = chrome ? "VelmoraContainerChrome { shape: VelmoraGeometry.roundedRectangle(16); isPrimary: index == 0"
                                   : "Item {";
    return R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    color: "#1b2340"
    Flow {
        objectName: "cards"
        width: parent.width
        spacing: 8
        Repeater {
            model: )" + QByteArray::number(count) + R"(
            )" + card + R"(
                width: 300; height: 120
                Column {
                    x: 14; y: 12; spacing: 6
                    Row {
                        spacing: 8
                        Rectangle { width: 16; height: 16; radius: 8; color: "#3ac0a0" }
                        Text { text: "Worktree " + index; color: "white"; font.pixelSize: 14 }
                    }
                    Text { text: "main, 3 files changed"; color: "#c0c8e0"; font.pixelSize: 12 }
                    Text { text: "updated 4 minutes ago"; color: "#8890a8"; font.pixelSize: 11 }
                    Rectangle {
                        width: 240; height: 6; radius: 3; color: "#2a3350"
                        Rectangle { width: 120 + index % 100; height: 6; radius: 3; color: "#e05a2a" }
                    }
                }
                MouseArea { anchors.fill: parent }
            }
        }
    }
}
)";
}

void pageBuild(benchmark::State& state, bool chrome)
{
    const int count = int(state.range(0));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(pageOfCards(count, chrome), QUrl(QStringLiteral("file:///container_chrome_page.qml")));
    QQuickWindow window;
    window.resize(1000, 800);
    window.show();
    QCoreApplication::processEvents();
    double heldBytes = 0;
    double connections = 0;
    for (auto _ : state) {
        const std::int64_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            state.SkipWithError(component.errorString().toStdString().c_str());
            return;
        }
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        const auto built = std::chrono::steady_clock::now();
        // Not timed: the count before the first frame.
        const std::int64_t connectedBefore = connectionsBelow(window.contentItem());
        const auto counted = std::chrono::steady_clock::now();
        const QImage first = window.grabWindow();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(first.constBits());
        state.SetIterationTime(std::chrono::duration<double>((built - start) + (end - counted)).count());
        heldBytes += double(heapInUse() - before);
        connections += double(connectionsBelow(window.contentItem()) - connectedBefore);
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double perCard = double(state.iterations()) * count;
    state.counters["heap_per_card_B"] = heldBytes / perCard;
    state.counters["connections_per_card"] = connections / perCard;
}

const bool kRegistered = [] {
    for (const CardCase& card : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_ContainerChromeResize_") + card.name).c_str(), cardResize, card)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_RoundedRectPaint_") + card.name).c_str(), roundedRectPaint, card)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_ContainerChromePageBuild", pageBuild, true)
        ->Arg(100)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainCardPageBuild", pageBuild, false)
        ->Arg(100)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace container_chrome_benchmark
} // namespace velmora::bench
