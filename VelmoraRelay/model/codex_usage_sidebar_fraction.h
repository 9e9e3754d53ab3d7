#pragma once

// The one used fraction of a usage snapshot that the provider sidebar and its status texts show,
// and the whole remaining percent made from it.

#include <optional>

namespace velmora {

struct CodexUsageSnapshot;

// None for unavailable or failed usage. Otherwise the used fraction of the first allowance window
// of the week, else five-hour, month and today horizons (never focus), else of the first quota
// window; used only when finite and within 0 ... 1 (both ends included).
std::optional<double> sidebarUsedFraction(const CodexUsageSnapshot& snapshot);

// 100 × (1 − fraction) rounded to the nearest whole number, halves away from zero. None for a
// fraction that is not finite or lies outside 0 ... 1: such a share is shown as unavailable, never
// computed.
std::optional<int> remainingPercent(double usedFraction);

} // namespace velmora
