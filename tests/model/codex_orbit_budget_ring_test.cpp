/*
 * Checks which budget rings are drawn for a usage snapshot, how they are titled, and for which
 * moment they are drawn. Two helpers build windows and snapshots around one fixed time, which is
 * passed in as now, so the expected times are exact. Rings come from the allowance windows,
 * whereas the drawing time comes from a usage window together with the snapshot's availability.
 * Titles pass through a replaceable language table shared by the tests, so a test that changes it
 * has to put it back.
 */
#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include "english_language_scope.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {

constexpr std::int64_t kRingNow = 1'700'000'000;

// The two doubles are easy to swap: first the share of the allowance used, then the share of the
// window that had elapsed when it was observed.
CodexUsageWindow window(CodexUsageHorizon horizon, double used, double observed, std::int64_t reset,
                        std::optional<std::int64_t> minutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = observed;
    w.resetAtEpochSeconds = reset;
    w.durationMinutes = minutes;
    return w;
}

// Generated ten minutes before now, so an expected time reveals whether now, the generation time
// or the window was used. Availability keeps its default, which counts as current until a window
// resets.
CodexUsageSnapshot snapshotWith(QList<CodexUsageWindow> windows, QList<CodexUsageLimitWindow> allowances = {})
{
    CodexUsageSnapshot s;
    s.windows = std::move(windows);
    s.allowanceWindows = std::move(allowances);
    s.generatedAtEpochSeconds = kRingNow - 600;
    s.source = QStringLiteral("Codex account");
    return s;
}

} // namespace

TEST(CodexOrbitBudgetRingKindTest, RawValuesOrderAndTitles)
{
    // Titles follow the application language, so English is held for the whole test.
    test_support::EnglishLanguageScope english;
    const QList<CodexOrbitBudgetRingKind> expected = {CodexOrbitBudgetRingKind::weekly, CodexOrbitBudgetRingKind::session,
                                                      CodexOrbitBudgetRingKind::sparkWeekly,
                                                      CodexOrbitBudgetRingKind::sparkFiveHour};
    EXPECT_EQ(codex_orbit_budget_ring_kind::allCases(), expected);
    const struct {
        CodexOrbitBudgetRingKind kind;
        const char* raw;
        const char* title;
    } rows[] = {
        {CodexOrbitBudgetRingKind::weekly, "weekly", "Weekly allowance"},
        {CodexOrbitBudgetRingKind::session, "session", "Session allowance"},
        {CodexOrbitBudgetRingKind::sparkWeekly, "sparkWeekly", "GPT-5.3 Spark weekly allowance"},
        {CodexOrbitBudgetRingKind::sparkFiveHour, "sparkFiveHour", "GPT-5.3 Spark five-hour allowance"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rawValue(row.kind), QLatin1String(row.raw));
        EXPECT_EQ(codex_orbit_budget_ring_kind::id(row.kind), QLatin1String(row.raw));
        EXPECT_EQ(fromRawValue(std::type_identity<CodexOrbitBudgetRingKind>{}, QString::fromLatin1(row.raw)), row.kind);
        EXPECT_EQ(codex_orbit_budget_ring_kind::allowanceTitle(row.kind), QLatin1String(row.title));
    }
    // Parsing is exact, so a capital letter is enough to fail.
    EXPECT_FALSE(fromRawValue(std::type_identity<CodexOrbitBudgetRingKind>{}, u"Weekly"));
}

TEST(CodexOrbitBudgetRingKindTest, TitlesComeFromTheLanguageTable)
{
    test_support::EnglishLanguageScope english;
    localized_text_detail::replaceTable(VelmoraLanguage::english, QHash<QString, QString>{
                                                                     {QStringLiteral("Session allowance"), QStringLiteral("Session budget")}});
    EXPECT_EQ(codex_orbit_budget_ring_kind::allowanceTitle(CodexOrbitBudgetRingKind::session), u"Session budget");
    // Drops the replacement table; otherwise later tests would find the changed title.
    localized_text_detail::replaceTable(VelmoraLanguage::english, std::nullopt);
}

TEST(CodexUsageSnapshotLookupTest, FirstWindowOfTheHorizon)
{
    const auto first = window(CodexUsageHorizon::week, 0.2, 0.5, kRingNow + 100, 10080);
    const auto second = window(CodexUsageHorizon::week, 0.9, 0.5, kRingNow + 200, 10080);
    // A five-hour window stands in front, so taking the first element would fail. Of the two
    // weekly ones the earlier in the list wins, whatever their usage or reset time.
    const auto s = snapshotWith({window(CodexUsageHorizon::fiveHour, 0.1, 0.1, kRingNow + 50, 300), first, second},
                                {{CodexUsageHorizon::week, 0.3}, {CodexUsageHorizon::week, 0.7}});
    EXPECT_EQ(codex_usage_snapshot::window(s, CodexUsageHorizon::week), first);
    EXPECT_FALSE(codex_usage_snapshot::window(s, CodexUsageHorizon::month));
    ASSERT_TRUE(codex_usage_snapshot::allowanceWindow(s, CodexUsageHorizon::week));
    EXPECT_EQ(codex_usage_snapshot::allowanceWindow(s, CodexUsageHorizon::week)->usedFraction, 0.3);
    EXPECT_FALSE(codex_usage_snapshot::allowanceWindow(s, CodexUsageHorizon::fiveHour));
}

// The weekly ring is present in every row and comes first, with no fraction when there is no
// weekly allowance. The session ring appears only with a five-hour allowance, and an allowance for
// today gives no ring.
TEST(CodexUsageSnapshotLookupTest, OrbitBudgetRings)
{
    using Ring = CodexOrbitBudgetRing;
    const struct {
        const char* name;
        QList<CodexUsageLimitWindow> allowances;
        QList<Ring> rings;
    } rows[] = {
        {"none", {}, {Ring{CodexOrbitBudgetRingKind::weekly, std::nullopt}}},
        {"five hours then week",
         {{CodexUsageHorizon::fiveHour, 0.3}, {CodexUsageHorizon::week, 0.6}},
         {Ring{CodexOrbitBudgetRingKind::weekly, 0.6}, Ring{CodexOrbitBudgetRingKind::session, 0.3}}},
        {"session only",
         {{CodexUsageHorizon::fiveHour, 0.4}},
         {Ring{CodexOrbitBudgetRingKind::weekly, std::nullopt}, Ring{CodexOrbitBudgetRingKind::session, 0.4}}},
        {"first of each horizon",
         {{CodexUsageHorizon::week, 0.1}, {CodexUsageHorizon::week, 0.9}, {CodexUsageHorizon::today, 0.5}},
         {Ring{CodexOrbitBudgetRingKind::weekly, 0.1}}},
    };
    for (const auto& row : rows) {
        // The snapshot has no usage windows, so the rings can come from the allowances alone.
        const auto rings = codex_usage_snapshot::orbitBudgetRings(snapshotWith({}, row.allowances));
        EXPECT_EQ(rings, row.rings) << row.name;
    }
    // The identifier depends on the kind only; a missing fraction does not change it.
    EXPECT_EQ((CodexOrbitBudgetRing{CodexOrbitBudgetRingKind::session, std::nullopt}.id()), u"session");
}

// A stale snapshot is drawn at the moment its window was observed: the reset time less the part of
// the window still to run. For a week a quarter gone that is 0.75 x 10080 min x 60 = 453600 s
// before the reset.
TEST(CodexUsageSnapshotLookupTest, DrawingTime)
{
    constexpr std::int64_t kReset = kRingNow + 3600; // still ahead, so only an explicit stale availability counts
    const auto stale = [](QList<CodexUsageWindow> windows) {
        auto s = snapshotWith(std::move(windows));
        s.availability = CodexUsageAvailability::stale;
        return s;
    };
    const auto week = window(CodexUsageHorizon::week, 0.4, 0.25, kReset, 10080);
    // The fallback for a stale snapshot whose window is absent or has unusable numbers.
    const std::int64_t generated = kRingNow - 600;
    const struct {
        const char* name;
        CodexUsageSnapshot snapshot;
        // Passed on its own and not looked up in the snapshot, so most rows can leave the snapshot
        // without windows.
        std::optional<CodexUsageWindow> window;
        // The window counts only with an elapsed share from 0 to 1, a duration from 1 to 10080
        // minutes and a reset other than 0. Both ends of the share are valid: 0.0 of one minute
        // gives 60 s before the reset, 1.0 the reset itself. In the last row 0.00825 x 60 = 0.495
        // s rounds to nothing.
        std::int64_t drawnAt;
    } rows[] = {
        {"stale week window observed a quarter in", stale({week}), week, kReset - 453600},
        {"current snapshot", snapshotWith({week}), week, kRingNow},
        {"no window", stale({week}), std::nullopt, generated},
        {"no duration", stale({}), window(CodexUsageHorizon::week, 0.4, 0.25, kReset, std::nullopt), generated},
        {"observed beyond the window", stale({}), window(CodexUsageHorizon::week, 0.4, 1.5, kReset, 10080), generated},
        {"observed not a number", stale({}),
         window(CodexUsageHorizon::week, 0.4, std::numeric_limits<double>::quiet_NaN(), kReset, 10080), generated},
        {"negative observed share", stale({}), window(CodexUsageHorizon::week, 0.4, -0.01, kReset, 10080), generated},
        {"duration 0", stale({}), window(CodexUsageHorizon::week, 0.4, 0.5, kReset, 0), generated},
        {"duration above a week", stale({}), window(CodexUsageHorizon::month, 0.4, 0.5, kReset, 10081), generated},
        {"reset 0", stale({}), window(CodexUsageHorizon::week, 0.4, 0.5, 0, 10080), generated},
        {"one minute, just observed", stale({}), window(CodexUsageHorizon::focus, 0.4, 0.0, kReset, 1), kReset - 60},
        {"whole window elapsed", stale({}), window(CodexUsageHorizon::week, 0.4, 1.0, kReset, 10080), kReset},
        // (1 - 0.875) x 3 min = 22.5 s exactly: halves round away from zero, not to even.
        {"half a second rounds up", stale({}), window(CodexUsageHorizon::focus, 0.4, 0.875, kReset, 3), kReset - 23},
        {"under half a second rounds down", stale({}), window(CodexUsageHorizon::focus, 0.4, 0.99175, kReset, 1),
         kReset},
    };
    for (const auto& row : rows)
        EXPECT_EQ(codex_usage_snapshot::displayEpochSeconds(row.snapshot, kRingNow, row.window), row.drawnAt) << row.name;
}

TEST(CodexUsageSnapshotLookupTest, ACurrentSnapshotTurnsStaleWhenItsWindowResets)
{
    // Stored as current, but the window reset before now: drawn at its observation moment.
    auto s = snapshotWith({window(CodexUsageHorizon::fiveHour, 0.5, 0.5, kRingNow - 10, 300)});
    // The stored availability is still current; the reset ten seconds before now is what makes the
    // effective one stale.
    EXPECT_EQ(s.effectiveAvailability(kRingNow), CodexUsageAvailability::stale);
    // Half of 300 minutes was left at the observation, 150 x 60 = 9000 s, counted back from the
    // reset and not from now.
    EXPECT_EQ(codex_usage_snapshot::displayEpochSeconds(s, kRingNow, s.windows.first()), kRingNow - 10 - 9000);
}

TEST(CodexUsageSnapshotLookupTest, HasUsage)
{
    EXPECT_TRUE(codex_usage_availability::hasUsage(CodexUsageAvailability::current));
    EXPECT_TRUE(codex_usage_availability::hasUsage(CodexUsageAvailability::stale));
    EXPECT_FALSE(codex_usage_availability::hasUsage(CodexUsageAvailability::unavailable));
    auto failed = CodexUsageSnapshot::failed(QStringLiteral("x"), kRingNow);
    // A window is added to the failed snapshot to show that usage is judged by availability alone,
    // not by whether windows are present.
    failed.windows << window(CodexUsageHorizon::week, 0.4, 0.5, kRingNow + 10, 10080);
    EXPECT_FALSE(codex_usage_availability::hasUsage(failed.availability));
}
