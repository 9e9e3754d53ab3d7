// The daily budget bar's layers: finishes, reset-aware corners, the usage mask, lines and markers,
// laid out as tables of inputs against the layers they give.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"

#include <QPainterPath>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Role = CodexDailyBudgetBarLayerRole;
using Style = VelmoraWeeklyBudgetBarStyle;

// A fixed instant keeps the tests independent of the clock. It is no UTC midnight (dividing by
// 86400 leaves 80000), so expectations here rest on the day bounds written into the segment, not
// on rounding a time to a day.
constexpr std::int64_t kDayStart = 1'700'000'000;
constexpr std::int64_t kDayEnd = kDayStart + 86400;

// A whole day inside the window, used up to `usageEnd`, the window starting or ending inside it
// where asked.
CodexDailyBudgetBarInput bar(double validStart, double validEnd, double usageEnd, Style style = Style::matte)
{
    CodexDailyBudgetBarInput input;
    CodexDailyBudgetSegment& s = input.segment;
    s.calendarDayStartsAtEpochSeconds = kDayStart;
    s.calendarDayEndsAtEpochSeconds = kDayEnd;
    // Seconds and fractions describe the same window twice and have to agree: a start of 0.25 is
    // 21600 seconds into the day. The cast drops any part of a second.
    s.startsAtEpochSeconds = kDayStart + std::int64_t(validStart * 86400);
    s.endsAtEpochSeconds = kDayStart + std::int64_t(validEnd * 86400);
    // Fractions count from the bottom of the bar while layer rectangles count from the top, so a
    // fraction f lands at y = height * (1 - f): 0.75 on a bar 200 high is y 50.
    s.validStartBottomFraction = validStart;
    s.validEndBottomFraction = validEnd;
    s.usageEndBottomFraction = usageEnd;
    // A boundary counts as shown only when it falls strictly inside the day. Starts of 0 and ends
    // of 1 leave the flags off, so a test that needs a shown line at the very edge has to set the
    // flag after calling this.
    s.showsWindowStartBoundary = validStart > 0;
    s.showsWindowEndBoundary = validEnd < 1;
    input.cornerRadius = 5;
    input.fillColor = VelmoraSystemColor::cyan();
    // Fill and usage share one colour here, so tests built on this input tell the layers apart by
    // role, not by colour.
    input.usageColor = VelmoraSystemColor::cyan();
    input.paceColor = VelmoraSystemColor::purple();
    input.resetLineColor = VelmoraSystemColor::red();
    input.barStyle = style;
    return input;
}

// The cast gives a plain int, which the gtest comparisons can set against int table entries
// without mixing types.
int count(const CodexDailyBudgetBarLayers& layers, Role role) { return int(layers.layersWith(role).size()); }

TEST(CodexDailyBudgetBarTest, ABarNarrowerThanEightPointsIsMatte)
{
    for (const Style style : velmora_weekly_budget_bar_style::allCases()) {
        const auto input = bar(0, 1, 0.5, style);
        // The limit itself belongs to the wide side: 7.99 falls back to matte and 8 keeps the
        // chosen finish. The reported style is the one in effect, which can differ from the one in
        // the input.
        EXPECT_EQ(codexDailyBudgetBarLayers(input, 7.99, 100).style, Style::matte) << rawValue(style).toStdString();
        EXPECT_EQ(codexDailyBudgetBarLayers(input, 8, 100).style, style) << rawValue(style).toStdString();
    }
}

TEST(CodexDailyBudgetBarTest, EachFinishDrawsItsOwnLayers)
{
    // One row per finish. The mask count depends on the height of the fill as well as on the
    // style, because a double outline gets its second stroke only on a tall enough fill. A usage
    // end of 0.5 on a 100 point bar gives the 50 points the rows assume; changing either number
    // can change the masks column.
    struct Case {
        Style style;
        bool clearTrack;
        int edgeHighlights;
        int finishLayers;
        int masks; // on a fill 50 points high
        bool topHighlight;
    };
    const Case cases[] = {
        {Style::matte, false, 0, 0, 1, false},          {Style::polished, false, 1, 3, 1, true},
        {Style::satinGlass, false, 1, 3, 1, true},      {Style::frostedGlass, false, 1, 3, 1, true},
        {Style::luminousEdges, false, 1, 3, 1, true},   {Style::softSatin, false, 0, 1, 1, true},
        {Style::outline, true, 1, 0, 1, false},         {Style::doubleOutline, true, 1, 0, 2, false},
        {Style::luminousOutline, true, 1, 0, 2, false},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.style).toStdString();
        const auto layers = codexDailyBudgetBarLayers(bar(0, 1, 0.5, c.style), 12, 100);
        // Stops the test here if the track is absent, since the next check takes the first element
        // of that list.
        ASSERT_EQ(count(layers, Role::track), 1) << name;
        EXPECT_EQ(layers.layersWith(Role::track).first().paint.isClear(), c.clearTrack) << name;
        EXPECT_EQ(layers.layersWith(Role::band).first().paint.isClear(), c.clearTrack) << name;
        EXPECT_EQ(count(layers, Role::edgeHighlight), c.edgeHighlights) << name;
        EXPECT_EQ(count(layers, Role::finish), c.finishLayers) << name;
        EXPECT_EQ(count(layers, Role::usageMask), c.masks) << name;
        EXPECT_EQ(count(layers, Role::topHighlight), c.topHighlight ? 1 : 0) << name;
        // The outline finishes show the usage through strokes only.
        for (const auto& mask : layers.layersWith(Role::usageMask))
            EXPECT_EQ(mask.lineWidth > 0, velmora_weekly_budget_bar_style::isOutline(c.style)) << name;
    }
}

TEST(CodexDailyBudgetBarTest, TrackAndBandPaintsFollowTheFinish)
{
    // Reduces a paint to its opacities, in gradient stop order, or to a single one for a flat
    // colour. Rounding to thousandths matters because a colour holds its alpha with less precision
    // than a double: 0.055 would come back slightly off and fail the exact vector comparison,
    // while 55 / 1000 equals the literal.
    const auto stops = [](const CodexDailyBudgetBarPaint& paint) {
        std::vector<double> alphas;
        if (paint.gradient)
            for (const auto& stop : paint.gradient->stops())
                alphas.push_back(std::round(double(stop.color().alphaF()) * 1000) / 1000);
        else
            alphas.push_back(std::round(double(paint.color.alphaF()) * 1000) / 1000);
        return alphas;
    };
    namespace finishes = velmora_weekly_budget_bar_style;
    EXPECT_EQ(stops(finishes::trackPaint(Style::matte)), (std::vector<double>{0.055}));
    EXPECT_EQ(stops(finishes::validRangePaint(Style::matte)), (std::vector<double>{0.11}));
    EXPECT_EQ(stops(finishes::trackPaint(Style::frostedGlass)), (std::vector<double>{0.13, 0.025}));
    EXPECT_EQ(stops(finishes::validRangePaint(Style::frostedGlass)), (std::vector<double>{0.14, 0.075}));
    EXPECT_EQ(stops(finishes::trackPaint(Style::luminousEdges)), (std::vector<double>{0.055, 0.035}));
    EXPECT_EQ(stops(finishes::validRangePaint(Style::luminousEdges)), (std::vector<double>{0.11, 0.1}));
    // These three finishes share their track and band opacities, so a change meant for one of them
    // alone has to take it out of this loop.
    for (const Style style : {Style::polished, Style::satinGlass, Style::softSatin}) {
        EXPECT_EQ(stops(finishes::trackPaint(style)), (std::vector<double>{0.075, 0.025}));
        EXPECT_EQ(stops(finishes::validRangePaint(style)), (std::vector<double>{0.12, 0.075}));
    }
}

TEST(CodexDailyBudgetBarTest, ResetAwareCornersSquareWhereALineTouches)
{
    struct Case {
        const char* name;
        double validStart, validEnd, usageEnd;
        bool resetAware;
        std::optional<double> expectedReset;
        double boundaryLineHeight;
        VelmoraWeeklyBudgetBarCorners track, fill;
    };
    // 100 points high, corner radius 5.
    const Case cases[] = {
        {"whole day, nothing touches", 0, 1, 0.5, true, std::nullopt, 1, {5, 5}, {5, 5}},
        {"fill ends on the window's end", 0, 0.6, 0.6, true, std::nullopt, 1, {5, 5}, {0, 5}},
        {"same without reset-aware corners", 0, 0.6, 0.6, false, std::nullopt, 1, {5, 5}, {5, 5}},
        {"window ends at the very top", 0.3, 1, 0.8, true, std::nullopt, 1, {5, 5}, {5, 0}},
        {"an unshown end at the top keeps the corners", 0, 1, 0.8, true, std::nullopt, 1, {5, 5}, {5, 5}},
        {"expected reset 0.7 points above the fill", 0, 1, 0.5, true, 0.507, 0, {5, 5}, {0, 5}},
        {"expected reset 0.8 points above the fill", 0, 1, 0.5, true, 0.508, 0, {5, 5}, {5, 5}},
        {"a short fill rounds at most by half its height", 0, 1, 0.04, true, std::nullopt, 1, {5, 5}, {2, 2}},
        {"window starts at the bottom of the day", 0.0, 0.5, 0.3, true, std::nullopt, 1, {5, 5}, {5, 5}},
    };
    for (const Case& c : cases) {
        auto input = bar(c.validStart, c.validEnd, c.usageEnd);
        input.usesResetAwareCorners = c.resetAware;
        input.expectedResetBottomFraction = c.expectedReset;
        // The two expected reset rows set this height to 0, unlike the rows that keep 1, so their
        // result turns on the distance to the reset line alone.
        input.boundaryLineHeight = c.boundaryLineHeight;
        const auto layers = codexDailyBudgetBarLayers(input, 12, 100);
        EXPECT_NEAR(layers.trackCorners.top, c.track.top, 1e-9) << c.name;
        EXPECT_NEAR(layers.trackCorners.bottom, c.track.bottom, 1e-9) << c.name;
        EXPECT_NEAR(layers.fillCorners.top, c.fill.top, 1e-9) << c.name;
        EXPECT_NEAR(layers.fillCorners.bottom, c.fill.bottom, 1e-9) << c.name;
    }
    // A shown window end at the top of the day squares the track's top corners.
    auto top = bar(0.2, 1, 0.8);
    // Set by hand because the helper leaves the flag off for an end of exactly 1. Without it this
    // would be the table's unshown end, whose corners stay round.
    top.segment.showsWindowEndBoundary = true;
    top.usesResetAwareCorners = true;
    EXPECT_EQ(codexDailyBudgetBarLayers(top, 12, 100).trackCorners, (VelmoraWeeklyBudgetBarCorners{0, 5}));
    // ... and a shown start at the bottom its bottom ones.
    auto bottom = bar(0, 0.5, 0.3);
    bottom.segment.showsWindowStartBoundary = true;
    bottom.usesResetAwareCorners = true;
    EXPECT_EQ(codexDailyBudgetBarLayers(bottom, 12, 100).trackCorners, (VelmoraWeeklyBudgetBarCorners{5, 0}));
}

TEST(CodexDailyBudgetBarTest, TheUsageShowsOnlyBetweenTheWindowStartAndTheUsageEnd)
{
    // On a bar 200 points high the usage runs from 0.25 to 0.75: its top is 200 * (1 - 0.75) = 50
    // and its height 200 * 0.5 = 100. The mask alone carries that range, while the paint under it
    // covers the full bar, so a gradient keeps its place whatever the usage.
    auto input = bar(0.25, 1, 0.75);
    input.usesResetAwareCorners = true;
    const auto layers = codexDailyBudgetBarLayers(input, 10, 200);
    const auto mask = layers.layersWith(Role::usageMask);
    ASSERT_EQ(mask.size(), 1);
    EXPECT_EQ(mask.first().shape, CodexDailyBudgetBarLayerShape::barShape);
    EXPECT_EQ(mask.first().rect, QRectF(0, 50, 10, 100));
    // The paint spans the whole bar.
    EXPECT_EQ(layers.layersWith(Role::usagePaint).first().rect, QRectF(0, 0, 10, 200));
    // Without reset-aware corners the mask is a plain rectangle.
    input.usesResetAwareCorners = false;
    // Only the shape changes with the switch; square ends need no corner handling.
    EXPECT_EQ(codexDailyBudgetBarLayers(input, 10, 200).layersWith(Role::usageMask).first().shape,
              CodexDailyBudgetBarLayerShape::rectangle);
    // No usage above the window start: no usage group at all, and the band keeps 1 point.
    const auto empty = codexDailyBudgetBarLayers(bar(0.5, 0.5, 0.5), 10, 200);
    // Paint and mask have to vanish together. A paint left without its mask would have nothing to
    // limit it to the used range.
    EXPECT_EQ(count(empty, Role::usagePaint), 0);
    EXPECT_EQ(count(empty, Role::usageMask), 0);
    EXPECT_DOUBLE_EQ(empty.layersWith(Role::band).first().rect.height(), 1);
}

TEST(CodexDailyBudgetBarTest, HollowMasksStrokeTheFillsOutline)
{
    namespace finishes = velmora_weekly_budget_bar_style;
    // Expected strokes in drawing order, with one width and one opacity for each. The luminous
    // outline is a wide faint stroke followed by a narrow opaque one, and the wide one shrinks
    // from 3 to 2 on a fill 4 points high. The double outline drops its inner ring at that height.
    // A fill of height 0 still yields one layer, of width 0.
    struct Case {
        Style style;
        QSizeF size;
        std::vector<double> widths;
        std::vector<double> opacities;
        double innerInset;
    };
    const Case cases[] = {
        {Style::outline, {9, 4}, {1}, {1}, 0},
        {Style::luminousOutline, {9, 4}, {2, 1.5}, {0.18, 1}, 0},
        {Style::doubleOutline, {9, 4}, {1}, {1}, 0},
        {Style::doubleOutline, {9, 30}, {1, 0.75}, {1, 0.6}, 1.8},
        {Style::luminousOutline, {9, 30}, {3, 1.5}, {0.18, 1}, 0},
        {Style::outline, {9, 0}, {0}, {1}, 0},
    };
    for (const Case& c : cases) {
        const std::string name = rawValue(c.style).toStdString() + " " + std::to_string(c.size.height());
        const auto layers = VelmoraWeeklyBudgetHollowBarMask{c.style, 3, std::nullopt}.layers(QRectF(QPointF(0, 0), c.size));
        // The loop indexes the layers by the expected widths, so a shorter list must end the test
        // before it is read out of range.
        ASSERT_EQ(layers.size(), qsizetype(c.widths.size())) << name;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_DOUBLE_EQ(layers[i].lineWidth, c.widths[i]) << name;
            EXPECT_NEAR(layers[i].paint.color.alphaF(), c.opacities[i], 1e-3) << name;
            EXPECT_TRUE(layers[i].strokesInside) << name;
        }
        // Checks the innermost stroke, which is the only one where a row has a single width. For
        // the tall double outline 1.8 puts the inner ring beyond the 1 point taken by the outer
        // stroke.
        EXPECT_DOUBLE_EQ(layers.last().inset, c.innerInset) << name;
        // Radii never exceed half the height.
        EXPECT_DOUBLE_EQ(layers.first().corners.top, std::min(3.0, c.size.height() / 2)) << name;
    }
}

TEST(CodexDailyBudgetBarTest, FinishLayersOfLuminousEdgesFollowTheCircadianPresentation)
{
    namespace finishes = velmora_weekly_budget_bar_style;
    const QRectF frame(0, 0, 10, 50);
    // This call and the next differ only in the boolean, so each difference checked below comes
    // from the circadian switch: it lowers the last gradient stop from 0.35 to 0.1 and replaces
    // the given colour of the second layer with half-opaque white.
    const auto plain = finishes::finishLayers(Style::luminousEdges, 5, VelmoraSystemColor::orange(), false, std::nullopt, frame);
    const auto circadian = finishes::finishLayers(Style::luminousEdges, 5, VelmoraSystemColor::orange(), true, std::nullopt, frame);
    ASSERT_EQ(plain.size(), 3);
    ASSERT_EQ(circadian.size(), 3);
    EXPECT_NEAR(plain[0].paint.gradient->stops().last().color().alphaF(), 0.35, 1e-3);
    EXPECT_NEAR(circadian[0].paint.gradient->stops().last().color().alphaF(), 0.1, 1e-3);
    EXPECT_EQ(plain[1].paint.color, VelmoraSystemColor::orange());
    EXPECT_EQ(circadian[1].paint.color, srgbColor(1, 1, 1, 0.5));
    EXPECT_DOUBLE_EQ(plain[1].lineWidth, 1);
    for (const Style style : {Style::matte, Style::outline, Style::doubleOutline, Style::luminousOutline})
        EXPECT_TRUE(finishes::finishLayers(style, 5, Qt::white, false, std::nullopt, frame).isEmpty());
    const auto soft = finishes::finishLayers(Style::softSatin, 5, Qt::white, false, std::nullopt, frame);
    ASSERT_EQ(soft.size(), 1);
    EXPECT_DOUBLE_EQ(soft.first().lineWidth, 0);
}

TEST(CodexDailyBudgetBarTest, LinesAndMarkersStayInsideTheBar)
{
    // Marker positions sit on the extreme edges, where a line centred on its fraction would lose
    // half its thickness. The pace line at 1.0 keeps its full 1.25 points from y 0 down, and the
    // other lines stop 0.75 points short: 99.25 instead of 100 and 0.75 instead of 0.
    auto input = bar(0, 1, 0.5);
    input.segment.paceMarkerBottomFraction = 1.0;
    input.expectedResetBottomFraction = 0.0;
    input.bankedResetBottomFraction = 1.0;
    // The day counts as half open: its first second belongs to it and its last bound does not. Of
    // these three the first maps to the bottom, the second is dropped, and the third is 43200 /
    // 86400 = 0.5, or y 50.
    input.creditExpiryEpochSeconds = {kDayStart, kDayEnd, kDayStart + 43200};
    const auto layers = codexDailyBudgetBarLayers(input, 10, 100);
    const auto pace = layers.layersWith(Role::paceLine);
    ASSERT_EQ(pace.size(), 1);
    EXPECT_EQ(pace.first().rect, QRectF(0, 0, 10, 1.25));
    const auto reset = layers.layersWith(Role::expectedResetMarker);
    ASSERT_EQ(reset.size(), 1);
    EXPECT_DOUBLE_EQ(reset.first().line.y1(), 99.25);
    // The dash pattern separates the markers: none for the expected reset, {2, 3} for the banked
    // one and {4, 3} for credits.
    EXPECT_TRUE(reset.first().dashPattern.isEmpty());
    EXPECT_EQ(reset.first().paint.color, VelmoraSystemColor::red());
    EXPECT_EQ(reset.first().accessibilityIdentifier, QStringLiteral("WeeklyBudget.ExpectedResetMarker"));
    const auto banked = layers.layersWith(Role::bankedResetMarker);
    ASSERT_EQ(banked.size(), 1);
    EXPECT_DOUBLE_EQ(banked.first().line.y1(), 0.75);
    EXPECT_EQ(banked.first().dashPattern, (QList<double>{2, 3}));
    // The expiry at the window's end draws nothing; the one at its start marks the bottom.
    const auto credits = layers.layersWith(Role::creditExpiryMarker);
    ASSERT_EQ(credits.size(), 2);
    EXPECT_DOUBLE_EQ(credits[0].line.y1(), 99.25);
    EXPECT_DOUBLE_EQ(credits[1].line.y1(), 50);
    EXPECT_EQ(credits[0].dashPattern, (QList<double>{4, 3}));
    EXPECT_TRUE(credits[0].accessibilityLabel.startsWith(QStringLiteral("Credit expires ")));
    // A day without length has no credit markers.
    input.segment.calendarDayEndsAtEpochSeconds = kDayStart;
    EXPECT_EQ(count(codexDailyBudgetBarLayers(input, 10, 100), Role::creditExpiryMarker), 0);
}

TEST(CodexDailyBudgetBarTest, TheOutlineNeedsBothTheSwitchAndTheCurrentDay)
{
    // Walks all four combinations; just one of them may give a layer.
    for (const bool shows : {false, true}) {
        for (const bool current : {false, true}) {
            auto input = bar(0, 1, 0.5);
            input.showsCurrentOutline = shows;
            input.segment.isCurrent = current;
            input.currentOutlineWidth = 0.8;
            const auto outline = codexDailyBudgetBarLayers(input, 10, 100).layersWith(Role::currentOutline);
            ASSERT_EQ(outline.size(), shows && current ? 1 : 0) << shows << current;
            if (!outline.isEmpty()) {
                EXPECT_DOUBLE_EQ(outline.first().lineWidth, 0.8);
                // Unlike the hollow mask strokes, this one is not pulled inwards by half its
                // width.
                EXPECT_FALSE(outline.first().strokesInside);
            }
        }
    }
}

TEST(CodexDailyBudgetBarTest, TheBarShapeRoundsTopAndBottomApart)
{
    CodexDailyBudgetBarLayer even;
    even.shape = CodexDailyBudgetBarLayerShape::barShape;
    even.rect = QRectF(0, 0, 20, 40);
    even.corners = {4, 4};
    CodexDailyBudgetBarLayer flatBottom = even;
    flatBottom.corners = {4, 0};
    const QPainterPath a = CodexDailyBudgetBarItem::shapePath(even);
    const QPainterPath b = CodexDailyBudgetBarItem::shapePath(flatBottom);
    // The top corners agree; only the bottom ones differ.
    EXPECT_EQ(a.contains(QPointF(0.5, 0.5)), b.contains(QPointF(0.5, 0.5)));
    // The probe lies 3.5 points from the corner's centre on both axes, about 4.95 in all, which is
    // outside a radius of 4. With radius 0 the same point is inside.
    EXPECT_FALSE(a.contains(QPointF(0.5, 39.5)));
    EXPECT_TRUE(b.contains(QPointF(0.5, 39.5)));
    // Radii 0: a plain rectangle.
    CodexDailyBudgetBarLayer square = even;
    square.corners = {0, 0};
    EXPECT_TRUE(CodexDailyBudgetBarItem::shapePath(square).contains(QPointF(0.1, 0.1)));
    // An inset shrinks the outline on every side and keeps the corners concentric.
    CodexDailyBudgetBarLayer inset = even;
    inset.inset = 3;
    EXPECT_EQ(CodexDailyBudgetBarItem::shapePath(inset).boundingRect(), QRectF(3, 3, 14, 34));
    // A stroke inside the border is inset by half its width.
    CodexDailyBudgetBarLayer stroke = even;
    stroke.lineWidth = 2;
    stroke.strokesInside = true;
    // The bounding box is that of the path, without the pen. A 2 point pen centred on a path 1
    // point in covers 0 to 2, so it just reaches the border of the 20 by 40 rectangle.
    EXPECT_EQ(CodexDailyBudgetBarItem::shapePath(stroke).boundingRect(), QRectF(1, 1, 18, 38));
}

TEST(CodexDailyBudgetBarTest, TheInputsSurviveTheTripThroughQml)
{
    // Eighths and quarters are exact in binary, so the equality below cannot fail through rounding
    // in the test's own numbers.
    auto input = bar(0.375, 0.875, 0.625, Style::satinGlass);
    input.segment.paceMarkerBottomFraction = 0.5;
    input.segment.isCurrent = true;
    input.expectedResetBottomFraction = 0.75;
    input.creditExpiryEpochSeconds = {kDayStart + 1, kDayStart + 2};
    input.usesCircadianPresentation = true;
    input.timeZone = QTimeZone(QByteArrayLiteral("Europe/Berlin"));
    EXPECT_EQ(codexDailyBudgetBarInputFromMap(codexDailyBudgetBarInputMap(input)), input);
    // The plain input leaves its optional values unset. They have to come back unset too, not as
    // 0, which would be a real position at the bottom of the bar.
    EXPECT_EQ(codexDailyBudgetBarInputFromMap(codexDailyBudgetBarInputMap(bar(0, 1, 0))), bar(0, 1, 0));
}

} // namespace
} // namespace velmora
