/*
 * Checks the numbers and labels behind the beacon widgets without drawing anything: where the
 * ring's dots sit and how they are coloured, the time grid's cells, the glyph's diameter and the
 * layout for each widget size. The tests build a content state from a few tasks, pin it to kNow
 * and pass the same moment to the functions under test. The layout tests need no tasks, only a
 * size, the room on offer and a count of presented tasks. Expected values are worked out by hand
 * or from the same formula, so a changed design number has to be changed here too.
 */
#include "VelmoraRelay/widgets/velmora_beacon_layouts.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "support/language_scope.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
namespace beacon = velmora::velmora_beacon;

namespace {


// The id joins the update time and the phase number, so tasks that share a time stay distinct as
// long as their phases differ.
CodexTaskSnapshot task(CodexTaskPhase phase, std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = QString::number(updatedAt) + QString::number(int(phase));
    t.title = QStringLiteral("Task");
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

// The state's presentation time is set to the moment the tests later pass in, so both sides agree
// on what "now" is.
VelmoraContentState beaconStateOf(const QList<CodexTaskSnapshot>& tasks)
{
    VelmoraContentState state(tasks, {});
    state.presentationEpochSeconds = kNow;
    return state;
}

} // namespace

TEST(BeaconRing, SixDotsClockwiseFromTheTopWithPhaseColours)
{
    auto stale = task(CodexTaskPhase::thinking, kNow - 10);
    stale.observation = AgentTaskObservation{kNow - 120, kNow - 60}; // fresh until a minute ago
    // The order matters: dot i is compared with the colour for task i, and the stale task goes
    // last so that it lands on dot 5.
    const auto state = beaconStateOf({task(CodexTaskPhase::idle, kNow), task(CodexTaskPhase::thinking, kNow),
                                task(CodexTaskPhase::complete, kNow), task(CodexTaskPhase::requiresInput, kNow),
                                task(CodexTaskPhase::error, kNow), stale});
    const auto dots = beacon::ringDots(state, kNow, 76);
    const double r = 25;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // The angle starts at -90 degrees because y grows downwards: dot 0 lands at (38, 13), and
        // dot 1, at -30 degrees, at about (59.65, 25.5).
        const double angle = (double(i) * 60 - 90) * M_PI / 180;
        EXPECT_NEAR(dots[i].center.x(), 38 + r * std::cos(angle), 1e-9) << i;
        EXPECT_NEAR(dots[i].center.y(), 38 + r * std::sin(angle), 1e-9) << i;
        EXPECT_DOUBLE_EQ(dots[i].diameter, 11);
    }
    EXPECT_NEAR(dots[0].center.y(), 13, 1e-9); // the first at the top
    EXPECT_GT(dots[1].center.x(), 38);          // then clockwise
    const QColor expected[] = {VelmoraSystemColor::white(), VelmoraSystemColor::blue(), VelmoraSystemColor::green(),
                               VelmoraSystemColor::orange(), VelmoraSystemColor::red()};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dots[i].color, expected[i]) << i;
        EXPECT_FALSE(dots[i].faint);
        EXPECT_DOUBLE_EQ(dots[i].shadowRadius, 0.38 * 11);
    }
    EXPECT_DOUBLE_EQ(dots[0].shadowOpacity, 0.28);
    EXPECT_DOUBLE_EQ(dots[1].shadowOpacity, 0.75);
    // The stale observation is faint, without a shadow.
    EXPECT_TRUE(dots[5].faint);
    // QColor keeps its channels as integers, so the opacity is compared with a tolerance.
    EXPECT_NEAR(dots[5].color.alphaF(), 0.16, 0.01);
    EXPECT_EQ(dots[5].shadowOpacity, 0);
}

class BeaconTimeGrid : public velmora::test_support::LanguageTest {};

TEST_F(BeaconTimeGrid, CellsFollowSlotOrderWithDashesForEmptySlots)
{
    const auto state = beaconStateOf({task(CodexTaskPhase::thinking, kNow - 30), task(CodexTaskPhase::complete, kNow - 3 * 3600)});
    const auto cells = beacon::timeGridCells(state, kNow);
    // The flag beside the text marks an empty slot: false for the two tasks, true for each dash.
    // An age of 30 seconds reads "now" and 10800 seconds reads "3 hr".
    EXPECT_EQ(cells[0], (VelmoraTimeGridCell{QStringLiteral("now"), false}));
    EXPECT_EQ(cells[1], (VelmoraTimeGridCell{QStringLiteral("3 hr"), false}));
    for (std::size_t i = 2; i < cells.size(); ++i)
        EXPECT_EQ(cells[i], (VelmoraTimeGridCell{QStringLiteral("—"), true})) << i;
    // The ring and the grid must agree on the same state: a slot with a dash in the grid has a
    // faint dot in the ring.
    const auto dots = beacon::ringDots(state, kNow, 92);
    EXPECT_FALSE(dots[0].faint);
    EXPECT_FALSE(dots[1].faint);
    for (std::size_t i = 2; i < dots.size(); ++i)
        EXPECT_TRUE(dots[i].faint);
}

TEST(BeaconGlyph, DiameterIsThreeQuartersOfTheShorterSide)
{
    // The exact factor is 0.76, taken of the shorter side: 0.76 × 60 = 45.6.
    EXPECT_DOUBLE_EQ(beacon::glyphDiameter(100, 60), 45.6);
    // The side is held to at least 1, so zero, negative and NaN sizes all give 0.76 × 1 and not a
    // useless diameter.
    EXPECT_DOUBLE_EQ(beacon::glyphDiameter(0, 0), 0.76);
    EXPECT_DOUBLE_EQ(beacon::glyphDiameter(-20, 300), 0.76);
    EXPECT_DOUBLE_EQ(beacon::glyphDiameter(std::nan(""), 50), 0.76);
    EXPECT_DOUBLE_EQ(beacon::glyphDiameter(364, 170), 0.76 * 170);
}

TEST(BeaconTimesLayout, RingDiametersPerSize)
{
    using S = VelmoraHomeWidgetSize;
    // The rows show the limits: small stays at 36 for heights 0 and 90 and reaches 66 at 200,
    // large runs from 60 to 126, and medium keeps 92 even with a height of 10.
    const struct {
        S size;
        double innerHeight;
        double ring;
    } rows[] = {
        {S::small, 90, 36},  {S::small, 110, 46},  {S::small, 200, 66},  {S::small, 0, 36},
        {S::large, 200, 60}, {S::large, 260, 80},  {S::large, 400, 126}, {S::medium, 10, 92},
    };
    for (const auto& row : rows) {
        const auto l = VelmoraBeaconTimesLayout::make(row.size, row.innerHeight, 364, 382, 3);
        EXPECT_DOUBLE_EQ(l.ringDiameter, row.ring) << rawValue(row.size).toStdString() << " " << row.innerHeight;
    }
    // The inner height is the widget's height less 16 at the top and bottom: 170 - 32 = 138, and
    // 382 - 32 = 350 for the large sizes.
    const auto small = VelmoraBeaconTimesLayout::make(S::small, 138, 170, 170, 3);
    EXPECT_TRUE(small.showsTimeGrid);
    EXPECT_FALSE(small.showsTaskRows);
    EXPECT_EQ(small.spacing, 6);
    const auto medium = VelmoraBeaconTimesLayout::make(S::medium, 138, 364, 170, 3);
    EXPECT_EQ(medium.timeGridWidth, 128);
    const auto large = VelmoraBeaconTimesLayout::make(S::large, 350, 364, 382, 3);
    EXPECT_TRUE(large.showsTaskRows);
    EXPECT_EQ(large.maximumTaskRows, 6);
    EXPECT_EQ(large.spacing, 18);
    EXPECT_EQ(large.rowStyle, (VelmoraBeaconTaskRowStyle{14.5, 9, 9, 9, 22}));
}

TEST(BeaconTimesLayout, ExtraLargeScalesFromItsDesign)
{
    using S = VelmoraHomeWidgetSize;
    // The scale is the smaller of width / 715 and height / 382, capped at 1: 762 / 715 is above 1,
    // so the design's own numbers come back unchanged.
    const auto full = VelmoraBeaconTimesLayout::make(S::extraLarge, 350, 762, 382, 6);
    EXPECT_EQ(full.scale, 1);
    EXPECT_EQ(full.ringDiameter, 158);
    EXPECT_EQ(full.ringFrameWidth, 190);
    EXPECT_EQ(full.spacing, 24);
    EXPECT_EQ(full.taskRowsWidth, 420);
    EXPECT_EQ(full.maximumTaskRows, 10);
    EXPECT_EQ(full.rowStyle, (VelmoraBeaconTaskRowStyle{19, 15, 12, 12, 28}));
    // Seven presented tasks take the denser rows.
    EXPECT_EQ(VelmoraBeaconTimesLayout::make(S::extraLarge, 350, 762, 382, 7).rowStyle,
              (VelmoraBeaconTaskRowStyle{15, 8, 10, 10, 24}));
    // Narrower than the design: the rows take what the ring leaves, at most 420 c.
    const auto narrower = VelmoraBeaconTimesLayout::make(S::extraLarge, 350, 700, 382, 3);
    // 700 / 715 is about 0.979, so the rows get about 411.2, which is less than the 447.4 left
    // beside the ring.
    EXPECT_DOUBLE_EQ(narrower.scale, 700.0 / 715.0);
    EXPECT_DOUBLE_EQ(narrower.taskRowsWidth, 420 * 700.0 / 715.0);
    // A short widget scales by its height; the width left beside the ring is then the limit.
    const auto shortWide = VelmoraBeaconTimesLayout::make(S::extraLarge, 150, 400, 191, 3);
    // 191 / 382 = 0.5 is below 400 / 715, so the height decides; 400 - 129 leaves 271, and the
    // scaled limit of 210 is the smaller.
    EXPECT_DOUBLE_EQ(shortWide.scale, 0.5);
    EXPECT_DOUBLE_EQ(shortWide.taskRowsWidth, 210);
    // The scale is about 0.42: roughly 191.7 is left beside the ring against a limit of 176.2, so
    // the expected width is the second.
    const auto cramped = VelmoraBeaconTimesLayout::make(S::extraLarge, 150, 300, 382, 3);
    EXPECT_DOUBLE_EQ(cramped.taskRowsWidth, 300 - 258 * 300.0 / 715.0 < 420 * 300.0 / 715.0
                                                ? 300 - 258 * 300.0 / 715.0
                                                : 420 * 300.0 / 715.0);
    const auto half = VelmoraBeaconTimesLayout::make(S::extraLarge, 350, 357.5, 382, 3);
    EXPECT_DOUBLE_EQ(half.scale, 0.5);
    EXPECT_DOUBLE_EQ(half.ringDiameter, 79);
    EXPECT_DOUBLE_EQ(half.spacing, 12);
    EXPECT_DOUBLE_EQ(half.taskRowsWidth, 210); // the smaller of 357.5 − 129 and 210
    EXPECT_DOUBLE_EQ(half.rowStyle.fontSize, 9.5);
    // Nothing offered: the scale of a 1 × 1 widget, never a negative width.
    const auto none = VelmoraBeaconTimesLayout::make(S::extraLarge, 0, 0, 0, 0);
    // Zero sides count as 1, and 1 / 715 is smaller than 1 / 382, so the width sets the scale.
    EXPECT_DOUBLE_EQ(none.scale, 1.0 / 715.0);
    EXPECT_GE(none.taskRowsWidth, 0);
}
