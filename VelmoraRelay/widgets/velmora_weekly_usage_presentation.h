#pragma once

// What the weekly usage widget shows of one provider's usage: the whole percent of the week's
// allowance still left, the status line (why no number can be shown, the pace against the week,
// or since when the number is only last known) and the spoken value. The remaining share comes
// from the week allowance window, pace and reset timing from the week usage window.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraWeeklyUsagePresentation {
    // The week usage window in the stale and pace states (none when the snapshot has none); none
    // in every other state.
    std::optional<CodexUsageWindow> window;
    std::optional<std::int64_t> remainingPercent;
    // The long form: a fixed upper-case key ("WAITING FOR MAC DATA", ...), the window's pace text
    // or the upper-cased last-known text.
    QString status;
    // Looked up and filled in.
    QString accessibilityValue;

    bool operator==(const VelmoraWeeklyUsagePresentation&) const = default;

    // `nowEpochSeconds` is the widget entry's time in whole seconds.
    static VelmoraWeeklyUsagePresentation make(const std::optional<CodexUsageSnapshot>& usage,
                                               std::int64_t nowEpochSeconds);
};

namespace velmora_weekly_usage {

inline constexpr char16_t kWaitingStatus[] = u"WAITING FOR MAC DATA";
inline constexpr char16_t kErrorStatus[] = u"COULDN’T LOAD USAGE";
inline constexpr char16_t kNoWeeklyDataStatus[] = u"WEEKLY DATA UNAVAILABLE";
inline constexpr char16_t kNoResetTimeStatus[] = u"RESET TIME UNAVAILABLE";

// round(max(1 − u, 0) × 100), halves away from zero; a used fraction that is not a number leaves
// 0. No upper clamp: a negative used fraction gives more than 100.
std::int64_t remainingPercent(double usedFraction);

// The status line as drawn: on the small size the fixed statuses in their short forms, everything
// else looked up as a key (a text without an entry stays as it is).
QString statusText(const QString& status, VelmoraHomeWidgetSize size);

enum class StatusTone { secondary, overPace, onPace };
// Secondary without a window; over pace when its used share is above the share of the week
// elapsed at `nowEpochSeconds`; on pace otherwise (equal, below, or not comparable).
StatusTone statusTone(const VelmoraWeeklyUsagePresentation& presentation, std::int64_t nowEpochSeconds);

// The value text: the remaining percent followed by "%", or an em dash without one.
QString valueText(const VelmoraWeeklyUsagePresentation& presentation);

} // namespace velmora_weekly_usage

} // namespace velmora
