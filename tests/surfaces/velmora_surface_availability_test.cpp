/*
 * Checks how a surface meant for Codex alone behaves while another provider is selected, on three
 * levels. The plain function `surfaceAvailability` gives the treatment, the model takes scope and
 * provider as strings, and the QML tile applies the result to real pixels and clicks. The tile is
 * tested in this process on the software scene graph, and once more in a child process on OpenGL,
 * where the colours are also desaturated. The child reports through a marker line on its standard
 * output, which the parent test looks for.
 */
#include "VelmoraRelay/surfaces/velmora_surface_availability.h"

#include "VelmoraRelay/model/localized_text.h"
#include "support/qml_offscreen.h"
#include "support/virtual_display.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace velmora {
namespace {

using testing::QmlOffscreen;
using Scope = VelmoraSurfaceProviderScope;

class SurfaceAvailability : public test_support::LanguageTest {};

TEST_F(SurfaceAvailability, OnlyCodexOnlySurfacesOfAnotherProviderAreDimmedUnlessTheyShowTheirOwnState)
{
    struct Case {
        Scope scope;
        AgentProvider provider;
        // Passed as the third argument: true for a surface that shows its own state, which is then
        // left undimmed even for another provider.
        bool inline_;
        bool unavailable;
    };
    // Only one combination is unavailable: a Codex-only scope, a provider other than Codex, and no
    // state of the surface's own. The other rows each break one of these conditions.
    const Case cases[] = {
        {Scope::codexOnly, AgentProvider::claude, false, true},
        {Scope::codexOnly, AgentProvider::grok, false, true},
        {Scope::codexOnly, AgentProvider::codex, false, false},
        {Scope::codexOnly, AgentProvider::claude, true, false},
        {Scope::perProvider, AgentProvider::claude, false, false},
        {Scope::aggregate, AgentProvider::cursor, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.scope).toStdString() + " " + rawValue(c.provider).toStdString());
        const auto t = surfaceAvailability(c.scope, c.provider, c.inline_);
        EXPECT_EQ(t.unavailable, c.unavailable);
        EXPECT_EQ(t.interactive, !c.unavailable);
        // The values are compared exactly, so an available surface has to get 1.0 itself and not
        // something near it.
        EXPECT_EQ(t.contentOpacity, c.unavailable ? 0.32 : 1.0);
        EXPECT_EQ(t.contentSaturation, c.unavailable ? 0.2 : 1.0);
        EXPECT_EQ(t.accessibilityHint.isEmpty(), !c.unavailable);
    }
    EXPECT_EQ(surfaceAvailability(Scope::codexOnly, AgentProvider::claude, false).accessibilityHint,
              QStringLiteral("Codex only. Select Codex to see this surface."));
}

TEST_F(SurfaceAvailability, TheHintIsTranslatedButTheBadgeTextIsNot)
{
    choose(QStringLiteral("ja"));
    const QString hint = surfaceAvailability(Scope::codexOnly, AgentProvider::claude, false).accessibilityHint;
    // The translated hint keeps the English words of the badge, so that a reader can match the
    // two.
    EXPECT_TRUE(hint.contains(QStringLiteral("Codex only"))) << hint.toStdString();
    EXPECT_NE(hint, QStringLiteral("Codex only. Select Codex to see this surface."));
    VelmoraSurfaceAvailabilityModel model;
    EXPECT_EQ(model.badgeText(), QStringLiteral("Codex only"));
}

TEST_F(SurfaceAvailability, UnknownInputsShowTheSurfaceUnchanged)
{
    VelmoraSurfaceAvailabilityModel model;
    model.setProvider(QStringLiteral("claude"));
    model.setScope(QStringLiteral("codexOnly"));
    // Starts from a pair known to be unavailable, so that each false below can come only from the
    // input just changed.
    EXPECT_TRUE(model.unavailable());
    model.setScope(QStringLiteral("CodexOnly"));
    EXPECT_FALSE(model.unavailable());
    // The valid scope has to be back before the provider changes, or the last check would pass
    // because of the scope.
    model.setScope(QStringLiteral("codexOnly"));
    model.setProvider(QStringLiteral("nobody"));
    EXPECT_FALSE(model.unavailable());
}

// The red fill over black makes the opacity readable from a single pixel, and `taps` on the root
// counts the clicks that get through to the surface. Both tile tests load this source.
constexpr char kTile[] = R"(
import QtQuick
import Velmora.Surfaces

Rectangle {
    width: 240; height: 160
    color: "black"
    property alias availability: tile
    property int taps: 0
    VelmoraSurfaceAvailability {
        id: tile
        objectName: "tile"
        anchors.fill: parent
        scope: "codexOnly"
        provider: "claude"
        Rectangle { objectName: "surfaceFill"; anchors.fill: parent; color: "#ff2020" }
        MouseArea { anchors.fill: parent; onClicked: taps = taps + 1 }
    }
}
)";

// Samples one pixel a third of the way across and halfway down, for example (80, 80) of a 240 by
// 160 image, away from the corner that holds the badge. Working from the image's own size keeps
// the point right at any pixel ratio.
QColor centre(QmlOffscreen& view)
{
    const QImage image = view.grab();
    return image.pixelColor(image.width() / 3, image.height() / 2);
}

TEST_F(SurfaceAvailability, TheTileIsDimmedInertAndBadgedUntilCodexIsSelected)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kTile, {}, QSize(240, 160))) << view.errors().join('\n').toStdString();
    QQuickItem* tile = view.find(QStringLiteral("tile"));
    QQuickItem* badge = view.find(QStringLiteral("surfaceAvailabilityBadge"));
    QQuickItem* content = view.find(QStringLiteral("surfaceAvailabilityContent"));
    // The pointers are used without further checks below, so the test must stop here if one is
    // missing.
    ASSERT_TRUE(tile && badge && content);

    EXPECT_TRUE(badge->isVisible());
    EXPECT_DOUBLE_EQ(content->opacity(), 0.32);
    EXPECT_FALSE(content->isEnabled());
    // On the software scene graph the content is only dimmed: no shader layer.
    QObject* model = tile->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->property("desaturates").toBool());
    // The badge sits 8 points inside the top-trailing corner.
    const QRectF badgeRect = badge->mapRectToItem(tile, QRectF(0, 0, badge->width(), badge->height()));
    // The badge's rectangle was mapped into the tile's coordinates, so this holds whatever item
    // the badge is a child of.
    EXPECT_DOUBLE_EQ(badgeRect.top(), 8);
    EXPECT_DOUBLE_EQ(badgeRect.right(), tile->width() - 8);
    EXPECT_GT(badgeRect.width(), 2 * 7);
    // A radius of half the height gives the badge fully round ends.
    EXPECT_DOUBLE_EQ(badge->property("radius").toDouble(), badge->height() / 2);

    // Dimmed: the red fill shows at about a third of its strength over black.
    const QColor dimmed = centre(view);
    // 255 * 0.32 over black is 81.6; the tolerance of 6 accepts 76 to 87.
    EXPECT_NEAR(dimmed.red(), 0.32 * 255, 6);
    view.saveScreenshot(QStringLiteral("surface_availability_codex_only"));

    // A click reaches nothing.
    view.click(QPointF(60, 100));
    // The same point counts a tap once Codex is selected, so the zero here is not a click that
    // missed.
    EXPECT_EQ(view.root()->property("taps").toInt(), 0);

    // Selecting Codex brings the surface back at once.
    tile->setProperty("provider", QStringLiteral("codex"));
    // Read without a grab in between: the change of provider has to reach the badge at once and
    // not with the next frame.
    EXPECT_FALSE(badge->isVisible());
    EXPECT_DOUBLE_EQ(content->opacity(), 1.0);
    EXPECT_EQ(centre(view).red(), 255);
    view.click(QPointF(60, 100));
    EXPECT_EQ(view.root()->property("taps").toInt(), 1);
    view.saveScreenshot(QStringLiteral("surface_availability_codex"));
}

// Started by the next test on the OpenGL scene graph: the dimmed red fill is desaturated as well.
TEST_F(SurfaceAvailability, DISABLED_DesaturatesOnTheOpenGlSceneGraph)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kTile, {}, QSize(240, 160))) << view.errors().join('\n').toStdString();
    // On a software scene graph this assertion prints its own expression, with the word "Software"
    // in it, and returns before the marker is written. The parent test takes that combination as a
    // reason to skip.
    ASSERT_NE(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickItem* content = view.find(QStringLiteral("surfaceAvailabilityContent"));
    ASSERT_TRUE(content);
    EXPECT_TRUE(view.find(QStringLiteral("tile"))->property("model").value<QObject*>()->property("desaturates").toBool());
    const QColor c = centre(view);
    std::printf("velmora-desaturated: %d %d %d\n", c.red(), c.green(), c.blue());
    // Flushed at once, so that the marker is out even if the process ends badly later on.
    std::fflush(stdout);
    // Saturation 0.2 leaves red close to its grey: green and blue rise well above black.
    EXPECT_GT(c.green(), 8);
    // The fill is 255 red and 32 green, so dimming alone would leave a difference of 223 * 0.32,
    // about 71. At saturation 0.2 about 14 remains, and the limit of 40.8 lies between the two.
    EXPECT_LT(c.red() - c.green(), 0.32 * 255 * 0.5);
    view.saveScreenshot(QStringLiteral("surface_availability_codex_only_opengl"));
}

TEST(SurfaceAvailabilityShader, DesaturatesOnOpenGl)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // The scene graph's backend is settled once for a process, and this one uses the software
    // renderer, so the OpenGL test needs a process and an environment of its own.
    const auto run = testing::runSelf(QStringLiteral("SurfaceAvailability.DISABLED_DesaturatesOnTheOpenGlSceneGraph"),
                                      display.openGlEnvironment());
    // Skips only when the child stopped at its check of the backend. A crash or any other failure
    // without that word goes on to the expectations below.
    if (!run.output.contains(QStringLiteral("velmora-desaturated:")) && run.output.contains(QStringLiteral("Software")))
        GTEST_SKIP() << "No OpenGL scene graph can be had here: " << run.output.right(2000).toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A run whose filter matches no test also exits with 0, so the marker is needed to show that
    // the test really ran.
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-desaturated:"))) << run.output.toStdString();
}

} // namespace
} // namespace velmora
