/*
 * Works out the texts, point size and colour of a usage heading without drawing anything.
 * CodexUsageHeader::content combines the detail text, the remaining percentage and the pace
 * colour, while the seven-day heading takes only a title and the detail text.
 */
#include "VelmoraRelay/usage_views/codex_usage_header.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/checked_math.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace codex_usage_window {

QColor paceColor(const CodexUsageWindow& window, std::int64_t now, const VelmoraWidgetColorPreferences& colors)
{
    const double d = window.elapsedFraction(now) - window.usedFraction;
    // Not-a-number is tested first because it fails every comparison and would otherwise end at
    // the usage colour. With half the window elapsed, a used share of 0.65 gives −0.15 and red,
    // 0.55 the over-pace colour, 0.45 the usage colour and 0.40 green.
    if (std::isnan(d) || d >= 0.08)
        return VelmoraSystemColor::green();
    if (d < -0.12)
        return VelmoraSystemColor::red();
    if (d < 0)
        return colors.overPaceDisplayColor();
    return colors.usageDisplayColor();
}

} // namespace codex_usage_window

namespace codex_usage_snapshot {

QString detailText(const CodexUsageSnapshot& snapshot, const std::optional<QString>& suffix)
{
    const QString marker = snapshot.isSample ? localizedText(u"PREVIEW") : QString();
    if (suffix && !suffix->isEmpty())
        return marker.isEmpty() ? *suffix : marker + QStringLiteral(" • ") + *suffix;
    return marker;
}

} // namespace codex_usage_snapshot

std::int64_t remainingPercentOfWindow(double usedFraction)
{
    // A share that is not a number reads as all used: nothing is left to promise.
    const double used = std::isnan(usedFraction) ? 1.0 : usedFraction;
    // Only the lower end is limited: a used share of 0.28 leaves 72, 1.2 leaves 0, and −0.5 leaves
    // 150. What fails to convert below can thus only be too large, which is why the largest
    // integer stands in for it.
    const double remaining = std::max(1.0 - used, 0.0) * 100;
    return int64FromDouble(std::round(remaining)).value_or(std::numeric_limits<std::int64_t>::max());
}

CodexUsageHeaderContent CodexUsageHeader::content(std::int64_t clockNow, const VelmoraWidgetColorPreferences& colors) const
{
    CodexUsageHeaderContent result;
    result.title = title;
    result.compact = compact;
    result.remainingPointSize = compact ? 13 : 17;
    if (!compact)
        result.detailText = codex_usage_snapshot::detailText(snapshot, detailSuffix);
    const bool hasUsage =
        codex_usage_availability::hasUsage(snapshot.effectiveAvailability(nowEpochSeconds));
    // Includes the test for a window, which the block below relies on when it dereferences it.
    result.showsRemaining = showsRemainingOnRight && hasUsage && window.has_value();
    if (result.showsRemaining) {
        const std::int64_t percent = remainingPercentOfWindow(window->usedFraction);
        result.remainingText = localizedFormat(u"%@%% left", {QString::number(percent)});
        result.remainingColor = codex_usage_window::paceColor(*window, clockNow, colors);
    }
    return result;
}

CodexSevenDayAllowanceHeaderContent codexSevenDayAllowanceHeaderContent(const QString& title,
                                                                        const CodexUsageSnapshot& snapshot)
{
    return {title, codex_usage_snapshot::detailText(snapshot, std::nullopt)};
}

} // namespace velmora
