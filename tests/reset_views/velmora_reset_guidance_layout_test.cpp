/*
 * Checks where the reset guidance panel puts its plot, labels, markers and texts, on three levels:
 * the plot rectangle for a size, the chart labels around it, and the whole drawing from
 * layoutGuidancePanel. Tests typically take guidance(), change a few fields and pick out labels or
 * draw commands by text, colour, dash or clip. A measurer with fixed character widths and an
 * English, UTC context make the expected coordinates computable by hand. One test near the end
 * builds its input with CodexResetGuidance::make instead and checks rules, such as no overlap,
 * rather than exact positions.
 */
#include "VelmoraRelay/reset_views/velmora_reset_guidance_layout.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "model/english_language_scope.h"
#include "reset_views/fixed_text_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using velmora::reset_views_test::fixedTextMeasure;
using velmora::test_support::EnglishLanguageScope;

namespace {

// 2023-11-14 00:00 UTC; the window runs 28 days to 2023-12-12.
constexpr double kStart = 1'699'920'000;
constexpr double kDaySeconds = 86400;
// A large chart region 324 wide: the plot runs from x 40 to 320, 10 points a day.
constexpr double kWidth = 324;
// The large size keeps 49 above the plot and 94 below it, so a region 300 high gives a plot 157
// high, from y 49 to y 206.
constexpr double kHeight = 300;

// The fixed measurer makes a character half the point size wide, so "Dec" at 11 points measures
// 16.5. With real fonts the widths, and with them the collisions tested below, would vary by
// machine.
GuidanceTextContext context() { return {fixedTextMeasure(), QLocale(QLocale::English), QTimeZone::utc()}; }

// A minimal input with its fields set directly: no refills and no expiries, and one cycle that
// falls from remaining to 0 in three days. Tests add only what they examine, so a default added
// here can change label lists and counts throughout the file.
CodexResetGuidance guidance(double remaining = 64)
{
    CodexResetGuidance g;
    g.start = kStart;
    g.end = kStart + 28 * kDaySeconds;
    g.remaining = remaining;
    g.automaticAt = kStart + 3 * kDaySeconds;
    g.cycles = {{kStart, kStart + 3 * kDaySeconds, kStart + 3 * kDaySeconds, remaining, 0, std::nullopt}};
    return g;
}

// The dereference relies on 324 x 300 being above the large size's minimum, which is more than 44
// wide and more than 143 high.
GuidancePlotFrame largeFrame() { return *guidancePlotFrame(VelmoraHomeWidgetSize::large, {kWidth, kHeight}); }

QList<GuidanceChartLabel> labels(const CodexResetGuidance& g)
{
    return guidanceChartLabels(g, largeFrame(), kWidth, context());
}

// Matches the whole text and returns an empty list when nothing fits. Callers that go on with
// first() therefore need the label to be present.
QList<GuidanceChartLabel> labelsNamed(const QList<GuidanceChartLabel>& all, const QString& text)
{
    QList<GuidanceChartLabel> found;
    for (const auto& label : all)
        if (label.text.text == text)
            found.append(label);
    return found;
}

// The x of a label's centre.
double centre(const GuidanceChartLabel& label) { return label.bounds.center().x(); }

// Each size takes fixed margins off the region, and the plot exists only if more than zero is left
// both ways. Medium takes 112 left and 4 right: a width of 116 leaves 0 and gives no frame, 117
// leaves a plot 1 wide. Large takes 49 and 94 in height, so 143 gives none and 144 gives 1.
TEST(ResetGuidancePlotFrameTest, EdgesAndMinimumPerSize)
{
    struct Case {
        VelmoraHomeWidgetSize size;
        QSizeF region;
        std::optional<QRectF> plot;
    };
    const Case cases[] = {
        {VelmoraHomeWidgetSize::small, {170, 100}, QRectF(2, 56, 164, 41)},
        {VelmoraHomeWidgetSize::small, {170, 59}, std::nullopt},
        {VelmoraHomeWidgetSize::small, {6, 100}, std::nullopt},
        {VelmoraHomeWidgetSize::medium, {364, 140}, QRectF(112, 12, 248, 104)},
        {VelmoraHomeWidgetSize::medium, {116, 140}, std::nullopt},
        {VelmoraHomeWidgetSize::medium, {117, 140}, QRectF(112, 12, 1, 104)},
        {VelmoraHomeWidgetSize::medium, {364, 36}, std::nullopt},
        {VelmoraHomeWidgetSize::large, {324, 300}, QRectF(40, 49, 280, 157)},
        {VelmoraHomeWidgetSize::large, {324, 143}, std::nullopt},
        {VelmoraHomeWidgetSize::extraLarge, {724, 144}, QRectF(40, 49, 680, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.size).toStdString() << " " << c.region.width() << " x "
                                        << c.region.height());
        const auto frame = guidancePlotFrame(c.size, c.region);
        // Stops on a mismatch, so that the dereference of the expected plot below happens only
        // when both sides hold a value.
        ASSERT_EQ(frame.has_value(), c.plot.has_value());
        if (frame)
            EXPECT_EQ(frame->rect(), *c.plot);
    }
}

// The mark needs more than 8 percentage points of distance from 0, 50 and 100. The values 8, 42,
// 58 and 92 are exactly 8 away and get none, while 8.5 and 91.9 are just far enough. The text is
// rounded, and 8.5 is expected as 8%, so a half does not go up here.
TEST(ResetGuidanceChartLabelsTest, RemainingMarkOnlyAwayFromTheAxisPercentages)
{
    EnglishLanguageScope english;
    struct Case {
        double remaining;
        QString mark; // empty: none
    };
    const Case cases[] = {{8, {}},  {92, {}}, {42, {}}, {58, {}},
                          {37.4, QStringLiteral("37%")}, {8.5, QStringLiteral("8%")}, {91.9, QStringLiteral("92%")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        const auto all = labels(guidance(c.remaining));
        QStringList percents;
        // The mark is found by its blue colour rather than its text, so a mark with a wrong number
        // is noticed too. Any other label drawn in the same blue would end up in this list.
        for (const auto& label : all)
            if (label.text.color == VelmoraPalette::guidanceBlue())
                percents.append(label.text.text);
        EXPECT_EQ(percents, c.mark.isEmpty() ? QStringList{} : QStringList{c.mark});
        if (!c.mark.isEmpty()) {
            const auto mark = labelsNamed(all, c.mark).first();
            // The mark ends 10 left of the plot edge at x 40, one point further out than the axis
            // percentages, which end at 31.
            EXPECT_DOUBLE_EQ(mark.bounds.right(), 30);
            EXPECT_DOUBLE_EQ(mark.text.origin.y(), largeFrame().y(c.remaining) + 4);
        }
    }
    // The axis percentages: right edges 9 left of the plot, baselines 4 below their grid lines.
    const auto all = labels(guidance());
    for (const auto& [text, value] : {std::pair{u"100%", 100}, {u"50%", 50}, {u"0%", 0}}) {
        const auto found = labelsNamed(all, QString::fromUtf16(text));
        ASSERT_EQ(found.size(), 1);
        EXPECT_DOUBLE_EQ(found.first().bounds.right(), 31);
        EXPECT_DOUBLE_EQ(found.first().text.origin.y(), largeFrame().y(value) + 4);
    }
}

// Labels are dropped, never moved, when they come closer than 5 to one already placed. A banked
// refill on day 4 is centred on x 80 and starts at 62, exactly 5 after "Today" ends at 57. Taking
// off 87 seconds shifts it by 0.01 and loses the label. On a shared day the banked label wins,
// whichever refill comes first in the list.
TEST(ResetGuidanceChartLabelsTest, RefillLabelsKeepClearOfTodayAndOfEachOther)
{
    EnglishLanguageScope english;
    using Refill = CodexResetGuidance::Refill;
    struct Case {
        const char* name;
        QList<Refill> refills;
        int uses;  // placed "Use" labels
        int autos; // placed "Auto" labels
    };
    // "Today" reserves [23, 57]; a banked label is 36 wide, an automatic one 28.
    const Case cases[] = {
        {"a refill at the window's start collides with Today", {{kStart, std::nullopt}}, 0, 0},
        {"a gap of exactly 5 is enough", {{kStart + 4 * kDaySeconds, 1}}, 1, 0},
        {"a gap just under 5 is not", {{kStart + 4 * kDaySeconds - 87, 1}}, 0, 0},
        {"banked before automatic on the same day", {{kStart + 10 * kDaySeconds, 1}, {kStart + 10 * kDaySeconds, std::nullopt}}, 1, 0},
        {"automatic before banked on the same day", {{kStart + 10 * kDaySeconds, std::nullopt}, {kStart + 10 * kDaySeconds, 1}}, 1, 0},
        {"apart they both fit", {{kStart + 10 * kDaySeconds, std::nullopt}, {kStart + 20 * kDaySeconds, 2}}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = guidance();
        g.refills = c.refills;
        const auto all = labels(g);
        // A banked refill's label is two texts, "Use" above "Reset", which are placed or dropped
        // together, so both are counted against the same number. An automatic one has a single
        // line.
        EXPECT_EQ(labelsNamed(all, QStringLiteral("Use")).size(), c.uses);
        EXPECT_EQ(labelsNamed(all, QStringLiteral("Reset")).size(), c.uses);
        EXPECT_EQ(labelsNamed(all, QStringLiteral("Auto")).size(), c.autos);
        // Every refill keeps its dashed line and its badge, placed label or not.
        const auto panel = layoutGuidancePanel(
            {g, AgentProvider::codex, VelmoraHomeWidgetSize::large, {kWidth, kHeight + kGuidanceChartTop}, context()});
        // The dash pattern 5, 4 is what tells refill lines from the other strokes of the drawing,
        // so changing it in the layout means changing it here.
        int refillLines = 0;
        for (const auto& stroke : panel.drawing.all<ResetStroke>())
            refillLines += stroke.dash == QList<double>{5, 4} ? 1 : 0;
        EXPECT_EQ(refillLines, c.refills.size());
    }
}

TEST(ResetGuidanceChartLabelsTest, RefillLabelLinesAndTheRightEdge)
{
    EnglishLanguageScope english;
    auto g = guidance();
    // Day 6 lies at 40 + 6 * 10 = 100, where both lines of the banked label are centred. The
    // automatic refill on the window's last instant lies at 320, where half of its label would
    // reach x 334, beyond the region's 324.
    g.refills = {{kStart + 6 * kDaySeconds, 1}, {g.end, std::nullopt}};
    const auto all = labels(g);
    const auto frame = largeFrame();
    const auto use = labelsNamed(all, QStringLiteral("Use")).first();
    const auto reset = labelsNamed(all, QStringLiteral("Reset")).first();
    EXPECT_DOUBLE_EQ(use.text.origin.y(), frame.top - 31);
    EXPECT_DOUBLE_EQ(reset.text.origin.y(), frame.top - 17);
    EXPECT_DOUBLE_EQ(centre(use), 100);
    EXPECT_DOUBLE_EQ(centre(reset), 100);
    // At the window's end (x 320) the 28 wide label is pushed left to keep 2 inside the region.
    const auto automatic = labelsNamed(all, QStringLiteral("Auto")).first();
    EXPECT_DOUBLE_EQ(centre(automatic), kWidth - 14 - 2);
    EXPECT_DOUBLE_EQ(automatic.text.origin.y(), frame.top - 17);
}

// Priority runs from the window's two ends over refills to expiries. An expiry at 25.12 days is
// centred on 291.2 and its "Dec" ends at 299.45, 4.05 before the end label's text at 303.5, so it
// stays. At 25.135 days the gap is 3.9 and it goes. An expiry on or beside a refill's date adds no
// second label.
TEST(ResetGuidanceChartLabelsTest, DateLabelsWinInOrderAndKeepFourPointsApart)
{
    EnglishLanguageScope english;
    struct Case {
        const char* name;
        QList<double> expiries;
        QList<CodexResetGuidance::Refill> refills;
        QStringList months; // month lines left to right
    };
    // The end label ("Dec" over "12") is right-aligned on 320 and reserves [301.5, 322] with its
    // margins; an expiry whose "Dec" label ends a little more than 4 before 303.5 still fits.
    const Case cases[] = {
        {"only the window's ends", {}, {}, {"Nov", "Dec"}},
        {"an expiry far from both ends", {kStart + 10 * kDaySeconds}, {}, {"Nov", "Nov", "Dec"}},
        {"just over 4 from the end label", {kStart + 25.12 * kDaySeconds}, {}, {"Nov", "Dec", "Dec"}},
        {"closer than 4 to the end label", {kStart + 25.135 * kDaySeconds}, {}, {"Nov", "Dec"}},
        {"an expiry on a refill's date", {kStart + 10 * kDaySeconds}, {{kStart + 10 * kDaySeconds, 1}}, {"Nov", "Nov", "Dec"}},
        {"a banked refill wins over an expiry next to it",
         {kStart + 10.1 * kDaySeconds},
         {{kStart + 10 * kDaySeconds, 1}},
         {"Nov", "Nov", "Dec"}},
        {"an expiry outside the window gets no label", {kStart + 40 * kDaySeconds}, {}, {"Nov", "Dec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = guidance();
        g.expiries = c.expiries;
        g.refills = c.refills;
        const auto all = labels(g);
        QStringList months;
        QList<double> lefts;
        for (const auto& label : all) {
            // Row is an optional that only date labels carry: 0 for the month line, 1 for the day
            // line. An empty optional never equals 0, so axis, "Today" and refill labels are
            // passed over.
            if (label.row == 0) {
                months.append(label.text.text);
                lefts.append(label.bounds.left());
            }
        }
        EXPECT_EQ(months, c.months);
        // Labels are claimed by priority but must be handed back from left to right. Without that
        // order the comparison with the months above would fail as well.
        EXPECT_TRUE(std::is_sorted(lefts.cbegin(), lefts.cend()));
        // Each month line is followed by its day line.
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].row == 0)
                EXPECT_EQ(all.value(i + 1).row, std::optional<int>(1));
        // The start label is centred on the plot's left edge, the end label right-aligned on its right.
        const auto frame = largeFrame();
        const auto first = std::find_if(all.cbegin(), all.cend(), [](const auto& l) { return l.row == 0; });
        // In numbers: the first month is centred on x 40 with its baseline at 206 + 18 = 224, and
        // the last day ends at x 320 with its baseline at 238.
        EXPECT_DOUBLE_EQ(first->bounds.center().x(), frame.left);
        EXPECT_DOUBLE_EQ(first->text.origin.y(), frame.bottom + 18);
        const auto last = std::find_if(all.crbegin(), all.crend(), [](const auto& l) { return l.row == 1; });
        EXPECT_DOUBLE_EQ(last->bounds.right(), frame.right);
        EXPECT_DOUBLE_EQ(last->text.origin.y(), frame.bottom + 32);
        EXPECT_EQ(last->text.text, QStringLiteral("12"));
    }
}

// Fixes the complete sequence: axis percentages, the remaining mark, "Today", refill labels, then
// dates as month and day pairs from left to right. The refills go in with the later date first,
// yet day 6 (Nov 20) has to come out before day 12 (Nov 26). The value 37.4 is chosen so that the
// mark is present.
TEST(ResetGuidanceChartLabelsTest, ListOrder)
{
    EnglishLanguageScope english;
    auto g = guidance(37.4);
    g.refills = {{kStart + 12 * kDaySeconds, std::nullopt}, {kStart + 6 * kDaySeconds, 1}};
    QStringList texts;
    for (const auto& label : labels(g))
        texts.append(label.text.text);
    EXPECT_EQ(texts, (QStringList{"100%", "50%", "0%", "37%", "Today", "Use", "Reset", "Auto", "Nov", "14", "Nov",
                                  "20", "Nov", "26", "Dec", "12"}));
}

// The glow belongs to cycles whose allowance ends lower than it began; level and rising ones get
// no layer at all. It is the same on the small and the large size, whereas the width of the
// allowance line differs.
TEST(ResetGuidanceChartTest, SprintGlowOnlyWhereTheAllowanceFalls)
{
    EnglishLanguageScope english;
    struct Case {
        const char* name;
        double before;
        double after;
        // An empty bank gives blue, an odd number aqua and an even one peach. A negative odd
        // number counts as peach: in C++ -1 % 2 is -1, so it does not match a remainder of 1.
        std::optional<std::int64_t> bank;
        int glowLayers;
        // Left invalid for the cases without glow, where no layer exists to compare it with.
        QColor glow;
    };
    const Case cases[] = {
        {"falling, automatic", 80, 20, std::nullopt, 28, VelmoraPalette::guidanceBlue()},
        {"falling, odd bank", 80, 20, 1, 28, VelmoraPalette::guidanceAqua()},
        {"falling, even bank", 80, 20, 2, 28, VelmoraPalette::guidancePeach()},
        {"falling, negative bank", 80, 20, -1, 28, VelmoraPalette::guidancePeach()},
        {"level", 50, 50, std::nullopt, 0, {}},
        {"rising", 20, 80, 1, 0, {}},
    };
    for (const auto& size : {VelmoraHomeWidgetSize::small, VelmoraHomeWidgetSize::large}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto g = guidance();
            g.cycles = {{kStart, kStart + 7 * kDaySeconds, kStart + 7 * kDaySeconds, c.before, c.after, c.bank}};
            // kGuidanceChartTop is added to the height because the panel takes it off again for
            // the chart, which leaves a chart region of exactly kHeight.
            const auto panel =
                layoutGuidancePanel({g, AgentProvider::codex, size, {kWidth, kHeight + kGuidanceChartTop}, context()});
            ASSERT_TRUE(panel.frame);
            const QRectF plot = panel.frame->rect();
            int layers = 0;
            for (const auto& command : panel.drawing.commands) {
                const auto* fill = std::get_if<ResetFill>(&command.shape);
                // The clip is what marks a glow layer here. Refill markers and the dot for the
                // current allowance are fills too, but without a clip, and must not be counted.
                if (!fill || !command.clip)
                    continue;
                ++layers;
                EXPECT_EQ(*command.clip, plot);
                EXPECT_EQ(fill->color.rgb(), c.glow.rgb());
                // Colour channels are stored as integers, so 0.012 does not come back exactly; in
                // eight bits it would be 3/255, about 0.0118. Where all 28 layers overlap they add
                // up to roughly 29 % opacity.
                EXPECT_NEAR(fill->color.alphaF(), 0.012, 0.002);
            }
            EXPECT_EQ(layers, c.glowLayers);
            int lines = 0;
            for (const auto& stroke : panel.drawing.all<ResetStroke>())
                if (stroke.color == VelmoraPalette::guidanceGold() && stroke.dash.isEmpty()) {
                    ++lines;
                    EXPECT_DOUBLE_EQ(stroke.width, size == VelmoraHomeWidgetSize::large ? 1.4 : 1.15);
                }
            // The solid gold line has to be drawn once in every case, including the level and
            // rising ones that have no glow.
            EXPECT_EQ(lines, 1);
        }
    }
}

// Without guidance the provider changes only the visible line; the accessibility label is the same
// for both. The count of all commands is checked beside the count of texts, so a stray line or
// fill would be noticed too.
TEST(ResetGuidancePanelTest, WithoutGuidanceOneLine)
{
    EnglishLanguageScope english;
    for (const auto& [provider, line] : {std::pair{AgentProvider::codex, "Connect Codex"},
                                         std::pair{AgentProvider::claude, "Codex only"}}) {
        const auto panel =
            layoutGuidancePanel({std::nullopt, provider, VelmoraHomeWidgetSize::large, {300, 300}, context()});
        const auto texts = panel.drawing.all<ResetText>();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(panel.drawing.commands.size(), 1);
        EXPECT_EQ(texts.first().text, QString::fromUtf8(line));
        EXPECT_EQ(texts.first().origin, QPointF(0, 18));
        // A text's origin is local to its command, and the command's offset carries it down to the
        // chart region. Both are checked because only their sum is the place on the canvas.
        EXPECT_EQ(panel.drawing.commands.first().offset, QPointF(0, kGuidanceChartTop));
        EXPECT_EQ(panel.accessibilityLabel, QStringLiteral("Pacing Guidance, connect Codex"));
    }
    // A region below the plot's minimum draws nothing at all.
    const auto tiny = layoutGuidancePanel({guidance(), AgentProvider::codex, VelmoraHomeWidgetSize::large,
                                           {300, 143 + kGuidanceChartTop}, context()});
    EXPECT_TRUE(tiny.drawing.commands.isEmpty());
}

TEST(ResetGuidancePanelTest, CompactValueShrinksToItsColumn)
{
    EnglishLanguageScope english;
    // A pace of 12.5 % a day: "12.50%" is 6 characters, "per day" 7.
    auto g = guidance(50);
    // The pace divides the fall by the time up to the cycle's second value, not its third: (50 -
    // 12.5) / 3 days is 12.5 a day, while four days would give 9.375.
    g.cycles = {{kStart, kStart + 3 * kDaySeconds, kStart + 4 * kDaySeconds, 50, 12.5, std::nullopt}};
    struct Case {
        VelmoraHomeWidgetSize size;
        double width;
        double pointSize;
    };
    // The value shrinks only when its column is too narrow. At 24 points it is 72 wide, and a
    // width of 170 leaves 170 - 35 - 4 = 131, so it stays. A width of 80 leaves 41, which gives 24
    // * 41 / 72, about 13.7 points.
    const Case cases[] = {
        // Small: the column is the whole width less "per day" (35) and 4.
        {VelmoraHomeWidgetSize::small, 170, 24},
        {VelmoraHomeWidgetSize::small, 80, 24 * 41.0 / 72},
        // Medium: always 100 wide: 61 for a value 84 wide at 28 points.
        {VelmoraHomeWidgetSize::medium, 364, 28 * 61.0 / 84},
        {VelmoraHomeWidgetSize::medium, 700, 28 * 61.0 / 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto panel =
            layoutGuidancePanel({g, AgentProvider::codex, c.size, {c.width, 140 + kGuidanceChartTop}, context()});
        EXPECT_NEAR(panel.valuePointSize, c.pointSize, 1e-9);
        const auto value = panel.drawing.texts(QStringLiteral("12.50%"));
        ASSERT_EQ(value.size(), 1);
        const double baseline = c.size == VelmoraHomeWidgetSize::small ? 22 : 31;
        EXPECT_EQ(value.first().origin, QPointF(0, baseline));
        const auto caption = panel.drawing.texts(QStringLiteral("per day"));
        ASSERT_EQ(caption.size(), 1);
        // Six characters of half the point size make the value 3 * pointSize wide, and the caption
        // follows 4 after it. At width 80 that is 41 + 4 = 45, and the 35 wide caption ends
        // exactly on 80.
        EXPECT_NEAR(caption.first().origin.x(), 3 * c.pointSize + 4, 1e-9);
        // No cycle ends in a redemption: only "No sprint in view", on the lower line.
        EXPECT_TRUE(panel.drawing.texts(QStringLiteral("Next sprint:")).isEmpty());
        const auto none = panel.drawing.texts(QStringLiteral("No sprint in view"));
        ASSERT_EQ(none.size(), 1);
        EXPECT_EQ(none.first().origin.y(), c.size == VelmoraHomeWidgetSize::small ? 48 : 67);
    }
}

TEST(ResetGuidancePanelTest, LargeLegendAndChartBlockPlacement)
{
    EnglishLanguageScope english;
    auto g = guidance(37.4);
    g.expiries = {kStart + 6 * kDaySeconds + 3600};
    g.refills = {{kStart + 3 * kDaySeconds, std::nullopt}, {kStart + 6 * kDaySeconds, 1}};
    // The first cycle sets the legend's pace: 37.4 / 3 is 12.47 a day, and a 24th of that is 0.52
    // an hour. The bank number stands on the third cycle, but the sprint expected below is the
    // second, from Nov 17 to Nov 20, because it ends on day 6 when the banked refill falls due.
    g.cycles = {{kStart, kStart + 3 * kDaySeconds, kStart + 3 * kDaySeconds, 37.4, 0, std::nullopt},
                {kStart + 3 * kDaySeconds, kStart + 6 * kDaySeconds, kStart + 6 * kDaySeconds, 100, 0, std::nullopt},
                {kStart + 6 * kDaySeconds, kStart + 10 * kDaySeconds, kStart + 10 * kDaySeconds, 100, 0, 1}};
    const auto panel = layoutGuidancePanel(
        {g, AgentProvider::codex, VelmoraHomeWidgetSize::large, {kWidth, kHeight + kGuidanceChartTop}, context()});
    // The legend's right cells end on the region's right edge, its bottom on the region's bottom.
    for (const auto& text : {u"Suggested pace", u"0.52% / hr", u"12.47% / day"}) {
        const auto cell = panel.drawing.texts(QString::fromUtf16(text));
        ASSERT_EQ(cell.size(), 1) << QString::fromUtf16(text).toStdString();
        // Right alignment is checked by rebuilding the text's width, 5.5 per character at 11
        // points, and adding it to the origin. A different legend font size would need the 11
        // changed here and in the sums below.
        EXPECT_NEAR(cell.first().origin.x() + 0.5 * 11 * cell.first().text.size(), kWidth, 1e-9);
    }
    const auto bottomRow = panel.drawing.texts(QStringLiteral("12.47% / day")).first();
    // The measurer counts a fifth of the point size as descent, so the last baseline has to lie
    // 2.2 above the region's bottom, at 297.8.
    EXPECT_NEAR(bottomRow.origin.y() + 0.2 * 11, kHeight, 1e-9);
    EXPECT_EQ(panel.drawing.texts(QStringLiteral("1 banked resets")).size(), 1);
    EXPECT_EQ(panel.drawing.texts(QStringLiteral("1 planned in view")).size(), 1);
    // The automatic reset at midnight; the time's spacing is the locale's own.
    int autoResets = 0;
    for (const auto& text : panel.drawing.all<ResetText>())
        autoResets += text.text.startsWith(u"Auto Reset Nov 17, 12") && text.text.endsWith(u"AM") ? 1 : 0;
    EXPECT_EQ(autoResets, 1);
    // The sprint line names the first cycle that ends in a redemption.
    const auto sprint = panel.drawing.texts(QStringLiteral("Next sprint: Nov 17 – Nov 20"));
    ASSERT_EQ(sprint.size(), 1);
    EXPECT_EQ(sprint.first().origin, QPointF(0, -3));

    // The chart block sits halfway between the sprint line and the legend.
    ASSERT_TRUE(panel.frame);
    // The block's extent starts from 11 above the plot to its bottom edge, and labels can only
    // widen it. Frame and label bounds are given before the block is shifted, which is why
    // chartOffset is added to both ends in the comparison.
    double top = panel.frame->top - 11;
    double bottom = panel.frame->bottom;
    for (const auto& label : panel.labels) {
        top = std::min(top, label.bounds.top());
        bottom = std::max(bottom, label.bounds.bottom());
    }
    // Both limits include a gap of 4. The sprint line ends at -3 + 2.2 + 4 = 3.2, and the legend
    // begins at 300 - 37 - 4 = 259, where 37 is the 26 between its outer baselines plus one
    // descent and one ascent.
    const double sprintBottom = -3 + 0.2 * 11 + 4;
    const double legendTop = kHeight - (26 + 0.2 * 11 + 0.8 * 11) - 4;
    EXPECT_NEAR(top + panel.chartOffset - sprintBottom, legendTop - (bottom + panel.chartOffset), 1e-9);
}

} // namespace

namespace {

// A circle's bounding box and whether it reaches into a rectangle.
bool circleMeetsRect(const QRectF& circle, const QRectF& rect)
{
    const QPointF c = circle.center();
    const double r = circle.width() / 2;
    // Distance from the centre to the nearest point of the rectangle, per axis, and 0 where the
    // centre lies within its span. Touching is not meeting: a corner 4 across and 3 down from a
    // circle of radius 5 gives 25 against 25, and the small tolerance keeps rounding from turning
    // that into a hit. The box must be square, as only its width gives the radius.
    const double dx = std::max({rect.left() - c.x(), 0.0, c.x() - rect.right()});
    const double dy = std::max({rect.top() - c.y(), 0.0, c.y() - rect.bottom()});
    return dx * dx + dy * dy < r * r - 1e-9;
}

struct DrawnChart {
    QList<QRectF> markers; // the refill markers, in drawing order
    QList<QRectF> labels;  // every text but the bank numbers
    QList<QRectF> numbers; // the bank numbers
};

// What a panel drew, in canvas coordinates, with the fixed measurer's boxes for the texts.
DrawnChart drawnChart(const GuidancePanel& panel)
{
    // Needs a panel that has a plot. Without one there is no unclipped fill, and removeLast below
    // must not be called on an empty list. The caller therefore asserts panel.frame first.
    DrawnChart chart;
    for (const auto& command : panel.drawing.commands) {
        // Fills with a clip are glow layers and are left out. The command's offset is added to
        // markers and texts alike, since commands may be shifted by different amounts and can be
        // compared only on the canvas.
        if (const auto* fill = std::get_if<ResetFill>(&command.shape); fill && !command.clip)
            chart.markers.append(fill->path.boundingRect().translated(command.offset));
        if (const auto* text = std::get_if<ResetText>(&command.shape)) {
            // The box mirrors the measurer: 0.8 of the point size above the baseline, 0.2 below
            // it, and half of it per character. Bank numbers are told apart by their surface
            // colour and kept out of the labels, because they sit on their own marker and would
            // each count as covered.
            const QRectF box(text->origin.x(), text->origin.y() - 0.8 * text->pointSize,
                             0.5 * text->pointSize * text->text.size(), text->pointSize);
            (text->color == VelmoraPalette::guidanceSurface() ? chart.numbers : chart.labels)
                .append(box.translated(command.offset));
        }
    }
    // The last unclipped fill is the current-remaining dot on the left edge.
    chart.markers.removeLast();
    return chart;
}

} // namespace

// Runs each input on each size and checks rules that must hold however crowded the chart is: each
// refill has a marker, markers stay inside the region, in date order and off the labels, and
// labels never overlap. Markers must also keep clear of each other, but only where there is room
// for them.
TEST(ResetGuidanceChartTest, RefillMarkersNeverCollideWithEachOtherOrWithLabels)
{
    EnglishLanguageScope english;
    constexpr double kHour = 3600;
    struct Input {
        const char* name;
        double automaticAfter;
        QList<double> expiriesAfter;
        double remaining;
    };
    QList<double> daily;
    for (int k = 1; k <= 9; ++k)
        daily.append(k * kDaySeconds);
    QList<double> crowded;
    for (int k = 1; k <= 20; ++k)
        crowded.append(k * 12 * kHour);
    const Input inputs[] = {
        {"two redemptions a day apart", 3 * kDaySeconds, {30 * kHour, 53 * kHour, 9 * kDaySeconds}, 64},
        {"three credits expiring within the hour", 3 * kDaySeconds, {600, 1200, 1800}, 95},
        {"a redemption two hours after the automatic reset", 2 * kDaySeconds, {2 * kDaySeconds + 3 * kHour}, 20},
        {"markers at the window's end", 6.9 * kDaySeconds, {27.95 * kDaySeconds}, 50},
        {"nine credits on nine days", 5 * kDaySeconds, daily, 100},
        {"twenty credits twelve hours apart", 5 * kDaySeconds, crowded, 0},
    };
    struct Size {
        VelmoraHomeWidgetSize size;
        QSizeF canvas;
    };
    const Size sizes[] = {
        {VelmoraHomeWidgetSize::small, {142, 142}},
        {VelmoraHomeWidgetSize::medium, {336, 142}},
        {VelmoraHomeWidgetSize::large, {336, 354}},
        {VelmoraHomeWidgetSize::extraLarge, {734, 354}},
    };
    for (const auto& size : sizes) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(::testing::Message() << rawValue(size.size).toStdString() << ", " << input.name);
            QList<double> expiries;
            for (const double after : input.expiriesAfter)
                expiries.append(kStart + after);
            // Refills and cycles are derived here from the expiries instead of being written by
            // hand, so the markers are those of a consistent plan. The number of refills is not
            // known beforehand and is read from g.
            const auto g = CodexResetGuidance::make(input.remaining, 28, kStart, kStart + input.automaticAfter, expiries);
            ASSERT_TRUE(g);
            const auto panel = layoutGuidancePanel({g, AgentProvider::codex, size.size, size.canvas, context()});
            ASSERT_TRUE(panel.frame);
            const auto chart = drawnChart(panel);
            // Unlike a label, a marker is never dropped for lack of space. The assertion also
            // comes before the index loops, which treat the list as one marker per refill.
            ASSERT_EQ(chart.markers.size(), g->refills.size());
            // Would the markers fit side by side, 2 apart, between the region's right edge and 7
            // left of the plot?
            const double low = std::max(panel.frame->left - 7, 0.0);
            // Starting at -2 cancels the gap that the loop adds after the last marker: two markers
            // 22 wide give -2 + 24 + 24 = 46, which is 22 + 2 + 22.
            double row = -2;
            for (const auto& marker : chart.markers)
                row += marker.width() + 2;
            const bool fits = row <= size.canvas.width() - low + 1e-9;
            for (qsizetype i = 0; i < chart.markers.size(); ++i) {
                const QRectF& m = chart.markers[i];
                EXPECT_GE(m.left(), low - 1e-9) << "marker " << i << " reaches left of the plot";
                EXPECT_LE(m.right(), size.canvas.width() + 1e-9) << "marker " << i << " leaves the region on the right";
                for (const auto& label : chart.labels)
                    EXPECT_FALSE(circleMeetsRect(m, label)) << "marker " << i << " covers a label";
                // The pair check is skipped when the row is too long for the region, since some
                // overlap can then not be avoided. The bounds, the labels and the order are still
                // checked.
                for (qsizetype j = i + 1; fits && j < chart.markers.size(); ++j) {
                    const QRectF& n = chart.markers[j];
                    const double distance = QLineF(m.center(), n.center()).length();
                    EXPECT_GE(distance + 1e-9, m.width() / 2 + n.width() / 2)
                        << "markers " << i << " and " << j << " overlap";
                }
            }
            // Markers keep the order of their dates.
            for (qsizetype i = 1; i < chart.markers.size(); ++i)
                EXPECT_LE(chart.markers[i - 1].center().x(), chart.markers[i].center().x() + 1e-9);
            // No two labels overlap either.
            for (qsizetype i = 0; i < chart.labels.size(); ++i)
                for (qsizetype j = i + 1; j < chart.labels.size(); ++j)
                    EXPECT_FALSE(chart.labels[i].intersects(chart.labels[j])) << "labels " << i << " and " << j;
        }
    }
}

// Neighbours that are too close form a group, spaced by their radii plus the gap around the mean
// of the wanted places, then pushed back inside the region. A badge at 100 and a dot at 104 need
// 11 + 5 + 2 = 18 around 102, hence 93 and 111. Two at 40 would get 28 and 52, but the first
// centre cannot lie below 33 + 11 = 44, so both move by 16.
TEST(ResetGuidanceChartTest, MarkersSpreadAroundTheirCommonCentre)
{
    struct Case {
        const char* name;
        QList<double> wanted;
        QList<double> radii;
        QList<double> centres;
    };
    // The region runs from 33 to 300; neighbours keep 2 between their edges.
    const Case cases[] = {
        {"apart they stay where they are", {100, 150, 200}, {11, 11, 5}, {100, 150, 200}},
        {"two on one date move apart evenly", {100, 100}, {11, 11}, {88, 112}},
        {"a badge and a dot", {100, 104}, {11, 5}, {93, 111}},
        {"a crowd at the left edge is pushed right", {40, 40}, {11, 11}, {44, 68}},
        {"a crowd at the right edge is pushed left", {299, 299}, {11, 11}, {265, 289}},
        {"a group that grows pulls in its neighbour", {100, 100, 120}, {11, 11, 11}, {248 / 3.0, 248 / 3.0 + 24, 248 / 3.0 + 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case the first two would go to 88 and 112, but the third wants 120 and needs
        // 136. All three then share the mean 320 / 3, about 106.7, with 24 to each side.
        const auto centres = spreadGuidanceMarkers(c.wanted, c.radii, 33, 300, 2);
        ASSERT_EQ(centres.size(), c.centres.size());
        for (qsizetype i = 0; i < centres.size(); ++i)
            EXPECT_NEAR(centres[i], c.centres[i], 1e-9) << i;
    }
    // Twelve badges need 264 between the first and the last centre; the region leaves 245 (from
    // 44 to 289), so they share it evenly.
    const auto squeezed = spreadGuidanceMarkers(QList<double>(12, 100), QList<double>(12, 11), 33, 300, 2);
    // The step becomes 245 / 11, about 22.3, instead of 24. The gap of 2 gives way while both ends
    // stay in the region, and badges of radius 11 still just clear each other.
    ASSERT_EQ(squeezed.size(), 12);
    for (qsizetype k = 0; k < 12; ++k)
        EXPECT_NEAR(squeezed[k], 44 + k * 245 / 11.0, 1e-9) << k;
    // No markers is a valid input and gives an empty list, so neither a mean nor a step may be
    // computed from a count of zero.
    EXPECT_TRUE(spreadGuidanceMarkers({}, {}, 0, 100, 2).isEmpty());
}
