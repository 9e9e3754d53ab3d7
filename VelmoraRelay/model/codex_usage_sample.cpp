/*
 * Builds a fixed usage snapshot for display from two constant tables. The shares never change;
 * only the reset times and the generation time follow the given moment, so equal input gives the
 * same figures.
 */
#include "VelmoraRelay/model/codex_usage_sample.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"

namespace velmora::codex_usage_snapshot {

namespace {

// Shares run from 0 to 1; the duration is in seconds, while the finished window stores minutes.
struct SampleWindow {
    CodexUsageHorizon horizon;
    double used;
    double elapsed;
    std::int64_t durationSeconds;
};

constexpr SampleWindow kWindows[] = {
    {CodexUsageHorizon::focus, 0.24, 0.35, 3600},
    {CodexUsageHorizon::fiveHour, 0.43, 0.60, 18000},
    {CodexUsageHorizon::today, 0.58, 0.66, 86400},
    {CodexUsageHorizon::week, 0.48, 0.57, 604800},
    {CodexUsageHorizon::month, 0.35, 0.45, 2592000},
};

// Day -34 first, today last.
constexpr double kDailyFractions[] = {
    0.24, 0.49, 0.37, 0.78, 0.45, 0.69, 0.53, 0.31, 0.44, 0.27, 0.62, 0.48,
    0.72, 0.39, 0.55, 0.83, 0.46, 0.36, 0.68, 0.51, 0.76, 0.41, 0.58, 0.33,
    0.89, 0.64, 0.47, 0.71, 0.52, 0.38, 0.66, 0.57, 0.43, 0.61, 0.58,
};

} // namespace

CodexUsageSnapshot sample(std::int64_t now)
{
    CodexUsageSnapshot snapshot;
    for (const auto& row : kWindows) {
        CodexUsageWindow window;
        window.horizon = row.horizon;
        window.usedFraction = row.used;
        window.observedElapsedFraction = row.elapsed;
        // Every duration in the table is a multiple of 60, so nothing is lost: 18000 s becomes 300
        // minutes.
        window.durationMinutes = row.durationSeconds / 60;
        // Truncated in floating point, as the sample has always been laid out (today: 29375 s).
        const auto remaining = std::int64_t((1 - row.elapsed) * double(row.durationSeconds));
        // The reset lies the unelapsed part of the window ahead: for five hours, 0.40 of 18000 s
        // is 7200 s after now. Saturating keeps a very late now from overflowing.
        window.resetAtEpochSeconds = saturatingAdd(now, remaining);
        snapshot.windows << window;
        snapshot.allowanceWindows << CodexUsageLimitWindow{row.horizon, row.used};
    }
    // Must match the table's length: 35 entries starting at -34 end at offset 0, today.
    std::int64_t offset = -34;
    for (const double fraction : kDailyFractions) {
        CodexUsageDay day;
        day.dayOffset = offset++;
        day.actualFraction = fraction;
        snapshot.billingDays << day;
    }
    snapshot.generatedAtEpochSeconds = now;
    snapshot.isSample = true;
    snapshot.availability = CodexUsageAvailability::current;
    snapshot.source = QStringLiteral("Preview");
    snapshot.message = localizedText(u"Sample data");
    return snapshot;
}

} // namespace velmora::codex_usage_snapshot
