// The weekly budget view: its day columns over real local days (clock-change weeks included), the
// bar style it hands its bars, the markers, and the captions of every presentation.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_view.h"

#include "usage_fixtures.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace velmora {
namespace {

using namespace usage_fixtures;
using Style = VelmoraWeeklyBudgetBarStyle;
using Presentation = CodexUsagePresentation;

std::int64_t budgetAt(const char* isoWithOffset)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << isoWithOffset;
    return t.toSecsSinceEpoch();
}

const QTimeZone& berlin()
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    return zone;
}

// Every text in English; each character 6 points wide, so fitting choices are deterministic.
class CodexDailyBudgetViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(standard);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    static CodexDailyBudgetContent content(const CodexDailyBudgetViewInput& input)
    {
        return codexDailyBudgetContent(input, VelmoraWidgetColorPreferences::defaults(),
                                       [](const QString& text, double) { return 6.0 * double(text.size()); });
    }
    // A week window from `start` (local time with offset) for seven days, drawn at `now`.
    static CodexDailyBudgetViewInput weekFrom(const char* start, std::int64_t now, double used = 0.3,
                                              Presentation p = Presentation::homeMedium)
    {
        CodexUsageWindow w;
        w.horizon = CodexUsageHorizon::week;
        w.usedFraction = used;
        w.durationMinutes = 10080;
        w.resetAtEpochSeconds = budgetAt(start) + 10080 * 60;
        CodexDailyBudgetViewInput input;
        input.snapshot = snapshot({w});
        input.snapshot.generatedAtEpochSeconds = now - 60;
        input.presentation = p;
        input.nowEpochSeconds = now;
        input.freshnessNowEpochSeconds = now;
        input.timeZone = berlin();
        input.width = 300;
        return input;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
};

TEST_F(CodexDailyBudgetViewTest, ColumnsWalkRealLocalDays)
{
    struct Case {
        const char* name;
        const char* start;
        qsizetype columns;
        double firstStart;
        double lastEnd;
        // The first column's label and the hours of the day that changes its clocks (0: none).
        const char* firstWeekday;
        const char* firstDay;
        int changedDayHours;
    };
    const Case cases[] = {
        {"from 09:00", "2026-06-09T09:00:00+02:00", 8, 9.0 / 24, 9.0 / 24, "TUE", "9", 0},
        {"from midnight", "2026-06-08T00:00:00+02:00", 7, 0, 1, "MON", "8", 0},
        // Spring forward on Sunday 29 March: that day has 23 hours.
        {"across a 23-hour day", "2026-03-25T00:00:00+01:00", 8, 0, 1.0 / 24, "WED", "25", 23},
        // Fall back on Sunday 25 October: that day has 25 hours.
        {"across a 25-hour day", "2026-10-21T00:00:00+02:00", 7, 0, 23.0 / 24, "WED", "21", 25},
    };
    for (const Case& c : cases) {
        const auto input = weekFrom(c.start, budgetAt(c.start) + 3 * 86400);
        const CodexDailyBudgetContent view = content(input);
        ASSERT_EQ(view.columns.size(), c.columns) << c.name;
        EXPECT_NEAR(view.columns.first().bar.segment.validStartBottomFraction, c.firstStart, 1e-9) << c.name;
        EXPECT_NEAR(view.columns.last().bar.segment.validEndBottomFraction, c.lastEnd, 1e-9) << c.name;
        EXPECT_EQ(view.columns.first().weekdayText, QString::fromLatin1(c.firstWeekday)) << c.name;
        EXPECT_EQ(view.columns.first().dayText, QString::fromLatin1(c.firstDay)) << c.name;
        int changed = 0;
        for (const CodexDailyBudgetColumn& column : view.columns) {
            const auto& s = column.bar.segment;
            const std::int64_t hours = (s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds) / 3600;
            if (hours != 24)
                changed = int(hours);
            // Every day starts at local midnight.
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(s.calendarDayStartsAtEpochSeconds, berlin()).time(), QTime(0, 0))
                << c.name;
        }
        EXPECT_EQ(changed, c.changedDayHours) << c.name;
        // The window's own boundaries show where it starts and ends inside a day.
        EXPECT_EQ(view.columns.first().bar.segment.showsWindowStartBoundary, true) << c.name;
        EXPECT_EQ(view.columns.last().bar.segment.showsWindowEndBoundary, true) << c.name;
    }
}

TEST_F(CodexDailyBudgetViewTest, LabelsFollowThePresentation)
{
    const std::int64_t now = budgetAt("2026-06-11T12:00:00+02:00");
    struct Case {
        Presentation p;
        const char* weekday;
        const char* oneLine;
        CodexDailyBudgetLabelLayout layout;
    };
    const Case cases[] = {
        {Presentation::homeSmall, "T", "T 9", CodexDailyBudgetLabelLayout::stacked},
        {Presentation::homeMedium, "TUE", "TUE 9", CodexDailyBudgetLabelLayout::stacked},
        {Presentation::homeExtraLarge, "TUE", "TUE 9", CodexDailyBudgetLabelLayout::stacked},
        {Presentation::dynamicIsland, "T", "T 9", CodexDailyBudgetLabelLayout::oneLine},
        {Presentation::lockScreen, "T", "T 9", CodexDailyBudgetLabelLayout::spread},
    };
    for (const Case& c : cases) {
        const CodexDailyBudgetContent view = content(weekFrom("2026-06-09T09:00:00+02:00", now, 0.3, c.p));
        ASSERT_FALSE(view.columns.isEmpty());
        EXPECT_EQ(view.columns.first().weekdayText, QString::fromLatin1(c.weekday)) << rawValue(c.p).toStdString();
        EXPECT_EQ(view.columns.first().oneLineText, QString::fromLatin1(c.oneLine)) << rawValue(c.p).toStdString();
        EXPECT_EQ(view.labelLayout, c.layout) << rawValue(c.p).toStdString();
        // Today (Thursday the 11th) is white, every other day dimmed.
        for (const auto& column : view.columns)
            EXPECT_EQ(column.labelColor, column.bar.segment.isCurrent ? VelmoraSystemColor::white() : srgbColor(1, 1, 1, 0.46));
        EXPECT_TRUE(view.columns[2].bar.segment.isCurrent);
    }
}

TEST_F(CodexDailyBudgetViewTest, TheSmallWidgetsColumnsShareItsWidth)
{
    auto input = weekFrom("2026-06-08T00:00:00+02:00", budgetAt("2026-06-10T12:00:00+02:00"), 0.3, Presentation::homeSmall);
    input.width = 100;
    EXPECT_NEAR(content(input).columnWidth, 82.0 / 7, 1e-9);
    input.width = 2;
    EXPECT_DOUBLE_EQ(content(input).columnWidth, 1);
    input.presentation = Presentation::homeLarge;
    EXPECT_DOUBLE_EQ(content(input).columnWidth, 0);
}

TEST_F(CodexDailyBudgetViewTest, TheBarStyleComesFromPreviewPayloadOrSetting)
{
    namespace view = codex_daily_budget_view;
    EXPECT_EQ(view::resolvedBarStyle(std::nullopt, std::nullopt, QString()), Style::luminousEdges);
    EXPECT_EQ(view::resolvedBarStyle(std::nullopt, std::nullopt, QStringLiteral("softSatin")), Style::softSatin);
    EXPECT_EQ(view::resolvedBarStyle(std::nullopt, std::nullopt, QStringLiteral("Matte")), Style::luminousEdges);
    EXPECT_EQ(view::resolvedBarStyle(std::nullopt, QStringLiteral("bogus"), QStringLiteral("outline")), Style::luminousEdges);
    EXPECT_EQ(view::resolvedBarStyle(std::nullopt, QStringLiteral("matte"), QStringLiteral("outline")), Style::matte);
    EXPECT_EQ(view::resolvedBarStyle(Style::doubleOutline, QStringLiteral("matte"), QStringLiteral("outline")),
              Style::doubleOutline);
}

TEST_F(CodexDailyBudgetViewTest, MarkersFallInTheHalfOpenPartOfTheWindow)
{
    const std::int64_t start = budgetAt("2026-06-09T09:00:00+02:00");
    auto input = weekFrom("2026-06-09T09:00:00+02:00", start + 86400);
    const std::int64_t midnight = budgetAt("2026-06-10T00:00:00+02:00");
    input.expectedResetEpochSeconds = midnight;
    input.bankedResetEpochSeconds = start - 3600;
    const CodexDailyBudgetContent view = content(input);
    // At a day boundary: the bottom of the later day only.
    EXPECT_FALSE(view.columns[0].bar.expectedResetBottomFraction.has_value());
    ASSERT_TRUE(view.columns[1].bar.expectedResetBottomFraction.has_value());
    EXPECT_DOUBLE_EQ(*view.columns[1].bar.expectedResetBottomFraction, 0);
    // Before the window: no marker, but the legend shows.
    for (const auto& column : view.columns)
        EXPECT_FALSE(column.bar.bankedResetBottomFraction.has_value());
    EXPECT_TRUE(view.showsBankedLegend);
    EXPECT_EQ(view.bankedLegendText, QStringLiteral("Banked reset credit"));
    input.presentation = Presentation::homeSmall;
    EXPECT_FALSE(content(input).showsBankedLegend);

    namespace v = codex_daily_budget_view;
    const auto& last = view.columns.last().bar.segment;
    EXPECT_FALSE(v::markerFraction(last.endsAtEpochSeconds, last).has_value());
    EXPECT_FALSE(v::markerFraction(std::nullopt, last).has_value());
    EXPECT_DOUBLE_EQ(*v::markerFraction(last.startsAtEpochSeconds, last), 0);
    CodexDailyBudgetSegment empty = last;
    empty.calendarDayEndsAtEpochSeconds = empty.calendarDayStartsAtEpochSeconds;
    EXPECT_FALSE(v::markerFraction(last.startsAtEpochSeconds, empty).has_value());
}

TEST_F(CodexDailyBudgetViewTest, BarsTurnOverPaceOnlyWhenUsageRunsAhead)
{
    // Used 41 % of a week that is 40 % through: the current day's usage reaches past now.
    const std::int64_t start = budgetAt("2026-06-08T00:00:00+02:00");
    auto input = weekFrom("2026-06-08T00:00:00+02:00", start + std::int64_t(0.4 * 604800), 0.41);
    CodexDailyBudgetContent view = content(input);
    const auto& colors = VelmoraWidgetColorPreferences::defaults();
    for (const auto& column : view.columns) {
        const auto& s = column.bar.segment;
        EXPECT_EQ(column.bar.fillColor, s.usageFraction > s.elapsedFraction ? colors.overPaceDisplayColor()
                                                                            : colors.usageDisplayColor());
        EXPECT_TRUE(column.bar.usesResetAwareCorners);
        EXPECT_FALSE(column.bar.showsCurrentOutline);
        EXPECT_DOUBLE_EQ(column.bar.cornerRadius, 5);
        EXPECT_DOUBLE_EQ(column.bar.paceLineHeight, 1.25);
    }
    EXPECT_EQ(view.columns[2].bar.fillColor, colors.overPaceDisplayColor());
    // Used exactly as far as elapsed: the usage colour.
    input.snapshot.windows[0].usedFraction = 0.4;
    view = content(input);
    EXPECT_EQ(view.columns[2].bar.fillColor, colors.usageDisplayColor());
}

TEST_F(CodexDailyBudgetViewTest, CaptionsOfEveryPresentation)
{
    struct Case {
        Presentation p;
        double used;
        double elapsed;
        const char* usedText;
        const char* paceLabel;
        const char* suffix;
        CodexDailyBudgetFooterKind footer;
        bool showsUpdate;
    };
    const Case cases[] = {
        {Presentation::homeMedium, 0.416, 0.416, "42% USED", "ON", "", CodexDailyBudgetFooterKind::homeMedium, false},
        {Presentation::homeLarge, 0.125, 0.325, "13% USED", "20% UNDER", "", CodexDailyBudgetFooterKind::standard, true},
        {Presentation::homeExtraLarge, 1.2, 0.5, "120% USED", "70% OVER", "", CodexDailyBudgetFooterKind::standard, true},
        {Presentation::dynamicIsland, 0.416, 0.5, "58% LEFT", "8% UNDER", "", CodexDailyBudgetFooterKind::standard, false},
        {Presentation::homeSmall, 0.626, 0.5, "63% used", "13% OVER", "— 13% over", CodexDailyBudgetFooterKind::standard, false},
        {Presentation::homeSmall, 0.504, 0.5, "50% used", "ON", "— on", CodexDailyBudgetFooterKind::standard, false},
        {Presentation::lockScreen, 0.416, 0.5, "", "8% UNDER", "", CodexDailyBudgetFooterKind::lockScreen, true},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.p).toStdString() + " " + std::to_string(c.used);
        CodexDailyBudgetViewInput input;
        input.snapshot = snapshot({window(CodexUsageHorizon::week, c.used, c.elapsed, 10080)});
        input.presentation = c.p;
        input.nowEpochSeconds = kNow;
        input.freshnessNowEpochSeconds = kNow;
        input.timeZone = berlin();
        input.width = 400;
        const CodexDailyBudgetContent view = content(input);
        EXPECT_EQ(view.usedText, QString::fromUtf8(c.usedText)) << name;
        EXPECT_EQ(view.paceLabel, QString::fromLatin1(c.paceLabel)) << name;
        EXPECT_EQ(view.smallPaceSuffix, QString::fromUtf8(c.suffix)) << name;
        EXPECT_EQ(view.footerKind, c.footer) << name;
        EXPECT_EQ(view.showsUpdateLine, c.showsUpdate) << name;
        EXPECT_EQ(view.showsHeader, c.p == Presentation::lockScreen) << name;
        EXPECT_TRUE(view.resetText.startsWith(QStringLiteral("RST "))) << name;
        if (c.showsUpdate)
            EXPECT_TRUE(view.updateText.startsWith(QStringLiteral("UPD "))) << name;
    }
}

// The caption colours the view is handed, for every presentation and two palettes: reset texts in
// the widget usage colour at 0.82, used lines (the island's left line excepted, which is the usage
// colour itself) and update texts in white at 0.62.
TEST_F(CodexDailyBudgetViewTest, CaptionColoursOfEveryPresentation)
{
    const auto rgba = [](const QColor& c) {
        const QColor rgb = c.toRgb();
        return std::array<long, 4>{std::lround(rgb.redF() * 1e4), std::lround(rgb.greenF() * 1e4),
                                   std::lround(rgb.blueF() * 1e4), std::lround(rgb.alphaF() * 1e4)};
    };
    const auto withOpacity = [](QColor c, double opacity) {
        c.setAlphaF(float(opacity));
        return c;
    };
    const QColor dimWhite = QColor::fromRgbF(1, 1, 1, 0.62f);
    for (const VelmoraWidgetColorPreferences& colors :
         {VelmoraWidgetColorPreferences::defaults(),
          VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorPreferences::Scheme::sunset)}) {
        const QColor usage = colors.usageDisplayColor();
        SCOPED_TRACE(usage.name().toStdString());
        for (const Presentation p : {Presentation::homeSmall, Presentation::homeMedium, Presentation::homeLarge,
                                     Presentation::homeExtraLarge, Presentation::dynamicIsland, Presentation::lockScreen}) {
            SCOPED_TRACE(rawValue(p).toStdString());
            CodexDailyBudgetViewInput input = weekFrom("2026-03-02T00:00:00+01:00", budgetAt("2026-03-04T12:00:00+01:00"),
                                                       0.4, p);
            const QVariantMap map =
                codexDailyBudgetMap(codexDailyBudgetContent(input, colors, [](const QString& t, double) { return 6.0 * t.size(); }));
            EXPECT_EQ(rgba(map.value(QStringLiteral("resetColor")).value<QColor>()), rgba(withOpacity(usage, 0.82)));
            EXPECT_EQ(rgba(map.value(QStringLiteral("usageColor")).value<QColor>()), rgba(usage));
            EXPECT_EQ(rgba(map.value(QStringLiteral("paceColor")).value<QColor>()), rgba(colors.paceDisplayColor()));
            EXPECT_EQ(rgba(map.value(QStringLiteral("updateColor")).value<QColor>()), rgba(dimWhite));
            EXPECT_EQ(rgba(map.value(QStringLiteral("usedColor")).value<QColor>()),
                      rgba(p == Presentation::dynamicIsland ? usage : dimWhite));
        }
    }
}

TEST_F(CodexDailyBudgetViewTest, TheLockScreenSaysHowOldStaleUsageIs)
{
    CodexDailyBudgetViewInput input;
    input.snapshot = snapshot({window(CodexUsageHorizon::week, 0.416, 0.5, 10080)});
    input.snapshot.generatedAtEpochSeconds = kNow - 300;
    input.presentation = Presentation::lockScreen;
    input.nowEpochSeconds = kNow;
    input.freshnessNowEpochSeconds = kNow;
    input.timeZone = berlin();
    CodexDailyBudgetContent view = content(input);
    EXPECT_EQ(view.headerLeftText, QStringLiteral("58% left"));
    // 22:08 UTC is 23:08 in Berlin; the week resets on Saturday morning.
    const auto spaced = [](QString text) { return text.replace(QChar(0x202F), u' '); };
    EXPECT_EQ(spaced(view.updateText), QStringLiteral("UPD 11:08 PM"));
    EXPECT_EQ(spaced(view.resetText), QStringLiteral("RST SAT 11:13 AM"));
    // Current, but its week reset already passed at the real present: stale, so the age shows.
    input.snapshot.windows[0].resetAtEpochSeconds = kNow - 1;
    view = content(input);
    EXPECT_EQ(view.updateText, QStringLiteral("UPD 5M AGO"));
    EXPECT_FALSE(view.updateAccessibleText.isEmpty());
}

TEST_F(CodexDailyBudgetViewTest, FittingChoicesStackWhatDoesNotFit)
{
    CodexDailyBudgetViewInput input;
    input.snapshot = snapshot({window(CodexUsageHorizon::week, 0.626, 0.5, 10080)});
    input.presentation = Presentation::homeLarge;
    input.nowEpochSeconds = kNow;
    input.freshnessNowEpochSeconds = kNow;
    input.timeZone = berlin();
    // "63% USED" 48 + 16 + chip 11 + 3 + "13% OVER" 48 = 126 points.
    input.width = 126;
    EXPECT_FALSE(content(input).line1Stacked);
    input.width = 125.9;
    EXPECT_TRUE(content(input).line1Stacked);
    // The small widget joins used share and suffix into one text when they do not fit apart.
    input.presentation = Presentation::homeSmall;
    input.width = 200;
    EXPECT_EQ(content(input).smallPaceSuffix, QStringLiteral("— 13% over"));
    input.width = 60;
    const CodexDailyBudgetContent tight = content(input);
    EXPECT_TRUE(tight.line1Stacked);
    EXPECT_EQ(tight.smallPaceSuffix, QStringLiteral(" — 13% over"));
}

TEST_F(CodexDailyBudgetViewTest, PaceHeadroomWithAndWithoutTheCircadianAllowance)
{
    namespace view = codex_daily_budget_view;
    const CodexUsageWindow w = window(CodexUsageHorizon::week, 0.3, 0.5, 10080);
    EXPECT_NEAR(view::paceHeadroom(w, kNow, false, berlin()), 0.2, 1e-9);
    // After the reset, and without a usable duration, the observed share counts.
    EXPECT_NEAR(view::paceHeadroom(w, w.resetAtEpochSeconds, false, berlin()), 0.2, 1e-9);
    CodexUsageWindow open = w;
    open.durationMinutes.reset();
    open.observedElapsedFraction = 0.9;
    EXPECT_NEAR(view::paceHeadroom(open, kNow, false, berlin()), 0.6, 1e-9);
    // The circadian allowance takes a missing duration as seven days and weighs night hours lightly:
    // a week that starts at local midnight has allowed little by 06:00.
    CodexUsageWindow week;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = 0;
    week.resetAtEpochSeconds = budgetAt("2026-06-15T00:00:00+02:00");
    const std::int64_t six = budgetAt("2026-06-08T06:00:00+02:00");
    const double weighted = view::paceHeadroom(week, six, true, berlin());
    EXPECT_NEAR(weighted, 6 * 0.12 / (7 * (6 * 0.12 + 2 * 0.42 + 2 * 0.86 + 12 + 2 * 0.56)), 1e-3);
    EXPECT_LT(weighted, 6.0 / 168);
    EXPECT_NEAR(view::paceHeadroom(week, week.resetAtEpochSeconds, true, berlin()), 1, 1e-9);
}

} // namespace
} // namespace velmora
