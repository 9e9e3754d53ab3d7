#pragma once

// The texts that name usage windows, horizons and quota windows, the consumption text of a quota,
// and the caption of a snapshot that is no longer current. All texts are localized.

#include "VelmoraRelay/model/codex_usage_window.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

class QLocale;

namespace velmora {

struct AgentUsageQuotaWindow;
struct CodexUsageSnapshot;

namespace codex_usage_window {
// "1 hour", "5 hour", "Today", "7 days", "%@ days", "%@ min" or "%@ hours" from the duration in
// minutes; the horizon's long label when the window has no duration.
QString durationLabel(const CodexUsageWindow& window);
} // namespace codex_usage_window

namespace codex_usage_horizon {
// "Current pace", "5 hour", "Today", "Week", "Billing month".
QString label(CodexUsageHorizon horizon);
// "NOW", "5H", "DAY", "WK", "MO".
QString shortLabel(CodexUsageHorizon horizon);
} // namespace codex_usage_horizon

namespace agent_usage_quota_window {
// The localized text of a known provider quota name ("Weekly limit", "Bonus Pack", ...; exact
// match), any other label unchanged.
QString displayLabel(const AgentUsageQuotaWindow& window);
// Total minus used when the unit and both amounts are present, the used amount is finite and
// within 0 ... total, and the total is finite and above 0; otherwise none.
std::optional<double> remainingAmount(const AgentUsageQuotaWindow& window);
// "%@ / %@ credits used" with the two amounts (0 to 2 fraction digits, grouped, in `numberLocale`)
// when there is a remaining amount, otherwise "%.0f%% used" of the used share.
QString usageText(const AgentUsageQuotaWindow& window, const QLocale& numberLocale);
// The same with the amounts in the system's current locale (not the application language's).
QString usageText(const AgentUsageQuotaWindow& window);
} // namespace agent_usage_quota_window

namespace codex_usage_snapshot {
// "Last known · %@" with the elapsed time from the snapshot's generation to `now`.
QString lastKnownText(const CodexUsageSnapshot& snapshot, std::int64_t now);
} // namespace codex_usage_snapshot

// True when any Unicode scalar is below U+0020 or is U+007F; U+0080 ... U+009F and format
// characters do not count.
bool containsControlCharacters(QStringView text);

} // namespace velmora
