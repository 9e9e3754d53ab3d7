/*
 * Builds the text, colours and figures of the hero band from a usage snapshot, its availability
 * and the current time. make maps the displayed metrics to a variant, fills the status fields
 * shared by all variants, and then either builds one or two metric columns or falls through to the
 * summary. The columns quote the status text, so it has to be set before they are built. Shares
 * travel as fractions and become whole percentages through one rounding function, which gives no
 * value where a number would be meaningless.
 */
#include "VelmoraRelay/overview/velmora_overview_hero_band.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// Halves go away from zero: 0.125 becomes 13 and −0.125 becomes −13.
std::optional<int> wholePercent(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // std::round takes halves away from zero.
    const double rounded = std::round(value * 100);
    // Converting a double outside int's range is undefined behaviour, so such values are refused
    // first. This also catches a finite share that turned infinite when multiplied by 100.
    if (rounded > 1e9 || rounded < -1e9)
        return std::nullopt;
    return static_cast<int>(rounded);
}

QColor whiteAt(double opacity)
{
    QColor color = VelmoraSystemColor::white();
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Stale counts both here and in isTroubled: its numbers are still shown, but with a warning. An
// error is only troubled, and unavailable is neither.
bool hasUsage(CodexUsageAvailability availability)
{
    return availability == CodexUsageAvailability::current || availability == CodexUsageAvailability::stale;
}

bool isTroubled(CodexUsageAvailability availability)
{
    return availability == CodexUsageAvailability::stale || availability == CodexUsageAvailability::error;
}

CodexUsageHorizon horizonOf(VelmoraOverviewHeroAllowanceMetric metric)
{
    return metric == VelmoraOverviewHeroAllowanceMetric::weekly ? CodexUsageHorizon::week : CodexUsageHorizon::fiveHour;
}

QString headingOf(VelmoraOverviewHeroAllowanceMetric metric)
{
    if (metric == VelmoraOverviewHeroAllowanceMetric::weekly)
        return localizedText(u"Weekly Usage").toUpper();
    return QStringLiteral("5-HOUR USAGE");
}

QString objectNameOf(VelmoraOverviewHeroAllowanceMetric metric)
{
    return metric == VelmoraOverviewHeroAllowanceMetric::weekly ? QStringLiteral("overview-weekly-usage-metric")
                                                                : QStringLiteral("overview-five-hour-usage-metric");
}

} // namespace

// The clamp applies to the displayed and the spoken number alike, so a value of 150 reads as 100
// in both. Without a value percentText stays empty and no sign stands beside the dash.
VelmoraHeroPercentage VelmoraHeroPercentage::make(std::optional<int> value, bool isWide,
                                                  VelmoraHeroPercentageProminence prominence)
{
    VelmoraHeroPercentage result;
    if (value) {
        result.numberText = QString::number(std::clamp(*value, 0, 100));
        result.percentText = localizedText(u"%");
        result.accessibleLabel = localizedFormat(u"%@ percent", {result.numberText});
    } else {
        result.numberText = QStringLiteral("\u2014");
        result.accessibleLabel = localizedText(u"Usage unavailable");
    }
    if (prominence == VelmoraHeroPercentageProminence::primary) {
        result.numberPointSize = isWide ? 124 : 92;
        result.percentPointSize = isWide ? 48 : 38;
    } else {
        result.numberPointSize = isWide ? 72 : 58;
        result.percentPointSize = isWide ? 30 : 24;
    }
    return result;
}

VelmoraCenteredHeroMetricLayout VelmoraCenteredHeroMetricLayout::make(double numberWidth, double numberHeight,
                                                                      double numberBaseline, double percentWidth,
                                                                      double percentHeight, double percentBaseline)
{
    VelmoraCenteredHeroMetricLayout layout;
    // Both texts are moved down to the lower of the two baselines, so one of them keeps a top of 0
    // and neither gets a negative one.
    const double baseline = std::max(numberBaseline, percentBaseline);
    const double numberTop = baseline - numberBaseline;
    const double percentTop = baseline - percentBaseline;
    const double margin = percentWidth + 2;
    // The margin is reserved on both sides though the sign fills only the right one. A number 100
    // wide with a sign 30 wide gives a margin of 32 and a width of 164: the number runs from 32 to
    // 132, centred on 82, and the sign from 134 to 164.
    layout.width = numberWidth + 2 * margin;
    layout.height = std::max(numberHeight + numberTop, percentHeight + percentTop);
    layout.numberX = margin;
    layout.numberY = numberTop;
    layout.percentX = numberWidth + margin + 2;
    layout.percentY = percentTop;
    return layout;
}

namespace velmora_overview_hero_band {

std::optional<int> remainingPercent(double usedFraction)
{
    // Checked before the subtraction because positive infinity would otherwise be raised to 0 by
    // std::max and pass for a used-up allowance.
    if (!std::isfinite(usedFraction))
        return std::nullopt;
    // The floor stops overuse at 0 remaining, while usedPercent still reports it: a share of 1.2
    // gives 0 and 120. The two are rounded separately, so they need not add up to 100: 0.125 gives
    // 88 and 13.
    return wholePercent(std::max(1 - usedFraction, 0.0));
}

std::optional<int> usedPercent(double usedFraction) { return wholePercent(usedFraction); }

// Compares whole lists, so an empty list or one with a repeated metric ends up as the summary. The
// pair is recognised in either order.
VelmoraOverviewHeroBandVariant variant(const QList<VelmoraOverviewHeroAllowanceMetric>& displayedMetrics)
{
    using Metric = VelmoraOverviewHeroAllowanceMetric;
    if (displayedMetrics == QList<Metric>{Metric::weekly})
        return VelmoraOverviewHeroBandVariant::weekly;
    if (displayedMetrics == QList<Metric>{Metric::fiveHour})
        return VelmoraOverviewHeroBandVariant::fiveHour;
    if (displayedMetrics == QList<Metric>{Metric::fiveHour, Metric::weekly}
        || displayedMetrics == QList<Metric>{Metric::weekly, Metric::fiveHour})
        return VelmoraOverviewHeroBandVariant::pair;
    return VelmoraOverviewHeroBandVariant::summary;
}

QString statusText(CodexUsageAvailability availability, const CodexUsageSnapshot& usage, std::int64_t now)
{
    // Sample data takes precedence over every availability, so it never reads as an error.
    if (usage.isSample)
        return QStringLiteral("representative data");
    switch (availability) {
    case CodexUsageAvailability::current:
        return localizedFormat(u"Updated %@", {relativeAgoText(usage.generatedAtEpochSeconds, now)});
    case CodexUsageAvailability::stale:
        return localizedText(u"USAGE ERROR") + kSeparator + codex_usage_snapshot::lastKnownText(usage, now);
    case CodexUsageAvailability::unavailable:
        return QStringLiteral("waiting for usage data");
    case CodexUsageAvailability::error:
        // The error text is built after the switch, where a missing or empty message adds no
        // dangling separator.
        break;
    }
    QString text = localizedText(u"USAGE ERROR");
    if (usage.message && !usage.message->isEmpty())
        text += kSeparator + *usage.message;
    return text;
}

QString resetText(const std::optional<CodexUsageWindow>& window, const QLocale& locale, const QTimeZone& timeZone)
{
    if (!window)
        return QStringLiteral("reset unavailable");
    return localizedFormat(u"Resets %@", {locale_format::dateText(window->resetAtEpochSeconds, u"EEEHHmm", locale, timeZone)});
}

VelmoraOverviewHeroBand make(const QList<VelmoraOverviewHeroAllowanceMetric>& displayedMetrics,
                             const CodexUsageSnapshot& usage, CodexUsageAvailability availability, std::int64_t now,
                             bool spacious, const QLocale& locale, const QTimeZone& timeZone)
{
    using Metric = VelmoraOverviewHeroAllowanceMetric;
    VelmoraOverviewHeroBand band;
    band.variant = variant(displayedMetrics);
    band.statusText = statusText(availability, usage, now);
    // A troubled sample is not coloured as a warning, yet it still keeps to one line, since the
    // next flag ignores isSample.
    band.statusIsWarning = isTroubled(availability) && !usage.isSample;
    band.statusKeepsOneLine = isTroubled(availability);
    band.statusHint = usage.message.value_or(QString());
    band.detailColor = band.statusIsWarning ? VelmoraSystemColor::orange() : whiteAt(0.78);
    band.statusColor = band.statusIsWarning ? VelmoraSystemColor::orange() : whiteAt(0.52);

    // Captures the band by reference and reads its status text when called, so it may run only
    // after the fields above are filled.
    const auto metricOf = [&](Metric metric, VelmoraHeroPercentageProminence prominence) {
        VelmoraOverviewHeroMetric column;
        column.metric = metric;
        column.objectName = objectNameOf(metric);
        column.heading = headingOf(metric);
        const CodexUsageHorizon horizon = horizonOf(metric);
        const std::optional<CodexUsageLimitWindow> allowance = codex_usage_snapshot::allowanceWindow(usage, horizon);
        // Both percentages must exist for the column to count as known. A huge finite share such
        // as 1e8 has 0 remaining but no used percentage, and so reads as unavailable instead of
        // showing half a result.
        const std::optional<int> used = allowance ? usedPercent(allowance->usedFraction) : std::nullopt;
        const std::optional<int> remaining = allowance ? remainingPercent(allowance->usedFraction) : std::nullopt;
        // A share that is not finite reads as no allowance at all.
        const bool known = remaining && used;
        column.percentage = VelmoraHeroPercentage::make(known ? remaining : std::nullopt, spacious, prominence);
        // Looked up separately from the share above: a missing window changes only the reset text,
        // not the percentage.
        column.resetText = resetText(codex_usage_snapshot::window(usage, horizon), locale, timeZone);
        if (prominence == VelmoraHeroPercentageProminence::primary) {
            column.label = known ? localizedText(u"remaining") : localizedText(u"usage unavailable");
            // The used part brings its own trailing separator, so the line starts directly with
            // the reset text when the share is unknown.
            const QString usedPart = known ? localizedFormat(u"%@%% used · ", {QString::number(*used)}) : QString();
            column.detailLine = usedPart + column.resetText + kSeparator + band.statusText;
        } else {
            column.label = known ? localizedText(u"remaining") : localizedText(u"unavailable");
            column.usedText = known ? QString::number(*used) + QStringLiteral("% used") : localizedText(u"usage unavailable");
        }
        return column;
    };

    // The metric variants return early and leave the summary fields at their defaults. The pair is
    // built five-hour first, whatever order the caller passed.
    switch (band.variant) {
    case VelmoraOverviewHeroBandVariant::weekly:
        band.metrics = {metricOf(Metric::weekly, VelmoraHeroPercentageProminence::primary)};
        return band;
    case VelmoraOverviewHeroBandVariant::fiveHour:
        band.metrics = {metricOf(Metric::fiveHour, VelmoraHeroPercentageProminence::primary)};
        return band;
    case VelmoraOverviewHeroBandVariant::pair:
        band.metrics = {metricOf(Metric::fiveHour, VelmoraHeroPercentageProminence::paired),
                        metricOf(Metric::weekly, VelmoraHeroPercentageProminence::paired)};
        return band;
    case VelmoraOverviewHeroBandVariant::summary:
        break;
    }

    // The summary is drawn in the secondary style rather than the pair's white.
    if (!band.statusIsWarning)
        band.statusColor = VelmoraPalette::muted();
    // Quotas count only while the data is current or stale; after an error the band shows the
    // unavailable text even if the snapshot holds some. The check for an empty list must precede
    // first().
    if (hasUsage(availability) && !usage.quotaWindows.isEmpty()) {
        const AgentUsageQuotaWindow& quota = usage.quotaWindows.first();
        band.summaryShowsQuota = true;
        band.summaryHeading = agent_usage_quota_window::displayLabel(quota);
        // An amount is preferred to a share. Only this branch sets the object name, so an empty
        // name means the value is a percentage or the unavailable text.
        if (const std::optional<double> credits = agent_usage_quota_window::remainingAmount(quota)) {
            band.summaryValue = localizedFormat(u"%@ credits left", {locale_format::decimalText(*credits, locale, 0, 2)});
            band.summaryValueObjectName = QStringLiteral("OverviewHero-CreditsRemaining");
        } else {
            // The quota stores what was used, the band shows what is left: a used share of 0.25
            // gives 75.
            band.summaryValue = localizedFormat(u"%.0f%% left", {(1 - quota.usedFraction) * 100});
        }
        band.summaryUsageText = agent_usage_quota_window::usageText(quota, locale);
        return band;
    }
    // Reached without usable data or without a quota. summaryShowsQuota stays false, and the
    // message is empty when the snapshot has none.
    band.summaryHeading = localizedText(u"ALLOWANCE");
    band.summaryValue = localizedText(u"Usage unavailable");
    band.summaryMessage = usage.message.value_or(QString());
    return band;
}

} // namespace velmora_overview_hero_band

} // namespace velmora
