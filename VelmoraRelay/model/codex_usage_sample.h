#pragma once

// The built-in sample usage that previews and the widget and surface catalogs draw in place of
// real usage.

#include <cstdint>

namespace velmora {

struct CodexUsageSnapshot;

namespace codex_usage_snapshot {

// Five windows (focus, five hours, today, week, month) placed around `now`, 35 billing days,
// matching allowance windows, current and flagged as a sample, source "Preview", message the
// localized "Sample data".
CodexUsageSnapshot sample(std::int64_t now);

} // namespace codex_usage_snapshot

} // namespace velmora
