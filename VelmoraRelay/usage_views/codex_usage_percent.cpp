/*
 * Rounds a fraction to a whole percentage, so 0.256 reads as 26.
 */
#include "VelmoraRelay/usage_views/codex_usage_percent.h"

#include "VelmoraRelay/platform/checked_math.h"

#include <cmath>

namespace velmora::codex_usage_percent {

std::optional<std::int64_t> wholePercent(double fraction)
{
    const double percent = fraction * 100;
    // Tested after the multiplication, since a huge finite fraction can become infinite there.
    if (!std::isfinite(percent))
        return std::nullopt;
    return int64FromDouble(std::round(percent));
}

QString digits(double fraction)
{
    const std::optional<std::int64_t> percent = wholePercent(fraction);
    return percent ? QString::number(*percent) : QStringLiteral("—");
}

} // namespace velmora::codex_usage_percent
