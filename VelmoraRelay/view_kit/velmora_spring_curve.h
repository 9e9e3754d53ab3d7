#pragma once

// A damped spring given the way designers tune one: the response (the period of the undamped
// oscillation, in seconds) and the damping fraction (1 settles without overshoot, less overshoots a
// little). It moves from 0 to 1 as a unit step and is handed to Qt Quick as an easing curve over
// the spring's settling time, so a NumberAnimation with that duration and curve follows it.

#include <QEasingCurve>

namespace velmora {

struct VelmoraSpringCurve {
    double response = 0.5;
    double dampingFraction = 0.825;

    // The distance covered at `seconds` after the start: 0 at the start, 1 at rest. A spring that
    // cannot move (a response that is not a positive finite number) is at rest at once.
    double value(double seconds) const;
    // The speed (distance per second) at `seconds`.
    double velocity(double seconds) const;
    // The time after which the spring stays within a thousandth of its rest position.
    double settlingTime() const;
    // The settling time in whole milliseconds, rounded up; 0 for a spring that cannot move.
    int durationMilliseconds() const;
    // The curve over normalised time [0, 1] of the settling time: cubic segments through samples of
    // the spring with its own slopes, ending exactly at 1.
    QEasingCurve easing() const;

private:
    bool moves() const;
};

} // namespace velmora
