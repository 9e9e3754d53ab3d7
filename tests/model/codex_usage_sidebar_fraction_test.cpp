/*
 * Checks which single usage fraction the sidebar takes from a snapshot and how a fraction becomes
 * the remaining percentage. The first test builds whole snapshots and expects one fraction or
 * none; the second feeds bare fractions, including invalid ones, to the conversion.
 */
#include "VelmoraRelay/model/codex_usage_sidebar_fraction.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "model/numeric_extremes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

// Quota ids are the list size before each append, so they run "0", "1" and so on and stay
// distinct.
CodexUsageSnapshot snapshot(QList<CodexUsageLimitWindow> allowance, QList<double> quotas = {},
                            CodexUsageAvailability availability = CodexUsageAvailability::current)
{
    CodexUsageSnapshot s;
    s.availability = availability;
    s.allowanceWindows = std::move(allowance);
    for (const double used : quotas) {
        AgentUsageQuotaWindow quota;
        quota.id = QString::number(s.quotaWindows.size());
        quota.usedFraction = used;
        s.quotaWindows << quota;
    }
    return s;
}


} // namespace

// The order is week, five hours, month, today, wherever they stand in the list; the first quota
// window is used only if none of these exists. The range check from 0 to 1 comes after the choice,
// so a week at -0.1 gives no value although five hours at 0.3 would be valid.
TEST(CodexUsageSidebarFraction, PicksTheWindowByHorizonThenTheFirstQuota)
{
    using H = CodexUsageHorizon;
    struct Case {
        const char* name;
        CodexUsageSnapshot usage;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {"week wins over five hours", snapshot({{H::fiveHour, 0.4}, {H::week, 0.7}}), 0.7},
        {"five hours over month and today", snapshot({{H::today, 0.1}, {H::month, 0.2}, {H::fiveHour, 0.3}}), 0.3},
        {"month over today", snapshot({{H::today, 0.1}, {H::month, 0.2}}), 0.2},
        {"allowance windows win over quota windows", snapshot({{H::today, 0.2}}, {0.9}), 0.2},
        {"the focus horizon is never used", snapshot({{H::focus, 0.5}}, {0.6}), 0.6},
        {"first quota window only", snapshot({}, {0.25, 0.75}), 0.25},
        {"a quota above 1 gives none", snapshot({}, {1.2, 0.3}), std::nullopt},
        {"the chosen window out of range gives none, not the next", snapshot({{H::week, -0.1}, {H::fiveHour, 0.3}}),
         std::nullopt},
        {"not a number", snapshot({{H::week, kNaN}}), std::nullopt},
        {"infinite", snapshot({}, {kInf}), std::nullopt},
        {"both ends included", snapshot({{H::week, 1.0}}), 1.0},
        {"zero", snapshot({{H::week, 0.0}}), 0.0},
        {"nothing", snapshot({}), std::nullopt},
        {"stale usage still counts", snapshot({{H::week, 0.5}}, {}, CodexUsageAvailability::stale), 0.5},
        {"failed usage", snapshot({{H::week, 0.5}}, {}, CodexUsageAvailability::error), std::nullopt},
        {"unavailable usage", snapshot({{H::week, 0.5}}, {}, CodexUsageAvailability::unavailable), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sidebarUsedFraction(c.usage), c.fraction) << c.name;
}

// The result is (1 - used) * 100 rounded to a whole number: 0.375 leaves 62.5 and gives 63, where
// rounding halves to even would give 62. The usage text of a quota does round to even, so the two
// are not interchangeable. Fractions outside 0 to 1 and non-finite ones give no percentage.
TEST(CodexUsageSidebarFraction, RemainingPercentRoundsHalvesAwayFromZero)
{
    struct Case {
        double used;
        std::optional<int> percent;
    };
    const Case cases[] = {
        {0.375, 63}, {0.0, 100}, {1.0, 0}, {0.3, 70}, {0.125, 88}, {0.005, 100}, {0.994, 1},
        {0.995, 1}, // 0.5 remaining percent, a half, goes away from zero
        {kNaN, std::nullopt}, {kInf, std::nullopt}, {-kInf, std::nullopt}, {1.01, std::nullopt},
        {-0.01, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remainingPercent(c.used), c.percent) << c.used;
}
