/*
 * Turns one usage snapshot and a moment into what the weekly usage widget draws and speaks. The
 * factory at the end settles availability first and only then asks which week figures exist, so an
 * earlier outcome hides later ones. It stores the status in its long form; the helpers work on
 * that result afterwards, shortening the status for the small size, picking a tone and formatting
 * the number. Time is passed in, while the language is read during the call.
 */
#include "VelmoraRelay/widgets/velmora_weekly_usage_presentation.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <cmath>

namespace velmora {

namespace velmora_weekly_usage {

// A used share of 0.375 leaves 62.5, which becomes 63; a share of 1.2 is overspent and gives 0.
std::int64_t remainingPercent(double usedFraction)
{
    // Must come before the max: std::max would hand the NaN through, and the finite check below
    // would then return the largest integer.
    if (std::isnan(usedFraction))
        return 0;
    const double remaining = std::max(1.0 - usedFraction, 0.0) * 100.0;
    // A used share of minus infinity ends here, since converting infinity to an integer is
    // undefined.
    if (!std::isfinite(remaining))
        return std::numeric_limits<std::int64_t>::max();
    // Halves away from zero; the share is never negative here.
    return static_cast<std::int64_t>(std::floor(remaining + 0.5));
}

QString statusText(const QString& status, VelmoraHomeWidgetSize size)
{
    // Matches the untranslated keys, so the status has to arrive before any lookup.
    if (size == VelmoraHomeWidgetSize::small) {
        if (status == QStringView(kWaitingStatus))
            return localizedText(u"Waiting for Mac");
        if (status == QStringView(kNoWeeklyDataStatus))
            return localizedText(u"No weekly data");
        if (status == QStringView(kNoResetTimeStatus))
            return localizedText(u"No reset time");
        if (status == QStringView(kErrorStatus))
            return localizedText(u"Usage unavailable");
    }
    return localizedText(status);
}

StatusTone statusTone(const VelmoraWeeklyUsagePresentation& presentation, std::int64_t nowEpochSeconds)
{
    if (!presentation.window)
        return StatusTone::secondary;
    const double used = presentation.window->usedFraction;
    const double elapsed = presentation.window->elapsedFraction(nowEpochSeconds);
    return used > elapsed ? StatusTone::overPace : StatusTone::onPace;
}

QString valueText(const VelmoraWeeklyUsagePresentation& presentation)
{
    // Tests presence, not value: a spent allowance shows "0%", not the dash.
    if (!presentation.remainingPercent)
        return QStringLiteral("—");
    return QString::number(*presentation.remainingPercent) + QLatin1Char('%');
}

} // namespace velmora_weekly_usage

VelmoraWeeklyUsagePresentation VelmoraWeeklyUsagePresentation::make(const std::optional<CodexUsageSnapshot>& usage,
                                                                     std::int64_t now)
{
    using namespace velmora_weekly_usage;
    const auto waiting = [] {
        return VelmoraWeeklyUsagePresentation{std::nullopt, std::nullopt, QString::fromUtf16(kWaitingStatus),
                                              localizedText(u"waiting for usage from your Mac")};
    };
    if (!usage)
        return waiting();
    const CodexUsageAvailability availability = usage->effectiveAvailability(now);
    // Either window can be missing without the other, hence the separate checks below.
    const auto allowance = codex_usage_snapshot::allowanceWindow(*usage, CodexUsageHorizon::week);
    const auto week = codex_usage_snapshot::window(*usage, CodexUsageHorizon::week);
    const auto remaining = allowance ? std::optional(velmora_weekly_usage::remainingPercent(allowance->usedFraction))
                                     : std::optional<std::int64_t>();
    const QString percent = remaining ? QString::number(*remaining) : QString();

    switch (availability) {
    case CodexUsageAvailability::unavailable:
        return waiting();
    // Drops both figures even if the snapshot still holds them.
    case CodexUsageAvailability::error:
        return {std::nullopt, std::nullopt, QString::fromUtf16(kErrorStatus),
                localizedText(u"couldn’t load usage from your Mac")};
    case CodexUsageAvailability::stale: {
        const QString lastKnown = codex_usage_snapshot::lastKnownText(*usage, now);
        // Only the drawn status is upper-cased; the spoken value keeps the original casing.
        const QString status = velmora_language::locale(velmora_language::current()).toUpper(lastKnown);
        if (!remaining)
            return {week, std::nullopt, status, localizedText(u"weekly usage is unavailable")};
        return {week, remaining, status, localizedFormat(u"%@, %@ percent remaining", {lastKnown, percent})};
    }
    case CodexUsageAvailability::current:
        break;
    }
    // Checked before the week window, so this status wins when both are missing.
    if (!remaining)
        return {std::nullopt, std::nullopt, QString::fromUtf16(kNoWeeklyDataStatus),
                localizedText(u"weekly usage is unavailable")};
    if (!week)
        return {std::nullopt, remaining, QString::fromUtf16(kNoResetTimeStatus),
                localizedFormat(u"%@ percent remaining, reset timing unavailable", {percent})};
    const QString pace = week->paceText(now);
    const QString spokenPace = velmora_language::locale(velmora_language::current()).toLower(pace);
    return {week, remaining, pace, localizedFormat(u"%@ percent remaining, %@", {percent, spokenPace})};
}

} // namespace velmora
