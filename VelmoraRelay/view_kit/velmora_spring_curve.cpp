#include "velmora_spring_curve.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

constexpr double restTolerance = 0.001;
// Qt 6.4's spline easing holds at most ten segments (more write past its own storage).
constexpr int segmentCount = 10;

} // namespace

bool VelmoraSpringCurve::moves() const
{
    return std::isfinite(response) && response > 0 && std::isfinite(dampingFraction);
}

double VelmoraSpringCurve::value(double seconds) const
{
    if (!moves() || seconds <= 0)
        return moves() ? 0.0 : 1.0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * seconds);
        return 1 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    // Overdamped: two real roots r1 > r2 (both negative).
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    return 1 + (r2 * std::exp(r1 * seconds) - r1 * std::exp(r2 * seconds)) / (r1 - r2);
}

double VelmoraSpringCurve::velocity(double seconds) const
{
    if (!moves() || seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return std::exp(-zeta * omega * seconds) * omega * omega / omegaD * std::sin(omegaD * seconds);
    }
    if (zeta == 1)
        return omega * omega * seconds * std::exp(-omega * seconds);
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    return r1 * r2 * (std::exp(r1 * seconds) - std::exp(r2 * seconds)) / (r1 - r2);
}

double VelmoraSpringCurve::settlingTime() const
{
    if (!moves())
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta <= 0)
        return 0; // an undamped spring never settles: treat it as one that cannot move
    if (zeta < 1)
        return std::log(1 / (restTolerance * std::sqrt(1 - zeta * zeta))) / (zeta * omega);
    // At or above critical damping the slow exponential bounds the distance left; step until it
    // is within the tolerance (a few dozen steps at most).
    double t = 1 / omega;
    while (1 - value(t) > restTolerance)
        t *= 1.1;
    return t;
}

int VelmoraSpringCurve::durationMilliseconds() const
{
    return static_cast<int>(std::ceil(settlingTime() * 1000));
}

QEasingCurve VelmoraSpringCurve::easing() const
{
    const double total = settlingTime();
    if (total <= 0)
        return QEasingCurve(QEasingCurve::Linear);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Segments are denser at the start, where the spring moves fastest.
    auto boundary = [](int i) { return std::pow(static_cast<double>(i) / segmentCount, 1.5); };
    // Slopes in normalised units: distance per unit of normalised time.
    auto slope = [&](double progress) { return velocity(progress * total) * total; };
    for (int i = 0; i < segmentCount; ++i) {
        const double p0 = boundary(i);
        const double p1 = boundary(i + 1);
        const double step = p1 - p0;
        const double v0 = value(p0 * total);
        const double v1 = i + 1 == segmentCount ? 1.0 : value(p1 * total);
        const double d0 = slope(p0);
        const double d1 = i + 1 == segmentCount ? 0.0 : slope(p1);
        curve.addCubicBezierSegment(QPointF(p0 + step / 3, v0 + d0 * step / 3), QPointF(p1 - step / 3, v1 - d1 * step / 3),
                                    QPointF(p1, v1));
    }
    return curve;
}

} // namespace velmora
