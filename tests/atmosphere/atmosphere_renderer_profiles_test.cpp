// What the polar veil, the flywheel and the signal bloom and prism drift scenes compute from the
// live activity, their clocks, and how the surface drives them through pauses.

#include "VelmoraRelay/atmosphere/atmosphere_renderer_surface.h"
#include "VelmoraRelay/atmosphere/aurora_borealis_dynamics.h"
#include "VelmoraRelay/atmosphere/flywheel_profile.h"
#include "VelmoraRelay/atmosphere/original_atmosphere_scene.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_background_model.h"
#include "VelmoraRelay/platform/clock.h"

#include "atmosphere_frame_checks.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora {
namespace {

using namespace std::chrono_literals;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

AtmosphereSignals signalsOf(std::int64_t agents, double headroom, bool motion = true, bool pace = true)
{
    return {agents, headroom, motion, pace};
}

TEST(AuroraBorealisDynamics, FollowTheAgentsAndThePace)
{
    struct Case {
        const char* name;
        AtmosphereSignals input;
        float energy, rate, waviness, intensity, bias;
    };
    const Case cases[] = {
        {"no agents", signalsOf(0, 0), 0, 0.78f, 0.96f, 0.96f, 0},
        {"a negative count is none", signalsOf(-3, 0), 0, 0.78f, 0.96f, 0.96f, 0},
        {"three agents", signalsOf(3, 0), 0.5f, 1.01f, 1.13f, 1.02f, 0},
        {"six or more", signalsOf(40, 0), 1, 1.24f, 1.30f, 1.08f, 0},
        {"motion off", signalsOf(6, 0, false), 0, 0.78f, 0.96f, 0.96f, 0},
        {"within the dead band", signalsOf(0, 0.004), 0, 0.78f, 0.96f, 0.96f, 0},
        {"behind the pace", signalsOf(0, 0.1), 0, 0.78f, 0.96f, 0.96f, -0.1664f},
        {"far ahead", signalsOf(0, -0.25), 0, 0.78f, 0.96f, 0.96f, 0.32f},
        {"far behind", signalsOf(0, 0.25), 0, 0.78f, 0.96f, 0.96f, -0.32f},
        {"pace colour off", signalsOf(0, -0.25, true, false), 0, 0.78f, 0.96f, 0.96f, 0},
        {"not a number", signalsOf(0, nan), 0, 0.78f, 0.96f, 0.96f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = AuroraBorealisDynamics::fromSignals(c.input);
        EXPECT_NEAR(d.activityEnergy, c.energy, 1e-6);
        EXPECT_NEAR(d.motionRate, c.rate, 1e-6);
        EXPECT_NEAR(d.waviness, c.waviness, 1e-6);
        EXPECT_NEAR(d.intensity, c.intensity, 1e-6);
        EXPECT_NEAR(d.paceBias, c.bias, 1e-6);
    }
    // The smallest tilt that is not zero.
    EXPECT_NEAR(std::abs(AuroraBorealisDynamics::fromSignals(signalsOf(0, -0.005)).paceBias), 0.0448, 1e-6);
}

TEST(AuroraBorealisDynamics, SpeedFactorOfTheStoredSetting)
{
    const std::pair<double, double> cases[] = {{kDefaultDriftMotionSpeed, 12}, {0.5, 1}, {1, 1}, {100, 40},
                                               {40, 40}, {nan, 1}, {-inf, 1}, {inf, 40}};
    for (const auto& [stored, factor] : cases)
        EXPECT_EQ(auroraBorealisSpeedFactor(stored), factor) << stored;
}

TEST(AuroraBorealisClock, PausesAndResumesWithoutAJump)
{
    AuroraBorealisClock clock;
    EXPECT_EQ(clock.time(100), 0);
    clock.resume(100);
    clock.resume(105); // already running: the first date stands
    EXPECT_EQ(clock.time(110), 10);
    clock.pause(110);
    EXPECT_EQ(clock.time(500), 10); // frozen while paused
    clock.pause(600);
    EXPECT_EQ(clock.elapsed, 10);
    clock.resume(500);
    EXPECT_EQ(clock.time(502), 12);
    // A date before the resume adds nothing.
    EXPECT_EQ(clock.time(400), 10);
    clock.pause(400);
    EXPECT_EQ(clock, (AuroraBorealisClock{10, std::nullopt}));
}

TEST(FlywheelProfile, FollowsTheAgentsAndThePace)
{
    struct Case {
        const char* name;
        AtmosphereSignals input;
        FlywheelProfile expected;
    };
    const Case cases[] = {
        {"no agents", signalsOf(0, 0), {0.28, 0.62, 0.54, 0.80, 0}},
        {"negative count", signalsOf(-2, 0), {0.28, 0.62, 0.54, 0.80, 0}},
        {"motion off turns at 0.42", signalsOf(6, 0, false), {0.406, 0.8552, 0.6912, 0.8924, 0}},
        {"six or more", signalsOf(9, 0), {0.58, 1.18, 0.90, 1.02, 0}},
        {"full tilt ahead brightens", signalsOf(0, -0.5), {0.28, 0.62, 0.54, 0.825, 1}},
        {"capped at 1.07", signalsOf(6, -0.5), {0.58, 1.18, 0.90, 1.045, 1}},
        {"behind the pace", signalsOf(0, 0.1), {0.28, 0.62, 0.54, 0.80 + 0.52 * 0.025, -0.52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = FlywheelProfile::fromSignals(c.input);
        EXPECT_NEAR(p.angularVelocity, c.expected.angularVelocity, 1e-12);
        EXPECT_NEAR(p.trailLength, c.expected.trailLength, 1e-12);
        EXPECT_NEAR(p.coherence, c.expected.coherence, 1e-12);
        EXPECT_NEAR(p.luminosity, c.expected.luminosity, 1e-12);
        EXPECT_NEAR(p.paceBias, c.expected.paceBias, 1e-12);
    }
    // Exactly the high ends at full energy.
    const auto full = FlywheelProfile::fromSignals(signalsOf(6, 0));
    EXPECT_EQ(full.angularVelocity, 0.58);
    EXPECT_EQ(full.trailLength, 1.18);
    EXPECT_EQ(full.coherence, 0.90);
    EXPECT_EQ(full.luminosity, 1.02);
}

TEST(FlywheelProfile, ReferenceTimeFromTheLaunchArguments)
{
    const QString flag = QString::fromLatin1(kFlywheelReferenceTimeArgument);
    struct Case {
        QStringList arguments;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{QStringLiteral("velmora-relay")}, std::nullopt},
        {{flag, QStringLiteral("12.5")}, 12.5},
        {{QStringLiteral("--other"), flag, QStringLiteral("-5")}, 0.0},
        {{flag, QStringLiteral("99999")}, 3600.0},
        {{flag, QStringLiteral("soon")}, std::nullopt},
        {{flag, QStringLiteral("12.5s")}, std::nullopt},
        {{flag, QStringLiteral("inf")}, std::nullopt},
        {{flag, QStringLiteral("nan")}, std::nullopt},
        {{flag}, std::nullopt},
        // Only the first flag counts, even when its value is unusable.
        {{flag, QStringLiteral("x"), flag, QStringLiteral("3")}, std::nullopt},
        {{flag, QStringLiteral("2"), flag, QStringLiteral("3")}, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flywheelReferenceTime(c.arguments), c.expected) << c.arguments.join(u' ').toStdString();
}

TEST(OriginalAtmosphereProfile, FollowsTheAgentsAndPicksAPaletteByPace)
{
    using P = OriginalAtmospherePalette;
    struct Case {
        const char* name;
        AtmosphereSignals input;
        double rate, amplitude, luminosity;
        P palette;
    };
    const Case cases[] = {
        {"no agents", signalsOf(0, 0), 0.42, 0.72, 0.82, P::balanced},
        {"six agents", signalsOf(6, 0), 1.18, 1.18, 1.06, P::balanced},
        {"motion off", signalsOf(3, 0, false), 0.72, 0.92, 0.94, P::balanced},
        {"just ahead", signalsOf(0, -0.005), 0.42, 0.72, 0.82, P::overPace},
        {"just behind", signalsOf(0, 0.005), 0.42, 0.72, 0.82, P::underPace},
        {"inside the dead band", signalsOf(0, 0.0049), 0.42, 0.72, 0.82, P::balanced},
        {"pace colour off", signalsOf(0, -0.4, true, false), 0.42, 0.72, 0.82, P::balanced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = OriginalAtmosphereProfile::fromSignals(c.input);
        EXPECT_NEAR(p.motionRate, c.rate, 1e-12);
        EXPECT_NEAR(p.amplitude, c.amplitude, 1e-12);
        EXPECT_NEAR(p.luminosity, c.luminosity, 1e-12);
        EXPECT_EQ(p.palette, c.palette);
    }
    EXPECT_EQ(originalAtmospherePreset(u"signalBloom"), OriginalAtmospherePreset::signalBloom);
    EXPECT_EQ(originalAtmospherePreset(u"prismDrift"), OriginalAtmospherePreset::prismDrift);
    EXPECT_EQ(originalAtmospherePreset(u"PrismDrift"), std::nullopt);
    EXPECT_EQ(originalAtmospherePaletteColors(P::overPace).accents[1], QColor::fromRgbF(1.0f, 0.22f, 0.30f));
    EXPECT_EQ(originalAtmospherePaletteColors(P::underPace).base, QColor::fromRgbF(0.015f, 0.10f, 0.13f));
}

TEST(OriginalAtmosphereScene, BandsAndBloomsAtTheStart)
{
    const OriginalAtmosphereProfile profile; // motion off: amplitude 0.92, luminosity 0.94
    const auto drift = originalAtmosphereFrame(OriginalAtmospherePreset::prismDrift, profile, {800, 100}, 0);
    ASSERT_EQ(drift.shapes.size(), 7);
    EXPECT_EQ(drift.endOpacity, 0.96);
    const auto& first = drift.shapes[0];
    EXPECT_NEAR(first.center.x(), 400, 1e-9);
    EXPECT_NEAR(first.center.y(), -35, 1e-9);
    // A frame 100 high still gets bands 48 high.
    EXPECT_EQ(first.size, QSizeF(1080, 48));
    EXPECT_EQ(first.rotationDegrees, -24);
    EXPECT_EQ(drift.shapes[6].rotationDegrees, -13);
    EXPECT_EQ(first.blurRadius, 6);
    EXPECT_EQ(drift.shapes[6].blurRadius, 16);
    EXPECT_NEAR(first.first.alphaF(), 0.94 * 0.52, 1e-3);
    EXPECT_NEAR(drift.shapes[6].first.alphaF(), 0.94 * 0.80, 1e-3);
    EXPECT_NEAR(first.second.alphaF(), 0.94 * 0.34, 1e-3);
    // Accents cycle: band 1 starts with accent 1, band 3 with accent 0 again.
    const auto colors = originalAtmospherePaletteColors(profile.palette);
    EXPECT_EQ(drift.shapes[1].first.rgb(), colors.accents[1].rgb());
    EXPECT_EQ(drift.shapes[3].first.rgb(), colors.accents[0].rgb());

    const auto bloom = originalAtmosphereFrame(OriginalAtmospherePreset::signalBloom, profile, {800, 500}, 0);
    ASSERT_EQ(bloom.shapes.size(), 5);
    EXPECT_TRUE(bloom.diagonal);
    EXPECT_NEAR(bloom.shapes[0].center.x(), 0.44 * 800 + 0.31 * 0.92 * 800, 1e-9);
    EXPECT_NEAR(bloom.shapes[0].center.y(), 0.24 * 500, 1e-9);
    EXPECT_NEAR(bloom.shapes[0].size.width(), 0.56 * 800, 1e-9);
    EXPECT_EQ(bloom.shapes[4].blurRadius, 66);
    EXPECT_NEAR(bloom.shapes[0].first.alphaF(), 0.94 * 0.78, 1e-3);

    // The bands sweep down and start over; the blooms orbit.
    const auto later = originalAtmosphereFrame(OriginalAtmospherePreset::prismDrift, profile, {800, 100}, 10);
    EXPECT_NEAR(later.shapes[0].center.y(), 170 * std::fmod(0.7, 1.8) / 1.8 - 35, 1e-9);
    EXPECT_NE(originalAtmosphereFrame(OriginalAtmospherePreset::signalBloom, profile, {800, 500}, 5).shapes[0].center,
              bloom.shapes[0].center);
}

// The surface's clocks over a manual clock: frames move them only while active and motion is on,
// a pause never adds the time spent paused, a new agent count changes the speed but not the
// position, and a still flywheel runs no clock. The software scene graph draws none of these
// renderers and runs none of their clocks: the next test starts this one on the OpenGL scene graph.
TEST(AtmosphereRendererSurface, DISABLED_ClocksPauseAndResumeWithoutAJump)
{
    struct Case {
        const char* renderer;
        // Animation seconds per wall second while running, with no agents and with six.
        double rate;
        double busyRate;
    };
    const Case cases[] = {
        {"polarVeil", 12, 12}, // the veil's clock runs on wall time times its speed
        {"flywheel", 0.28, 0.58},
        {"prismDrift", 0.42, 1.18},
        {"signalBloom", 0.42, 1.18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        ManualClock clock;
        QQuickWindow window;
        AtmosphereRendererSurface surface;
        surface.setClock(&clock);
        surface.setRenderer(QString::fromLatin1(c.renderer));
        surface.setActivityOverride(true);
        // Not in a window yet: it does not run, whatever the override says.
        EXPECT_FALSE(surface.animating());
        surface.setParentItem(window.contentItem());
        ASSERT_TRUE(surface.animating());
        surface.frame();
        clock.advance(2000ms);
        surface.frame();
        EXPECT_NEAR(surface.effectTime(), 2 * c.rate, 1e-9);

        // Paused: ten seconds pass and nothing moves, not even a stray frame.
        surface.setActivityOverride(false);
        EXPECT_FALSE(surface.animating());
        clock.advance(10000ms);
        surface.frame();
        EXPECT_NEAR(surface.effectTime(), 2 * c.rate, 1e-9);

        // Resumed: only the time running counts.
        surface.setActivityOverride(true);
        surface.frame();
        clock.advance(1000ms);
        surface.frame();
        const double resumed = surface.effectTime();
        EXPECT_NEAR(resumed, 3 * c.rate, 1e-9);

        // More agents: the same position, then the new speed.
        surface.setActiveAgentCount(6);
        EXPECT_NEAR(surface.effectTime(), resumed, 1e-9);
        clock.advance(1000ms);
        surface.frame();
        EXPECT_NEAR(surface.effectTime(), resumed + c.busyRate, 1e-9);

        // Reduced motion freezes it.
        surface.setReduceMotion(true);
        EXPECT_FALSE(surface.animating());
        clock.advance(5000ms);
        surface.frame();
        EXPECT_NEAR(surface.effectTime(), resumed + c.busyRate, 1e-9);
    }

    // The veil's stored speed: 0.5 behaves as 1.
    ManualClock clock;
    QQuickWindow window;
    AtmosphereRendererSurface veil;
    veil.setClock(&clock);
    veil.setMotionSpeed(0.5);
    veil.setActivityOverride(true);
    veil.setParentItem(window.contentItem());
    clock.advance(3000ms);
    veil.frame();
    EXPECT_NEAR(veil.effectTime(), 3, 1e-9);

    // A still flywheel: the phase of its reference time, no clock.
    AtmosphereRendererSurface wheel;
    wheel.setClock(&clock);
    wheel.setRenderer(QStringLiteral("flywheel"));
    wheel.setActivityOverride(true);
    wheel.setReferenceTime(12.5);
    wheel.setParentItem(window.contentItem());
    EXPECT_FALSE(wheel.animating());
    EXPECT_NEAR(wheel.effectTime(), 12.5 * 0.28, 1e-9);
    clock.advance(4000ms);
    wheel.frame();
    EXPECT_NEAR(wheel.effectTime(), 12.5 * 0.28, 1e-9);
    wheel.setReferenceTime(-5);
    EXPECT_EQ(wheel.effectTime(), 0);
    wheel.setReferenceTime(QVariant());
    EXPECT_TRUE(wheel.animating());
    std::printf("velmora-renderer-clocks: ok\n");
    std::fflush(stdout);
}

TEST(AtmosphereRendererOpenGl, ClocksPauseAndResumeWithoutAJump)
{
    testing::runOnOpenGl(QStringLiteral("AtmosphereRendererSurface.DISABLED_ClocksPauseAndResumeWithoutAJump"),
                         "velmora-renderer-clocks: ok");
}

// Which renderer draws a style behind a page: the polar veil and the flywheel their own, the two
// retired styles the custom aurora.
TEST(VelmoraAtmosphereBackgroundModel, RoutesEachStyleToItsRenderer)
{
    struct Case {
        const char* style;
        bool aurora, borealis, flywheel, shader;
    };
    const Case cases[] = {
        {"polarVeil", false, true, false, false},   {"flywheel", false, false, true, false},
        {"signalBloom", true, false, false, false}, {"prismDrift", true, false, false, false},
        {"auroraTide", true, false, false, false},  {"lava-lamp-2", false, false, false, true},
        {"holographic-weave", false, false, false, false}, {"nonsense", true, false, false, false},
    };
    VelmoraAtmosphereBackgroundModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        model.setStyle(QString::fromLatin1(c.style));
        EXPECT_EQ(model.showsAurora(), c.aurora);
        EXPECT_EQ(model.showsAuroraBorealis(), c.borealis);
        EXPECT_EQ(model.showsFlywheel(), c.flywheel);
        EXPECT_EQ(model.showsShaderLibrary(), c.shader);
    }
    // Without the launch argument the flywheel animates.
    EXPECT_FALSE(VelmoraAtmosphereBackgroundModel::flywheelReferenceTime().isValid());
}

} // namespace
} // namespace velmora
