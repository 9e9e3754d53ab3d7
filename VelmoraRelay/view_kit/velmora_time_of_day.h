#pragma once

// The pace caption beside a quota, the day-weighted measure of a time span in which night hours
// count for little, and the sky colours of the local time of day with the gradient they paint
// behind a budget bar. All are pure: they read only their arguments, the time zone (the calendar
// whose local clock they read) and, for the caption, the application language.

#include <QColor>
#include <QList>
#include <QLinearGradient>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class QTimeZone;

namespace velmora {

// "ON PACE" when the whole percentage of |delta| × 100 (halves away from zero) is 0, else
// "%@%% OVER PACE" for a negative delta and "%@%% UNDER PACE" otherwise, filled with the plain
// digits of the percentage in the application language's locale. A delta that is not finite, or
// whose percentage does not fit a 64-bit integer, has no caption: the empty text.
QString paceDeltaLabel(double delta);

// The local hour of the instant in the zone: hour + minute / 60 + second / 3600. An instant the
// calendar cannot hold gives 0.
double fractionalHour(std::int64_t epochSeconds, const QTimeZone& timeZone);

// The activity weight of a local hour: 0.12 before 06:00, rising to 0.72 at 08:00 and to 1 at
// 10:00, 1 until 22:00, then falling to 0.12 at midnight.
double circadianWeight(double hour);

// The seconds of [from, to) weighted by the local time of day: walked in steps of 900 s (the last
// one shorter), each weighted by the hour at its midpoint (its start plus half its length, whole
// seconds). 0 when `from` is not before `to`. Steps are real seconds, so a local day of 23 or 25
// hours around a clock change weighs what its hours weigh.
double circadianWeightedSeconds(std::int64_t from, std::int64_t to, const QTimeZone& timeZone);

// Red, green and blue in 0...1, sRGB.
struct VelmoraRgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    QColor color() const; // opacity 1
    bool operator==(const VelmoraRgb&) const = default;
};

// The sky colour of the local time of day, interpolated between eight key hours.
VelmoraRgb timeOfDayColor(std::int64_t epochSeconds, const QTimeZone& timeZone);

// One colour stop of a gradient: a position in 0...1 along the gradient and its colour.
class VelmoraGradientStop {
    Q_GADGET
    QML_VALUE_TYPE(velmoraGradientStop)
    Q_PROPERTY(qreal position READ position CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)

public:
    VelmoraGradientStop() = default;
    VelmoraGradientStop(qreal position, QColor color) : m_position(position), m_color(color) {}
    qreal position() const { return m_position; }
    QColor color() const { return m_color; }
    bool operator==(const VelmoraGradientStop&) const = default;

private:
    qreal m_position = 0;
    QColor m_color;
};

// A linear gradient between two points given in unit coordinates of the box it fills (0, 0 the
// top-left corner, 1, 1 the bottom-right one).
class VelmoraLinearGradient {
    Q_GADGET
    QML_VALUE_TYPE(velmoraLinearGradient)
    Q_PROPERTY(QVariantList stops READ stopList CONSTANT)
    Q_PROPERTY(QPointF startPoint READ startPoint CONSTANT)
    Q_PROPERTY(QPointF endPoint READ endPoint CONSTANT)

public:
    VelmoraLinearGradient() = default;
    VelmoraLinearGradient(QList<VelmoraGradientStop> stops, QPointF startPoint, QPointF endPoint)
        : m_stops(std::move(stops)), m_startPoint(startPoint), m_endPoint(endPoint)
    {
    }

    const QList<VelmoraGradientStop>& stops() const { return m_stops; }
    QVariantList stopList() const;
    QPointF startPoint() const { return m_startPoint; }
    QPointF endPoint() const { return m_endPoint; }
    // The gradient laid over `rect`, for painting.
    QLinearGradient toGradient(const QRectF& rect) const;

    bool operator==(const VelmoraLinearGradient&) const = default;

private:
    QList<VelmoraGradientStop> m_stops;
    QPointF m_startPoint{0.5, 1};
    QPointF m_endPoint{0.5, 0};
};

// The span painted with the sky colours: n + 1 stops, n one per two hours of the span, at least 4
// and at most 12; stop i at i / n shows the colour of `from` + round(i / n × span). From the bottom
// (`from`) to the top (`to`).
VelmoraLinearGradient timeOfDayGradient(std::int64_t from, std::int64_t to, const QTimeZone& timeZone);

// The same functions in QML, in the system's time zone: `VelmoraTimeOfDay.gradient(from, to)`.
class VelmoraTimeOfDay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString paceDeltaLabel(double delta) const;
    Q_INVOKABLE QColor color(qint64 epochSeconds) const;
    Q_INVOKABLE velmora::VelmoraLinearGradient gradient(qint64 from, qint64 to) const;
};

} // namespace velmora
