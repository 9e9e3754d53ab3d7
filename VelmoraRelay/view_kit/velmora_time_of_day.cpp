/*
 * Turns an epoch second into a local clock hour, and that hour into an activity weight or a sky
 * colour. The weighted sum and timeOfDayColor both read the clock through fractionalHour, and the
 * gradient samples timeOfDayColor at even distances along its span. The pace caption stands apart
 * and shares nothing with them but the file. The QML object at the end keeps no state: it hands
 * the system time zone to the free functions.
 */
#include "VelmoraRelay/view_kit/velmora_time_of_day.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/checked_math.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

constexpr std::int64_t kStepSeconds = 900;
constexpr std::int64_t kGradientStepSeconds = 7200;

struct KeyHour {
    double hour;
    VelmoraRgb color;
};

// Hours must ascend, since the lookup walks them in order and interpolates between neighbours. The
// rows for 0 and 24 hold the same colour, so the sky does not jump at midnight.
constexpr std::array<KeyHour, 8> kKeyHours{{
    {0, {0.07, 0.10, 0.27}},
    {5.5, {0.11, 0.14, 0.38}},
    {7.5, {0.68, 0.30, 0.56}},
    {9.5, {0.21, 0.74, 0.96}},
    {17.5, {0.21, 0.78, 0.96}},
    {20, {0.98, 0.39, 0.20}},
    {22, {0.20, 0.16, 0.43}},
    {24, {0.07, 0.10, 0.27}},
}};

} // namespace

QString paceDeltaLabel(double delta)
{
    if (!std::isfinite(delta))
        return {};
    const auto percent = int64FromDouble(std::round(std::fabs(delta) * 100));
    if (!percent)
        return {};
    // Tested after rounding: a delta of -0.004 gives 0 and counts as on pace, while -0.126 gives
    // 13 and reads as over pace.
    if (*percent == 0)
        return localizedText(u"ON PACE");
    QLocale locale = velmora_language::locale(velmora_language::current());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString digits = locale.toString(qlonglong(*percent));
    // The digits come from the absolute value, so the sign survives only in the choice of wording.
    return delta < 0 ? localizedFormat(u"%@%% OVER PACE", {digits}) : localizedFormat(u"%@%% UNDER PACE", {digits});
}

double fractionalHour(std::int64_t epochSeconds, const QTimeZone& timeZone)
{
    const auto ms = checkedSecondsToMilliseconds(epochSeconds);
    if (!ms)
        return 0;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*ms, timeZone);
    if (!local.isValid())
        return 0;
    const QTime time = local.time();
    return time.hour() + time.minute() / 60.0 + time.second() / 3600.0;
}

double circadianWeight(double hour)
{
    if (hour < 6)
        return 0.12;
    // The ramps meet the flat parts at their ends, so the weight has no steps. 07:00 gives 0.12 +
    // 0.60 × 0.5 = 0.42.
    if (hour < 8)
        return 0.12 + 0.60 * (hour - 6) / 2;
    if (hour < 10)
        return 0.72 + 0.28 * (hour - 8) / 2;
    if (hour < 22)
        return 1.0;
    // 23:00 gives 1 - 0.88 × 0.5 = 0.56; the cap holds 0.12 for an hour of 24 or more.
    return 1 - 0.88 * std::min((hour - 22) / 2, 1.0);
}

double circadianWeightedSeconds(std::int64_t from, std::int64_t to, const QTimeZone& timeZone)
{
    double total = 0;
    for (std::int64_t start = from; start < to;) {
        // A span of 2000 s is cut into 900, 900 and 200 s, read at offsets 450, 1350 and 1900, so
        // the lengths add up to exactly the span.
        const std::int64_t length = std::min(kStepSeconds, to - start);
        total += circadianWeight(fractionalHour(start + length / 2, timeZone)) * double(length);
        start += length;
    }
    return total;
}

QColor VelmoraRgb::color() const { return srgbColor(red, green, blue); }

VelmoraRgb timeOfDayColor(std::int64_t epochSeconds, const QTimeZone& timeZone)
{
    const double h = fractionalHour(epochSeconds, timeZone);
    // Exact midnight ends here, and so does an instant fractionalHour could not convert, because
    // both read as 0.
    if (h <= 0 || h > 24)
        return kKeyHours.front().color;
    std::size_t k1 = 1;
    // Stops at the first key hour not below h, or at the last row. For 18:45 that is the row for
    // 20, with 17.5 before it, so t is 1.25 / 2.5 = 0.5 and red is 0.595.
    while (k1 + 1 < kKeyHours.size() && h > kKeyHours[k1].hour)
        ++k1;
    const KeyHour& a = kKeyHours[k1 - 1];
    const KeyHour& b = kKeyHours[k1];
    // The lower bound on the divisor avoids a division by zero if two rows share an hour.
    const double t = std::clamp((h - a.hour) / std::max(b.hour - a.hour, 0.001), 0.0, 1.0);
    return {a.color.red + (b.color.red - a.color.red) * t, a.color.green + (b.color.green - a.color.green) * t,
            a.color.blue + (b.color.blue - a.color.blue) * t};
}

QVariantList VelmoraLinearGradient::stopList() const
{
    QVariantList list;
    list.reserve(m_stops.size());
    for (const VelmoraGradientStop& stop : m_stops)
        list.append(QVariant::fromValue(stop));
    return list;
}

QLinearGradient VelmoraLinearGradient::toGradient(const QRectF& rect) const
{
    const auto at = [&](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(at(m_startPoint), at(m_endPoint));
    // QGradient refuses positions outside 0 to 1, so a stop beyond either end is moved onto it.
    for (const VelmoraGradientStop& stop : m_stops)
        gradient.setColorAt(std::clamp(stop.position(), 0.0, 1.0), stop.color());
    return gradient;
}

VelmoraLinearGradient timeOfDayGradient(std::int64_t from, std::int64_t to, const QTimeZone& timeZone)
{
    // The difference of two ordinary epoch times; one that overflows counts as the smallest span.
    std::int64_t difference = 0;
    const bool overflow = __builtin_sub_overflow(to, from, &difference);
    const std::int64_t span = !overflow && difference > 1 ? difference : 1;
    // Rounds up to whole two-hour steps before limiting: 9 hours give 5 steps and 6 stops, 3 hours
    // give 2 and are raised to 4.
    const std::int64_t steps = std::clamp<std::int64_t>((span + kGradientStepSeconds - 1) / kGradientStepSeconds, 4, 12);
    QList<VelmoraGradientStop> stops;
    stops.reserve(steps + 1);
    for (std::int64_t i = 0; i <= steps; ++i) {
        const double location = double(i) / double(steps);
        const std::int64_t at = from + std::int64_t(std::round(location * double(span)));
        stops.append(VelmoraGradientStop(location, timeOfDayColor(at, timeZone).color()));
    }
    return VelmoraLinearGradient(std::move(stops), QPointF(0.5, 1), QPointF(0.5, 0));
}

QString VelmoraTimeOfDay::paceDeltaLabel(double delta) const { return velmora::paceDeltaLabel(delta); }

QColor VelmoraTimeOfDay::color(qint64 epochSeconds) const
{
    return timeOfDayColor(epochSeconds, QTimeZone::systemTimeZone()).color();
}

VelmoraLinearGradient VelmoraTimeOfDay::gradient(qint64 from, qint64 to) const
{
    return timeOfDayGradient(from, to, QTimeZone::systemTimeZone());
}

} // namespace velmora

#include "moc_velmora_time_of_day.cpp"
