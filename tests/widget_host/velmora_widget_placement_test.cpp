/*
 * Checks, with plain rectangles and no window system, where nextPosition puts a new widget in a
 * work area that may already hold others. One test fills empty areas through placeInTurn, which
 * feeds earlier results back in as occupied room, so a wrong place early on shifts those after it.
 * The others pass occupied rectangles directly, to cover widgets moved by hand, a full area and a
 * widget too tall to fit. Expected points are exact, so a change to the margin, the column order
 * or the wrapping rule shows up here.
 */
#include "VelmoraRelay/widget_host/velmora_widget_placement.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The same margin separates widgets from the work area's edge and from one another. Many expected
// points below spell it as a literal 24 (84 is 60 + 24), so changing kMargin means reworking those
// too.
constexpr int kGap = VelmoraWidgetPlacement::kMargin;
const QSize kSmall(170, 170);
const QSize kMedium(364, 170);
const QSize kLarge(364, 382);
const QSize kExtraLarge(762, 382);

// Places each size in turn, every widget placed so far taking its room.
QList<QRect> placeInTurn(const QRect& area, const QList<QSize>& sizes, QList<QRect> occupied = {})
{
    // Holds only the new widgets; those passed in through occupied are left out of the result.
    QList<QRect> placed;
    for (const QSize& size : sizes) {
        const QRect rect(VelmoraWidgetPlacement::nextPosition(area, occupied, size), size);
        // Must come before the next call to nextPosition, which would otherwise return a place
        // this widget already takes.
        occupied.append(rect);
        placed.append(rect);
    }
    return placed;
}

std::string placedText(const QList<QRect>& rects)
{
    std::string text;
    for (const QRect& r : rects)
        text += "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
                + std::to_string(r.height()) + ") ";
    return text;
}

TEST(WidgetPlacement, WidgetsStackByTheirHeightsAndWrapIntoANewColumnInsideTheWorkArea)
{
    struct Case {
        const char* name;
        QRect area;
        QList<QSize> sizes;
        QList<QPoint> expected;
    };
    // A work area below a 60-pixel top panel of a 1024x768 screen, and one left of a side panel.
    const QRect belowPanel(0, 60, 1024, 708);
    // Starts at x = 48, so the first column is at 48 + 24 = 72.
    const QRect besidePanel(48, 0, 976, 768);
    const Case cases[] = {
        {"first widget at the work area's top left", belowPanel, {kSmall}, {{24, 84}}},
        {"each below the last by its own height", belowPanel, {kLarge, kMedium},
         {{24, 84}, {24, 84 + 382 + kGap}}},
        // 84 + 382 + 24 + 170 + 24 = 684; a small one there would end at 853, past 744.
        {"a widget that would pass the bottom starts a column beside the widest", belowPanel,
         {kLarge, kMedium, kSmall, kSmall},
         {{24, 84}, {24, 490}, {24 + 364 + kGap, 84}, {24 + 364 + kGap, 84 + 170 + kGap}}},
        {"the next column starts beside the widest widget of the last", belowPanel,
         {kSmall, kExtraLarge, kSmall, kSmall},
         {{24, 84}, {24, 278}, {24 + 762 + kGap, 84}, {24 + 762 + kGap, 278}}},
        {"a panel at the left moves the columns right", besidePanel, {kMedium, kMedium},
         {{72, 24}, {72, 24 + 170 + kGap}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRect> placed = placeInTurn(c.area, c.sizes);
        QList<QPoint> positions;
        for (const QRect& rect : placed)
            positions.append(rect.topLeft());
        EXPECT_EQ(positions, c.expected) << placedText(placed);
        for (const QRect& rect : placed)
            EXPECT_TRUE(c.area.contains(rect)) << placedText({rect});
    }
}

TEST(WidgetPlacement, ANewWidgetKeepsClearOfWidgetsTheUserPlaced)
{
    // The first place is (24, 64), and a widget may reach down to y = 800 - 24 = 776.
    const QRect area(0, 40, 1280, 760);
    struct Case {
        const char* name;
        QList<QRect> occupied;
        QSize size;
        QPoint expected;
    };
    // In the case one pixel inside the gap, a small widget at 64 ends at 234 and needs clear room
    // up to 258, but the other starts at 257. The new one therefore goes below it, at 257 + 170 +
    // 24 = 451.
    const Case cases[] = {
        {"a widget moved to the column's top pushes the new one below it", {QRect(30, 70, 170, 170)}, kMedium,
         {24, 70 + 170 + kGap}},
        {"a widget just inside the gap counts as in the way", {QRect(24, 64 + 170 + kGap - 1, 170, 170)}, kSmall,
         {24, 64 + 170 + kGap - 1 + 170 + kGap}},
        {"a gap between two widgets that fits the new one is used", {QRect(24, 64, 170, 170), QRect(24, 64 + 3 * (170 + kGap), 170, 170)},
         kSmall, {24, 64 + 170 + kGap}},
        {"a gap too small is passed over", {QRect(24, 64, 170, 170), QRect(24, 64 + 170 + kGap + 100, 170, 170)}, kSmall,
         {24, 64 + 2 * (170 + kGap) + 100}},
        {"a full column sends it to the next", {QRect(24, 64, 364, 700)}, kSmall, {24 + 364 + kGap, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint position = VelmoraWidgetPlacement::nextPosition(area, c.occupied, c.size);
        EXPECT_EQ(position, c.expected) << placedText({QRect(position, c.size)});
        const QRect placed(position, c.size);
        // Growing the new rectangle by the gap turns the spacing rule into an overlap test: a
        // neighbour exactly 24 pixels away passes, one at 23 fails.
        for (const QRect& other : c.occupied)
            EXPECT_FALSE(placed.adjusted(-kGap, -kGap, kGap, kGap).intersects(other)) << placedText({other});
    }
}

TEST(WidgetPlacement, AFullWorkAreaOrAnOversizedWidgetStillGetsAPlaceInIt)
{
    const QRect area(0, 0, 800, 600);
    // Every place taken: the work area's first place.
    EXPECT_EQ(VelmoraWidgetPlacement::nextPosition(area, {area}, kSmall), QPoint(24, 24));
    // Taller than the work area: the top of the first free column.
    EXPECT_EQ(VelmoraWidgetPlacement::nextPosition(area, {QRect(24, 24, 170, 170)}, QSize(170, 900)), QPoint(24 + 170 + kGap, 24));
    // As many small widgets as the work area holds (four columns of two): none overlaps another
    // and each lies inside the work area.
    QList<QSize> sizes(8, kSmall);
    // Columns start at 24, 218, 412 and 606, the last ending at 776, exactly the margin from the
    // right edge. Rows start at 24 and 218; a third at 412 would end at 582, past 576.
    const QList<QRect> placed = placeInTurn(area, sizes);
    for (qsizetype i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(area.contains(placed[i])) << placedText({placed[i]});
        // Starting at i + 1 compares each pair once and keeps a widget from being tested against
        // itself.
        for (qsizetype j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].adjusted(-kGap, -kGap, kGap, kGap).intersects(placed[j])) << placedText({placed[i], placed[j]});
    }
}

} // namespace
} // namespace velmora
