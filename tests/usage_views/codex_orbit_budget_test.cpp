#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_orbit_budget.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using namespace usage_fixtures;

const VelmoraWidgetColorPreferences kOriginal = VelmoraWidgetColorPreferences::defaults();
const VelmoraWidgetColorPreferences kOcean = VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CodexUsageSnapshot allowances(std::optional<double> week, std::optional<double> session)
{
    CodexUsageSnapshot s = snapshot({window(CodexUsageHorizon::week, 0.3, 0.4, 10080)});
    if (week)
        s.allowanceWindows.append({CodexUsageHorizon::week, *week});
    if (session)
        s.allowanceWindows.append({CodexUsageHorizon::fiveHour, *session});
    return s;
}

// Widths as if every character were half the point size wide.
double halfWidths(const QString& text, double pointSize) { return text.size() * pointSize / 2; }
// Six points a character at any size (a font that stops shrinking).
double sixPoints(const QString& text, double) { return text.size() * 6.0; }

class CodexOrbitBudgetTest : public test_support::LanguageTest {};

TEST_F(CodexOrbitBudgetTest, MetricsForTheOfferedSize)
{
    struct Row {
        double w, h;
        bool session;
        CodexOrbitBudgetMetrics expected;
    };
    const Row rows[] = {
        // 160 × 160 with a session ring.
        {160, 160, true, {131.2, 80, 67, 0.055 * 131.2, 0.03 * 131.2, 32.8, 11, 147}},
        // One ring: the orbit centred in the whole size.
        {160, 120, false, {120, 80, 60, 6.6, 3.6, 30, 11, 120}},
        // 0 × 0 is measured as 1 × 1; the font sizes stay at their minimum.
        {0, 0, false, {0.82, 0.5, 0.5, 0.055 * 0.82, 0.03 * 0.82, 11, 11, 1}},
        {0, 0, true, {0.82, 0.5, (1 - 0.24) / 2, 0.055 * 0.82, 0.03 * 0.82, 11, 11, 1 - 0.12}},
        // Tall and narrow: the width limits the diameter.
        {80, 300, false, {65.6, 40, 150, 0.055 * 65.6, 0.03 * 65.6, 16.4, 11, 300}},
        // Large: the percentage stops at 64.
        {800, 600, true, {574, 400, 287, 0.055 * 574, 0.03 * 574, 64, 11, 587}},
    };
    for (const Row& row : rows) {
        const CodexOrbitBudgetMetrics m = codex_orbit_budget::metrics({row.w, row.h}, row.session);
        const std::string context = std::to_string(row.w) + "x" + std::to_string(row.h);
        EXPECT_NEAR(m.ringDiameter, row.expected.ringDiameter, 1e-9) << context;
        EXPECT_NEAR(m.centerX, row.expected.centerX, 1e-9) << context;
        EXPECT_NEAR(m.centerY, row.expected.centerY, 1e-9) << context;
        EXPECT_NEAR(m.lineWidth, row.expected.lineWidth, 1e-9) << context;
        EXPECT_NEAR(m.ringSpacing, row.expected.ringSpacing, 1e-9) << context;
        EXPECT_NEAR(m.percentFontSize, row.expected.percentFontSize, 1e-9) << context;
        EXPECT_EQ(m.captionFontSize, 11) << context;
        EXPECT_NEAR(m.sessionLabelY, row.expected.sessionLabelY, 1e-9) << context;
    }
}

TEST_F(CodexOrbitBudgetTest, PercentTexts)
{
    struct Row {
        std::optional<double> fraction;
        const char* text;
    };
    const Row rows[] = {
        {std::nullopt, "—"}, {0.57, "57%"}, {0.125, "13%"}, {0.124, "12%"}, {0.0, "0%"},
        {1.0, "100%"},       {1.37, "100%"}, {-0.2, "0%"},  {0.005, "1%"},  {0.004, "0%"},
        {kNaN, "0%"},        {std::numeric_limits<double>::infinity(), "100%"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codex_orbit_budget::percentText(row.fraction), QString::fromUtf8(row.text))
            << row.fraction.value_or(-999);
}

TEST_F(CodexOrbitBudgetTest, RingsInsetTrackAndArc)
{
    struct Row {
        std::optional<double> fraction;
        double arc;
    };
    // A share of 1 or more stops just short of the full circle; nothing but the track for 0 or less.
    const Row rows[] = {{std::nullopt, 0}, {0.0, 0}, {-0.2, 0}, {kNaN, 0}, {0.4, 0.4}, {1.0, 0.999}, {3.0, 0.999}};
    for (const Row& row : rows) {
        const CodexRingStack stack = codex_orbit_budget::rings(
            {{CodexOrbitBudgetRingKind::weekly, row.fraction}, {CodexOrbitBudgetRingKind::session, row.fraction}}, 8, 4,
            kOriginal);
        ASSERT_EQ(stack.size(), 2);
        EXPECT_EQ(stack[0].inset, 4);
        // The inner ring: 1.5 line widths and one spacing in.
        EXPECT_EQ(stack[1].inset, 1.5 * 8 + 4);
        for (const CodexRingShape& ring : stack) {
            EXPECT_EQ(ring.lineWidth, 8);
            EXPECT_NEAR(ring.arcFraction, row.arc, 1e-12) << row.fraction.value_or(-999);
            EXPECT_EQ(ring.arcColors.isEmpty(), row.arc == 0);
            EXPECT_EQ(ring.shadowRadius, row.arc > 0 ? 0.28 * 8 : 0);
            EXPECT_TRUE(ring.roundArcCaps);
        }
        QColor track = VelmoraPalette::accent();
        track.setAlphaF(0.16f);
        EXPECT_EQ(stack[0].trackColor, track);
    }
    // Strokes and shadows stay inside the frame's edge only up to the shadow.
    EXPECT_EQ(codexRingStackOverhang(codex_orbit_budget::rings({{CodexOrbitBudgetRingKind::weekly, 0.5}}, 10, 3, kOriginal)),
              std::ceil(2.8));
}

TEST_F(CodexOrbitBudgetTest, RingColoursUnderEachScheme)
{
    using K = CodexOrbitBudgetRingKind;
    // Original: the palette's fixed colours and gradients.
    EXPECT_EQ(codex_orbit_budget::ringColor(K::weekly, kOriginal), srgbColor(0.208, 0.784, 0.957));
    EXPECT_EQ(codex_orbit_budget::ringColor(K::session, kOriginal), srgbColor(1, 0.23, 0.28));
    EXPECT_EQ(codex_orbit_budget::ringColor(K::sparkWeekly, kOriginal), srgbColor(1, 0.624, 0.039));
    EXPECT_EQ(codex_orbit_budget::ringColor(K::sparkFiveHour, kOriginal), srgbColor(0.749, 0.353, 0.949));
    EXPECT_EQ(codex_orbit_budget::gradientColors(K::weekly, kOriginal),
              (QList<QColor>{srgbColor(0.08, 0.55, 1), srgbColor(0.208, 0.784, 0.957), srgbColor(0.08, 0.91, 0.86),
                             srgbColor(0.08, 0.55, 1)}));
    EXPECT_EQ(codex_orbit_budget::gradientColors(K::sparkFiveHour, kOriginal).size(), 4);
    // Another scheme: the preference colours, C at 70 %, C, C at 70 %; the session stays red.
    const QColor usage = kOcean.usageDisplayColor();
    QColor faded = usage;
    faded.setAlphaF(0.7f);
    EXPECT_EQ(codex_orbit_budget::ringColor(K::weekly, kOcean), usage);
    EXPECT_EQ(codex_orbit_budget::gradientColors(K::weekly, kOcean), (QList<QColor>{faded, usage, faded}));
    EXPECT_EQ(codex_orbit_budget::ringColor(K::sparkWeekly, kOcean), kOcean.overPaceDisplayColor());
    EXPECT_EQ(codex_orbit_budget::ringColor(K::sparkFiveHour, kOcean), kOcean.paceDisplayColor());
    EXPECT_EQ(codex_orbit_budget::ringColor(K::session, kOcean), srgbColor(1, 0.23, 0.28));
    EXPECT_EQ(codex_orbit_budget::gradientColors(K::session, kOcean),
              codex_orbit_budget::gradientColors(K::session, kOriginal));
    for (const K kind : codex_orbit_budget_ring_kind::allCases())
        for (const auto* colors : {&kOriginal, &kOcean}) {
            const QList<QColor> g = codex_orbit_budget::gradientColors(kind, *colors);
            EXPECT_EQ(g.first(), g.last()) << rawValue(kind).toStdString();
        }
}

TEST_F(CodexOrbitBudgetTest, ContentOfTheView)
{
    // A session ring: the week in the centre, the session label under the rings.
    CodexOrbitBudgetContent c = codex_orbit_budget::content(allowances(0.57, 0.2), {160, 160}, kOriginal);
    EXPECT_EQ(c.rings.size(), 2);
    EXPECT_EQ(c.centreText, QStringLiteral("57%"));
    EXPECT_EQ(c.centreColor, srgbColor(1, 1, 1, 0.96));
    EXPECT_EQ(c.captionText, QStringLiteral("Week"));
    EXPECT_EQ(c.captionColor, srgbColor(0.208, 0.784, 0.957));
    EXPECT_TRUE(c.showsSession);
    EXPECT_EQ(c.sessionLabel, QStringLiteral("Session"));
    EXPECT_EQ(c.sessionText, QStringLiteral("20%"));
    EXPECT_EQ(c.sessionTextColor, srgbColor(1, 1, 1, 0.90));
    EXPECT_NEAR(c.metrics.sessionLabelY, 147, 1e-9);

    // No week allowance but a session one: the weekly ring is only a track and the centre a dash.
    c = codex_orbit_budget::content(allowances(std::nullopt, std::nullopt), {160, 160}, kOcean);
    EXPECT_EQ(c.rings.size(), 1);
    EXPECT_EQ(c.rings[0].arcFraction, 0);
    EXPECT_EQ(c.centreText, QStringLiteral("—"));
    EXPECT_EQ(c.centreColor, srgbColor(1, 1, 1, 0.40));
    EXPECT_EQ(c.captionColor, kOcean.usageDisplayColor());
    EXPECT_FALSE(c.showsSession);
    EXPECT_NEAR(c.metrics.centerY, 80, 1e-9);

    // A session share that is not a number reads 0.
    c = codex_orbit_budget::content(allowances(0.3, kNaN), {160, 160}, kOriginal);
    EXPECT_EQ(c.sessionText, QStringLiteral("0%"));

    choose(QStringLiteral("vi"));
    EXPECT_EQ(codex_orbit_budget::sessionLabel(), QStringLiteral("Phiên"));
}

TEST_F(CodexOrbitBudgetTest, SmallLayoutScalesFromOneHundredSeventyPoints)
{
    struct Row {
        double w, h;
        bool session;
        VelmoraOrbitBudgetSmallLayout expected;
    };
    const double s2 = 200.0 / 170;
    const double tiny = 1.0 / 170;
    const Row rows[] = {
        {170, 170, false, {1, 124, 85, 87, 6.82, 3.72, 32, 16, 153}},
        {170, 170, true, {1, 116, 85, 82, 6.38, 3.48, 28, 14, 153}},
        {340, 200, true, {s2, 116 * s2, 170, 100 - 3 * s2, 0.055 * 116 * s2, 0.03 * 116 * s2, 28 * s2, 14 * s2, 200 - 17 * s2}},
        {0, 0, false, {tiny, 124 * tiny, 0, 2 * tiny, 0.055 * 124 * tiny, 0.03 * 124 * tiny, 32 * tiny, 16 * tiny, -17 * tiny}},
    };
    for (const Row& row : rows) {
        const VelmoraOrbitBudgetSmallLayout l = codex_orbit_budget::smallLayout({row.w, row.h}, row.session);
        const std::string context = std::to_string(row.w) + "x" + std::to_string(row.h);
        EXPECT_NEAR(l.scale, row.expected.scale, 1e-9) << context;
        EXPECT_NEAR(l.ringDiameter, row.expected.ringDiameter, 1e-9) << context;
        EXPECT_NEAR(l.centerX, row.expected.centerX, 1e-9) << context;
        EXPECT_NEAR(l.centerY, row.expected.centerY, 1e-9) << context;
        EXPECT_NEAR(l.lineWidth, row.expected.lineWidth, 1e-9) << context;
        EXPECT_NEAR(l.ringSpacing, row.expected.ringSpacing, 1e-9) << context;
        EXPECT_NEAR(l.percentFontSize, row.expected.percentFontSize, 1e-9) << context;
        EXPECT_NEAR(l.percentSignFontSize, row.expected.percentSignFontSize, 1e-9) << context;
        EXPECT_NEAR(l.sessionRowY, row.expected.sessionRowY, 1e-9) << context;
    }
    // With a session the rings move up by 5 points of scale.
    EXPECT_NEAR(codex_orbit_budget::smallLayout({170, 170}, false).centerY
                    - codex_orbit_budget::smallLayout({170, 170}, true).centerY,
                5, 1e-9);
}

TEST_F(CodexOrbitBudgetTest, SmallContentHeaderPercentAndSession)
{
    // No allowance: a dash without the percent sign, dimmed, no session row.
    VelmoraOrbitBudgetSmallContent c =
        codex_orbit_budget::smallContent(snapshot({}), kNow, {170, 170}, kOriginal, halfWidths);
    EXPECT_EQ(c.percentDigits, QStringLiteral("—"));
    EXPECT_FALSE(c.showsPercentSign);
    EXPECT_EQ(c.percentOpacity, 0.4);
    EXPECT_FALSE(c.showsSession);
    EXPECT_NEAR(c.layout.ringDiameter, 124, 1e-9);
    EXPECT_EQ(c.headerText, QStringLiteral("Orbit Budget"));
    EXPECT_FALSE(c.showsHeaderSymbol);
    EXPECT_EQ(c.usedText, QStringLiteral("used"));
    EXPECT_NEAR(c.headerWidth, 170 - 28, 1e-9);
    EXPECT_EQ(c.weekColor, srgbColor(0.208, 0.784, 0.957));

    c = codex_orbit_budget::smallContent(allowances(1.37, std::nullopt), kNow, {170, 170}, kOcean, halfWidths);
    EXPECT_EQ(c.percentDigits, QStringLiteral("100"));
    EXPECT_TRUE(c.showsPercentSign);
    EXPECT_EQ(c.percentOpacity, 0.96);
    EXPECT_EQ(c.weekColor, kOcean.usageDisplayColor());

    c = codex_orbit_budget::smallContent(allowances(0.005, std::nullopt), kNow, {170, 170}, kOriginal, halfWidths);
    EXPECT_EQ(c.percentDigits, QStringLiteral("1"));
    c = codex_orbit_budget::smallContent(allowances(-0.2, std::nullopt), kNow, {170, 170}, kOriginal, halfWidths);
    EXPECT_EQ(c.percentDigits, QStringLiteral("0"));

    // A five-hour allowance: the session row and the smaller rings.
    c = codex_orbit_budget::smallContent(allowances(0.4, 0.66), kNow, {170, 170}, kOriginal, halfWidths);
    EXPECT_TRUE(c.showsSession);
    EXPECT_EQ(c.sessionText, QStringLiteral("66%"));
    EXPECT_EQ(c.sessionOpacity, 0.9);
    EXPECT_NEAR(c.layout.ringDiameter, 116, 1e-9);
    EXPECT_EQ(c.rings.size(), 2);

    // Too narrow for the title: the symbol stands in. "Orbit Budget" and "used" take 96 points and
    // the two gaps 8 × scale; the header is the width less 28 × scale.
    c = codex_orbit_budget::smallContent(allowances(0.4, 0.66), kNow, {124, 300}, kOriginal, sixPoints);
    EXPECT_FALSE(c.showsHeaderSymbol);
    EXPECT_EQ(c.headerText, QStringLiteral("Orbit Budget"));
    c = codex_orbit_budget::smallContent(allowances(0.4, 0.66), kNow, {120, 300}, kOriginal, sixPoints);
    EXPECT_TRUE(c.showsHeaderSymbol);
    EXPECT_TRUE(c.headerText.isEmpty());

    // A current snapshot whose window has reset counts as stale: the last-known text, then "used".
    CodexUsageSnapshot stale = allowances(0.4, std::nullopt);
    stale.windows[0].resetAtEpochSeconds = kNow - 60;
    stale.generatedAtEpochSeconds = kNow - 2 * 3600;
    c = codex_orbit_budget::smallContent(stale, kNow, {120, 300}, kOriginal, sixPoints);
    EXPECT_TRUE(c.stale);
    EXPECT_EQ(c.headerText, QStringLiteral("Last known · 2h ago"));
    EXPECT_FALSE(c.showsHeaderSymbol);
    EXPECT_EQ(c.usedText, QStringLiteral("used"));

    // 0 × 0: the header is one point wide.
    c = codex_orbit_budget::smallContent(snapshot({}), kNow, {0, 0}, kOriginal, halfWidths);
    EXPECT_EQ(c.headerWidth, 1);
    EXPECT_NEAR(c.layout.scale, 1.0 / 170, 1e-12);
}

TEST(CodexOrbitBudget, ASmallSurfaceWithoutASizeMeasuresNoTextAndShowsTheSymbol)
{
    // The view model's first pass comes before its view has a size. Nothing measured there is
    // drawn: the title is not measured in a font of a fraction of a pixel, and the symbol stands
    // in. Once the size comes, the title is measured and shown again where it fits.
    int measured = 0;
    const CodexOrbitTextWidth counting = [&](const QString& text, double pointSize) {
        ++measured;
        return text.size() * pointSize / 2;
    };
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(170, 0), QSizeF(0, 170), QSizeF(0.5, 300)}) {
        measured = 0;
        const VelmoraOrbitBudgetSmallContent c =
            codex_orbit_budget::smallContent(allowances(0.4, 0.66), kNow, size, kOriginal, counting);
        EXPECT_EQ(measured, 0) << size.width() << " x " << size.height();
        EXPECT_TRUE(c.showsHeaderSymbol) << size.width() << " x " << size.height();
        EXPECT_TRUE(c.headerText.isEmpty()) << size.width() << " x " << size.height();
    }
    measured = 0;
    const VelmoraOrbitBudgetSmallContent sized =
        codex_orbit_budget::smallContent(allowances(0.4, 0.66), kNow, {170, 170}, kOriginal, counting);
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(sized.headerText, QStringLiteral("Orbit Budget"));
    EXPECT_FALSE(sized.showsHeaderSymbol);
}

} // namespace
} // namespace velmora
