#pragma once

// The fixed-benchmark estimate for one provider: the plan's weekly API-equivalent value × the
// share of the weekly allowance not yet used, with the texts shown when there is no estimate.
// Rebuilt from its four inputs whenever a view draws; nothing fails.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/work_value/velmora_work_value_plan.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraWorkValuePresentation {
    std::optional<VelmoraWorkValuePlan> plan;
    // 1 − the weekly used fraction, 0 to 1; none without valid weekly usage.
    std::optional<double> remainingFraction;
    // US dollars; only with both a plan and a remaining share.
    std::optional<double> estimate;
    bool isStale = false;
    bool isSample = false;
    QString headline;
    QString detail;
    std::optional<std::int64_t> observedAt;
    std::optional<std::int64_t> resetAt;

    // `plan` is normally the plan stored for the provider; one of another provider is ignored.
    VelmoraWorkValuePresentation(const std::optional<CodexUsageSnapshot>& usage, AgentProvider provider,
                                 std::optional<VelmoraWorkValuePlan> plan, const QDateTime& date);

    // remainingFraction × 100 rounded half away from zero, as plain digits ("0" without a share).
    QString allowancePercentText() const;

    // US dollars in the conventions of en_US whatever the language: "$1,235" or "$4.80".
    static QString usdText(double amount, bool showsCents);
};

namespace velmora_work_value_view {
// The one spoken text of the whole work value surface.
QString accessibilityLabel(const VelmoraWorkValuePresentation& presentation);
// "1% ≈ $4.80 USD": a hundredth of the plan's weekly value at the date.
QString rateText(VelmoraWorkValuePlan plan, const QDateTime& date);
} // namespace velmora_work_value_view

} // namespace velmora
