#include "VelmoraRelay/view_kit/velmora_container_border.h"
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_container_items.h"
#include "VelmoraRelay/view_kit/velmora_container_shape.h"
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include "support/qml_offscreen.h"
#include "support/scene_node_counter.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGNode>
#include <QSGRendererInterface>
#include <QtQml/qqml.h>

#include <atomic>
#include <cmath>
#include <cstdio>

using namespace velmora;
using velmora::testing::ChildRun;
using velmora::testing::QmlOffscreen;
using velmora::testing::runSelf;
using velmora::testing::SceneNodeCounter;
using velmora::testing::VirtualDisplay;

namespace {

// ---- the chrome in a window ----

QString apiName(QQuickWindow* window)
{
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software: return QStringLiteral("software");
    case QSGRendererInterface::OpenGLRhi: return QStringLiteral("opengl");
    case QSGRendererInterface::VulkanRhi: return QStringLiteral("vulkan");
    default: return QStringLiteral("other");
    }
}

// How the chrome should look: QPainter drawing the fill, the content cut to the outline and the
// hairline straight into the window's image.
QImage paintedChrome(QSize windowSize, qreal ratio, QRectF card, const VelmoraShape& shape, QColor backdrop,
                     QColor content)
{
    QImage image(windowSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(backdrop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(card.topLeft());
    const QRectF rect(QPointF(0, 0), card.size());
    const VelmoraContainerShape wrapped(shape);
    velmora_container_chrome::paintBackground(painter, wrapped, rect);
    painter.fillPath(wrapped.path(rect), content);
    VelmoraContainerBorder(wrapped, true).paint(painter, rect);
    return image;
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(ContainerChromeSizes, SameNodesAndThePaintersPixelsAtEverySize)
{
    velmora::testing::registerSceneNodeCounter();
    const QColor backdrop("#1b2340");
    const QColor content("#e05a2a");
    const QSize windowSize(830, 630);
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import VelmoraTesting

Rectangle {
    color: "#1b2340"
    SceneNodeCounter { objectName: "counter" }
    VelmoraContainerChrome {
        objectName: "card"
        x: 10; y: 10
        isPrimary: true
        Rectangle { anchors.fill: parent; color: "#e05a2a" }
    }
}
)",
                                {}, windowSize))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* card = view.find(QStringLiteral("card"));
    auto* counter = dynamic_cast<SceneNodeCounter*>(view.find(QStringLiteral("counter")));
    ASSERT_TRUE(card && counter);

    struct Case {
        const char* name;
        QSizeF size;
        VelmoraShape shape;
    };
    const Case cases[] = {
        {"360x200 r16", {360, 200}, VelmoraShape::roundedRectangle(16)},
        {"150x100 r18", {150, 100}, VelmoraShape::roundedRectangle(18)},
        {"800x600 r16", {800, 600}, VelmoraShape::roundedRectangle(16)},
        {"61x41 r8", {61, 41}, VelmoraShape::roundedRectangle(8)},
        {"220x140 r24 inset 4", {220, 140}, VelmoraShape::roundedRectangle(24).inset(4)},
        {"160x48 capsule", {160, 48}, VelmoraShape::capsule()},
        {"120x90 ellipse", {120, 90}, VelmoraShape::ellipse()},
        {"200x120 rectangle", {200, 120}, VelmoraShape::rectangle()},
    };
    const QString api = apiName(view.window());
    const qreal ratio = view.window()->effectiveDevicePixelRatio();
    // The top-left corner of every card, four times enlarged, beside the small cards themselves.
    QImage sheet(QSize(8 * 180, 180 + 220), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::black);
    QPainter sheetPainter(&sheet);
    std::optional<int> nodes;
    int column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card->setSize(c.size);
        card->setProperty("shape", QVariant::fromValue(c.shape));
        const QImage image = view.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.devicePixelRatio(), ratio);

        // The same nodes whatever the size and the outline, while the outline cuts the content (which
        // fills the card); a plain rectangle cuts nothing inside it, and its content is drawn without
        // the layer and the clip.
        const bool cuts = c.shape.kind() != VelmoraShape::Kind::rectangle;
        QQuickItem* contentArea = view.find(QStringLiteral("velmoraContainerContent"));
        ASSERT_TRUE(contentArea);
        const QObject* layer = contentArea->property("layer").value<QObject*>();
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->property("enabled").toBool(), cuts);
        if (!nodes)
            nodes = counter->count();
        if (cuts)
            EXPECT_EQ(counter->count(), *nodes);
        else
            EXPECT_LT(counter->count(), *nodes);

        const QRectF placed(QPointF(10, 10), c.size);
        const QImage expected = paintedChrome(windowSize, ratio, placed, c.shape, backdrop, content);
        const QRect compared = QRectF(placed.topLeft() * ratio, placed.size() * ratio).toAlignedRect().adjusted(-3, -3, 3, 3);
        int worst = 0;
        int off = 0;
        for (int y = compared.top(); y <= compared.bottom(); ++y) {
            for (int x = compared.left(); x <= compared.right(); ++x) {
                const int d = channelDifference(image.pixel(x, y), expected.pixel(x, y));
                worst = std::max(worst, d);
                off += d > 12;
            }
        }
        EXPECT_LE(worst, 48) << api.toStdString();
        // Only the odd edge pixel differs noticeably from the painter's.
        EXPECT_LE(off, (compared.width() + compared.height()) / 4) << api.toStdString();

        const QImage corner = image.copy(QRect(QPoint(int(6 * ratio), int(6 * ratio)), QSize(45, 45) * ratio));
        sheetPainter.drawImage(QRect(column * 180, 0, 180, 180), corner);
        if (c.size.width() <= 220 && c.size.height() <= 200)
            sheetPainter.drawImage(QRectF(column * 180, 190, c.size.width() * 180 / 230, c.size.height() * 180 / 230),
                                   image.copy(QRectF(placed.topLeft() * ratio - QPointF(4, 4), placed.size() * ratio + QSizeF(8, 8)).toRect()));
        ++column;
    }
    sheetPainter.end();
    const QString saved = view.saveScreenshot(QStringLiteral("velmora_container_chrome_sizes_%1_%2x").arg(api).arg(ratio));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(sheet.save(QString(saved).replace(QStringLiteral(".png"), QStringLiteral("_sheet.png"))));
    // Read by the test that runs this one on other scene graphs and device pixel ratios.
    std::printf("velmora-chrome-scene: %s %g %d\n", qPrintable(api), ratio, nodes.value_or(0));
    std::fflush(stdout);
    // The backdrop, the counter, the fill, the layer, the content, the clip and the border, with
    // the nodes that carry their transforms and opacities: a handful, not one per pixel row.
    EXPECT_LE(nodes.value_or(0), 24);
}

// Content that keeps clear of the hairline lets the fill draw the hairline below it on the
// hardware scene graphs (one node for the whole chrome, no separate border); it looks as the
// painter's chrome with the line on top does, and so does content that comes too close for that,
// with the border over it again.
TEST(ContainerChromeSizes, AHairlineBelowContentThatKeepsClearLooksAsOneOnTop)
{
    const QColor content("#e05a2a");
    const QSize windowSize(420, 260);
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    objectName: "backdrop"
    color: "#1b2340"
    VelmoraContainerChrome {
        objectName: "card"
        x: 10; y: 10
        isPrimary: true
        Rectangle { objectName: "inner"; color: "#e05a2a" }
    }
}
)",
                                {}, windowSize))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* card = view.find(QStringLiteral("card"));
    QQuickItem* inner = view.find(QStringLiteral("inner"));
    QQuickItem* fill = view.find(QStringLiteral("velmoraContainerFill"));
    QQuickItem* border = view.find(QStringLiteral("velmoraContainerBorder"));
    ASSERT_TRUE(card && inner && fill && border);
    const bool hardware = QSGRendererInterface::isApiRhiBased(view.window()->rendererInterface()->graphicsApi());
    const qreal ratio = view.window()->effectiveDevicePixelRatio();

    struct Case {
        const char* name;
        QSizeF size;
        VelmoraShape shape;
        QRectF content;
        // The least device pixel ratio at which the content keeps clear of the hairline: its inner
        // half and the pixel of antialiasing beside it.
        qreal clearFrom;
    };
    constexpr qreal never = 100;
    const Case cases[] = {
        {"inside the widget margins", {360, 200}, VelmoraShape::roundedRectangle(16), {16, 16, 328, 168}, 1},
        {"a band across, two pixels in", {200, 120}, VelmoraShape::rectangle(), {2, 40, 196, 30}, 1},
        {"a band across, to the edges", {200, 120}, VelmoraShape::rectangle(), {0, 40, 200, 30}, never},
        {"a capsule's middle", {220, 60}, VelmoraShape::capsule(), {40, 10, 140, 40}, 1},
        {"an inset outline's inside", {220, 140}, VelmoraShape::roundedRectangle(24).inset(4), {20, 20, 180, 100}, 1},
        {"a band across, one pixel in", {200, 120}, VelmoraShape::rectangle(), {1, 40, 198, 30}, 2},
    };
    // On a dark canvas and on a light one.
    for (const QColor backdrop : {QColor("#1b2340"), QColor("#f2f2f7")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(backdrop.name().toStdString());
            view.root()->setProperty("color", backdrop);
            card->setSize(c.size);
            card->setProperty("shape", QVariant::fromValue(c.shape));
            inner->setPosition(c.content.topLeft());
            inner->setSize(c.content.size());
            const QImage image = view.grab();
            ASSERT_FALSE(image.isNull());
            const bool below = hardware && ratio >= c.clearFrom;
            EXPECT_EQ(fill->property("drawsBorder").toBool(), below);
            EXPECT_EQ(border->isVisible(), !below);

            QImage expected(windowSize * ratio, QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(ratio);
            expected.fill(backdrop);
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.translate(10, 10);
                const QRectF rect(QPointF(0, 0), c.size);
                const VelmoraContainerShape wrapped(c.shape);
                velmora_container_chrome::paintBackground(painter, wrapped, rect);
                QPainterPath cut;
                cut.addRect(c.content);
                painter.fillPath(cut.intersected(wrapped.path(rect)), content);
                VelmoraContainerBorder(wrapped, true).paint(painter, rect);
            }
            const QRect compared = QRectF(QPointF(10, 10) * ratio, c.size * ratio).toAlignedRect().adjusted(-3, -3, 3, 3);
            int worst = 0;
            int off = 0;
            for (int y = compared.top(); y <= compared.bottom(); ++y) {
                for (int x = compared.left(); x <= compared.right(); ++x) {
                    const int d = channelDifference(image.pixel(x, y), expected.pixel(x, y));
                    worst = std::max(worst, d);
                    off += d > 12;
                }
            }
            std::printf("velmora-chrome-below %s on %s: at most %d levels, %d pixels more than 12\n", c.name,
                        qPrintable(backdrop.name()), worst, off);
            // As much as the chrome with its line on top may differ from the painter's (above).
            EXPECT_LE(worst, 48);
            EXPECT_LE(off, (compared.width() + compared.height()) / 4);
        }
    }
}

// A chrome many screens tall, seen through a viewport, draws only the stretch in the viewport when
// it is given one, and looks there as the whole chrome does: its top corners, a middle stretch with
// only its sides, its bottom corners.
TEST(ContainerChromeSizes, AStretchInAViewportLooksAsTheWholeChromeDoes)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    id: scene
    property real offset: 0
    property bool windowed: false
    color: "#1b2340"
    Item {
        objectName: "viewport"
        x: 10; y: 10
        width: 320; height: 400
        clip: true
        VelmoraContainerChrome {
            objectName: "card"
            x: 10
            y: 10 - scene.offset
            width: 300
            height: 3000
            shape: VelmoraGeometry.roundedRectangle(20)
            isPrimary: true
            visibleTop: scene.offset - 10
            visibleHeight: scene.windowed ? 400 : -1
            Rectangle { anchors.fill: parent; color: "#e05a2a" }
            Rectangle { x: 40; y: 1500; width: 200; height: 30; color: "#2ae05a" }
        }
    }
}
)",
                                {}, QSize(340, 420)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* root = view.root();
    QQuickItem* card = view.find(QStringLiteral("card"));
    ASSERT_TRUE(root && card);
    const qreal ratio = view.window()->effectiveDevicePixelRatio();
    const QRect port = QRectF(QPointF(10, 10) * ratio, QSizeF(320, 400) * ratio).toAlignedRect();
    for (const qreal offset : {0.0, 1320.0, 2620.0}) {
        SCOPED_TRACE(offset);
        root->setProperty("offset", offset);
        root->setProperty("windowed", false);
        const QImage whole = view.grab().copy(port);
        root->setProperty("windowed", true);
        const QImage stretch = view.grab().copy(port);
        ASSERT_EQ(whole.size(), stretch.size());
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                worst = std::max(worst, channelDifference(whole.pixel(x, y), stretch.pixel(x, y)));
        }
        EXPECT_LE(worst, 2);
        for (const char* name : {"velmoraContainerFill", "velmoraContainerContent", "velmoraContainerClip"}) {
            QQuickItem* part = card->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(part, nullptr) << name;
            EXPECT_LE(part->height(), 400) << name << ": only the stretch is drawn";
        }
        if (offset == 1320.0)
            EXPECT_FALSE(view.saveScreenshot(QStringLiteral("velmora_container_chrome_stretch")).isEmpty());
    }
}

// ---- the same on other scene graphs and device pixel ratios ----

// The "velmora-chrome-scene" lines of a child: scene graph and device pixel ratio, and node count.
QMap<QString, int> scenesOf(const QString& output)
{
    QMap<QString, int> scenes;
    static const QRegularExpression line(QStringLiteral("velmora-chrome-scene: (\\S+ \\S+) (\\d+)"));
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        scenes.insert(match.captured(1), match.captured(2).toInt());
    }
    return scenes;
}

// Started by the next test in a child, to see which scene graph that child gets.
TEST(ContainerChromeBackends, DISABLED_ReportsTheSceneGraph)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource("import QtQuick\nRectangle { color: \"red\" }", {}, QSize(40, 40)));
    const QImage image = view.grab();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(Qt::red));
    std::printf("velmora-chrome-scene: %s %g 0\n", qPrintable(apiName(view.window())),
                view.window()->effectiveDevicePixelRatio());
    std::fflush(stdout);
}

TEST(ContainerChromeBackends, SameNodesAndPixelsAtTwiceTheScaleAndOnOpenGl)
{
    const QString chromeTests = QStringLiteral("ContainerChromeView.*:ContainerChromeSizes.*:ContainerChromeLayer.*");
    const QString here = QStringLiteral("software 1");

    // The software scene graph at twice the device pixel ratio: the same nodes as here.
    const ChildRun twice = runSelf(chromeTests, {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}});
    EXPECT_EQ(twice.exitCode, 0) << twice.output.toStdString();
    const QMap<QString, int> software = scenesOf(twice.output);
    ASSERT_TRUE(software.contains(QStringLiteral("software 2"))) << twice.output.toStdString();
    const ChildRun once = runSelf(QStringLiteral("ContainerChromeSizes.*"), {});
    EXPECT_EQ(once.exitCode, 0) << once.output.toStdString();
    ASSERT_TRUE(scenesOf(once.output).contains(here)) << once.output.toStdString();
    EXPECT_EQ(software.value(QStringLiteral("software 2")), scenesOf(once.output).value(here));

    VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const QMap<QString, QString> opengl = display.openGlEnvironment();
    const ChildRun probe = runSelf(QStringLiteral("ContainerChromeBackends.DISABLED_ReportsTheSceneGraph"), opengl);
    if (!scenesOf(probe.output).contains(QStringLiteral("opengl 1")))
        GTEST_SKIP() << "No OpenGL scene graph can be had here: " << probe.output.right(2000).toStdString();

    QMap<QString, int> hardware;
    for (const char* scale : {"1", "2"}) {
        QMap<QString, QString> environment = opengl;
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        const ChildRun run = runSelf(chromeTests, environment);
        EXPECT_EQ(run.exitCode, 0) << "OpenGL at " << scale << "x:\n" << run.output.toStdString();
        hardware.insert(scenesOf(run.output));
    }
    ASSERT_TRUE(hardware.contains(QStringLiteral("opengl 1")) && hardware.contains(QStringLiteral("opengl 2")));
    EXPECT_EQ(hardware.value(QStringLiteral("opengl 1")), hardware.value(QStringLiteral("opengl 2")));
}

} // namespace
