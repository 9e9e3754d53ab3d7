#pragma once

// How far usage is from its pace in a week window, as the backgrounds colour with it.

#include "VelmoraRelay/model/codex_usage_window.h"

#include <QTimeZone>

#include <cstdint>

namespace velmora {

// The expected elapsed share of `week` at `epochSeconds` minus its used share: positive while
// usage is behind its pace, negative when ahead. The expected share follows the time of day in
// `zone` when `circadian` is on; otherwise it is linear in time within a duration of one minute
// to a week, and the window's observed share in every other case (no or odd duration, at or after
// the reset). Shares are clamped into 0...1, a share that is not a number counting as 1.
double atmospherePaceHeadroomFraction(const CodexUsageWindow& week, std::int64_t epochSeconds, bool circadian,
                                      const QTimeZone& zone);

} // namespace velmora
