#include "VelmoraRelay/view_kit/velmora_container_border.h"
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_container_items.h"
#include "VelmoraRelay/view_kit/velmora_container_shape.h"
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// Records the inset it is drawn with, to see what the container shape passes on.
struct ProbeShape {
    qreal drawnInset = 0;
    ProbeShape inset(qreal amount) const { return ProbeShape{drawnInset + amount}; }
    QPainterPath path(const QRectF& rect) const
    {
        QPainterPath p;
        p.addRect(rect.adjusted(drawnInset, drawnInset, -drawnInset, -drawnInset));
        return p;
    }
    bool operator==(const ProbeShape&) const = default;
};

int lightness(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); }

bool near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

std::string rgb(QRgb pixel) { return QColor(pixel).name().toStdString(); }

// Empty on the software scene graph at a device pixel ratio of 1, else which one it is, so that
// the runs on other scene graphs keep their screenshots apart.
QString sceneSuffix(QQuickWindow* window)
{
    const qreal ratio = window->effectiveDevicePixelRatio();
    const bool software = window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software && ratio == 1)
        return {};
    return QStringLiteral("_%1_%2x").arg(software ? QStringLiteral("software") : QStringLiteral("hardware")).arg(ratio);
}

void click(QQuickWindow* window, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
}

} // namespace

TEST(VelmoraShapeTest, OutlinesAndInsets)
{
    const QRectF rect(0, 0, 100, 60);
    QPainterPath rounded;
    rounded.setFillRule(Qt::WindingFill);
    rounded.addRoundedRect(QRectF(6, 6, 88, 48), 6, 6);
    // The corner radius shrinks with the inset, so the outline stays concentric.
    EXPECT_EQ(VelmoraShape::roundedRectangle(12).inset(6).path(rect), rounded);
    EXPECT_EQ(VelmoraShape::roundedRectangle(12).inset(4).inset(2), VelmoraShape::roundedRectangle(12).inset(6));
    // Radii are limited to half the shorter side; a capsule uses exactly that.
    EXPECT_EQ(VelmoraShape::roundedRectangle(500).path(rect), VelmoraShape::capsule().path(rect));
    EXPECT_TRUE(VelmoraShape::rectangle().inset(30).path(rect).isEmpty());
    EXPECT_EQ(VelmoraShape::rectangle().inset(-2).path(rect).boundingRect(), QRectF(-2, -2, 104, 64));
    EXPECT_EQ(VelmoraShape::roundedRectangle(-3), VelmoraShape::roundedRectangle(0));
    EXPECT_EQ(VelmoraShape::ellipse().path(rect).boundingRect(), rect);
}

TEST(VelmoraContainerShapeTest, InsetsAccumulate)
{
    const QRectF rect(10, 10, 200, 120);
    const VelmoraContainerShape wrapped(VelmoraShape::roundedRectangle(16));
    EXPECT_EQ(wrapped.insetAmount, 0);
    // Made from a base shape it draws the base shape as it is.
    EXPECT_EQ(wrapped.path(rect), VelmoraShape::roundedRectangle(16).path(rect));
    const auto twice = wrapped.inset(4).inset(2);
    EXPECT_EQ(twice.insetAmount, 6);
    EXPECT_EQ(twice.base, VelmoraShape::roundedRectangle(16)); // the base is kept, the inset is the wrapper's
    EXPECT_EQ(twice.path(rect), VelmoraShape::roundedRectangle(16).inset(6).path(rect));
    // Insetting the wrapper is again a container shape: it satisfies the shape concept itself.
    static_assert(VelmoraInsettableShape<VelmoraContainerShape<VelmoraShape>>);
    auto copy = twice;
    copy.setAnimatableData(99);
    EXPECT_EQ(copy, twice);

    // Any insettable shape can be wrapped; the base is asked once for the whole inset.
    const auto probe = VelmoraContainerShape(ProbeShape{}).inset(4).inset(2);
    EXPECT_EQ(probe.base.drawnInset, 0);
    EXPECT_EQ(probe.path(QRectF(0, 0, 20, 20)).boundingRect(), QRectF(6, 6, 8, 8));
}

// Only the software scene graph needs the content a hair below opaque to keep its layer clear.
TEST(VelmoraShapeClipTest, ContentIsDrawnBelowOpaqueOnlyOnTheSoftwareSceneGraph)
{
    const VelmoraShapeClip clip;
    for (const auto api : {QSGRendererInterface::OpenGL, QSGRendererInterface::Vulkan, QSGRendererInterface::Null,
                           QSGRendererInterface::Unknown})
        EXPECT_EQ(clip.contentOpacity(api), 1.0) << int(api);
    const double software = clip.contentOpacity(QSGRendererInterface::Software);
    EXPECT_LT(software, 1.0);
    EXPECT_EQ(std::lround(software * 255), 255) << "the difference stays below one step of 8-bit colour";
}

TEST(VelmoraContainerBorderTest, PrimaryAndSecondaryLines)
{
    const VelmoraContainerShape shape(VelmoraShape::roundedRectangle(10));
    const VelmoraContainerBorder primary(shape, true);
    const VelmoraContainerBorder secondary(shape, false);
    EXPECT_EQ(primary.preferenceKey, u"debugContainerBorder");
    EXPECT_EQ(secondary.preferenceKey, u"debugContainerBorder");
    EXPECT_EQ(primary.opacity, 0.14);
    EXPECT_EQ(secondary.opacity, 0.11);
    const VelmoraContainerBorder memberwise(shape, QStringLiteral("other"), 0.5);
    EXPECT_EQ(memberwise.preferenceKey, u"other");
    EXPECT_EQ(memberwise.opacity, 0.5);

    const QPen pen = primary.pen();
    EXPECT_EQ(pen.widthF(), 1.0);
    EXPECT_EQ(pen.color().rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(pen.color().alphaF(), 0.14, 0.005);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(pen.style(), Qt::SolidLine);

    // The line is centred on the outline: half of it falls outside the rectangle.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        VelmoraContainerBorder(VelmoraContainerShape(VelmoraShape::rectangle()), true).paint(painter, QRectF(10, 10, 20, 20));
    }
    EXPECT_GT(lightness(image.pixel(20, 9)), 0);  // outer half
    EXPECT_GT(lightness(image.pixel(20, 10)), 0); // inner half
    EXPECT_EQ(lightness(image.pixel(20, 8)), 0);
    EXPECT_EQ(lightness(image.pixel(20, 11)), 0);
    EXPECT_EQ(lightness(image.pixel(20, 20)), 0); // not filled
}

class ContainerChromeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    id: root
    property int taps: 0
    color: "#1b2340"

    Text { x: 20; y: 4; color: "#9aa4c0"; font.pixelSize: 11; text: "primary chrome" }
    VelmoraContainerChrome {
        objectName: "primaryCard"
        x: 20; y: 20; width: 150; height: 100
        shape: VelmoraGeometry.roundedRectangle(18)
        isPrimary: true
        Rectangle { objectName: "primaryContent"; anchors.fill: parent; color: "#e05a2a" }
        Text { objectName: "primaryLabel"; x: 14; y: 12; color: "white"; font.pixelSize: 14; text: "Weekly allowance" }
        MouseArea { anchors.fill: parent; onClicked: root.taps++ }
    }

    Text { x: 190; y: 4; color: "#9aa4c0"; font.pixelSize: 11; text: "fixed card, wide content" }
    VelmoraFixedCardBox {
        objectName: "fixedCard"
        x: 190; y: 20; width: 150; height: 100
        shape: VelmoraGeometry.roundedRectangle(18)
        Rectangle { objectName: "wideContent"; width: 400; height: 40; color: "#3ac0a0" }
        Text { x: 12; y: 54; color: "white"; font.pixelSize: 13; text: "Fixed card box" }
    }

    Text { x: 20; y: 134; color: "#9aa4c0"; font.pixelSize: 11; text: "secondary, empty" }
    VelmoraContainerChrome {
        objectName: "secondaryCard"
        x: 20; y: 150; width: 150; height: 60
        shape: VelmoraGeometry.capsule()
    }
}
)",
                                    {}, QSize(360, 230)))
            << view.errors().join(u'\n').toStdString();
    }

    QmlOffscreen view;
};

TEST_F(ContainerChromeView, RendersFillClipAndBorder)
{
    const QImage image = view.grab();
    ASSERT_FALSE(image.isNull());
    const qreal ratio = image.devicePixelRatio();
    const auto px = [&](qreal x, qreal y) { return image.pixel(int(x * ratio), int(y * ratio)); };
    const QString saved = view.saveScreenshot(QStringLiteral("velmora_container_chrome") + sceneSuffix(view.window()));
    ASSERT_FALSE(saved.isEmpty());
    // The top-left corners of the primary and the fixed card, six times enlarged, to look at the
    // antialiased clip and the hairline.
    const auto corner = [&](QPointF at) {
        return image.copy(QRectF(at, QSizeF(40, 30)).toRect().translated(0, 0))
            .scaled(240, 180, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    QImage enlarged(480, 180, QImage::Format_ARGB32);
    {
        QPainter painter(&enlarged);
        painter.drawImage(0, 0, corner(QPointF(14 * ratio, 14 * ratio)));
        painter.drawImage(240, 0, corner(QPointF(304 * ratio, 14 * ratio)));
    }
    EXPECT_TRUE(enlarged.save(QString(saved).replace(QStringLiteral(".png"), QStringLiteral("_corners.png"))));

    const QColor backdrop("#1b2340");
    const QColor content("#e05a2a");
    // Content shows inside, and is clipped away in the rounded corner.
    EXPECT_TRUE(near(px(95, 90), content)) << rgb(px(95, 90));
    EXPECT_TRUE(near(px(22, 22), backdrop, 6)) << rgb(px(22, 22));
    EXPECT_TRUE(near(px(168, 118), backdrop, 6)) << rgb(px(168, 118));
    // Along a straight edge the clip keeps the content up to the outline.
    EXPECT_TRUE(near(px(95, 21.5), content, 40)) << rgb(px(95, 21.5));
    // The outer half of the hairline lies outside the card and is drawn (not clipped away).
    EXPECT_GT(lightness(px(95, 19.5)), lightness(backdrop.rgb()) + 6) << rgb(px(95, 19.5));
    EXPECT_TRUE(near(px(95, 17), backdrop, 2)) << rgb(px(95, 17));

    // The fixed card cuts wide content at its edge; the chrome is there too.
    const QColor teal("#3ac0a0");
    EXPECT_TRUE(near(px(330, 35), teal)) << rgb(px(330, 35));
    EXPECT_TRUE(near(px(345, 35), backdrop, 6)) << rgb(px(345, 35));
    EXPECT_TRUE(near(px(192, 22), backdrop, 6)) << rgb(px(192, 22));
    // Below the content the card shows its glass, as an empty card does.
    EXPECT_TRUE(near(px(265, 110), QColor(px(95, 180)), 3)) << rgb(px(265, 110)) << " " << rgb(px(95, 180));

    // An empty card shows the glass: lighter than the backdrop, but only inside the capsule.
    EXPECT_GT(lightness(px(95, 180)), lightness(backdrop.rgb()) + 6) << rgb(px(95, 180));
    EXPECT_TRUE(near(px(21, 151), backdrop, 3)) << rgb(px(21, 151));
}

TEST_F(ContainerChromeView, BorderValuesAndGeometry)
{
    QQuickItem* primary = view.find(QStringLiteral("primaryCard"));
    QQuickItem* secondary = view.find(QStringLiteral("secondaryCard"));
    ASSERT_TRUE(primary && secondary);
    const auto borderOf = [](QQuickItem* card) {
        for (QQuickItem* child : card->childItems()) {
            if (auto* border = qobject_cast<VelmoraContainerBorderItem*>(child))
                return border;
        }
        return static_cast<VelmoraContainerBorderItem*>(nullptr);
    };
    VelmoraContainerBorderItem* primaryBorder = borderOf(primary);
    VelmoraContainerBorderItem* secondaryBorder = borderOf(secondary);
    ASSERT_TRUE(primaryBorder && secondaryBorder);
    EXPECT_EQ(primaryBorder->lineOpacity(), 0.14);
    EXPECT_EQ(secondaryBorder->lineOpacity(), 0.11);
    EXPECT_EQ(primaryBorder->lineWidth(), 1.0);
    EXPECT_EQ(primaryBorder->preferenceKey(), u"debugContainerBorder");
    EXPECT_EQ(primaryBorder->shape(), VelmoraShape::roundedRectangle(18));
    EXPECT_EQ(secondaryBorder->shape(), VelmoraShape::capsule());
    // The border reaches past the card so that its outer half is drawn; the outline is the card's.
    EXPECT_EQ(primaryBorder->mapRectToItem(primary, primaryBorder->outlineRect()), QRectF(0, 0, 150, 100));
    EXPECT_EQ(primaryBorder->acceptedMouseButtons(), Qt::NoButton);

    QQuickItem* frame = view.find(QStringLiteral("velmoraFixedCardFrame"));
    QQuickItem* wide = view.find(QStringLiteral("wideContent"));
    ASSERT_TRUE(frame && wide);
    EXPECT_EQ(frame->size(), QSizeF(150, 100));
    EXPECT_TRUE(frame->clip());
    EXPECT_EQ(wide->mapToItem(view.find(QStringLiteral("fixedCard")), QPointF(0, 0)), QPointF(0, 0)); // top-leading
    EXPECT_EQ(frame->mapToItem(view.find(QStringLiteral("fixedCard")), QPointF(0, 0)), QPointF(0, 0));
}

TEST_F(ContainerChromeView, PressesOnTheBorderReachTheContent)
{
    view.grab();
    // On the hairline of the top edge, and on its outer half just outside the card.
    click(view.window(), QPointF(95, 20.2));
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    click(view.window(), QPointF(168.5, 60));
    EXPECT_EQ(view.root()->property("taps").toInt(), 2);
}

TEST_F(ContainerChromeView, RedrawsWhenTheContentChanges)
{
    view.grab();
    QQuickItem* content = view.find(QStringLiteral("primaryContent"));
    ASSERT_TRUE(content);
    content->setProperty("color", QColor("#2a7be0"));
    const QImage image = view.grab();
    const qreal ratio = image.devicePixelRatio();
    const QRgb middle = image.pixel(int(95 * ratio), int(90 * ratio));
    EXPECT_TRUE(near(middle, QColor("#2a7be0"))) << rgb(middle);
    EXPECT_TRUE(near(image.pixel(int(22 * ratio), int(22 * ratio)), QColor("#1b2340"), 6));
}

TEST_F(ContainerChromeView, AChangeInsideTheContentKeepsTheEdge)
{
    // The first frame of a newly shown window may still be settling on a window system.
    view.grab();
    const QImage before = view.grab();
    const qreal ratio = before.devicePixelRatio();
    // The top-left corner of the primary card, with its clipped edge.
    const QRect corner = QRectF(QPointF(16, 16) * ratio, QSizeF(14, 14) * ratio).toRect();
    // A small change in the middle redraws only part of the content; the corner must come out the
    // same, its edge cleared once and not again.
    auto* label = view.find(QStringLiteral("primaryLabel"));
    ASSERT_TRUE(label);
    for (const char* text : {"Weekly allowance!", "Weekly allowance", "Daily"}) {
        label->setProperty("text", QString::fromLatin1(text));
        const QImage after = view.grab();
        EXPECT_EQ(after.copy(corner), before.copy(corner)) << text;
    }
}

TEST_F(ContainerChromeView, ChangingTheShapeRedrawsTheClip)
{
    view.grab();
    QQuickItem* card = view.find(QStringLiteral("primaryCard"));
    ASSERT_TRUE(card);
    const QColor content("#e05a2a");
    const QColor backdrop("#1b2340");
    const auto pixelAt = [&](const QImage& image, qreal x, qreal y) {
        return image.pixel(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio()));
    };
    // A smaller radius brings back the content the larger one had cleared, and back again.
    card->setProperty("shape", QVariant::fromValue(VelmoraShape::roundedRectangle(4)));
    QImage image = view.grab();
    EXPECT_TRUE(near(pixelAt(image, 24, 24), content, 20)) << rgb(pixelAt(image, 24, 24));
    card->setProperty("shape", QVariant::fromValue(VelmoraShape::roundedRectangle(18)));
    image = view.grab();
    EXPECT_TRUE(near(pixelAt(image, 22, 22), backdrop, 6)) << rgb(pixelAt(image, 22, 22));
    EXPECT_TRUE(near(pixelAt(image, 95, 90), content)) << rgb(pixelAt(image, 95, 90));
    // So does a resize: the corner moves with the card's edge.
    card->setWidth(100);
    image = view.grab();
    EXPECT_TRUE(near(pixelAt(image, 118, 118), backdrop, 6)) << rgb(pixelAt(image, 118, 118));
    EXPECT_TRUE(near(pixelAt(image, 110, 60), content)) << rgb(pixelAt(image, 110, 60));
    EXPECT_TRUE(near(pixelAt(image, 140, 60), backdrop, 6)) << rgb(pixelAt(image, 140, 60));
}

namespace {

// The largest difference of a colour channel between two images over `area` (device pixels), and
// how many pixels differ at all.
struct ImageDifference {
    int worst = 0;
    int differing = 0;
};

ImageDifference difference(const QImage& a, const QImage& b, QRect area)
{
    ImageDifference d;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))});
            d.worst = std::max(d.worst, channel);
            d.differing += channel > 0;
        }
    }
    return d;
}

bool layered(QQuickItem* chrome)
{
    for (QQuickItem* child : chrome->childItems()) {
        if (child->objectName() == u"velmoraContainerContent")
            return child->property("layer").value<QObject*>()->property("enabled").toBool();
    }
    ADD_FAILURE() << "no content area";
    return true;
}

} // namespace

// Content that keeps clear of the rounded corners is drawn without a layer, and the layer comes
// back as soon as anything shown in the content reaches a corner or past the card: moved there,
// shown there, grown there (a text longer than its item) or added there. Both ways the card looks
// the same.
TEST(ContainerChromeLayer, ALayerOnlyWhileTheContentReachesTheOutline)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    color: "#1b2340"
    VelmoraContainerChrome {
        objectName: "card"
        x: 20; y: 20; width: 170; height: 120
        shape: VelmoraGeometry.roundedRectangle(22)
        // Draws nothing that shows, but fills the card: it asks for the layer.
        Rectangle { objectName: "clear"; anchors.fill: parent; color: "transparent"; visible: false }
        Rectangle {
            objectName: "bar"
            x: 16; y: 16; width: 110; height: 30; radius: 6
            color: "#e05a2a"
            Rectangle { x: 10; y: 20; width: 40; height: 6; color: "#f4d03a" }
        }
        Text {
            objectName: "label"
            x: 16; y: 60; width: 120
            color: "white"; font.pixelSize: 14
            text: "Weekly allowance"
        }
        Rectangle { objectName: "dot"; x: 2; y: 2; width: 12; height: 12; color: "#3ac0a0"; visible: false }
        // Clips a child that lies past the card's right edge.
        Item {
            objectName: "shelf"
            x: 40; y: 82; width: 80; height: 14
            clip: true
            Rectangle { x: 110; width: 40; height: 14; color: "#f4d03a" }
        }
        Item {
            objectName: "drawer"
            x: 16; y: 16; width: 10; height: 10
            visible: false
            Rectangle { objectName: "drawerItem"; width: 10; height: 10; color: "#f4d03a" }
        }
    }
    Rectangle { objectName: "stray"; x: 250; y: 20; width: 30; height: 30; color: "#3ac0a0" }
    Item {
        objectName: "group"
        x: 250; y: 60; width: 30; height: 30
        Rectangle { objectName: "member"; width: 10; height: 10; color: "#3ac0a0" }
    }
}
)",
                                {}, QSize(300, 160)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* card = view.find(QStringLiteral("card"));
    QQuickItem* bar = view.find(QStringLiteral("bar"));
    QQuickItem* label = view.find(QStringLiteral("label"));
    QQuickItem* dot = view.find(QStringLiteral("dot"));
    QQuickItem* clear = view.find(QStringLiteral("clear"));
    QQuickItem* stray = view.find(QStringLiteral("stray"));
    QQuickItem* group = view.find(QStringLiteral("group"));
    QQuickItem* member = view.find(QStringLiteral("member"));
    QQuickItem* shelf = view.find(QStringLiteral("shelf"));
    QQuickItem* drawer = view.find(QStringLiteral("drawer"));
    QQuickItem* drawerItem = view.find(QStringLiteral("drawerItem"));
    ASSERT_TRUE(card && bar && label && dot && clear && stray && group && member && shelf && drawer && drawerItem);
    // An item made while the card stands, the way a list makes its rows.
    QQmlComponent lateComponent(&view.engine());
    lateComponent.setData("import QtQuick\nRectangle { width: 10; height: 10; color: \"#f4d03a\" }", QUrl());
    std::unique_ptr<QQuickItem> late;

    // At whole and at fractional places: without the layer the content is moved onto the pixels
    // the layer showed it on.
    const QPointF places[] = {{20, 20}, {20.6, 20.3}, {19.8, 20.7}};
    for (const QPointF place : places) {
        card->setPosition(place);
        const QImage without = view.grab();
        EXPECT_FALSE(layered(card));
        // The same card drawn through the layer and its clip.
        clear->setVisible(true);
        const QImage with = view.grab();
        EXPECT_TRUE(layered(card));
        clear->setVisible(false);
        const qreal ratio = with.devicePixelRatio();
        const QRect area = QRectF(QPointF(16, 16) * ratio, QSizeF(178, 128) * ratio).toAlignedRect();
        // Outside the text the same pixels, give or take the one rounding an 8-bit layer adds. The
        // text draws with the window's subpixel antialiasing now, which a layer, keeping one coverage
        // a pixel, squeezed into grey: its edges differ by some levels on the OpenGL scene graph.
        const QRect text = label->mapRectToScene(label->boundingRect()).adjusted(-1, -1, 1, 1).toAlignedRect();
        const QRect textPixels(text.topLeft() * ratio, text.size() * ratio);
        QImage maskedWithout = without;
        QImage maskedWith = with;
        for (QImage* image : {&maskedWithout, &maskedWith}) {
            QPainter painter(image);
            painter.fillRect(text, Qt::black); // in the image's own (logical) coordinates
        }
        const ImageDifference outside = difference(maskedWithout, maskedWith, area);
        const ImageDifference inside = difference(without, with, textPixels);
        std::printf("velmora-chrome-layer-difference at %g,%g: outside the text %d of %d pixels, at most %d levels; "
                    "text %d of %d pixels, at most %d levels\n",
                    place.x(), place.y(), outside.differing, area.width() * area.height(), outside.worst,
                    inside.differing, textPixels.width() * textPixels.height(), inside.worst);
        std::fflush(stdout);
        EXPECT_LE(outside.worst, 1) << place.x() << "," << place.y();
        EXPECT_LE(inside.worst, 64) << place.x() << "," << place.y();
    }
    card->setPosition(QPointF(20, 20));

    struct Step {
        const char* name;
        std::function<void()> change;
        bool layer;
    };
    const Step steps[] = {
        {"settled inside the margins", [] {}, false},
        {"moved into the top-left corner", [&] { bar->setPosition(QPointF(4, 4)); }, true},
        {"moved back", [&] { bar->setPosition(QPointF(16, 16)); }, false},
        {"a child moved into the bottom-right corner", [&] { bar->childItems().first()->setPosition(QPointF(140, 90)); }, true},
        {"the child back", [&] { bar->childItems().first()->setPosition(QPointF(10, 20)); }, false},
        {"a hidden item shown in a corner", [&] { dot->setVisible(true); }, true},
        {"faded out", [&] { dot->setOpacity(0); }, false},
        {"faded in", [&] { dot->setOpacity(0.5); }, true},
        {"hidden again", [&] { dot->setVisible(false); }, false},
        {"a text longer than its item, past the card", [&] { label->setProperty("text", QStringLiteral("Weekly allowance left this week and more")); }, true},
        {"the text short again", [&] { label->setProperty("text", QStringLiteral("Weekly")); }, false},
        {"an item added to the content", [&] { stray->setParentItem(bar); stray->setPosition(QPointF(10, 4)); }, false},
        {"the added item moved past the card's edge", [&] { stray->setPosition(QPointF(150, 4)); }, true},
        {"the added item taken away", [&] { stray->setParentItem(view.root()); }, false},
        // The bar's origin is at 16,16 in the card, 170 by 120; the group goes 10,4 into the bar.
        {"a group with a member added to the content", [&] { group->setParentItem(bar); group->setPosition(QPointF(10, 4)); }, false},
        {"the member moved into the bottom-right corner", [&] { member->setPosition(QPointF(134, 90)); }, true},
        {"the member back", [&] { member->setPosition(QPointF(0, 0)); }, false},
        {"an item made inside the group", [&] {
             late.reset(qobject_cast<QQuickItem*>(lateComponent.create()));
             ASSERT_TRUE(late) << lateComponent.errorString().toStdString();
             late->setParentItem(group);
         }, false},
        {"the made item moved into the bottom-right corner", [&] { late->setPosition(QPointF(134, 90)); }, true},
        {"the made item moved back", [&] { late->setPosition(QPointF(0, 0)); }, false},
        {"the made item moved into the corner and destroyed", [&] { late->setPosition(QPointF(134, 90)); view.grab(); late.reset(); }, false},
        {"another item made inside the group, in the corner", [&] {
             late.reset(qobject_cast<QQuickItem*>(lateComponent.create()));
             ASSERT_TRUE(late);
             late->setPosition(QPointF(134, 90));
             late->setParentItem(group);
         }, true},
        {"the group taken away", [&] { late.reset(); group->setParentItem(view.root()); }, false},
        {"an item that clips what lies past the card stops clipping", [&] { shelf->setClip(false); }, true},
        {"clipping again", [&] { shelf->setClip(true); }, false},
        {"inside a hidden item, a child moved into the corner", [&] { drawerItem->setPosition(QPointF(-14, -14)); }, false},
        {"the hidden item shown", [&] { drawer->setVisible(true); }, true},
        {"hidden again", [&] { drawer->setVisible(false); }, false},
        {"two items in corners", [&] { bar->setPosition(QPointF(4, 4)); dot->setOpacity(1); dot->setVisible(true); }, true},
        {"the first back, the other still in its corner", [&] { bar->setPosition(QPointF(16, 16)); }, true},
        {"the other hidden", [&] { dot->setVisible(false); }, false},
        {"the bar scaled past the card", [&] { bar->setScale(1.8); }, true},
        {"its scale back", [&] { bar->setScale(1); }, false},
        {"the bar turned into a corner", [&] { bar->setRotation(30); }, true},
        {"turned back", [&] { bar->setRotation(0); }, false},
        {"the card narrowed under its content", [&] { card->setWidth(120); }, true},
        {"the card wide again", [&] { card->setWidth(170); }, false},
        {"corners round enough to reach the content", [&] { card->setProperty("shape", QVariant::fromValue(VelmoraShape::roundedRectangle(60))); }, true},
        {"a smaller radius", [&] { card->setProperty("shape", QVariant::fromValue(VelmoraShape::roundedRectangle(4))); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        view.grab();
        EXPECT_EQ(layered(card), step.layer) << step.name;
    }
    // Taken away, the items move freely and are no longer followed.
    stray->setPosition(QPointF(0, 0));
    member->setPosition(QPointF(-250, -60));
    view.grab();
    EXPECT_FALSE(layered(card));
}
