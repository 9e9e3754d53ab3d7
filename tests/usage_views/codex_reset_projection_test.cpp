#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_reset_projection.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using P = CodexUsagePresentation;

class CodexResetProjectionTest : public test_support::LanguageTest {};

const VelmoraWidgetColorPreferences kProjectionColors = VelmoraWidgetColorPreferences::defaults();

CodexResetProjectionContent contentOf(const QList<CodexUsageWindow>& windows, P p)
{
    return codexResetProjectionContent({snapshot(windows), p, kNow, QTimeZone::utc()}, kProjectionColors);
}

TEST_F(CodexResetProjectionTest, HeadlineBudgetLineAndColour)
{
    struct Row {
        double used;
        double elapsed;
        P presentation;
        const char* headline;
        const char* budget;
        bool over;
    };
    const Row rows[] = {
        {0.30, 0.25, P::homeLarge, "120%", "20% over budget", true},
        {0.30, 0.25, P::homeExtraLarge, "120%", "20% over budget", true},
        {0.30, 0.25, P::homeMedium, "120%", "20% over", true},
        {0.30, 0.25, P::homeSmall, "120%", "20% over", true},
        {0.30, 0.25, P::lockScreen, "120%", "20% over", true},
        {0.40, 0.50, P::homeMedium, "80%", "20% to spare", false},
        {0.50, 0.50, P::homeLarge, "100%", "0% to spare", false},
        {0.50, 0.00, P::homeLarge, "—", "Awaiting start", false},
    };
    for (const Row& row : rows) {
        const CodexResetProjectionContent c = contentOf({observedWindow(CodexUsageHorizon::week, row.used, row.elapsed)},
                                                        row.presentation);
        EXPECT_EQ(c.headlineText, QString::fromUtf8(row.headline));
        EXPECT_EQ(c.budgetText, QLatin1String(row.budget)) << rawValue(row.presentation).toStdString();
        EXPECT_EQ(c.accentColor, row.over ? VelmoraSystemColor::orange() : VelmoraSystemColor::cyan());
    }
    const CodexResetProjectionContent waiting = contentOf({observedWindow(CodexUsageHorizon::week, 0.5, 0)}, P::homeLarge);
    EXPECT_EQ(waiting.budgetAccessibleText, QStringLiteral("Waiting for elapsed time"));
    EXPECT_EQ(waiting.captionText, QStringLiteral("Estimate after start"));
    EXPECT_EQ(waiting.captionAccessibleText, QStringLiteral("An estimate appears once this window has started."));
}

TEST_F(CodexResetProjectionTest, BasisCaptionByPresentation)
{
    struct Row {
        P presentation;
        const char* early;
        const char* settled;
    };
    const Row rows[] = {
        {P::homeSmall, "7 days · avg. pace", "7 days · avg. pace"},
        {P::homeMedium, "Early average pace", "At average pace"},
        {P::dynamicIsland, "Early average pace", "At average pace"},
        {P::lockScreen, "Early average pace", "At average pace"},
        {P::homeLarge, "Early estimate · avg. pace", "At average pace"},
        {P::homeExtraLarge, "Early estimate · avg. pace", "At average pace"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(contentOf({window(CodexUsageHorizon::week, 0.02, 0.04, 10080)}, row.presentation).captionText,
                  QString::fromUtf8(row.early));
        // Exactly 0.05 elapsed is no longer early.
        EXPECT_EQ(contentOf({window(CodexUsageHorizon::week, 0.02, 0.05, 10080)}, row.presentation).captionText,
                  QString::fromUtf8(row.settled));
    }
    EXPECT_EQ(contentOf({window(CodexUsageHorizon::fiveHour, 0.02, 0.5, 300)}, P::homeSmall).captionText,
              QStringLiteral("5 hour · avg. pace"));
}

// The reset time of the detail rows is written for the chosen language, as the rest of the
// window's texts are; only its "Resets" label follows the platform's language.
TEST_F(CodexResetProjectionTest, TheResetTimeIsWrittenInTheChosenLanguage)
{
    const CodexUsageWindow week = window(CodexUsageHorizon::week, 0.42, 0.573, 10080);
    QString english;
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(code);
        choose(QString::fromLatin1(code));
        const CodexResetProjectionContent large = contentOf({week}, P::homeLarge);
        ASSERT_GE(large.rows.size(), 3);
        ASSERT_TRUE(large.rows[2].isResetTime);
        const QString expected = locale_format::dateText(week.resetAtEpochSeconds, u"EEEjmm",
                                                         QLocale(QString::fromLatin1(code)), QTimeZone::utc());
        EXPECT_EQ(large.rows[2].value, expected);
        if (english.isEmpty())
            english = expected;
        else
            EXPECT_NE(large.rows[2].value, english) << "the weekday is written in English";
    }
}

TEST_F(CodexResetProjectionTest, ProjectedWindowAndDetailRows)
{
    const CodexUsageWindow week = window(CodexUsageHorizon::week, 0.42, 0.573, 10080);
    const CodexUsageWindow fiveHour = window(CodexUsageHorizon::fiveHour, 0.67, 0.50, 300);
    const CodexUsageWindow fiveHourAgain = window(CodexUsageHorizon::fiveHour, 0.1, 0.5, 300);
    const CodexUsageWindow today = window(CodexUsageHorizon::today, 0.1, 0.5, 1440);

    const CodexResetProjectionContent large = contentOf({today, week, fiveHour}, P::homeLarge);
    ASSERT_EQ(large.rows.size(), 5);
    EXPECT_EQ(large.rows[0].label, QStringLiteral("Used"));
    EXPECT_EQ(large.rows[0].value, QStringLiteral("42%"));
    EXPECT_EQ(large.rows[1].label, QStringLiteral("Time elapsed"));
    EXPECT_EQ(large.rows[1].value, QStringLiteral("57.3%"));
    EXPECT_EQ(large.rows[2].label, QStringLiteral("Resets"));
    EXPECT_TRUE(large.rows[2].isResetTime);
    EXPECT_FALSE(large.rows[2].value.isEmpty());
    EXPECT_EQ(large.rows[3].label, QStringLiteral("Today"));
    EXPECT_EQ(large.rows[3].value, QStringLiteral("20% at reset"));
    EXPECT_EQ(large.rows[4].label, QStringLiteral("5 hour"));
    EXPECT_EQ(large.rows[4].value, QStringLiteral("134% at reset"));
    EXPECT_FALSE(large.detailHint.isEmpty());

    // Only the first three rows in the medium widget; none and no hint in the small one.
    EXPECT_EQ(contentOf({today, week, fiveHour}, P::homeMedium).rows.size(), 3);
    const CodexResetProjectionContent small = contentOf({today, week, fiveHour}, P::homeSmall);
    EXPECT_TRUE(small.rows.isEmpty());
    EXPECT_TRUE(small.detailHint.isEmpty());
    EXPECT_FALSE(small.showsDetail);

    // Without a week window the five-hour one is projected, and its twins are left out of the rows.
    const CodexResetProjectionContent noWeek = contentOf({today, fiveHour, fiveHourAgain}, P::homeExtraLarge);
    EXPECT_EQ(noWeek.headlineText, QStringLiteral("134%"));
    ASSERT_EQ(noWeek.rows.size(), 4);
    EXPECT_EQ(noWeek.rows[3].label, QStringLiteral("Today"));
    EXPECT_EQ(contentOf({today}, P::homeMedium).headlineText, QStringLiteral("20%"));
}

TEST_F(CodexResetProjectionTest, ArrangementByPresentation)
{
    struct Row {
        P presentation;
        bool vertical;
        double spacing;
        double headline;
        double budget;
    };
    const Row rows[] = {
        {P::homeSmall, true, 5, 40, 11},      {P::homeMedium, false, 20, 32, 11}, {P::homeLarge, true, 10, 44, 14},
        {P::homeExtraLarge, false, 20, 60, 14}, {P::dynamicIsland, false, 12, 32, 11}, {P::lockScreen, false, 20, 32, 11},
    };
    for (const Row& row : rows) {
        const CodexResetProjectionContent c = contentOf({observedWindow(CodexUsageHorizon::week, 0.3, 0.3)}, row.presentation);
        EXPECT_EQ(c.vertical, row.vertical);
        EXPECT_EQ(c.stackSpacing, row.spacing);
        EXPECT_EQ(c.headlinePointSize, row.headline);
        EXPECT_EQ(c.budgetPointSize, row.budget);
        EXPECT_EQ(c.titleText, row.presentation == P::homeLarge || row.presentation == P::homeExtraLarge
                                   ? QStringLiteral("PROJECTED AT RESET")
                                   : QStringLiteral("AT RESET"));
    }
}

// The small widget's column of four lines fits the height its card gives it in every language,
// in the fonts the desktop sets each script in (the Chinese, Japanese, Korean and Thai fonts set
// taller lines, and the column centred in its view then reached up into the card's title): the
// headline gives way, never below its least share, and the other lines keep their sizes. Where
// the column fits, nothing changes.
TEST_F(CodexResetProjectionTest, TheSmallColumnFitsItsHeightInEveryLanguage)
{
    const VelmoraLineHeight lineHeight = systemLineHeight();
    const CodexUsageWindow week = window(CodexUsageHorizon::week, 0.42, 0.5, 10080);
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(code);
        choose(QString::fromLatin1(code));
        const CodexResetProjectionContent natural = contentOf({week}, P::homeSmall);
        const double naturalHeight = resetProjectionColumnHeight(natural, lineHeight);
        // The height of a small card's view, a little less than the column, and plenty.
        for (const double height : {96.0, naturalHeight - 4, naturalHeight + 20}) {
            SCOPED_TRACE(height);
            CodexResetProjectionContent fitted = natural;
            fitResetProjectionColumn(fitted, height, lineHeight);
            EXPECT_LE(resetProjectionColumnHeight(fitted, lineHeight), height);
            EXPECT_GE(fitted.headlinePointSize, 40 * kResetProjectionHeadlineMinimumScale);
            if (naturalHeight <= height) {
                EXPECT_EQ(fitted, natural);
            }
            EXPECT_EQ(fitted.budgetPointSize, natural.budgetPointSize);
        }
    }
    // Without a height (a host that takes the column's own), it keeps its sizes.
    CodexResetProjectionContent unbounded = contentOf({week}, P::homeSmall);
    fitResetProjectionColumn(unbounded, 0, lineHeight);
    EXPECT_EQ(unbounded.headlinePointSize, 40);
}

} // namespace
} // namespace velmora
