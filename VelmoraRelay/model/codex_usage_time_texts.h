#pragma once

// Elapsed-time and "UPDATED" captions, and the pace ratio of a usage window with its ratio, budget
// and projection texts. Texts are localized; numbers and dates follow the application language's
// locale. Everything that depends on the present takes it as an argument; the overloads with a
// Clock read it there (whole seconds, truncated toward zero), those without read the system clock.

#include "VelmoraRelay/model/codex_usage_window.h"

#include <QString>

#include <cstdint>
#include <optional>

class QTimeZone;

namespace velmora {

class Clock;

// "just now" below one minute (a present before `from` included), then "%@m ago", "%@h ago",
// "%@d ago" with the truncated count.
QString relativeAgoText(std::int64_t fromEpochSeconds, std::int64_t toEpochSeconds);

// "UPDATED %@" with the instant written as abbreviated month, day, two-digit hour without a day
// period, minute and second in the application language's order, upper-cased, in `timeZone`.
QString updatedAtText(std::int64_t epochSeconds, const QTimeZone& timeZone);
// The same in the system's time zone.
QString updatedAtText(std::int64_t epochSeconds);

namespace codex_usage_window {

// Used share over elapsed share at `now`; none before the window has started (elapsed share not
// above 0), for shares that are not finite, for a negative used share and for a ratio that is not
// finite.
std::optional<double> paceRatio(const CodexUsageWindow& window, std::int64_t now);
std::optional<double> paceRatio(const CodexUsageWindow& window, const Clock& clock);
std::optional<double> paceRatio(const CodexUsageWindow& window);

// The ratio as a whole percentage ("200%"), or "—" without a ratio.
QString paceRatioText(const CodexUsageWindow& window, std::int64_t now);
QString paceRatioText(const CodexUsageWindow& window, const Clock& clock);
QString paceRatioText(const CodexUsageWindow& window);

// "%@%% over budget" above a ratio of 1, "%@%% to spare" otherwise, "Waiting for elapsed time"
// without a ratio.
QString budgetText(const CodexUsageWindow& window, std::int64_t now);
QString budgetText(const CodexUsageWindow& window, const Clock& clock);
QString budgetText(const CodexUsageWindow& window);

// "An estimate appears once this window has started." without a ratio, "Early estimate · current
// average pace" while less than 5% of the window has passed, "At your current average pace" after.
QString projectionText(const CodexUsageWindow& window, std::int64_t now);
QString projectionText(const CodexUsageWindow& window, const Clock& clock);
QString projectionText(const CodexUsageWindow& window);

} // namespace codex_usage_window

} // namespace velmora
