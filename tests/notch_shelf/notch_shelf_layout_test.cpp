/*
 * Checks the notch shelf's geometry with plain numbers and no window. Screens go into
 * notchAreas(), which picks one and returns the areas left and right of its notch or its middle.
 * Those areas and two wing widths go into layout(), which returns the shelf's frame, or nothing
 * when the wings cannot fit. The other tests cover the digit rules behind the wing widths, the
 * outline and input mask, and the names of the complications.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using Complication = NotchShelfComplication;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fixed metrics so that the widths do not depend on the installed fonts.
const NotchShelfTextMetrics kMetrics{10, 5};

// The panel comes off the top of the available frame and the bottom edge stays: 1080 high with a
// panel of 30 leaves 1050, starting at y = 30. The areas beside a camera housing keep their
// defaults, so a test that wants a notch sets them itself.
NotchShelfScreen layoutScreen(const QString& id, QRectF frame, double panelHeight, double ratio = 1)
{
    NotchShelfScreen s;
    s.id = id;
    s.name = id + QStringLiteral(" screen");
    s.frame = frame;
    s.availableFrame = frame.adjusted(0, panelHeight, 0, 0);
    s.devicePixelRatio = ratio;
    return s;
}

CodexTaskSnapshot task(int n, CodexTaskPhase phase)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task-%1").arg(n);
    t.title = QStringLiteral("Task %1").arg(n);
    t.phase = phase;
    t.updatedAtEpochSeconds = 1'700'000'000 - 60;
    return t;
}

} // namespace

// The shelf for a taskBeacons wing of 58 and a usageBudget wing of 71 points (metrics 10 and 5),
// over the screens as the platform lists them, primary first.
TEST(NotchShelfLayout, PlacesTheShelfCentredAtTheTopOfTheChosenScreen)
{
    const auto primary = layoutScreen(QStringLiteral("DP-1"), QRectF(0, 0, 1920, 1080), 30);
    const auto second = layoutScreen(QStringLiteral("HDMI-1"), QRectF(1920, 0, 1280, 1024), 0);
    const auto hidpi = layoutScreen(QStringLiteral("eDP-1"), QRectF(0, 0, 1440, 900), 32, 2);
    struct Case {
        const char* name;
        QList<NotchShelfScreen> screens;
        QString selected;
        QRectF frame;
    };
    // Without a notch the seam between the wings, not the middle of the shelf, sits on the
    // screen's midline. For the 1920 wide screen the frame runs from 960 - 58 = 902 to 960 + 71 =
    // 1031; for the second screen the midline is 1920 + 640 = 2560.
    const double wl = 58;
    const double wr = 71;
    const QList<Case> cases{
        {"one screen", {primary}, {}, QRectF(960 - wl, 0, wl + wr, 30)},
        {"two screens, automatic: the first", {primary, second}, {}, QRectF(960 - wl, 0, wl + wr, 30)},
        {"two screens, the second chosen; no panel there: 24 points", {primary, second}, QStringLiteral("HDMI-1"),
         QRectF(2560 - wl, 0, wl + wr, 24)},
        {"the primary changed: listed first", {second, primary}, {}, QRectF(2560 - wl, 0, wl + wr, 24)},
        {"a saved screen that is gone: automatic", {second, primary}, QStringLiteral("DP-9"),
         QRectF(2560 - wl, 0, wl + wr, 24)},
        {"scale 2: logical points", {hidpi}, {}, QRectF(720 - wl, 0, wl + wr, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto areas = notch_shelf::notchAreas(c.screens, c.selected);
        ASSERT_TRUE(areas);
        const auto shelf = notch_shelf::layout(areas->first, areas->second,
                                               notch_shelf::wingWidth(Complication::taskBeacons, false, 1, kMetrics),
                                               notch_shelf::wingWidth(Complication::usageBudget, false, 0, kMetrics));
        ASSERT_TRUE(shelf);
        EXPECT_EQ(shelf->frame, c.frame);
        EXPECT_EQ(shelf->notchWidth, 0);
        EXPECT_EQ(shelf->leftWingWidth, wl);
        EXPECT_EQ(shelf->rightWingWidth, wr);
    }
    EXPECT_FALSE(notch_shelf::notchAreas({}, {}));
}

TEST(NotchShelfLayout, PrefersAScreenWithAreasBesideACameraHousing)
{
    // The notch is the gap between the two areas, 852 - 660 = 192. The left wing of 60 ends where
    // the gap begins, so the frame starts at 600. The external screen is listed first to show that
    // the housing outranks the list order when nothing is selected.
    auto notched = layoutScreen(QStringLiteral("eDP-1"), QRectF(0, 0, 1512, 982), 38);
    notched.topLeftArea = QRectF(0, 0, 660, 38);
    notched.topRightArea = QRectF(852, 0, 660, 38);
    const auto external = layoutScreen(QStringLiteral("DP-1"), QRectF(-1920, 0, 1920, 1080), 25);
    const auto areas = notch_shelf::notchAreas({external, notched}, {});
    ASSERT_TRUE(areas);
    const auto shelf = notch_shelf::layout(areas->first, areas->second, 60, 70);
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->frame, QRectF(600, 0, 60 + 192 + 70, 38));
    EXPECT_EQ(shelf->notchWidth, 192);
    // Chosen explicitly, the external screen gets a centred shelf as high as its panel.
    const auto chosen = notch_shelf::notchAreas({external, notched}, QStringLiteral("DP-1"));
    ASSERT_TRUE(chosen);
    // This screen starts at a negative x, so its middle is -1920 + 960 = -960. The two halves meet
    // there, which leaves no gap for a notch.
    EXPECT_EQ(chosen->first, QRectF(-1920, 0, 960, 25));
    EXPECT_EQ(chosen->second, QRectF(-960, 0, 960, 25));
}

TEST(NotchShelfLayout, RejectsGeometryThatCannotHoldTheShelf)
{
    const QRectF left(0, 0, 100, 24);
    const QRectF right(100, 0, 100, 24);
    struct Case {
        const char* name;
        QRectF left;
        QRectF right;
        double wl;
        double wr;
        bool fits;
    };
    // The overlap row starts the right area at 90, before the left one ends at 100, so the gap
    // would be -10. The bands 0 to 24 and 24 to 48 touch but share no height. NaN has its own rows
    // because a comparison such as width > 100 is false for it, and a limit check written that way
    // would let it through.
    const QList<Case> cases{
        {"wings exactly as wide as their areas", left, right, 100, 100, true},
        {"left wing too wide", left, right, 101, 10, false},
        {"right wing too wide", left, right, 10, 101, false},
        {"overlapping areas", left, QRectF(90, 0, 100, 24), 10, 10, false},
        {"no common band", left, QRectF(100, 24, 100, 24), 10, 10, false},
        {"empty band", QRectF(0, 0, 100, 0), QRectF(100, 0, 100, 0), 10, 10, false},
        {"a width that is not a number", left, right, kNaN, 10, false},
        {"an area that is not a number", QRectF(kNaN, 0, 100, 24), right, 10, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch_shelf::layout(c.left, c.right, c.wl, c.wr).has_value(), c.fits);
    }
}

TEST(NotchShelfLayout, WingWidthsFollowTheDigitRules)
{
    struct Case {
        Complication complication;
        bool threeDigits;
        int countDigits;
        double width;
    };
    // At these metrics a digit costs 10 points: three count digits instead of one take the beacon
    // wing from 58 to 78, and a third usage digit takes the usage wing from 71 to 81.
    const QList<Case> cases{
        {Complication::taskBeacons, false, 0, 58}, // a count of 0 still reserves one digit
        {Complication::taskBeacons, false, 1, 58},
        {Complication::taskBeacons, false, 3, 78},
        {Complication::usageBudget, false, 1, 71},
        {Complication::usageBudget, true, 1, 81},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notch_shelf::wingWidth(c.complication, c.threeDigits, c.countDigits, kMetrics), c.width)
            << rawValue(c.complication).toStdString() << " " << c.countDigits;
    EXPECT_EQ(notch_shelf::wingWidth(Complication::taskBeacons, false, 1, {9.5, 4}), 58); // rounded up at the end

    struct Usage {
        std::optional<double> used;
        bool threeDigits;
    };
    // The digits are those of the share left, as a rounded percentage. 0.005 used leaves 99.5,
    // which rounds to 100 and needs three digits; 0.006 leaves 99.4 and needs two. A missing value
    // and NaN do not reserve the third digit.
    const QList<Usage> usages{{std::nullopt, false}, {0.0, true},  {0.005, true}, {0.006, false},
                              {1.5, false},          {-0.2, true}, {kNaN, false}};
    for (const auto& u : usages)
        EXPECT_EQ(notch_shelf::usageNeedsThreeDigits(u.used), u.threeDigits) << u.used.value_or(-1);

    const std::int64_t now = 1'700'000'000;
    EXPECT_EQ(notch_shelf::beaconCountDigits(VelmoraContentState(), now), 1);
    QList<CodexTaskSnapshot> many;
    for (int i = 0; i < 12; ++i)
        many.append(task(i, CodexTaskPhase::thinking));
    VelmoraContentState state(many, {});
    state.generatedAtEpochSeconds = now;
    EXPECT_EQ(notch_shelf::beaconCountDigits(state, now), 2);
}

TEST(NotchShelfLayout, OutlineFlaresAtTheTopAndRoundsTheLowerCorners)
{
    // 20 high: t = 8, b = 8; 10 high: both 5.
    EXPECT_EQ(notch_shelf::outlineSvg(QRectF(0, 0, 100, 20)),
              QStringLiteral("M 0 0 Q 8 0 8 8 L 8 12 Q 8 20 16 20 L 84 20 Q 92 20 92 12 L 92 8 Q 92 0 100 0 Z"));
    // At a height of 10 each curve gets half of it, so the straight side shrinks to the
    // zero-length segment L 5 5. It stays in the text, which keeps the sequence of commands the
    // same at both heights.
    EXPECT_EQ(notch_shelf::outlineSvg(QRectF(0, 0, 100, 10)),
              QStringLiteral("M 0 0 Q 5 0 5 5 L 5 5 Q 5 10 10 10 L 90 10 Q 95 10 95 5 L 95 5 Q 95 0 100 0 Z"));
    const QPainterPath path = notch_shelf::outline(QRectF(0, 0, 100, 20));
    EXPECT_TRUE(path.contains(QPointF(50, 10)));
    EXPECT_FALSE(path.contains(QPointF(2, 15)));  // outside the flare, beside the body
    // The lower curve runs from (8, 12) to (16, 20) with its control point at (8, 20). At x = 9 it
    // passes near y = 16.7, so a point at 19.5 lies below the shape.
    EXPECT_FALSE(path.contains(QPointF(9, 19.5))); // cut by the lower rounding

    const QRegion mask = notch_shelf::inputMask(QSizeF(129, 24));
    EXPECT_TRUE(mask.contains(QPoint(64, 12)));
    EXPECT_FALSE(mask.contains(QPoint(1, 20)));
    EXPECT_FALSE(mask.contains(QPoint(127, 20)));
    EXPECT_TRUE(notch_shelf::inputMask(QSizeF(0, 24)).isEmpty());
}

TEST(NotchShelfLayout, ComplicationsReadOnlyTheirExactRawValues)
{
    EXPECT_EQ(notchShelfComplicationFromRawValue(u"usageBudget"), Complication::usageBudget);
    EXPECT_EQ(notchShelfComplicationFromRawValue(u"taskBeacons"), Complication::taskBeacons);
    EXPECT_FALSE(notchShelfComplicationFromRawValue(u"TaskBeacons"));
    EXPECT_EQ(title(Complication::usageBudget), QStringLiteral("Usage budget"));
    EXPECT_EQ(title(Complication::taskBeacons), QStringLiteral("Task beacons"));
}
