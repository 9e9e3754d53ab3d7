/*
 * Compares a spring's closed-form position and speed with the easing curve and the
 * whole-millisecond duration derived from it. The parameterised tests run over under-, critically
 * and overdamped springs, with progress 0 to 1 standing for the time from 0 to the settling time.
 * The plain tests pin one spring to its analytic peak and cover parameters that allow no motion.
 */
#include "VelmoraRelay/view_kit/velmora_spring_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using velmora::VelmoraSpringCurve;

namespace {

struct SpringCase {
    double response;
    double dampingFraction;
};

class SpringCurveTest : public ::testing::TestWithParam<SpringCase> {};

} // namespace

TEST_P(SpringCurveTest, EasingFollowsTheSpringOverItsSettlingTime)
{
    const VelmoraSpringCurve spring{GetParam().response, GetParam().dampingFraction};
    const double total = spring.settlingTime();
    ASSERT_GT(total, 0);
    // Rounding up keeps the whole-millisecond duration from ending before the spring has settled.
    EXPECT_EQ(spring.durationMilliseconds(), static_cast<int>(std::ceil(total * 1000)));
    const QEasingCurve curve = spring.easing();
    for (int i = 0; i <= 200; ++i) {
        const double progress = i / 200.0;
        // The curve may stray from the exact spring by 0.003 in between, but both ends must be
        // exact.
        EXPECT_NEAR(curve.valueForProgress(progress), spring.value(progress * total), 0.003) << "at " << progress;
    }
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
}

TEST_P(SpringCurveTest, StaysAtRestAfterSettlingAndItsSpeedIsTheSlopeOfItsPath)
{
    const VelmoraSpringCurve spring{GetParam().response, GetParam().dampingFraction};
    const double total = spring.settlingTime();
    for (double t = total; t < total * 4; t += total / 50)
        EXPECT_LE(std::abs(1 - spring.value(t)), 0.001 + 1e-9) << "at " << t;
    // Just before settling an underdamped spring is still farther out than the tolerance at some
    // point: the settling time is not generous by more than a few percent.
    if (GetParam().dampingFraction < 1) {
        bool outside = false;
        // One sample beyond 0.001 is enough: the path swings through 1, so single samples may lie
        // close to it.
        for (double t = total * 0.8; t < total; t += total / 400)
            outside = outside || std::abs(1 - spring.value(t)) > 0.001;
        EXPECT_TRUE(outside);
    }
    const double h = 1e-6;
    // Central difference over 2 µs; starting at 0.01 keeps t - h above zero.
    for (double t = 0.01; t < total; t += total / 20)
        EXPECT_NEAR(spring.velocity(t), (spring.value(t + h) - spring.value(t - h)) / (2 * h), 1e-3) << "at " << t;
}

INSTANTIATE_TEST_SUITE_P(Springs, SpringCurveTest,
                         ::testing::Values(SpringCase{0.22, 0.85}, SpringCase{0.2, 0.85}, SpringCase{0.5, 0.825},
                                         SpringCase{0.4, 1.0}, SpringCase{0.3, 1.6}));

TEST(SpringCurve, AnUnderdampedSpringOvershootsByItsDampingsPeak)
{
    // A stage card's spring: response 0.22 s, damping 0.85. Its first peak comes at π / ωd with an
    // overshoot of exp(−πζ / √(1 − ζ²)), about 0.63 %.
    const VelmoraSpringCurve spring{0.22, 0.85};
    // Here ωd is about 15.05 rad/s, so the peak comes near 0.209 s, well before the 311 ms
    // duration ends.
    const double omegaD = 2 * std::numbers::pi / 0.22 * std::sqrt(1 - 0.85 * 0.85);
    const double overshoot = std::exp(-std::numbers::pi * 0.85 / std::sqrt(1 - 0.85 * 0.85));
    EXPECT_NEAR(spring.value(std::numbers::pi / omegaD), 1 + overshoot, 1e-12);
    EXPECT_NEAR(spring.velocity(std::numbers::pi / omegaD), 0, 1e-9);
    EXPECT_EQ(spring.durationMilliseconds(), 311);

    const VelmoraSpringCurve critical{0.22, 1.0};
    for (double t = 0; t < critical.settlingTime(); t += 0.005)
        EXPECT_LE(critical.value(t), 1.0);
}

TEST(SpringCurve, ASpringThatCannotMoveIsAtRestAtOnce)
{
    // Zero, negative, NaN and infinite responses, then zero damping: each must give a zero
    // duration and a plain linear easing.
    for (const VelmoraSpringCurve spring :
         {VelmoraSpringCurve{0, 0.85}, VelmoraSpringCurve{-1, 0.85},
          VelmoraSpringCurve{std::numeric_limits<double>::quiet_NaN(), 0.85},
          VelmoraSpringCurve{std::numeric_limits<double>::infinity(), 0.85}, VelmoraSpringCurve{0.3, 0}}) {
        EXPECT_EQ(spring.durationMilliseconds(), 0);
        EXPECT_EQ(spring.easing().type(), QEasingCurve::Linear);
    }
    EXPECT_EQ((VelmoraSpringCurve{0, 0.85}.value(0.1)), 1.0);
}
