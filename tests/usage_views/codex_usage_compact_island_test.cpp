// The compact island's leading glyph and trailing number for every kind of surface and state.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"

#include "usage_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using Glyph = CodexUsageCompactGlyph;

// Gives each test its own defaults store, because the island's texts depend on the language stored
// there.
class CodexUsageCompactIslandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store lives in a temporary directory and replaces the standard one before the
        // language is set. With English stored, the literal texts below hold whatever the
        // machine's own settings are.
        standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(standard);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    // The override is process-wide, so it has to be lifted here, or later tests would go on using
    // this fixture's store after its directory is gone.
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    // Both clock values start at kNow. Tests that need another time change the returned input, or
    // put the times into the snapshot.
    static CodexUsageCompactInput input(VelmoraSurfaceID id, const std::optional<CodexUsageSnapshot>& usage,
                                        bool staleIndicator = false)
    {
        return {descriptor(id), state(usage), kNow, kNow, staleIndicator};
    }
    // A function-local static is built on first use and lives until the program ends, so the
    // returned reference stays valid.
    static const VelmoraWidgetColorPreferences& colors()
    {
        static const VelmoraWidgetColorPreferences defaults = VelmoraWidgetColorPreferences::defaults();
        return defaults;
    }

    // Declared before the store and therefore destroyed after it, so the directory outlasts the
    // fixture's own hold on the store.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
};

TEST_F(CodexUsageCompactIslandTest, EachKindHasItsGlyph)
{
    // One snapshot serves all seven kinds, so it needs more than rate windows: the orbit rings
    // read the allowance windows and the heat map reads the billing days.
    CodexUsageSnapshot usage = codexSnapshot();
    CodexUsageLimitWindow weekly;
    weekly.horizon = CodexUsageHorizon::week;
    weekly.usedFraction = 0.4;
    usage.allowanceWindows = {weekly};
    CodexUsageDay day;
    day.dayOffset = 0;
    day.tokenCount = 10;
    usage.billingDays = {day};
    const struct {
        VelmoraSurfaceID id;
        Glyph glyph;
        const char* symbol;
    } cases[] = {
        {VelmoraSurfaceID::paceCompare, Glyph::paceLanes, ""},
        {VelmoraSurfaceID::runway, Glyph::runway, ""},
        {VelmoraSurfaceID::resetProjection, Glyph::percentSymbol, "percent"},
        {VelmoraSurfaceID::orbitBudget, Glyph::orbitRings, ""},
        {VelmoraSurfaceID::rationGrid, Glyph::rationGrid, ""},
        {VelmoraSurfaceID::dailyBudget, Glyph::dayBars, ""},
        {VelmoraSurfaceID::billingHeatmap, Glyph::monthGlyph, ""},
    };
    for (const auto& c : cases) {
        const auto leading = codexUsageCompactLeading(input(c.id, usage), colors());
        EXPECT_EQ(leading.glyph, c.glyph) << rawValue(c.id).toStdString();
        EXPECT_EQ(leading.symbolName, QString::fromLatin1(c.symbol)) << rawValue(c.id).toStdString();
        // The heat map's glyph is the one that stays visible to accessibility, since it carries a
        // value of its own, the month; the last test checks that text.
        EXPECT_EQ(leading.accessibilityHidden, c.id != VelmoraSurfaceID::billingHeatmap);
    }
    // Without the data a glyph needs: the warning, or the calendar for the heat map.
    const CodexUsageSnapshot bare = snapshot({window(CodexUsageHorizon::fiveHour, 0.2, 0.5, 300)});
    EXPECT_EQ(codexUsageCompactLeading(input(VelmoraSurfaceID::dailyBudget, bare), colors()).glyph, Glyph::warning);
    EXPECT_EQ(codexUsageCompactLeading(input(VelmoraSurfaceID::orbitBudget, bare), colors()).glyph, Glyph::warning);
    // The runway gives up only when there is no window whatever, so its case needs an empty list
    // and not the bare snapshot.
    EXPECT_EQ(codexUsageCompactLeading(input(VelmoraSurfaceID::runway, snapshot({})), colors()).glyph, Glyph::warning);
    EXPECT_EQ(codexUsageCompactLeading(input(VelmoraSurfaceID::billingHeatmap, bare), colors()).symbolName,
              QStringLiteral("calendar"));
    // No usage at all.
    const auto waiting = codexUsageCompactLeading(input(VelmoraSurfaceID::paceCompare, std::nullopt), colors());
    EXPECT_EQ(waiting.glyph, Glyph::warning);
    EXPECT_EQ(waiting.symbolName, QStringLiteral("exclamationmark.circle"));
}

TEST_F(CodexUsageCompactIslandTest, LanesRingsCellsAndBars)
{
    // Returns the number of lanes drawn for n equal windows. The island has room for three, so
    // five windows still give 3, while two give 2.
    const auto lanes = [&](int n) {
        QList<CodexUsageWindow> windows;
        for (int i = 0; i < n; ++i)
            windows.append(window(CodexUsageHorizon::today, 0.5, 0.25, 1440));
        return codexUsageCompactLeading(input(VelmoraSurfaceID::paceCompare, snapshot(windows)), colors()).lanes.size();
    };
    EXPECT_EQ(lanes(5), 3);
    EXPECT_EQ(lanes(3), 3);
    EXPECT_EQ(lanes(2), 2);
    // Overuse must not run out of the lane: a share of 1.4 fills the 22 points and no more. With
    // the window fully elapsed, the marker sits at 21, just inside the end.
    const auto lane = codexUsageCompactLeading(
        input(VelmoraSurfaceID::paceCompare, snapshot({window(CodexUsageHorizon::fiveHour, 1.4, 1.0, 300)})), colors());
    ASSERT_EQ(lane.lanes.size(), 1);
    EXPECT_DOUBLE_EQ(lane.lanes.first().fillWidth, 22);
    EXPECT_DOUBLE_EQ(lane.lanes.first().markerX, 21);

    // Nine cells stand for the window. 0.3 × 9 = 2.7 gives three used cells (1), and 0.6 × 9 = 5.4
    // puts the cells from index 5 on in the time still to come (2). The two between are elapsed
    // but unused (0). The extra parentheses keep the macro from splitting the braces at their
    // commas.
    EXPECT_EQ(codex_usage_compact_island::rationCells(window(CodexUsageHorizon::fiveHour, 0.3, 0.6, 300), kNow),
              (std::array<int, 9>{1, 1, 1, 0, 0, 2, 2, 2, 2}));
    EXPECT_EQ(codex_usage_compact_island::rationCells(std::nullopt, kNow), (std::array<int, 9>{}));

    // Each bar is one day's seventh of the weekly allowance. 0.5 × 7 = 3.5, so three bars are full
    // at 20, the fourth is half full at 10 and the rest are empty. Time has reached 0.25 × 7 =
    // 1.75 days, so bar 0 is within pace, and bar 1, which reaches past 1.75, already has the
    // over-pace colour.
    const auto bars = codexUsageCompactLeading(
        input(VelmoraSurfaceID::dailyBudget, snapshot({window(CodexUsageHorizon::week, 0.5, 0.25, 10080)})), colors());
    ASSERT_EQ(bars.dayBars.size(), 7);
    const QColor usage = colors().usageDisplayColor();
    const QColor over = colors().overPaceDisplayColor();
    EXPECT_EQ(bars.dayBars[0], (CodexUsageCompactDayBar{20, usage}));
    EXPECT_EQ(bars.dayBars[1], (CodexUsageCompactDayBar{20, over}));
    EXPECT_EQ(bars.dayBars[2], (CodexUsageCompactDayBar{20, over}));
    // The half bar comes out of fractional arithmetic, hence the tolerance.
    EXPECT_NEAR(bars.dayBars[3].fillHeight, 10, 1e-9);
    EXPECT_EQ(bars.dayBars[3].color, over);
    for (int i = 4; i < 7; ++i)
        EXPECT_DOUBLE_EQ(bars.dayBars[i].fillHeight, 0);

    CodexUsageSnapshot rings = codexSnapshot();
    CodexUsageLimitWindow weekly;
    weekly.horizon = CodexUsageHorizon::week;
    weekly.usedFraction = 0.4;
    CodexUsageLimitWindow session = weekly;
    session.horizon = CodexUsageHorizon::fiveHour;
    // The rings come from this list, one for each allowance window, and not from the snapshot's
    // rate windows.
    rings.allowanceWindows = {weekly, session};
    const auto orbit = codexUsageCompactLeading(input(VelmoraSurfaceID::orbitBudget, rings), colors());
    EXPECT_EQ(orbit.rings.size(), 2);
    EXPECT_DOUBLE_EQ(orbit.ringLineWidth, 2.35);
    EXPECT_DOUBLE_EQ(orbit.ringSpacing, 0.8);
}

TEST_F(CodexUsageCompactIslandTest, TrailingNumbersAndStaleness)
{
    namespace island = codex_usage_compact_island;
    // 1 − 0.424 leaves 57.6%, rounded to 58. Overuse, as in the next check, stops at 0 and never
    // turns negative.
    EXPECT_EQ(island::remainingText(window(CodexUsageHorizon::week, 0.424, 0.5, 10080)), QStringLiteral("58"));
    EXPECT_EQ(island::remainingText(window(CodexUsageHorizon::week, 1.2, 0.5, 10080)), QStringLiteral("0"));
    EXPECT_EQ(island::remainingText(std::nullopt), QStringLiteral("\u2013"));
    EXPECT_EQ(island::accessibilityValue(window(CodexUsageHorizon::week, 0.424, 0.5, 10080)),
              QStringLiteral("58 percent remaining"));
    EXPECT_EQ(island::accessibilityValue(std::nullopt), QStringLiteral("Usage unavailable"));

    // Current, but the week's reset has passed: stale.
    CodexUsageSnapshot stale = snapshot({window(CodexUsageHorizon::week, 0.42, 0.5, 10080)});
    stale.windows[0].resetAtEpochSeconds = kNow - 10;
    // 7200 seconds before kNow is the "2h ago" in the accessibility label.
    stale.generatedAtEpochSeconds = kNow - 7200;
    const auto marked = codexUsageCompactTrailing(input(VelmoraSurfaceID::dailyBudget, stale, true), colors());
    EXPECT_EQ(marked.text, QStringLiteral("\u25F7 58"));
    EXPECT_EQ(marked.accessibilityTextLabel, QStringLiteral("Last known · 2h ago, 58"));
    // The flag governs the visible mark only. Without it the clock sign goes, but the
    // accessibility label still says that the number is old.
    const auto plain = codexUsageCompactTrailing(input(VelmoraSurfaceID::dailyBudget, stale, false), colors());
    EXPECT_EQ(plain.text, QStringLiteral("58"));
    EXPECT_EQ(plain.accessibilityTextLabel, marked.accessibilityTextLabel);

    const auto waiting = codexUsageCompactTrailing(input(VelmoraSurfaceID::paceCompare, std::nullopt), colors());
    EXPECT_EQ(waiting.text, QStringLiteral("\u2013"));
    EXPECT_EQ(waiting.color, srgbColor(1, 1, 1, 0.55));
    EXPECT_EQ(waiting.accessibilityValue, QStringLiteral("Usage unavailable"));
}

TEST_F(CodexUsageCompactIslandTest, SamplesAndTheHeatMapKeepTheirOwnClocks)
{
    // A sample is judged at its own generation time: stale now, current then.
    CodexUsageSnapshot sample = snapshot({window(CodexUsageHorizon::week, 0.42, 0.5, 10080)});
    sample.isSample = true;
    // Generated 30 days ago with a reset 29 days ago, so at its own time the reset was still a day
    // ahead. That is why no stale mark appears although the indicator is on.
    sample.generatedAtEpochSeconds = kNow - 30 * 86400;
    sample.windows[0].resetAtEpochSeconds = kNow - 29 * 86400;
    auto in = input(VelmoraSurfaceID::dailyBudget, sample, true);
    EXPECT_EQ(codexUsageCompactTrailing(in, colors()).text, QStringLiteral("58"));
    // The heat map shows the GMT day of the month: 00:10 UTC is already the 15th.
    const std::int64_t justAfterMidnight = 1'700'006'400 + 600; // 2023-11-15T00:10:00Z
    CodexUsageCompactInput heat = input(VelmoraSurfaceID::billingHeatmap, codexSnapshot());
    heat.tickEpochSeconds = justAfterMidnight;
    // With no presentation time in the state, the tick set above supplies the date.
    heat.state.presentationEpochSeconds.reset();
    const auto trailing = codexUsageCompactTrailing(heat, colors());
    EXPECT_TRUE(trailing.isDayOfMonth);
    EXPECT_EQ(trailing.text, QStringLiteral("15"));
    EXPECT_EQ(trailing.accessibilityValue, QStringLiteral("Nov 15"));
    EXPECT_DOUBLE_EQ(trailing.pointSize, 13);
    EXPECT_EQ(codexUsageCompactLeading(heat, colors()).accessibilityValue, QStringLiteral("November 2023"));
}

} // namespace
} // namespace velmora
