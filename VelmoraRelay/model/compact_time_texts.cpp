/*
 * Turns a start and a current time in whole seconds into short texts by picking a unit from the
 * size of their difference. Division drops the remainder, so a text never overstates the time
 * passed: 7199 s is still 1 hour. The two compact forms look up their wording by its English text,
 * while the clock form is put together from digits alone.
 */
#include "VelmoraRelay/model/compact_time_texts.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 604800;

const QString kDash = QString(QChar(0x2014));

QString count(std::int64_t value) { return QString::number(value); }

QString twoDigits(std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

QString compactAgeText(std::int64_t from, std::int64_t now)
{
    if (from < 1)
        return kDash;
    const std::int64_t d = saturatingSub(now, from);
    if (d <= 59)
        return localizedText(u"now");
    if (d < kHour)
        return localizedFormat(u"%@ min", {count(d / kMinute)});
    if (d < kDay)
        return localizedFormat(u"%@ hr", {count(d / kHour)});
    // One day has its own text because the plural format below would give "1 days", for example at
    // 100000 s.
    if (d < 2 * kDay)
        return localizedText(u"1 day");
    if (d < kWeek)
        return localizedFormat(u"%@ days", {count(d / kDay)});
    return localizedFormat(u"%@ wk", {count(d / kWeek)});
}

QString compactElapsedText(std::int64_t from, std::int64_t now)
{
    if (from < 1)
        return kDash;
    // Without the clamp, a start 120 s ahead would read as -2 minutes.
    const std::int64_t d = std::max<std::int64_t>(saturatingSub(now, from), 0);
    if (d < kHour)
        return localizedFormat(u"%@m", {count(d / kMinute)});
    if (d < kDay)
        return localizedFormat(u"%@h", {count(d / kHour)});
    if (d < kWeek)
        return localizedFormat(u"%@d", {count(d / kDay)});
    return localizedFormat(u"%@w", {count(d / kWeek)});
}

QString elapsedClockText(std::int64_t from, std::int64_t now)
{
    const std::int64_t d = saturatingSub(now, from);
    // The remainder of a negative number is negative in C++, so the digits come from the clamped
    // value: 3723 s gives 1, 02 and 03.
    const std::int64_t e = std::max<std::int64_t>(d, 0);
    const QString seconds = twoDigits(e % kMinute);
    const QString minutes = twoDigits((e / kMinute) % 60);
    if (d < kHour)
        return minutes + u':' + seconds;
    return QString::number(e / kHour) + u':' + minutes + u':' + seconds;
}

} // namespace velmora
