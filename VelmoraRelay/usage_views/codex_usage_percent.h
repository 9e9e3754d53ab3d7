#pragma once

// Whole percentages of the usage views: the fraction × 100 rounded with halves away from zero,
// written as plain decimal digits; a value that is not finite or does not fit 64 bits has none and
// reads as a single em dash.

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora::codex_usage_percent {

std::optional<std::int64_t> wholePercent(double fraction);
// The digits of wholePercent, or "—".
QString digits(double fraction);

} // namespace velmora::codex_usage_percent
