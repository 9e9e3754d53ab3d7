/*
 * Turns instants and usage windows into localized captions. Each caption that depends on the
 * present has one function that does the work on whole epoch seconds; the Clock overloads read the
 * time through nowOf, and those without a time pass on the system clock or system zone. The ratio,
 * budget and projection texts all ask paceRatio first, so at one instant they agree on whether a
 * ratio exists.
 */
#include "VelmoraRelay/model/codex_usage_time_texts.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/clock.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace velmora {

namespace {

QLocale applicationLocale() { return velmora_language::locale(velmora_language::current()); }

// A whole percentage in the application language's digits and grouping, ties to even.
QString percentNumber(double value) { return locale_format::decimalText(value, applicationLocale(), 0, 0); }

std::int64_t nowOf(const Clock& clock) { return std::int64_t(clock.nowEpochSeconds()); }

} // namespace

QString relativeAgoText(std::int64_t fromEpochSeconds, std::int64_t toEpochSeconds)
{
    // A present before the start gives a negative difference, which falls into the "just now"
    // case. Saturation keeps two far-apart instants from overflowing.
    const std::int64_t seconds = saturatingSub(toEpochSeconds, fromEpochSeconds);
    if (seconds < 60)
        return localizedText(u"just now");
    // Each division drops the remainder: 7199 seconds give 7199 / 3600 = 1, so "1h ago" holds
    // until the second hour is full.
    if (seconds < 3600)
        return localizedFormat(u"%@m ago", {QString::number(seconds / 60)});
    if (seconds < 86400)
        return localizedFormat(u"%@h ago", {QString::number(seconds / 3600)});
    return localizedFormat(u"%@d ago", {QString::number(seconds / 86400)});
}

QString updatedAtText(std::int64_t epochSeconds, const QTimeZone& timeZone)
{
    // Abbreviated month, day, two-digit hour in the locale's cycle without AM/PM, minute, second.
    const QString when = locale_format::dateText(epochSeconds, u"MMMdJJmmss", applicationLocale(), timeZone);
    // Only the date is upper-cased here; the words around it come from the localized template.
    return localizedFormat(u"UPDATED %@", {when.toUpper()});
}

QString updatedAtText(std::int64_t epochSeconds) { return updatedAtText(epochSeconds, QTimeZone::systemTimeZone()); }

namespace codex_usage_window {

std::optional<double> paceRatio(const CodexUsageWindow& window, std::int64_t now)
{
    const double elapsed = window.elapsedFraction(now);
    // A negative zero counts as zero (and must not read "-0%").
    const double used = window.usedFraction == 0 ? 0.0 : window.usedFraction;
    // Written as a negated comparison so that NaN fails too. Zero elapsed time must stop here,
    // before the division.
    if (!(elapsed > 0) || !std::isfinite(elapsed) || !std::isfinite(used) || used < 0)
        return std::nullopt;
    const double ratio = used / elapsed;
    // Two finite shares can still overflow: 1 / 1e-310 is infinite.
    if (!std::isfinite(ratio))
        return std::nullopt;
    return ratio;
}

std::optional<double> paceRatio(const CodexUsageWindow& window, const Clock& clock)
{
    return paceRatio(window, nowOf(clock));
}

std::optional<double> paceRatio(const CodexUsageWindow& window) { return paceRatio(window, SystemClock::shared()); }

QString paceRatioText(const CodexUsageWindow& window, std::int64_t now)
{
    const auto ratio = paceRatio(window, now);
    if (!ratio)
        return QStringLiteral("—");
    // With half the allowance used after a quarter of the window, 0.5 / 0.25 = 2 reads "200%".
    return percentNumber(*ratio * 100) + u'%';
}

QString paceRatioText(const CodexUsageWindow& window, const Clock& clock) { return paceRatioText(window, nowOf(clock)); }

QString paceRatioText(const CodexUsageWindow& window) { return paceRatioText(window, SystemClock::shared()); }

QString budgetText(const CodexUsageWindow& window, std::int64_t now)
{
    const auto ratio = paceRatio(window, now);
    if (!ratio)
        return localizedText(u"Waiting for elapsed time");
    // A ratio of 1.25 reads "25% over budget" and 0.8 "20% to spare". Exactly 1 is not over and
    // reads "0% to spare".
    if (*ratio > 1)
        return localizedFormat(u"%@%% over budget", {percentNumber((*ratio - 1) * 100)});
    return localizedFormat(u"%@%% to spare", {percentNumber((1 - *ratio) * 100)});
}

QString budgetText(const CodexUsageWindow& window, const Clock& clock) { return budgetText(window, nowOf(clock)); }

QString budgetText(const CodexUsageWindow& window) { return budgetText(window, SystemClock::shared()); }

QString projectionText(const CodexUsageWindow& window, std::int64_t now)
{
    if (!paceRatio(window, now))
        return localizedText(u"An estimate appears once this window has started.");
    // For a five-hour window this covers the first 15 minutes (900 of 18 000 seconds).
    if (window.elapsedFraction(now) < 0.05)
        return localizedText(u"Early estimate · current average pace");
    return localizedText(u"At your current average pace");
}

QString projectionText(const CodexUsageWindow& window, const Clock& clock)
{
    return projectionText(window, nowOf(clock));
}

QString projectionText(const CodexUsageWindow& window) { return projectionText(window, SystemClock::shared()); }

} // namespace codex_usage_window

} // namespace velmora
