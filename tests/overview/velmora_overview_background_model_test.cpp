/*
 * Checks how a wallpaper, an atmosphere and an overlay setting decide which backdrop layers show
 * and how strong they are. The first test feeds rows of inputs to a static resolver and compares
 * its whole result, with no state between rows. The second drives one model through its setters
 * and reads back the veil's stops and the layer flags. Its steps share that model and one signal
 * counter, so each expectation depends on the calls before it.
 */
#include "VelmoraRelay/overview/velmora_overview_background_model.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <limits>

using namespace velmora;

namespace {

using Mode = VelmoraOverviewBackgroundMode;

TEST(OverviewBackgroundLayers, TheModeAndLayersFollowTheWallpaperTheAtmosphereAndTheOverlay)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Rows fill these fields by position: five inputs and a flag, then the expected result.
    // Swapping two neighbouring bools still compiles and silently changes what a row means.
    struct Case {
        const char* name;
        bool wallpaper, atmosphere, overlay;
        double intensity;
        bool holographic;
        Mode mode;
        // The intensity counts only with the atmosphere over a wallpaper: 0.6 then gives 0.6,
        // while the atmosphere alone gives 1 from an intensity of 0.3, and modes without an
        // atmosphere give 0.
        double opacity;
        // The atmosphere and overlay flags are never both true in a row: without a wallpaper the
        // atmosphere sets the first, over one it sets the second.
        bool showsWallpaper, showsAtmosphere, showsOverlay, showsVeil;
    };
    const Case cases[] = {
        {"nothing: the canvas alone", false, false, true, 0.3, false, Mode::plain, 0, false, false, false, false},
        {"the atmosphere under the veil", false, true, true, 0.3, false, Mode::atmosphere, 1, false, true, false, true},
        {"the weave draws no veil", false, true, true, 0.3, true, Mode::atmosphere, 1, false, true, false, false},
        {"a wallpaper, the atmosphere off", true, false, true, 0.3, false, Mode::wallpaper, 0, true, false, false, true},
        {"a wallpaper, the overlay off", true, true, false, 0.3, false, Mode::wallpaper, 0, true, false, false, true},
        {"the weave off keeps the veil", true, false, true, 0.3, true, Mode::wallpaper, 0, true, false, false, true},
        {"overlay 0.05 gives 0.1", true, true, true, 0.05, false, Mode::wallpaperWithAtmosphere, 0.1, true, false, true, true},
        {"overlay 2 gives 1", true, true, true, 2, false, Mode::wallpaperWithAtmosphere, 1, true, false, true, true},
        {"overlay 0.6", true, true, true, 0.6, false, Mode::wallpaperWithAtmosphere, 0.6, true, false, true, true},
        {"overlay not a number gives 0.3", true, true, true, nan, false, Mode::wallpaperWithAtmosphere, 0.3, true, false, true, true},
        {"overlay infinite gives 0.3", true, true, true, inf, false, Mode::wallpaperWithAtmosphere, 0.3, true, false, true, true},
        {"the weave over a wallpaper at full strength", true, true, true, 0.05, true, Mode::wallpaperWithAtmosphere, 1, true, false, true, false},
    };
    for (const Case& c : cases) {
        const auto layers = VelmoraOverviewBackgroundLayers::resolve(c.wallpaper, c.atmosphere, c.overlay, c.intensity, c.holographic);
        EXPECT_EQ(layers.mode, c.mode) << c.name;
        // NaN equals nothing, itself included, so a NaN passed through to the opacity would fail
        // here.
        EXPECT_DOUBLE_EQ(layers.overlayOpacity, c.opacity) << c.name;
        EXPECT_EQ(layers.showsWallpaper, c.showsWallpaper) << c.name;
        EXPECT_EQ(layers.showsAtmosphere, c.showsAtmosphere) << c.name;
        EXPECT_EQ(layers.showsOverlay, c.showsOverlay) << c.name;
        EXPECT_EQ(layers.showsVeil, c.showsVeil) << c.name;
    }
}

TEST(OverviewBackgroundModel, TheVeilIsBlackAboveAndCanvasBelowScaledByTheStoredIntensity)
{
    VelmoraOverviewBackgroundModel model;
    int changes = 0;
    QObject::connect(&model, &VelmoraOverviewBackgroundModel::layersChanged, &model, [&changes] { ++changes; });
    // Stops the test on a wrong count, since first() and last() need a list that is not empty.
    ASSERT_EQ(model.veilStops().size(), 5);
    const QVariantMap top = model.veilStops().first().toMap();
    const QVariantMap bottom = model.veilStops().last().toMap();
    EXPECT_DOUBLE_EQ(top.value(QStringLiteral("position")).toDouble(), 0);
    // rgb() reports full alpha whatever the colour holds, so the alpha needs its own check.
    EXPECT_EQ(top.value(QStringLiteral("color")).value<QColor>().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(top.value(QStringLiteral("color")).value<QColor>().alphaF(), 0.44, 1e-3);
    EXPECT_DOUBLE_EQ(bottom.value(QStringLiteral("position")).toDouble(), 1);
    EXPECT_EQ(bottom.value(QStringLiteral("color")).value<QColor>().rgb(), VelmoraPalette::canvas().rgb());
    EXPECT_NEAR(bottom.value(QStringLiteral("color")).value<QColor>().alphaF(), 0.94, 1e-3);

    model.setVeilIntensity(0.5);
    EXPECT_EQ(changes, 1);
    // Half of the bottom stop's 0.94 is 0.47.
    EXPECT_NEAR(model.veilStops().last().toMap().value(QStringLiteral("color")).value<QColor>().alphaF(), 0.47, 1e-3);
    // A stored veil that is not a number is full strength, and is taken once.
    model.setVeilIntensity(std::numeric_limits<double>::quiet_NaN());
    model.setVeilIntensity(std::numeric_limits<double>::quiet_NaN());
    // The count is cumulative: one signal for 0.5, one for the first NaN and none for the repeat,
    // which a plain inequality test would take for a change.
    EXPECT_EQ(changes, 2);
    EXPECT_NEAR(model.veilStops().last().toMap().value(QStringLiteral("color")).value<QColor>().alphaF(), 0.94, 1e-3);

    // The weave brings its own shading; an unknown style reads as the custom aurora.
    model.setAtmosphereStyle(QStringLiteral("holographic-weave"));
    EXPECT_FALSE(model.showsVeil());
    model.setAtmosphereStyle(QStringLiteral("no-such-style"));
    EXPECT_TRUE(model.showsVeil());
    // A backdrop that is not drawn holds no atmosphere.
    EXPECT_TRUE(model.showsAtmosphere());
    model.setShown(false);
    EXPECT_FALSE(model.showsAtmosphere());
}

} // namespace
