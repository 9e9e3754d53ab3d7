#pragma once

// Turns the Codex app-server's "account/rateLimits/read" and "account/usage/read" results into a
// usage snapshot and a reset credits snapshot. Outside data: nothing here fails; what cannot be
// read is dropped or becomes the availability and fixed message of the result.

#include <QString>

#include <cstdint>

namespace boost::json {
class value;
}

namespace velmora {

struct CodexUsageSnapshot;
struct CodexResetCreditsSnapshot;

namespace codex_usage_snapshot {

// The usage of the account from the rate-limit result and the account usage result (each the
// response's "result" member; null, or a value that is not an object, counts as absent), at the
// batch time. Main windows and their allowance windows come from "rateLimits" (or, without it,
// from "rateLimitsByLimitId"."codex"), at most one Spark limit group from the other
// "rateLimitsByLimitId" entries, and the last 35 days of token volume from "dailyUsageBuckets".
// With none of the three the result is the unavailable snapshot "Codex did not return supported
// account usage data.".
CodexUsageSnapshot fromAppServerResults(const boost::json::value* rateLimitsResult,
                                        const boost::json::value* accountUsageResult,
                                        std::int64_t generatedAtEpochSeconds);

// What a Codex usage snapshot says while the app-server answers but no account is signed in (or
// its sign-in has expired): the localized "Codex", a middle dot and the localized "Sign in".
QString signInRequiredText();
// Whether the snapshot says that: it is not current (failed, or stale after a sign-in expired)
// and carries that message.
bool needsSignIn(const CodexUsageSnapshot& usage);

} // namespace codex_usage_snapshot

namespace codex_reset_credits_snapshot {

// The reset credits in the rate-limit result's "rateLimitResetCredits" member (absent result:
// unavailable; no member or a null one: unsupported; unreadable or contradicting values: error),
// at the batch time; source "Codex".
CodexResetCreditsSnapshot fromAppServerResult(const boost::json::value* rateLimitsResult,
                                              std::int64_t generatedAtEpochSeconds);

} // namespace codex_reset_credits_snapshot

} // namespace velmora
