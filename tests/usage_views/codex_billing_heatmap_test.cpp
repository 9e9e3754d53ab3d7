// The daily token heat map: the month grid in the billing calendar, the fractions and the scale
// they share, the colour scale, the label colours, the date texts and the view's metrics.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/usage_views/codex_billing_heatmap.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The parse result is dereferenced without a check, so each text passed here must be a valid RFC
// 3339 time. The tests pass only literals or table entries.
std::int64_t at(const char* text) { return parseRfc3339(std::string_view(text))->epochSeconds; }

// The offset counts whole days from the day the usage list was generated: 0 is that day, -1 the
// day before, and positive values lie after it. Tokens and fraction are separately optional, so a
// test can build a day with a count only, a fraction only, or both.
CodexUsageDay day(std::int64_t offset, std::optional<std::int64_t> tokens, std::optional<double> fraction = std::nullopt)
{
    CodexUsageDay d;
    d.dayOffset = offset;
    d.tokenCount = tokens;
    d.actualFraction = fraction;
    return d;
}

// Finds a day by its number in the month, skipping the blank cells that pad the grid. The
// reference points into the calendar passed in, so that calendar must be a named object that
// outlives its use.
const CodexBillingHeatmapDay& dayNumbered(const CodexBillingHeatmapCalendar& month, int number)
{
    for (const auto& cell : month.cells)
        if (cell && cell->number == number)
            return *cell;
    // The fallback is static because the function returns a reference, which a plain local would
    // leave dangling. ADD_FAILURE does not stop the test, so the caller goes on with this empty
    // day.
    static const CodexBillingHeatmapDay none;
    ADD_FAILURE() << "no day " << number;
    return none;
}

TEST(CodexBillingHeatmapTest, TheGridStartsOnSundayAndFillsWholeWeeks)
{
    // The leading count is the weekday of day 1 with Sunday as 0, and the trailing count fills the
    // last week. August 2026 starts on a Saturday: 6 blanks + 31 days = 37, rounded up to 42
    // cells, which leaves 5 trailing.
    struct Case {
        const char* reference;
        int cells;
        int leading;
        int trailing;
    };
    const Case cases[] = {
        {"2015-02-10T12:00:00Z", 28, 0, 0}, // 28 days from a Sunday
        {"2026-11-20T12:00:00Z", 35, 0, 5}, // 30 days from a Sunday
        {"2026-08-05T12:00:00Z", 42, 6, 5}, // 31 days from a Saturday
        {"2024-02-29T23:59:59Z", 35, 4, 2}, // leap February from a Thursday
    };
    for (const Case& c : cases) {
        // The usage list is empty on purpose: the shape of the grid depends on the reference time
        // alone.
        const auto month = CodexBillingHeatmapCalendar::make({}, at(c.reference), at(c.reference));
        // This has to be an ASSERT, because the two loops below index the cells with no bounds
        // check and stop only at a filled one.
        ASSERT_EQ(month.cells.size(), c.cells) << c.reference;
        int leading = 0;
        while (!month.cells[leading])
            ++leading;
        int trailing = 0;
        while (!month.cells[month.cells.size() - 1 - trailing])
            ++trailing;
        EXPECT_EQ(leading, c.leading) << c.reference;
        EXPECT_EQ(trailing, c.trailing) << c.reference;
        EXPECT_EQ(month.cells[leading]->number, 1);
        EXPECT_EQ(month.weekRows(), c.cells / 7);
        // Each matching cell adds 1, so the total shows both that today is marked and that no
        // second cell is. The leap-February case does this in the last second of the 29th.
        int today = 0;
        for (const auto& cell : month.cells)
            today += cell && cell->isToday;
        EXPECT_EQ(today, 1) << c.reference;
    }
}

TEST(CodexBillingHeatmapTest, MonthsAndTodayFollowUtcDays)
{
    // Half an hour before and after midnight UTC at the turn of a month.
    const auto before = CodexBillingHeatmapCalendar::make({}, at("2026-03-31T23:30:00Z"), at("2026-03-31T23:30:00Z"));
    const auto after = CodexBillingHeatmapCalendar::make({}, at("2026-04-01T00:30:00Z"), at("2026-04-01T00:30:00Z"));
    EXPECT_EQ(before.firstDayEpochSeconds, at("2026-03-01T00:00:00Z"));
    EXPECT_EQ(after.firstDayEpochSeconds, at("2026-04-01T00:00:00Z"));
    EXPECT_TRUE(dayNumbered(before, 31).isToday);
    EXPECT_TRUE(dayNumbered(after, 1).isToday);
    EXPECT_TRUE(dayNumbered(after, 2).isFuture);
    // A cell carries the midnight UTC that begins its day, not the reference's time of day: the
    // reference is 00:30, yet day 2 reads 00:00.
    EXPECT_EQ(dayNumbered(after, 2).dateEpochSeconds, at("2026-04-02T00:00:00Z"));
}

// Before 1970 the epoch seconds are negative: a day still runs from its own midnight UTC, so the
// last half hour of a day and the first of the next keep their own days, months and offsets.
TEST(CodexBillingHeatmapTest, DaysBefore1970CountFromTheirOwnMidnight)
{
    struct Case {
        const char* reference;
        const char* firstDay;
        int today;
        int cells;
        int leading;
        const char* todayDate;
    };
    // 1969-12-31T23:30 is -1800 seconds. Division by 86400 that rounds towards zero would give day
    // 0, which is 1 January 1970; rounding down gives day -1, the right one. The pairs around
    // midnight in July and at the turn of February to March check the same on both sides of a
    // boundary.
    const Case cases[] = {
        {"1969-12-31T23:30:00Z", "1969-12-01T00:00:00Z", 31, 35, 1, "1969-12-31T00:00:00Z"},
        {"1969-07-20T00:00:00Z", "1969-07-01T00:00:00Z", 20, 35, 2, "1969-07-20T00:00:00Z"},
        {"1969-07-19T23:59:59Z", "1969-07-01T00:00:00Z", 19, 35, 2, "1969-07-19T00:00:00Z"},
        {"1969-03-01T00:30:00Z", "1969-03-01T00:00:00Z", 1, 42, 6, "1969-03-01T00:00:00Z"},
        {"1969-02-28T23:30:00Z", "1969-02-01T00:00:00Z", 28, 35, 6, "1969-02-28T00:00:00Z"},
        {"1970-01-01T00:30:00Z", "1970-01-01T00:00:00Z", 1, 35, 4, "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::int64_t reference = at(c.reference);
        // Generated at the reference time: today reads offset 0, the day before −1.
        const auto month = CodexBillingHeatmapCalendar::make({day(0, 100), day(-1, 50)}, reference, reference);
        EXPECT_EQ(month.firstDayEpochSeconds, at(c.firstDay));
        ASSERT_EQ(month.cells.size(), c.cells);
        int leading = 0;
        while (!month.cells[leading])
            ++leading;
        EXPECT_EQ(leading, c.leading);
        const CodexBillingHeatmapDay& today = dayNumbered(month, c.today);
        EXPECT_TRUE(today.isToday);
        EXPECT_EQ(today.dateEpochSeconds, at(c.todayDate));
        // The count is read through the optional on the next line, so a missing usage must end the
        // test here.
        ASSERT_TRUE(today.usage.has_value());
        EXPECT_EQ(today.usage->tokenCount, 100);
        // When today is the 1st, the entry at offset -1 belongs to the previous month and has no
        // cell in this grid, so there is nothing to look up.
        if (c.today > 1) {
            ASSERT_TRUE(dayNumbered(month, c.today - 1).usage.has_value());
            EXPECT_EQ(dayNumbered(month, c.today - 1).usage->tokenCount, 50);
        }
        // Day 1 is never later than today, so it must not read as future even when its epoch
        // seconds are negative.
        EXPECT_FALSE(dayNumbered(month, 1).isFuture);
    }
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // With true the text is the month and year, with false the short month and the day.
    EXPECT_EQ(billingDateText(at("1969-12-31T23:30:00Z"), true, english), QStringLiteral("December 1969"));
    EXPECT_EQ(billingDateText(at("1969-12-31T23:30:00Z"), false, english), QStringLiteral("Dec 31"));
    EXPECT_EQ(billingDateText(at("1969-07-20T00:00:00Z"), false, english), QStringLiteral("Jul 20"));
}

TEST(CodexBillingHeatmapTest, OffsetsCountFromTheGenerationDay)
{
    const std::int64_t reference = at("2026-03-20T10:00:00Z");
    // The list mixes entries inside the month (0, -1, -19), one in the future (+1), a repeated
    // offset (-1), and the two sides of the window's edge (-34 and -35). Order matters for the
    // repeated offset: 80 comes after 50 and must replace it.
    const QList<CodexUsageDay> days{day(0, 100), day(-1, 50), day(-19, 25), day(1, 999), day(-35, 5000), day(-34, 200),
                                    day(-1, 80)};
    // Generated on the reference day: day n reads offset n − 20.
    const auto month = CodexBillingHeatmapCalendar::make(days, reference, reference);
    EXPECT_EQ(dayNumbered(month, 20).usage->tokenCount, 100);
    // The later of two entries for one day wins.
    EXPECT_EQ(dayNumbered(month, 19).usage->tokenCount, 80);
    // Day 1 reads offset 1 - 20 = -19, which holds 25 tokens.
    EXPECT_EQ(dayNumbered(month, 1).usage->tokenCount, 25);
    // −34 is kept and sets the scale (200); −35 and +1 are not.
    EXPECT_DOUBLE_EQ(*dayNumbered(month, 20).fraction, 0.5);
    // Offset +1 has 999 tokens in the list, but day 21 lies after the reference day and so shows
    // no usage.
    EXPECT_FALSE(dayNumbered(month, 21).usage.has_value());
    // Generated one day after the reference day: today reads offset −1, and a future entry is dropped.
    const auto early = CodexBillingHeatmapCalendar::make(days, reference + 86400, reference);
    EXPECT_EQ(dayNumbered(early, 20).usage->tokenCount, 80);
    EXPECT_FALSE(dayNumbered(early, 21).usage.has_value());
    EXPECT_FALSE(dayNumbered(early, 21).fraction.has_value());
    // A list generated the month before leaves the whole month empty.
    const auto stale = CodexBillingHeatmapCalendar::make(days, at("2026-02-27T10:00:00Z"), reference);
    for (const auto& cell : stale.cells)
        if (cell)
            EXPECT_FALSE(cell->usage.has_value()) << cell->number;
}

TEST(CodexBillingHeatmapTest, FractionsShareOneScale)
{
    const std::int64_t now = at("2026-03-20T10:00:00Z");
    struct Case {
        const char* name;
        QList<CodexUsageDay> days;
        // An empty optional means that the day must have no fraction at all, which is different
        // from a fraction of 0.
        std::vector<std::optional<double>> fractions; // days 20, 19, 18
    };
    // Without given fractions the largest count is the scale: 500 of 1000 gives 0.5. A day with
    // both values implies a scale, 1000 / 0.5 = 2000, so 600 tokens give 0.3. If 1000 tokens stand
    // at 0.5 on one day and at 0.4 on another, the implied scales are 2000 and 2500, and a day
    // with tokens only gets no fraction. Given fractions pass through unclamped, as -0.2 and 1.5
    // show; a negative count yields none.
    const Case cases[] = {
        {"tokens only", {day(0, 1000), day(-1, 500), day(-2, 0)}, {1.0, 0.5, 0.0}},
        {"one day of data", {day(0, 700)}, {1.0, std::nullopt, std::nullopt}},
        {"one day without tokens", {day(-1, 0)}, {std::nullopt, 0.0, std::nullopt}},
        {"a fraction sets the scale", {day(0, 1000, 0.5), day(-1, 600)}, {0.5, 0.3, std::nullopt}},
        {"fractions that disagree leave tokens unscaled",
         {day(0, 1000, 0.5), day(-1, 600), day(-2, 1000, 0.4)},
         {0.5, std::nullopt, 0.4}},
        {"negative tokens and own fractions", {day(0, -5), day(-1, std::nullopt, -0.2), day(-2, std::nullopt, 1.5)},
         {std::nullopt, -0.2, 1.5}},
        {"huge counts saturate", {day(0, std::numeric_limits<std::int64_t>::max()), day(-1, 1)}, {1.0, 1.0 / 9.223372036854775807e18, std::nullopt}},
        {"nothing", {}, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        const auto month = CodexBillingHeatmapCalendar::make(c.days, now, now);
        for (int i = 0; i < 3; ++i) {
            const auto fraction = dayNumbered(month, 20 - i).fraction;
            // Presence is compared first, and fatally, because the expected value is dereferenced
            // below whenever the actual one exists.
            ASSERT_EQ(fraction.has_value(), c.fractions[i].has_value()) << c.name << " day " << 20 - i;
            if (fraction)
                EXPECT_NEAR(*fraction, *c.fractions[i], 1e-12) << c.name << " day " << 20 - i;
        }
    }
}

TEST(CodexBillingHeatmapTest, AFullYearOfDaysKeepsTheLastThirtyFive)
{
    const std::int64_t now = at("2026-12-17T18:00:00Z");
    QList<CodexUsageDay> year;
    // This gives 365 entries, offsets 0 to -364, whose counts fall by one for each day back: 1000
    // today, 999 yesterday, 984 on 1 December.
    for (int offset = 0; offset > -365; --offset)
        year.append(day(offset, 1000 + offset)); // the oldest days are the busiest... but only within 35
    // A second entry for offset -300, far larger than the rest. If it counted towards the scale,
    // today's fraction would drop from 1.0 to 0.001.
    year.append(day(-300, 1'000'000));
    const auto month = CodexBillingHeatmapCalendar::make(year, now, now);
    // The busiest kept day is today's 1000 tokens; the year-old million is not in the window.
    EXPECT_DOUBLE_EQ(*dayNumbered(month, 17).fraction, 1.0);
    // 1 December is offset 1 - 17 = -16, so it holds 1000 - 16 = 984 tokens.
    EXPECT_NEAR(*dayNumbered(month, 1).fraction, 984.0 / 1000.0, 1e-12);
    EXPECT_FALSE(dayNumbered(month, 18).fraction.has_value());
}

TEST(CodexBillingHeatmapTest, TheColourScaleRampsThenJumps)
{
    // The first colour is the one the ramp moves towards, the second the one used above the jump.
    const CodexHeatmapPalette palette{VelmoraSystemColor::cyan(), VelmoraSystemColor::orange()};
    const QColor base = CodexHeatmapPalette::baseColor();
    EXPECT_EQ(base, QColor(24, 43, 61));
    // A missing or non-finite fraction has no colour, which differs from 0: that gives the base
    // colour. Infinity is not treated as a very high value.
    EXPECT_FALSE(palette.color(std::nullopt).has_value());
    EXPECT_FALSE(palette.color(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(palette.color(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(*palette.color(0), base);
    // Fractions outside 0 to 1 still get a colour: below 0 the base, above 1 the same colour as
    // everything past the jump.
    EXPECT_EQ(*palette.color(-0.2), base);
    EXPECT_EQ(*palette.color(0.8000001), VelmoraSystemColor::orange());
    EXPECT_EQ(*palette.color(1.5), VelmoraSystemColor::orange());
    const QColor cyan = VelmoraSystemColor::cyan().toRgb();
    // The share of the way from base to cyan is 0.6 times the fraction: 0.5 gives 0.3 and 0.8
    // gives 0.48. The ramp includes 0.8 itself; the jump begins just above it, as the 0.8000001
    // check shows.
    for (const auto& [fraction, share] : {std::pair{0.5, 0.3}, std::pair{0.8, 0.48}}) {
        const QColor c = *palette.color(fraction);
        EXPECT_NEAR(c.redF(), base.redF() + (cyan.redF() - base.redF()) * share, 1e-4) << fraction;
        EXPECT_NEAR(c.greenF(), base.greenF() + (cyan.greenF() - base.greenF()) * share, 1e-4) << fraction;
        EXPECT_NEAR(c.blueF(), base.blueF() + (cyan.blueF() - base.blueF()) * share, 1e-4) << fraction;
    }
}

// The tinted light and dark colours are preferred, and pure black or white step in only where
// neither reaches 4.5:1. By the relative-luminance formula grey 118 has about 4.6:1 against black
// and 4.5:1 against white, so black wins narrowly; a slightly darker grey would turn the choice.
TEST(CodexBillingHeatmapTest, LabelsTakeTheColourWithTheBetterContrast)
{
    // QColor equality compares the stored channels exactly, so the expected colours are built from
    // the same kind of float values and not from rounded ones.
    const QColor light = QColor::fromRgbF(250 / 255.f, 253 / 255.f, 1.f);
    const QColor dark = QColor::fromRgbF(4 / 255.f, 19 / 255.f, 25 / 255.f);
    EXPECT_EQ(CodexHeatmapPalette::labelColor(CodexHeatmapPalette::baseColor()), light);
    EXPECT_EQ(CodexHeatmapPalette::labelColor(VelmoraSystemColor::orange()), dark);
    EXPECT_EQ(CodexHeatmapPalette::labelColor(Qt::white), dark);
    // A middle grey has no colour with 4.5:1; the better of black and white.
    EXPECT_EQ(CodexHeatmapPalette::labelColor(QColor(118, 118, 118)), QColor(Qt::black));
}

TEST(CodexBillingHeatmapTest, MetricsFollowTheOfferedSize)
{
    struct Case {
        int rows;
        bool legend;
        QSizeF size;
        double header, weekday, spacing, stack, legendHeight;
        bool inHeader;
        double cellWidth, cellHeight;
    };
    // Seven columns have six gaps: 200 - 6 * 2 = 188, shared by 7. Heights lose the header, the
    // weekday row, two stack gaps and the gaps between rows: (100 - 12 - 11 - 2 - 8) / 5 = 13.4. A
    // legend below the grid takes 14 plus one more stack gap, leaving 10.4. The pairs 174.9/175
    // and 124.9/125 pin the limits for moving the legend into the header and for the larger
    // measures; both limits are inclusive. In the last case the gaps alone exceed the size, and
    // the cells stop at 0 instead of going negative.
    const Case cases[] = {
        {5, true, {200, 100}, 12, 11, 2, 1, 0, true, 188.0 / 7, 13.4},
        {5, true, {160, 100}, 12, 11, 2, 1, 14, false, 148.0 / 7, 10.4},
        {5, true, {175, 100}, 12, 11, 2, 1, 0, true, 163.0 / 7, 13.4},
        {5, true, {174.9, 100}, 12, 11, 2, 1, 14, false, 162.9 / 7, 10.4},
        {5, false, {160, 124.9}, 12, 11, 2, 1, 0, false, 148.0 / 7, (124.9 - 12 - 11 - 2 - 8) / 5},
        {5, false, {160, 125}, 16, 14, 3, 4, 0, false, 142.0 / 7, (125 - 16 - 14 - 8 - 12) / 5.0},
        {5, true, {160, 125}, 16, 14, 3, 4, 14, false, 142.0 / 7, (125 - 16 - 14 - 8 - 18 - 12) / 5.0},
        {4, true, {160, 125}, 16, 14, 3, 4, 14, false, 142.0 / 7, (125 - 16 - 14 - 8 - 18 - 9) / 4.0},
        {6, true, {10, 20}, 12, 11, 2, 1, 14, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto m = CodexBillingHeatmapMetrics::make(c.rows, c.legend, c.size);
        const std::string name = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
        EXPECT_DOUBLE_EQ(m.headerHeight, c.header) << name;
        EXPECT_DOUBLE_EQ(m.weekdayHeight, c.weekday) << name;
        EXPECT_DOUBLE_EQ(m.columnSpacing, c.spacing) << name;
        EXPECT_DOUBLE_EQ(m.rowSpacing, c.spacing) << name;
        EXPECT_DOUBLE_EQ(m.stackSpacing, c.stack) << name;
        EXPECT_DOUBLE_EQ(m.legendHeight, c.legendHeight) << name;
        EXPECT_EQ(m.showsLegendInHeader, c.inHeader) << name;
        EXPECT_NEAR(m.cellWidth, c.cellWidth, 1e-9) << name;
        EXPECT_NEAR(m.cellHeight, c.cellHeight, 1e-9) << name;
    }
}

TEST(CodexBillingHeatmapTest, CellsSpeakTheirDayAndTokens)
{
    QTemporaryDir dir;
    // The texts depend on the appLanguage default, so the standard store is replaced by one in a
    // temporary directory and set to English before any content is made. The override outlasts
    // this test unless the last line clears it; use only EXPECT checks in between, since a failing
    // ASSERT would return before that.
    auto standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    DefaultsStore::overrideStandard(standard);
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const std::int64_t now = at("2026-03-05T10:00:00Z");
    // One entry for each kind of spoken value: a single token, zero, a grouped number, a fraction
    // with no count (day 2) and a future day with tokens (day 6). Day 1 would be offset -4, which
    // has no entry.
    const auto month = CodexBillingHeatmapCalendar::make(
        {day(0, 1), day(-1, 0), day(-2, 1234567), day(-3, std::nullopt, 0.5), day(1, 10)}, now, now);
    const CodexHeatmapPalette palette{VelmoraSystemColor::cyan(), VelmoraSystemColor::orange()};
    const auto content = codexBillingHeatmapContent(month, true, QSizeF(300, 200), palette);
    EXPECT_EQ(content.title, QStringLiteral("March 2026"));
    EXPECT_EQ(content.weekdays.size(), 7);
    // The content's cells run parallel to the calendar's, blanks included, so an index found in
    // one is used in the other.
    const auto cellOf = [&](int number) {
        for (qsizetype i = 0; i < month.cells.size(); ++i)
            if (month.cells[i] && month.cells[i]->number == number)
                return content.cells[i];
        return CodexBillingHeatmapCell();
    };
    EXPECT_EQ(cellOf(5).accessibilityLabel, QStringLiteral("Mar 5"));
    EXPECT_EQ(cellOf(5).accessibilityValue, QStringLiteral("1 token"));
    EXPECT_DOUBLE_EQ(cellOf(5).outlineWidth, 1.5);
    EXPECT_EQ(cellOf(4).accessibilityValue, QStringLiteral("0 tokens"));
    EXPECT_EQ(cellOf(3).accessibilityValue, QStringLiteral("1,234,567 tokens"));
    // Day 2 has an entry but no count. It speaks neither "0 tokens" nor "No token data", which is
    // kept for days without an entry.
    EXPECT_EQ(cellOf(2).accessibilityValue, QString());
    EXPECT_EQ(cellOf(1).accessibilityValue, QStringLiteral("No token data"));
    // The future wording wins even though the list holds 10 tokens for this day.
    EXPECT_EQ(cellOf(6).accessibilityValue, QStringLiteral("Future date"));
    EXPECT_EQ(cellOf(6).textColor, srgbColor(1, 1, 1, 0.65));
    EXPECT_EQ(cellOf(6).backgroundColor, srgbColor(0, 0, 0, 0.19));
    EXPECT_EQ(cellOf(1).textColor, srgbColor(1, 1, 1, 0.84));
    EXPECT_DOUBLE_EQ(cellOf(6).outlineWidth, 0);
    EXPECT_DOUBLE_EQ(cellOf(5).numberPointSize, 13);
    // Without the legend the numbers stay at 9.5 points and today's outline at 1.
    const auto small = codexBillingHeatmapContent(month, false, QSizeF(300, 200), palette);
    for (qsizetype i = 0; i < small.cells.size(); ++i) {
        // Blank padding cells are in the list too, and their sizes are not part of this check.
        if (small.cells[i].isBlank)
            continue;
        EXPECT_DOUBLE_EQ(small.cells[i].numberPointSize, 9.5);
        EXPECT_DOUBLE_EQ(small.cells[i].outlineWidth, small.cells[i].isToday ? 1 : 0);
    }
    DefaultsStore::overrideStandard(nullptr);
}

// The title and weekday rows hold their texts' lines in every language, in the fonts the desktop
// sets them in (the Chinese, Japanese, Korean and Thai fonts set taller lines than the rows' own
// heights, and a title drawn over the weekdays reads as neither); the grid takes what is left, so
// that the map still ends inside its height. Latin texts keep the rows' own heights.
TEST(CodexBillingHeatmapTest, TheTitleAndWeekdayRowsHoldTheirLinesInEveryLanguage)
{
    QTemporaryDir dir;
    auto standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    DefaultsStore::overrideStandard(standard);
    const std::int64_t now = at("2026-12-28T10:00:00Z");
    const auto month = CodexBillingHeatmapCalendar::make({day(0, 1), day(-1, 5)}, now, now);
    const CodexHeatmapPalette palette{VelmoraSystemColor::cyan(), VelmoraSystemColor::orange()};
    // The same measuring function is given to the layout and used for the expectations below, so
    // the test holds whichever fonts the machine has.
    const VelmoraLineHeight lineHeight = systemLineHeight();
    struct Case {
        QSizeF size;
        bool legend;
        double ownHeader;
        double ownWeekday;
    };
    // One size below the 125-point height limit and one above it, each with the row heights that
    // apply when no script needs taller lines.
    const Case cases[] = {{QSizeF(112, 100), false, 12, 11}, {QSizeF(300, 200), true, 16, 14}};
    for (const char* language : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        (void)standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(int(c.size.height())));
            const auto content = codexBillingHeatmapContent(month, c.legend, c.size, palette, lineHeight);
            const CodexBillingHeatmapMetrics& m = content.metrics;
            // Point size and weight must match what the title is drawn with, as line height can
            // change with the font. The weekdays are measured the same way with their own size and
            // weight.
            EXPECT_GE(m.headerHeight, lineHeight(content.title, content.titlePointSize, QFont::Medium)) << content.title.toStdString();
            for (const QString& weekday : content.weekdays)
                EXPECT_GE(m.weekdayHeight, lineHeight(weekday, content.weekdayPointSize, QFont::DemiBold)) << weekday.toStdString();
            // The legend takes height only when it stands below the grid; in the header, or when
            // absent, its height is 0 and no extra stack gap is added.
            const double legendRow = m.legendHeight > 0 ? m.legendHeight + m.stackSpacing : 0;
            EXPECT_NEAR(content.gridTop + content.weekRowsHeight + legendRow, c.size.height(), 0.01);
            // Only the Latin-script languages can be held to exact heights. For the others the
            // height depends on the installed fonts, so the lower bound above is all that is
            // checked.
            if (qstrcmp(language, "en") == 0 || qstrcmp(language, "vi") == 0) {
                EXPECT_EQ(m.headerHeight, c.ownHeader);
                EXPECT_EQ(m.weekdayHeight, c.ownWeekday);
            }
        }
    }
    // Clears the override before the temporary directory goes away, so that later tests do not
    // read this store.
    DefaultsStore::overrideStandard(nullptr);
}

TEST(CodexBillingHeatmapTest, BillingDatesAreGregorianUtcDays)
{
    // Half an hour before midnight UTC: in any zone an hour or more ahead this is already 1 April,
    // so a text made in local time would fail there. Adding 3600 seconds crosses midnight UTC and
    // must change the date.
    const std::int64_t lateEvening = at("2026-03-31T23:30:00Z");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(billingDateText(lateEvening, true, english), QStringLiteral("March 2026"));
    EXPECT_EQ(billingDateText(lateEvening, false, english), QStringLiteral("Mar 31"));
    EXPECT_EQ(billingDateText(lateEvening + 3600, false, english), QStringLiteral("Apr 1"));
    // Thai writes Buddhist years by default; billing months are Gregorian.
    EXPECT_TRUE(billingDateText(lateEvening, true, QLocale(QLocale::Thai, QLocale::Thailand)).contains(QStringLiteral("2026")));
}

TEST(CodexBillingHeatmapTest, TheMonthGlyphCentresItsSquares)
{
    const std::int64_t now = at("2026-11-10T10:00:00Z"); // 35 cells
    const auto month = CodexBillingHeatmapCalendar::make({day(0, 10)}, now, now);
    const CodexHeatmapPalette palette{VelmoraSystemColor::cyan(), VelmoraSystemColor::orange()};
    // In 30 by 20 the height is the limit: five rows with four gaps of 1 give (20 - 4) / 5 = 3.2,
    // while the width would allow (30 - 6) / 7, about 3.43. The second square therefore starts at
    // 3.2 + 1 = 4.2.
    const auto squares = CodexBillingMonthGlyph{month, palette}.squares(QSizeF(30, 20));
    // Blank cells produce no square, so 35 cells give 30 squares. November 2026 starts on a
    // Sunday, so there are no leading blanks and index 9 is the 10th.
    ASSERT_EQ(squares.size(), 30);
    EXPECT_NEAR(squares[0].rect.width(), 3.2, 1e-9);
    EXPECT_NEAR(squares[0].rect.top(), 0, 1e-9);
    EXPECT_NEAR(squares[1].rect.left(), 4.2, 1e-9);
    EXPECT_TRUE(squares[9].isToday);
    // The only day with tokens is its own maximum, so its fraction is 1.0, past the jump to
    // orange. Days without data take the faint white checked next.
    EXPECT_EQ(squares[9].color, VelmoraSystemColor::orange());
    EXPECT_EQ(squares[0].color, srgbColor(1, 1, 1, 0.16));
    // A default-made calendar has no cells, and the glyph must return an empty list for it.
    EXPECT_TRUE((CodexBillingMonthGlyph{CodexBillingHeatmapCalendar(), palette}.squares(QSizeF(30, 20)).isEmpty()));
}

} // namespace
} // namespace velmora
