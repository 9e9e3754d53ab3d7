// The seven-day allowance's split view: its figures, captions, day labels and matte bars.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_split_view.h"

#include "usage_fixtures.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using Presentation = CodexUsagePresentation;

// Gives each test its own settings store, so that the language is known and no test sees values
// left by another. SetUp installs the store before any content is built; the texts under test pick
// up the language from it without being handed it, which is why the content helper can be static.
class CodexDailyBudgetSplitViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        // Must come before anything that reads a setting. English is then written to the store
        // because the captions are compared word for word.
        DefaultsStore::overrideStandard(standard);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    // Takes the override away while the store and its directory still exist, since gtest runs this
    // before it destroys the fixture.
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    static CodexDailyBudgetSplitContent content(double used, double elapsed, Presentation p)
    {
        return codexDailyBudgetSplitContent(snapshot({window(CodexUsageHorizon::week, used, elapsed, 10080)}), p, kNow,
                                            QTimeZone(QByteArrayLiteral("Europe/Berlin")),
                                            VelmoraWidgetColorPreferences::defaults());
    }

    // Declared before the store on purpose of lifetime: members are destroyed in reverse, so the
    // fixture lets go of the store before the directory holding its file is removed.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
};

TEST_F(CodexDailyBudgetSplitViewTest, FiguresAndCaptions)
{
    // Used and elapsed are shares of the window, and the pace text is their difference: 0.62 - 0.5
    // gives 12% over. Remaining stops at 0% while used may pass 100%, as in the 1.2 row. Both
    // figures are rounded separately, so 0.125 reads 88% and 13%, which add up to 101. The small
    // presentation leaves out the word PACE after OVER or UNDER.
    struct Case {
        Presentation p;
        double used, elapsed;
        const char* remaining;
        const char* usedText;
        const char* pace;
    };
    const Case cases[] = {
        {Presentation::homeSmall, 0.125, 0.125, "88%", "13% USED", "ON PACE"},
        {Presentation::homeSmall, 1.2, 0.5, "0%", "120% USED", "70% OVER"},
        {Presentation::homeSmall, 0.3, 0.5, "70%", "30% USED", "20% UNDER"},
        {Presentation::homeMedium, 0.3, 0.5, "70%", "30% USED", "20% UNDER PACE"},
        {Presentation::lockScreen, 0.62, 0.5, "38%", "62% USED", "12% OVER PACE"},
        {Presentation::dynamicIsland, 0.5, 0.5, "50%", "50% USED", "ON PACE"},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.p).toStdString() + " " + std::to_string(c.used);
        const auto view = content(c.used, c.elapsed, c.p);
        ASSERT_TRUE(view.hasWeek) << name;
        EXPECT_EQ(view.remainingText, QString::fromLatin1(c.remaining)) << name;
        EXPECT_EQ(view.usedText, QString::fromLatin1(c.usedText)) << name;
        EXPECT_EQ(view.paceText, QString::fromLatin1(c.pace)) << name;
        EXPECT_EQ(view.headerTitle, QStringLiteral("Usage Tally"));
    }
    // A snapshot without windows must yield content that says so, rather than figures for an empty
    // week.
    EXPECT_FALSE(codexDailyBudgetSplitContent(snapshot({}), Presentation::homeSmall, kNow, QTimeZone::utc(),
                                              VelmoraWidgetColorPreferences::defaults())
                     .hasWeek);
}

TEST_F(CodexDailyBudgetSplitViewTest, PresentationsHaveTheirOwnSizes)
{
    using A = CodexDailyBudgetSplitArrangement;
    // Compared as a whole, so a change to one number fails its row. The medium home and lock
    // screen rows have the same four numbers and differ only in arrangement.
    const struct {
        Presentation p;
        CodexDailyBudgetSplitMetrics metrics;
    } cases[] = {
        {Presentation::homeSmall, {A::compact, 7, 48, 22, 72}},       {Presentation::homeMedium, {A::standard, 10, 82, 17, 48}},
        {Presentation::homeLarge, {A::standard, 10, 96, 22, 120}},    {Presentation::homeExtraLarge, {A::standard, 10, 112, 26, 164}},
        {Presentation::dynamicIsland, {A::headed, 8, 76, 14, 18}},    {Presentation::lockScreen, {A::headed, 10, 82, 17, 48}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codexDailyBudgetSplitMetrics(c.p), c.metrics) << rawValue(c.p).toStdString();
}

TEST_F(CodexDailyBudgetSplitViewTest, DaysAreMatteBarsWithTheCurrentDayOutlined)
{
    const auto small = content(0.5, 0.25, Presentation::homeSmall);
    const auto medium = content(0.5, 0.25, Presentation::homeMedium);
    // One index serves both lists below, so they must be equally long before the loop starts.
    ASSERT_EQ(small.columns.size(), medium.columns.size());
    // Not exactly seven: a seven-day window that opens in the middle of a day reaches into eight
    // calendar days.
    ASSERT_GE(small.columns.size(), 7);
    int current = 0;
    for (qsizetype i = 0; i < small.columns.size(); ++i) {
        const auto& s = small.columns[i];
        const auto& m = medium.columns[i];
        EXPECT_EQ(s.bar.barStyle, VelmoraWeeklyBudgetBarStyle::matte);
        EXPECT_TRUE(s.bar.showsCurrentOutline);
        EXPECT_FALSE(s.bar.usesResetAwareCorners);
        EXPECT_FALSE(s.bar.expectedResetBottomFraction.has_value());
        EXPECT_TRUE(s.bar.creditExpiryEpochSeconds.isEmpty());
        // The corner radius depends on the presentation, 2 in the small one and 3 in the medium
        // one.
        EXPECT_DOUBLE_EQ(s.bar.cornerRadius, 2);
        EXPECT_DOUBLE_EQ(s.bar.currentOutlineWidth, 0.8);
        EXPECT_DOUBLE_EQ(m.bar.cornerRadius, 3);
        EXPECT_DOUBLE_EQ(m.bar.paceLineHeight, 1.25);
        // One letter, and under it the day of the month.
        EXPECT_EQ(s.weekdayInitial.size(), 1);
        EXPECT_TRUE(m.weekdayInitialAndDay.startsWith(s.weekdayInitial + QLatin1Char('\n')));
        EXPECT_EQ(s.labelColor, s.bar.segment.isCurrent ? VelmoraSystemColor::white() : srgbColor(1, 1, 1, 0.46));
        // Adds 1 for a current day and 0 otherwise; the check after the loop then rules out both
        // no current day and two of them.
        current += s.bar.segment.isCurrent;
    }
    EXPECT_EQ(current, 1);
}

TEST_F(CodexDailyBudgetSplitViewTest, WeekdayInitialsAreTheLanguagesOwn)
{
    // Monday 8 June 2026 at local midnight.
    const std::int64_t monday = QDateTime::fromString(QStringLiteral("2026-06-08T00:00:00+02:00"), Qt::ISODate).toSecsSinceEpoch();
    // Local midnight at +02:00 is 22:00 on Sunday in UTC. An initial worked out without this zone
    // would be Sunday's, so the expected M also proves that the zone is used.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    EXPECT_EQ(codex_daily_budget_split_view::weekdayInitial(monday, berlin), QStringLiteral("M"));
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("ja"));
    // The same call gives another letter once the store has changed, so the language has to be
    // read on each call and not kept from the first.
    EXPECT_EQ(codex_daily_budget_split_view::weekdayInitial(monday, berlin), QStringLiteral("月"));
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("th"));
    const QString thai = codex_daily_budget_split_view::weekdayInitial(monday, berlin);
    EXPECT_FALSE(thai.isEmpty());
    // Thai writes some vowels and tones as combining marks, which need a base letter, so an
    // initial must not begin with one.
    EXPECT_FALSE(thai.at(0).isMark());
}

} // namespace
} // namespace velmora
