#include "VelmoraRelay/reset/codex_reset_guidance.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>

namespace velmora {

namespace {

struct PendingRedemption {
    std::int64_t number = 0;
    double redeemAt = 0;
};

// The expiries of the credits when every available credit can be planned; otherwise none.
QList<double> plannedExpiries(const std::optional<CodexResetCreditsSnapshot>& credits, std::int64_t now)
{
    if (!credits || credits->effectiveAvailability(now) != CodexResetCreditsAvailability::current
        || !credits->availableCount || *credits->availableCount < 0
        || *credits->availableCount > CodexResetGuidance::kMaximumCredits || !credits->credits
        || credits->credits->size() < *credits->availableCount)
        return {};
    QList<std::int64_t> times;
    for (const auto& credit : *credits->credits) {
        if (!credit.expiresAtEpochSeconds)
            return {};
        if (*credit.expiresAtEpochSeconds > now)
            times << *credit.expiresAtEpochSeconds;
    }
    std::sort(times.begin(), times.end());
    QList<double> dates;
    for (qsizetype i = 0; i < times.size() && i < *credits->availableCount; ++i)
        dates << double(times[i]);
    return dates;
}

double epochMilliseconds(double seconds) { return seconds * 1000; }

} // namespace

std::optional<CodexResetGuidance> CodexResetGuidance::make(const std::optional<CodexUsageSnapshot>& usage,
                                                           const std::optional<CodexResetCreditsSnapshot>& credits,
                                                           AgentProvider provider, double nowSeconds)
{
    if (provider != AgentProvider::codex || !usage)
        return std::nullopt;
    const std::int64_t now = reset_time::wholeSeconds(nowSeconds);
    if (usage->effectiveAvailability(now) != CodexUsageAvailability::current)
        return std::nullopt;
    const auto week = codex_usage_snapshot::window(*usage, CodexUsageHorizon::week);
    if (!week || !std::isfinite(week->usedFraction) || week->usedFraction < 0 || week->usedFraction > 1
        || week->resetAtEpochSeconds <= now)
        return std::nullopt;
    return make((1 - week->usedFraction) * 100, kHorizonDays, nowSeconds, double(week->resetAtEpochSeconds),
                plannedExpiries(credits, now));
}

std::optional<CodexResetGuidance> CodexResetGuidance::make(double remaining, double horizonDays, double nowSeconds,
                                                           double automaticAt, const QList<double>& expiries)
{
    if (!std::isfinite(nowSeconds) || std::isnan(remaining) || remaining < 0 || remaining > 100)
        return std::nullopt;
    if (!(automaticAt > nowSeconds) || automaticAt - nowSeconds > kWeekSeconds)
        return std::nullopt;
    if (!std::isfinite(horizonDays) || horizonDays <= 0 || horizonDays > 366 || expiries.size() > kMaximumCredits)
        return std::nullopt;

    CodexResetGuidance guidance;
    guidance.start = nowSeconds;
    guidance.end = nowSeconds + horizonDays * 86400;
    guidance.remaining = remaining;
    guidance.automaticAt = automaticAt;
    for (const double e : expiries) {
        if (e > nowSeconds)
            guidance.expiries << e;
    }
    std::sort(guidance.expiries.begin(), guidance.expiries.end());

    std::deque<PendingRedemption> queue;
    for (qsizetype k = 0; k < guidance.expiries.size(); ++k)
        queue.push_back({k + 1, std::max(guidance.expiries[k] - kRedemptionLeadSeconds, nowSeconds)});

    double cursor = nowSeconds;
    double nextAutomatic = automaticAt;
    double level = remaining;
    std::optional<std::int64_t> bank;
    for (int pass = 0; pass < kMaximumPasses; ++pass) {
        if (!(cursor < guidance.end))
            break;
        if (cursor == nextAutomatic) {
            guidance.refills << Refill{cursor, std::nullopt};
            nextAutomatic = cursor + kWeekSeconds;
            // A redemption due at the same instant is not needed any more.
            std::erase_if(queue, [&](const PendingRedemption& r) { return r.redeemAt == cursor; });
            level = 100;
            bank.reset();
        } else if (!queue.empty() && queue.front().redeemAt <= cursor) {
            const PendingRedemption redeemed = queue.front();
            queue.pop_front();
            // A redemption restarts the weekly window.
            nextAutomatic = cursor + kWeekSeconds;
            guidance.refills << Refill{cursor, redeemed.number};
            level = 100;
            bank = redeemed.number;
        }
        const double next = !queue.empty() && queue.front().redeemAt < nextAutomatic ? queue.front().redeemAt
                                                                                       : nextAutomatic;
        if (next > cursor) {
            const double to = guidance.end < next ? guidance.end : next;
            double after = level * (1 - (to - cursor) / (next - cursor));
            if (std::isnan(after) || after < 0)
                after = 0;
            guidance.cycles << Cycle{cursor, to, next, level, after, bank};
            cursor = to;
            level = after;
        }
    }
    if (guidance.cycles.isEmpty())
        return std::nullopt;
    return guidance;
}

double CodexResetGuidance::currentPacePerDay() const
{
    if (cycles.isEmpty())
        return 0;
    const Cycle& first = cycles.first();
    return first.before * 86400 / (first.target - first.from);
}

std::optional<CodexResetGuidance::Cycle> CodexResetGuidance::firstBankedCycle() const
{
    for (const Cycle& cycle : cycles) {
        const auto refill = std::find_if(refills.cbegin(), refills.cend(),
                                         [&](const Refill& r) { return r.date == cycle.target; });
        if (refill != refills.cend() && refill->bankNumber)
            return cycle;
    }
    return std::nullopt;
}

QString CodexResetGuidance::accessibilityLabel() const
{
    return localizedFormat(u"Reset Guidance, %.2f percent per day, %.0f percent remaining, %d planned reset credits",
                           {currentPacePerDay(), remaining, std::int64_t(expiries.size())});
}

// Times are epoch milliseconds; paces and levels are percent of the weekly allowance (per day for
// paces). The page's own default pace is 14 % a day; each credit is redeemed at its expiry with a
// lead of one hour.
boost::json::object CodexResetGuidance::plannerScenario() const
{
    boost::json::array credits;
    for (qsizetype i = 0; i < expiries.size(); ++i)
        credits.push_back(plannerCredit(i, expiries[i]));
    boost::json::object scenario;
    scenario["name"] = "Reset Guidance";
    scenario["start"] = epochMilliseconds(start);
    scenario["end"] = epochMilliseconds(end);
    scenario["remaining"] = remaining;
    scenario["automaticAt"] = epochMilliseconds(automaticAt);
    scenario["normalPace"] = std::int64_t(14);
    scenario["currentNormalPace"] = remaining * 86400 / (automaticAt - start);
    scenario["futureNormalPace"] = std::int64_t(14);
    scenario["autoCurrentNormalPace"] = true;
    scenario["autoFutureNormalPace"] = true;
    scenario["trialPace"] = std::int64_t(14);
    scenario["credits"] = std::move(credits);
    return scenario;
}

boost::json::object CodexResetGuidance::plannerCredit(qsizetype index, double expiresAt)
{
    const std::string number = std::to_string(index + 1);
    boost::json::object credit;
    credit["id"] = "native-reset-" + number;
    credit["name"] = "Reset " + number;
    credit["enabled"] = true;
    credit["expiresAt"] = epochMilliseconds(expiresAt);
    credit["redeemAt"] = nullptr;
    credit["redemptionMode"] = "expiry";
    credit["expiryLeadHours"] = std::int64_t(1);
    credit["autoPaceToExpiry"] = true;
    credit["paceBefore"] = std::int64_t(14);
    return credit;
}

} // namespace velmora
