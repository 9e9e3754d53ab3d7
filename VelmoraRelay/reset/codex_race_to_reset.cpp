#include "VelmoraRelay/reset/codex_race_to_reset.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr std::int64_t kDefaultWeekMinutes = 10080;
constexpr double kMaximumPacePerDay = 9999;
// A pace computed from binary fractions can land a hair above a whole number ((1 − 0.42) × 86400 /
// 172800 × 100 is 29.000000000000004); rounding up must not turn that into the next number.
constexpr double kPaceRoundingSlack = 1e-9;

CodexRaceToReset noPlan(QString headline, QString detail) { return {std::nullopt, std::move(headline), std::move(detail)}; }

QString digits(std::int64_t value) { return QString::number(value); }

} // namespace

QString CodexRaceToReset::Plan::countdownText() const
{
    const double minutes = std::ceil((expiry - now) / 60.0);
    const std::int64_t m = std::max<std::int64_t>(reset_time::wholeSeconds(minutes), 1);
    if (m < 60)
        return localizedFormat(u"%@m", {digits(m)});
    if (m < 1440)
        return localizedFormat(u"%@h %@m", {digits(m / 60), digits(m % 60)});
    return localizedFormat(u"%@d %@h", {digits(m / 1440), digits((m % 1440) / 60)});
}

QString CodexRaceToReset::Plan::guidanceText() const
{
    if (usedFraction >= 1)
        return localizedText(u"Weekly allowance used. Redeem when you’re ready.");
    if (target <= now)
        return localizedText(u"Buffer time: review your credit before it expires.");
    return localizedText(u"Steady, useful work · leave 2h to redeem");
}

QString CodexRaceToReset::Plan::statusText() const
{
    const double left = 1 - usedFraction;
    if (left <= 0)
        return localizedText(u"Ready to redeem");
    if (target <= now)
        return localizedText(u"Redemption buffer");
    const double pace = std::min(left * 86400 / (target - now) * 100, kMaximumPacePerDay);
    const std::int64_t rounded = reset_time::wholeSeconds(std::ceil(pace - kPaceRoundingSlack));
    return localizedFormat(u"%@%% / day", {digits(rounded)});
}

CodexRaceToReset CodexRaceToReset::withoutPlan(const QString& headline, const QString& detail)
{
    return noPlan(localizedText(headline), localizedText(detail));
}

CodexRaceToReset CodexRaceToReset::make(const std::optional<CodexUsageSnapshot>& usage,
                                        const std::optional<CodexResetCreditsSnapshot>& credits,
                                        AgentProvider provider, double nowSeconds)
{
    if (provider != AgentProvider::codex) {
        return noPlan(localizedText(u"Codex only"),
                      localizedFormat(u"Reset credits aren’t available for %@.", {agent_provider::displayName(provider)}));
    }
    if (!credits)
        return noPlan(localizedText(u"Waiting for credits"), localizedText(u"Connect your Mac to load your reset credits."));
    const std::int64_t now = reset_time::wholeSeconds(nowSeconds);
    if (credits->effectiveAvailability(now) != CodexResetCreditsAvailability::current) {
        return noPlan(localizedText(u"Refresh credits"),
                      localizedText(u"Current credit details are needed to set a finish line."));
    }
    if (!credits->availableCount) {
        return noPlan(localizedText(u"Credits unavailable"), localizedText(u"The account hasn’t reported a credit balance."));
    }
    if (*credits->availableCount < 1) {
        return noPlan(localizedText(u"No reset credits"),
                      localizedText(u"Your weekly allowance continues on its usual schedule."));
    }
    const bool expiriesKnown = credits->credits && credits->credits->size() >= *credits->availableCount
        && std::all_of(credits->credits->cbegin(), credits->credits->cend(),
                       [](const CodexResetCredit& c) { return c.expiresAtEpochSeconds.has_value(); });
    if (!expiriesKnown) {
        return noPlan(localizedText(u"Expiry unknown"),
                      localizedText(u"Waiting for the expiry dates of your available credits."));
    }
    const std::optional<CodexUsageWindow> week
        = usage ? codex_usage_snapshot::window(*usage, CodexUsageHorizon::week) : std::nullopt;
    if (!usage || usage->effectiveAvailability(now) != CodexUsageAvailability::current || !week
        || !std::isfinite(week->usedFraction) || week->usedFraction < 0 || week->resetAtEpochSeconds <= now) {
        return noPlan(localizedText(u"Refresh weekly usage"),
                      localizedText(u"Current weekly usage is needed to calculate your pace."));
    }

    const QList<std::int64_t> upcoming = credits->upcomingExpiryEpochSeconds(now);
    const std::int64_t resetAt = week->resetAtEpochSeconds;
    // Every listed credit has an expiry and the snapshot is current, so at least one lies ahead.
    const std::int64_t expiry = upcoming.isEmpty() ? resetAt : upcoming.first();
    if (expiry >= resetAt) {
        return noPlan(localizedText(u"Weekly reset first"),
                      localizedText(u"Your allowance refreshes before this credit expires. Revisit your pace after the reset."));
    }
    const std::int64_t durationMinutes = week->durationMinutes.value_or(kDefaultWeekMinutes);
    if (durationMinutes < 1) {
        return noPlan(localizedText(u"Weekly timing unknown"),
                      localizedText(u"Waiting for the current weekly allowance window."));
    }
    // A duration too long to subtract from the reset time gives no window start at all.
    const auto durationSeconds = checkedMul(durationMinutes, 60);
    const auto start = durationSeconds ? checkedSub(resetAt, *durationSeconds) : std::nullopt;
    if (!start || reset_time::isAfter(*start, nowSeconds) || *start >= expiry) {
        return noPlan(localizedText(u"Weekly timing unknown"),
                      localizedText(u"Refresh your usage to confirm the current weekly window."));
    }
    Plan plan;
    plan.start = double(*start);
    plan.expiry = double(expiry);
    plan.target = double(saturatingSub(expiry, kRedemptionBufferSeconds));
    plan.now = nowSeconds;
    plan.usedFraction = std::min(week->usedFraction, 1.0);
    return {plan, plan.countdownText(), plan.guidanceText()};
}

QString CodexRaceToReset::accessibilityLabel() const
{
    if (!plan)
        return localizedFormat(u"Race to Reset, %@, %@", {headline, detail});
    const double left = std::max(1 - plan->usedFraction, 0.0) * 100;
    return localizedFormat(u"Race to Reset, credit expires in %@, %@ percent of weekly allowance left, %@. %@",
                           {plan->countdownText(), digits(reset_time::wholeSeconds(std::round(left))),
                            plan->statusText(), plan->guidanceText()});
}

CodexResetCreditsSnapshot CodexRaceToReset::previewCredits(double nowSeconds)
{
    const std::int64_t now = reset_time::wholeSeconds(nowSeconds);
    CodexResetCredit credit;
    credit.grantedAtEpochSeconds = saturatingSub(now, 43200);
    credit.expiresAtEpochSeconds = saturatingAdd(now, 158400);
    CodexResetCreditsSnapshot snapshot;
    snapshot.availableCount = 1;
    snapshot.credits = QList<CodexResetCredit>{credit};
    snapshot.generatedAtEpochSeconds = now;
    snapshot.availability = CodexResetCreditsAvailability::current;
    snapshot.source = QStringLiteral("Preview");
    return snapshot;
}

} // namespace velmora
