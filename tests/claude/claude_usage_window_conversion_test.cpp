/*
 * Checks how Claude usage windows become the Codex window types and how they are written to and
 * read from JSON. limitWindows gives a limit per window from the percentage alone, while
 * usageWindows also needs a reset time, from which it works out how much of the window had passed
 * at a given moment. The tests build most of their input with one helper and share no state.
 */
#include "VelmoraRelay/claude/claude_usage_window.h"
#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

ClaudeUsageWindow window(ClaudeUsageHorizon horizon, std::int64_t percent, std::optional<std::int64_t> resetsAtSeconds)
{
    ClaudeUsageWindow w;
    w.horizon = horizon;
    w.usedPercent = percent;
    w.resetLabel = QStringLiteral("label");
    if (resetsAtSeconds)
        w.resetsAt = QDateTime::fromSecsSinceEpoch(*resetsAtSeconds, Qt::UTC);
    return w;
}

TEST(ClaudeUsageWindowConversionTest, UsedFractionIsLimited)
{
    const std::pair<std::int64_t, double> cases[] = {{150, 1.0}, {-5, 0.0}, {42, 0.42}, {100, 1.0}, {0, 0.0}};
    for (const auto& [percent, fraction] : cases) {
        SCOPED_TRACE(percent);
        const auto limits = claude_usage_window::limitWindows({window(ClaudeUsageHorizon::week, percent, 1)});
        ASSERT_EQ(limits.size(), 1);
        EXPECT_EQ(limits[0].horizon, CodexUsageHorizon::week);
        EXPECT_DOUBLE_EQ(limits[0].usedFraction, fraction);
    }
}

TEST(ClaudeUsageWindowConversionTest, ElapsedShareOfTheWindow)
{
    // A session window resetting at 1,000,000 began at 982,000.
    const std::pair<std::int64_t, double> cases[] = {{982'000, 0.0}, {991'000, 0.5}, {1'000'500, 1.0}, {900'000, 0.0}};
    for (const auto& [asOf, elapsed] : cases) {
        SCOPED_TRACE(asOf);
        const auto windows =
            claude_usage_window::usageWindows({window(ClaudeUsageHorizon::session, 30, 1'000'000)}, {}, asOf);
        ASSERT_EQ(windows.size(), 1);
        EXPECT_DOUBLE_EQ(windows[0].observedElapsedFraction, elapsed);
        EXPECT_EQ(windows[0].horizon, CodexUsageHorizon::fiveHour);
        EXPECT_EQ(windows[0].resetAtEpochSeconds, 1'000'000);
        EXPECT_EQ(windows[0].durationMinutes, 300);
        EXPECT_DOUBLE_EQ(windows[0].usedFraction, 0.3);
    }
}

TEST(ClaudeUsageWindowConversionTest, PerHorizonAsOfAndMissingResetTimes)
{
    const std::vector<ClaudeUsageWindow> windows = {window(ClaudeUsageHorizon::session, 10, std::nullopt),
                                                    window(ClaudeUsageHorizon::week, 20, 2'000'000)};
    // The week's own time wins over the default.
    const auto usage = claude_usage_window::usageWindows(
        windows, {{ClaudeUsageHorizon::week, 2'000'000 - 302'400}}, 2'000'000);
    // The session has no reset time and drops out, so the week is at index 0.
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage[0].horizon, CodexUsageHorizon::week);
    EXPECT_EQ(usage[0].durationMinutes, 10080);
    // The week's moment is 302,400 s before its reset, half of 604,800 s; the default of 2,000,000
    // would have given 1.0.
    EXPECT_DOUBLE_EQ(usage[0].observedElapsedFraction, 0.5);
    // Without a reset time there is still a limit window.
    EXPECT_EQ(claude_usage_window::limitWindows(windows).size(), 2);

    // Reset times truncate toward zero, also before 1970.
    ClaudeUsageWindow early = window(ClaudeUsageHorizon::session, 0, std::nullopt);
    early.resetsAt = QDateTime::fromMSecsSinceEpoch(-1'500, Qt::UTC);
    // -1.5 s becomes -1; rounding down would give -2.
    EXPECT_EQ(claude_usage_window::usageWindows({early}, {}, 0)[0].resetAtEpochSeconds, -1);
}

TEST(ClaudeUsageWindowConversionTest, JsonFormAndEquality)
{
    // An unknown horizon name makes the whole decode fail; no default horizon is put in its place.
    const auto missingHorizon = json::decodeJson<ClaudeUsageWindow>(R"({"horizon":"day","usedPercent":1,"resetLabel":"x"})");
    EXPECT_FALSE(missingHorizon);
    const auto noReset = json::decodeJson<ClaudeUsageWindow>(R"({"horizon":"week","usedPercent":1,"resetLabel":"x","extra":1})");
    ASSERT_TRUE(noReset);
    EXPECT_FALSE(noReset->resetsAt);
    // Neither the unknown key nor an empty resetsAt is written back, and the exact comparison also
    // fixes the key order.
    EXPECT_EQ(*json::encodeJson(*noReset), QByteArray(R"({"horizon":"week","usedPercent":1,"resetLabel":"x"})"));

    ClaudeUsageWindow a = window(ClaudeUsageHorizon::week, 1, 5);
    ClaudeUsageWindow b = a;
    b.resetLabel = QStringLiteral("other");
    // Equality takes in the label too, although horizon, percentage and reset time agree.
    EXPECT_NE(a, b);
}

} // namespace
} // namespace velmora
