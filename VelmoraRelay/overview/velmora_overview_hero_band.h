#pragma once

// What the hero band at the top of the overview shows: the remaining share of the weekly and
// five-hour allowances (one, the other, or both side by side) or, without either, the first
// provider quota; under each number one line on the state of the data. Pure functions of the
// usage and the time; the page's view model turns the result into properties.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

class QLocale;

namespace velmora {

enum class VelmoraHeroPercentageProminence { primary, paired };

// The big remaining-percentage figure: the number (clamped into 0...100, or an em dash without a
// value), the percent sign beside it, their point sizes and the spoken label.
struct VelmoraHeroPercentage {
    QString numberText;
    QString percentText;
    double numberPointSize = 0;
    double percentPointSize = 0;
    QString accessibleLabel;

    static VelmoraHeroPercentage make(std::optional<int> value, bool isWide, VelmoraHeroPercentageProminence prominence);
    bool operator==(const VelmoraHeroPercentage&) const = default;
};

// Where the number and its percent sign go so that the number, not the pair, is centred: the
// number starts `margin` from the block's left edge, the sign 2 points after the number, and the
// block is as wide as the number plus twice the margin (the sign's width plus 2).
struct VelmoraCenteredHeroMetricLayout {
    double width = 0;
    double height = 0;
    double numberX = 0;
    double numberY = 0;
    double percentX = 0;
    double percentY = 0;

    // Widths, heights and first baselines (from the top) of the number and the sign.
    static VelmoraCenteredHeroMetricLayout make(double numberWidth, double numberHeight, double numberBaseline,
                                                double percentWidth, double percentHeight, double percentBaseline);
    bool operator==(const VelmoraCenteredHeroMetricLayout&) const = default;
};

enum class VelmoraOverviewHeroBandVariant { weekly, fiveHour, pair, summary };

// One metric column (the single metric, or one column of the pair).
struct VelmoraOverviewHeroMetric {
    VelmoraOverviewHeroAllowanceMetric metric = VelmoraOverviewHeroAllowanceMetric::weekly;
    QString objectName;
    QString heading;
    VelmoraHeroPercentage percentage;
    // "remaining", or the unavailable text.
    QString label;
    // Pair columns only: "42% used" or "usage unavailable", and the reset text.
    QString usedText;
    QString resetText;
    // Single metric only: used part, reset text, " · " and the status text.
    QString detailLine;
    bool operator==(const VelmoraOverviewHeroMetric&) const = default;
};

struct VelmoraOverviewHeroBand {
    VelmoraOverviewHeroBandVariant variant = VelmoraOverviewHeroBandVariant::summary;
    // One for the single metrics, two (five-hour first) for the pair, none for the summary.
    QList<VelmoraOverviewHeroMetric> metrics;
    QString statusText;
    // The status line is drawn orange: stale or failed data that is not the sample.
    bool statusIsWarning = false;
    // Stale or failed data: the line keeps to one line and may shrink.
    bool statusKeepsOneLine = false;
    // The snapshot's own explanation, for assistive technologies.
    QString statusHint;
    QColor statusColor;
    QColor detailColor;

    // Summary only.
    bool summaryShowsQuota = false;
    QString summaryHeading;
    QString summaryValue;
    // "OverviewHero-CreditsRemaining" when the value counts credits.
    QString summaryValueObjectName;
    QString summaryUsageText;
    // Without a quota: the snapshot's message, when it has one.
    QString summaryMessage;

    bool operator==(const VelmoraOverviewHeroBand&) const = default;
};

namespace velmora_overview_hero_band {

// max(1 − used, 0) × 100 and used × 100, to the nearest whole number with halves away from zero;
// none for a share that is not finite.
std::optional<int> remainingPercent(double usedFraction);
std::optional<int> usedPercent(double usedFraction);

VelmoraOverviewHeroBandVariant variant(const QList<VelmoraOverviewHeroAllowanceMetric>& displayedMetrics);

// The one-line state of the data: sample, updated, stale, waiting or failed.
QString statusText(CodexUsageAvailability availability, const CodexUsageSnapshot& usage, std::int64_t now);
// "Resets Mon 09:00" in `locale` and `timeZone`; "reset unavailable" without a window.
QString resetText(const std::optional<CodexUsageWindow>& window, const QLocale& locale, const QTimeZone& timeZone);

// The band for the metrics the hero allowance resolved to. Dates and amounts are written in
// `locale` and `timeZone` (the user's).
VelmoraOverviewHeroBand make(const QList<VelmoraOverviewHeroAllowanceMetric>& displayedMetrics,
                             const CodexUsageSnapshot& usage, CodexUsageAvailability availability, std::int64_t now,
                             bool spacious, const QLocale& locale, const QTimeZone& timeZone);

} // namespace velmora_overview_hero_band

} // namespace velmora
