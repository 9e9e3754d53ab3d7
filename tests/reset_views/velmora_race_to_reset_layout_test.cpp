#include "VelmoraRelay/reset_views/velmora_race_to_reset_layout.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"
#include "VelmoraRelay/widgets/velmora_widget_header.h"

#include "model/english_language_scope.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test_support::EnglishLanguageScope;

namespace {

// A week-long window [0, 10000] whose credit expires at 10000, finish line at 9000 (the layout
// only reads fractions, so a short span keeps the numbers readable).
CodexRaceToReset::Plan plan(double now, double usedFraction, double target = 9000)
{
    return {0, 10000, target, now, usedFraction};
}

RaceToResetColors colors()
{
    return {VelmoraSystemColor::cyan(), VelmoraSystemColor::cyan(), VelmoraSystemColor::blue(),
            VelmoraSystemColor::pink()};
}

TEST(RaceTrackLayoutTest, HatchesTheBufferFromTheFinishLineToTheTrackEnd)
{
    // Finish line at x = 280 on a 300 wide track: lines start h left of it, every 6 points, while
    // x < w + h.
    const auto t = layoutRaceTrack({plan(1000, 0.5, 280.0 / 300 * 10000), 300, false, colors()});
    EXPECT_NEAR(t.targetX, 280, 1e-9);
    QList<double> starts;
    for (const auto& line : t.hatchLines) {
        starts.append(std::round(line.x1() * 1e6) / 1e6);
        EXPECT_DOUBLE_EQ(line.y1(), t.top + t.height);
        EXPECT_DOUBLE_EQ(line.x2() - line.x1(), t.height);
        EXPECT_DOUBLE_EQ(line.y2(), t.top);
    }
    EXPECT_EQ(starts, (QList<double>{270, 276, 282, 288, 294, 300, 306}));
    EXPECT_EQ(t.hatchClip, QRectF(280, 27, 20, 10));
    // Every hatch stroke is painted inside the buffer rectangle only.
    int clipped = 0;
    for (const auto& command : t.drawing.commands)
        if (command.clip == t.hatchClip)
            ++clipped;
    EXPECT_EQ(clipped, 7);
}

TEST(RaceTrackLayoutTest, PlacesMarkersAndLabelsForEverySize)
{
    struct Case {
        const char* name;
        double now;
        double used;
        double width;
        bool compact;
        double nowX;
        double nowLabelX;
        QRectF used_;
        QRectF nowMarker;
        QRectF nowDot;
    };
    const Case cases[] = {
        // At the window's start "Now" stays clear of the start label (88, or 56 when compact).
        {"start, regular", 0, 0.25, 300, false, 0, 88, {0, 27, 67.5, 10}, {0, 23, 2, 18}, {0, 21, 6, 6}},
        {"start, compact", 0, 0.25, 300, true, 0, 56, {0, 16, 67.5, 5}, {0, 12, 2, 13}, {0, 10, 4, 4}},
        // Mid-way the label follows the marker, 12 to its left.
        {"middle", 5000, 0.5, 300, false, 150, 138, {0, 27, 135, 10}, {150, 23, 2, 18}, {148, 21, 6, 6}},
        // Near the end it stops at w − 70; the marker and the dot stay inside the track.
        {"end", 10000, 1, 300, false, 300, 230, {0, 27, 270, 10}, {298, 23, 2, 18}, {296, 21, 6, 6}},
        // A track too short for both: the start label's bound wins.
        {"narrow end", 10000, 1, 120, false, 120, 88, {0, 27, 108, 10}, {118, 23, 2, 18}, {116, 21, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = layoutRaceTrack({plan(c.now, c.used), c.width, c.compact, colors()});
        EXPECT_DOUBLE_EQ(t.nowX, c.nowX);
        EXPECT_DOUBLE_EQ(t.nowLabelX, c.nowLabelX);
        EXPECT_EQ(t.used, c.used_);
        EXPECT_EQ(t.nowMarker, c.nowMarker);
        EXPECT_EQ(t.nowDot, c.nowDot);
        EXPECT_EQ(t.expiryLine, QLineF(c.width - 1, t.top - 5, c.width - 1, t.top + t.height + 5));
        EXPECT_EQ(t.finishLine, QRectF(t.targetX, t.top - 3, 1, t.height + 6));
        EXPECT_EQ(t.showsBottomRow, !c.compact);
    }
}

TEST(RaceTrackLayoutTest, AFullyUsedAllowanceEndsAtTheFinishLine)
{
    const auto t = layoutRaceTrack({plan(2000, 1), 400, false, colors()});
    EXPECT_DOUBLE_EQ(t.used.right(), t.targetX);
    EXPECT_DOUBLE_EQ(t.finishLine.left(), t.targetX);
}

TEST(RaceTrackLayoutTest, InsideTheBufferTheNowMarkerStandsInTheHatching)
{
    const auto t = layoutRaceTrack({plan(9500, 0.7), 300, false, colors()});
    EXPECT_GT(t.nowMarker.left(), t.hatchClip.left());
    EXPECT_LT(t.nowMarker.right(), t.hatchClip.right());
}

RaceToResetCard card(double width, double height, std::optional<CodexRaceToReset::Plan> p)
{
    CodexRaceToReset state;
    state.plan = p;
    state.headline = QStringLiteral("Waiting for credits");
    state.detail = QStringLiteral("Connect your Mac to load your reset credits.");
    return layoutRaceToResetCard(
        {state, width, height, VelmoraHomeWidgetSize::medium, QLocale(QLocale::English), QTimeZone::utc(), colors()});
}

TEST(RaceToResetCardLayoutTest, SizeThresholdsChooseTheBlocks)
{
    EnglishLanguageScope english;
    struct Case {
        double width;
        double height;
        bool compactHeight;
        bool narrow;
        bool showsDetail;   // without a plan
        double statusSize;  // with a plan
        bool showsGuidance; // with a plan
    };
    const Case cases[] = {
        {200, 180, true, true, false, 10, false},
        {220, 200, false, false, true, 17, true},
        {209.9, 189.9, true, true, false, 10, false},
        {210, 189.9, true, false, true, 12, false},
        {209.9, 190, false, true, true, 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const auto none = card(c.width, c.height, std::nullopt);
        EXPECT_EQ(none.compactHeight, c.compactHeight);
        EXPECT_EQ(none.narrow, c.narrow);
        EXPECT_EQ(none.showsDetail, c.showsDetail);
        EXPECT_EQ(none.headlineSize, c.compactHeight ? 14 : 22);
        const auto planned = card(c.width, c.height, plan(3000, 0.4));
        EXPECT_EQ(planned.statusSize, c.statusSize);
        EXPECT_EQ(planned.showsGuidance, c.showsGuidance);
        EXPECT_EQ(planned.track.showsBottomRow, !c.compactHeight);
        EXPECT_EQ(planned.countdownSize, c.compactHeight ? 26 : 48);
        EXPECT_EQ(planned.trackAreaHeight, c.compactHeight ? 28 : 54);
    }
}

TEST(RaceToResetCardLayoutTest, AimsOnlyWhileAPaceCanBeGiven)
{
    EnglishLanguageScope english;
    struct Case {
        const char* name;
        double now;
        double used;
        double height;
        QString status;
        QString percentLeft;
    };
    const Case cases[] = {
        {"steady", 0, 0.5, 300, QStringLiteral("Aim for 36% / day"), QStringLiteral("50%")},
        {"compact has no prefix", 0, 0.5, 150, QStringLiteral("36% / day"), QStringLiteral("50%")},
        {"used up", 0, 1, 300, QStringLiteral("Ready to redeem"), QStringLiteral("0%")},
        {"in the buffer", 9500, 0.5, 300, QStringLiteral("Redemption buffer"), QStringLiteral("50%")},
        {"a half percent rounds away from zero", 0, 0.125, 300, QStringLiteral("Aim for 63% / day"),
         QStringLiteral("88%")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 121500 s to the finish line from the window's start: half the allowance left is
        // 0.5 × 86400 ÷ 121500 × 100 = 35.6 % a day, shown rounded up.
        const auto p = CodexRaceToReset::Plan{0, 135000, 121500, c.now * 13.5, c.used};
        const auto planned = card(300, c.height, p);
        EXPECT_EQ(planned.statusLine, c.status);
        EXPECT_EQ(planned.percentLeft, c.percentLeft);
    }
}

// The small card in every language, measured in the desktop's font as the view sets it: its rows
// end inside its height (the taller Thai lines narrow the gaps and then shrink the countdown), the
// start label's two lines stay in their frame and above the bar (a date whose abbreviated month
// does not fit even a little smaller is written with the month as a number), and "Now" ends where
// "Expires" begins, moved left and a little smaller where the two words are longer than English
// ones. English keeps its rule's placement and sizes.
TEST(RaceToResetCardLayoutTest, TheSmallCardFitsAndItsTrackLabelsStayApartInEveryLanguage)
{
    test_support::LanguageScope language;
    const ResetTextMeasure measure = systemResetTextMeasure();
    const VelmoraLineHeight lineHeight = systemLineHeight();
    const auto headerHeight = [](const QString& title, double size) {
        VelmoraWidgetHeaderInput header;
        header.title = title;
        header.size = size;
        header.availableWidth = 112;
        return layoutWidgetHeader(header, systemHeaderTextWidth(), systemHeaderLineHeight()).frameHeight;
    };
    // A Thursday morning start, now three quarters of the way to the expiry.
    const double start = 1798106400; // 2026-12-24T10:00:00Z
    const double span = 158400;
    const CodexRaceToReset::Plan p{start, start + span, start + span - 7200, start + 0.75 * span, 0.48};
    for (const char* code : {"en", "zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(language.choose(QString::fromLatin1(code)));
        CodexRaceToReset state;
        state.plan = p;
        const auto c = layoutRaceToResetCard({state, 112, 112, VelmoraHomeWidgetSize::small,
                                              velmora_language::locale(velmora_language::current()), QTimeZone::utc(),
                                              colors(), measure, headerHeight, lineHeight});
        const RaceTrack& t = c.track;
        ASSERT_TRUE(c.compactHeight);
        EXPECT_LE(measure(c.startCaption, c.startCaptionPointSize, kResetRegular).width, t.startLabelWidth)
            << c.startCaption.toStdString();
        EXPECT_LE(measure(c.startDate, c.startDatePointSize, kResetRegular).width, t.startLabelWidth)
            << c.startDate.toStdString();
        EXPECT_GE(std::min(c.startCaptionPointSize, c.startDatePointSize), 8);
        // The start label ends above the bar.
        EXPECT_LE(t.startLabelY + c.startCaptionLineHeight + t.startLabelSpacing + c.startDateLineHeight, t.top);
        const double expiresLeft = 112 - measure(c.expiresCaption, t.labelPointSize, kResetRegular).width;
        EXPECT_LE(t.nowLabelX + measure(c.nowCaption, t.nowLabelPointSize, kResetSemibold).width, expiresLeft)
            << c.nowCaption.toStdString() << " over " << c.expiresCaption.toStdString();
        EXPECT_GE(t.nowLabelX, 56) << "clear of the start label";
        EXPECT_GE(t.nowLabelPointSize, 8);
        // The rows end inside the card: the header, the countdown over its caption, the track
        // area (its start label reaching above it by its offset) and the pace row, with their gaps.
        const double rows = headerHeight(c.title, c.headerSize) + lineHeight(c.countdown, c.countdownSize, QFont::Bold)
                            + lineHeight(c.countdownCaption, c.countdownCaptionSize, QFont::Medium) + c.trackAreaHeight
                            + lineHeight(c.percentLeft, c.percentLeftSize, QFont::Bold);
        EXPECT_LE(rows + 2 * c.spacing + std::max(-t.startLabelY, 2 * c.spacing), 112);
        EXPECT_GE(c.countdownSize, c.countdownMinimumSize);
        EXPECT_GE(c.spacing, 1);
        if (qstrcmp(code, "en") == 0) {
            EXPECT_EQ(c.spacing, 3);
            EXPECT_EQ(c.countdownSize, 26);
            EXPECT_EQ(c.startDate, QStringLiteral("Thu, Dec 24"));
            EXPECT_EQ(c.startCaptionLineHeight, lineHeight(c.startCaption, 9, QFont::Normal));
            EXPECT_EQ(c.startDateLineHeight, lineHeight(c.startDate, 8, QFont::Normal));
            EXPECT_EQ(t.nowLabelX, 56);
            EXPECT_EQ(t.nowLabelPointSize, 9);
            EXPECT_EQ(c.startCaptionPointSize, 9);
        }
    }
}

} // namespace
