/*
 * Pins the shared colours and the rules that pick a colour from them. The palette accessors, the
 * entry list and the QML singletons are compared with literal components or with each other, so a
 * change of value or order in one place shows up. Task snapshots built by small helpers go through
 * the status colour function with an explicit time, which keeps freshness independent of the
 * clock. The contrast tests tie the two together: the text colour chosen for a fill, and the
 * status colours on the dark pages, must reach the minimum text contrast.
 */
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_palette_singleton.h"
#include "model/numeric_extremes.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <cmath>
#include <limits>
#include <string>

using namespace velmora;

namespace {

// QColor keeps 16 bits a component.
constexpr double kTolerance = 1.0 / 65535;

// Checks the spec as well as the numbers, since QColor::fromRgbF() switches to the extended RGB
// spec for colour components outside 0 to 1, and an invalid colour has a spec of its own. The
// label goes into each message, as one helper serves many rows.
void expectComponents(const QColor& color, double r, double g, double b, double a, const std::string& what)
{
    EXPECT_EQ(color.spec(), QColor::Rgb) << what;
    EXPECT_NEAR(color.redF(), r, kTolerance) << what;
    EXPECT_NEAR(color.greenF(), g, kTolerance) << what;
    EXPECT_NEAR(color.blueF(), b, kTolerance) << what;
    EXPECT_NEAR(color.alphaF(), a, kTolerance) << what;
}

CodexTaskSnapshot paletteTask(CodexTaskPhase phase, std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task");
    t.phase = phase;
    t.observation = observation;
    return t;
}

// The default window of 60 s is the one length taskStatusColor() trusts; the tests pass 59 and 61
// to fall just beside it.
AgentTaskObservation observedFresh(std::int64_t at, std::int64_t freshFor = 60) { return {at, at + freshFor}; }

} // namespace

TEST(VelmoraPalette, EveryEntryHasItsComponentsAndOpacity)
{
    struct Row {
        const char* name;
        const QColor& color;
        double r, g, b, a;
    };
    const double n = 255.0;
    // The order matters, because row i is matched with entry i below. A new palette colour needs
    // its row at the same place here as in entries().
    const Row rows[] = {
        {"canvas", VelmoraPalette::canvas(), 0.02, 0.024, 0.032, 1},
        {"panel", VelmoraPalette::panel(), 0.071, 0.082, 0.106, 1},
        {"panelRaised", VelmoraPalette::panelRaised(), 0.098, 0.118, 0.149, 1},
        {"accent", VelmoraPalette::accent(), 0.208, 0.784, 0.957, 1},
        {"blue", VelmoraPalette::blue(), 0.184, 0.549, 1.0, 1},
        {"green", VelmoraPalette::green(), 0.188, 0.82, 0.345, 1},
        {"amber", VelmoraPalette::amber(), 1.0, 0.624, 0.039, 1},
        {"violet", VelmoraPalette::violet(), 0.749, 0.353, 0.949, 1},
        {"red", VelmoraPalette::red(), 1.0, 0.271, 0.227, 1},
        {"muted", VelmoraPalette::muted(), 0.388, 0.416, 0.459, 1},
        {"rose", VelmoraPalette::rose(), 1.0, 0.23, 0.28, 1},
        {"cyan", VelmoraPalette::cyan(), 100 / n, 210 / n, 255 / n, 1},
        {"codexTint", VelmoraPalette::codexTint(), 100 / n, 210 / n, 255 / n, 1},
        {"grokTint", VelmoraPalette::grokTint(), 255 / n, 159 / n, 10 / n, 1},
        {"claudeTint", VelmoraPalette::claudeTint(), 0.88, 0.46, 0.34, 1},
        {"guidanceText", VelmoraPalette::guidanceText(), 245 / n, 244 / n, 252 / n, 1},
        {"guidanceSecondaryText", VelmoraPalette::guidanceSecondaryText(), 206 / n, 203 / n, 222 / n, 1},
        {"guidanceBlue", VelmoraPalette::guidanceBlue(), 73 / n, 163 / n, 1, 1},
        {"guidanceGold", VelmoraPalette::guidanceGold(), 239 / n, 208 / n, 119 / n, 1},
        {"guidanceHairline", VelmoraPalette::guidanceHairline(), 229 / n, 233 / n, 1, 0.15},
        {"guidanceSurface", VelmoraPalette::guidanceSurface(), 23 / n, 27 / n, 35 / n, 1},
        {"guidanceAqua", VelmoraPalette::guidanceAqua(), 97 / n, 223 / n, 235 / n, 1},
        {"guidancePeach", VelmoraPalette::guidancePeach(), 1, 179 / n, 115 / n, 1},
    };
    // The list of entries names every accessor once, in the same order, with the same colour.
    const auto& entries = VelmoraPalette::entries();
    // Stops here if the counts differ: with fewer entries the loop would index past their end,
    // with more it would leave some unchecked.
    ASSERT_EQ(entries.size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        expectComponents(row.color, row.r, row.g, row.b, row.a, row.name);
        EXPECT_STREQ(entries[qsizetype(i)].name, row.name);
        EXPECT_EQ(entries[qsizetype(i)].color, row.color) << row.name;
        // The only translucent entry is the hairline.
        EXPECT_EQ(row.color.alphaF() == 1.0, std::string(row.name) != "guidanceHairline") << row.name;
    }
    // Each accessor hands out one shared value.
    EXPECT_EQ(&VelmoraPalette::canvas(), &VelmoraPalette::canvas());
    // Two separate entries holding the platform's cyan.
    EXPECT_NE(&VelmoraPalette::cyan(), &VelmoraPalette::codexTint());
    EXPECT_EQ(VelmoraPalette::cyan(), VelmoraSystemColor::cyan());
    EXPECT_EQ(VelmoraPalette::grokTint(), VelmoraSystemColor::orange());
}

TEST(VelmoraPalette, RoseRingHasFourColoursThatCloseTheCircle)
{
    const QList<QColor>& ring = VelmoraPalette::roseRing();
    ASSERT_EQ(ring.size(), 4);
    expectComponents(ring[0], 0.86, 0.1, 0.18, 1, "first");
    EXPECT_EQ(ring[1], VelmoraPalette::rose());
    expectComponents(ring[2], 1.0, 0.39, 0.38, 1, "third");
    // Repeating the first colour at the end lets a gradient around a circle meet itself without a
    // seam.
    EXPECT_EQ(ring[3], ring[0]);
    EXPECT_EQ(&VelmoraPalette::roseRing(), &ring);
}

TEST(VelmoraPalette, ComponentsOutsideTheUnitRangeClamp)
{
    struct Row {
        double in;
        double out;
    };
    // NaN compares false with everything, so a plain minimum and maximum can let it through or
    // turn it into either bound; here it has to end as 0, while the infinities go to the bound on
    // their side.
    const Row rows[] = {{0.5, 0.5}, {-0.25, 0}, {1.75, 1}, {kNaN, 0}, {kInf, 1}, {-kInf, 0}, {0, 0}, {1, 1}};
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.in);
        const QColor color = srgbColor(row.in, row.in, row.in, row.in);
        // An opacity outside 0 to 1 makes QColor::fromRgbF() return an invalid colour, which is
        // what clamping beforehand prevents.
        ASSERT_TRUE(color.isValid()) << what;
        expectComponents(color, row.out, row.out, row.out, row.out, what);
    }
    // Each component clamps on its own.
    expectComponents(srgbColor(-1, 0.25, 2, kNaN), 0, 0.25, 1, 0, "mixed");
}

// Walks the three things the choice rests on: the phase, whether there is an observation, and
// where now lies against its window. For a task observed at t, t + 59 is still inside and t + 60
// is not, and a now before the observation counts as inside.
TEST(TaskStatusColor, PhaseAndFreshnessDecide)
{
    const std::int64_t t = 1'700'000'000;
    struct Row {
        const char* what;
        CodexTaskSnapshot task;
        std::int64_t now;
        const QColor& expected;
    };
    // The limits are tested in pairs, one value that still counts and the next that does not: kMax
    // - 3600 against kMax - 3599 for the latest observation time, 0 against -1 for the earliest.
    // Moving a limit means moving both rows of its pair.
    const Row rows[] = {
        // Without an observation the phase decides at any time.
        {"thinking, no observation", paletteTask(CodexTaskPhase::thinking), 0, VelmoraSystemColor::blue()},
        {"thinking, no observation, far future", paletteTask(CodexTaskPhase::thinking), kMax, VelmoraSystemColor::blue()},
        {"idle, no observation", paletteTask(CodexTaskPhase::idle), t, VelmoraSystemColor::white()},
        {"requires input, no observation", paletteTask(CodexTaskPhase::requiresInput), t, VelmoraSystemColor::orange()},
        // Fresh until exactly 60 s after the observation.
        {"complete, one second left", paletteTask(CodexTaskPhase::complete, observedFresh(t)), t + 59, VelmoraSystemColor::green()},
        {"complete, at fresh-until", paletteTask(CodexTaskPhase::complete, observedFresh(t)), t + 60, VelmoraPalette::muted()},
        {"complete, before the observation", paletteTask(CodexTaskPhase::complete, observedFresh(t)), t - 100,
         VelmoraSystemColor::green()},
        {"error, fresh", paletteTask(CodexTaskPhase::error, observedFresh(t)), t + 1, VelmoraSystemColor::red()},
        {"idle, fresh", paletteTask(CodexTaskPhase::idle, observedFresh(t)), t, VelmoraSystemColor::white()},
        // A fresh-until other than observed + 60 is never trusted.
        {"fresh for 59 s", paletteTask(CodexTaskPhase::thinking, observedFresh(t, 59)), t, VelmoraPalette::muted()},
        {"fresh for 61 s", paletteTask(CodexTaskPhase::thinking, observedFresh(t, 61)), t, VelmoraPalette::muted()},
        // Observation times outside [0, max − 3600].
        {"observed before 1970", paletteTask(CodexTaskPhase::thinking, observedFresh(-1)), -100, VelmoraPalette::muted()},
        {"observed at 0", paletteTask(CodexTaskPhase::thinking, observedFresh(0)), 0, VelmoraSystemColor::blue()},
        {"observed at the latest time", paletteTask(CodexTaskPhase::thinking, observedFresh(kMax - 3600)), kMax - 3600,
         VelmoraSystemColor::blue()},
        {"observed after the latest time", paletteTask(CodexTaskPhase::thinking, observedFresh(kMax - 3599)), kMax - 3599,
         VelmoraPalette::muted()},
        // Unknown stays muted even while fresh.
        {"unknown, fresh", paletteTask(CodexTaskPhase::unknown, observedFresh(t)), t, VelmoraPalette::muted()},
        {"unknown, no observation", paletteTask(CodexTaskPhase::unknown), t, VelmoraPalette::muted()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(taskStatusColor(row.task, row.now), row.expected) << row.what;
    // The phase colours are the platform's, not the palette's look-alikes.
    EXPECT_NE(VelmoraSystemColor::blue(), VelmoraPalette::blue());
    EXPECT_NE(VelmoraSystemColor::green(), VelmoraPalette::green());
}

// The ratio is the lighter luminance plus 0.05 over the darker plus 0.05, hence 1.05 / 0.05 = 21
// for white and black in either order. The greys 0x77 and 0x76 lie on the two sides of 4.5, one
// step apart.
TEST(PaletteContrast, RatiosFollowRelativeLuminance)
{
    struct Row {
        QColor a;
        QColor b;
        double ratio;
    };
    const Row rows[] = {
        {Qt::white, Qt::black, 21},
        {Qt::black, Qt::white, 21},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.4781},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.5415},
        {VelmoraPalette::muted(), VelmoraPalette::muted(), 1},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(contrastRatio(row.a, row.b), row.ratio, 1e-3) << row.a.name().toStdString();
    EXPECT_NEAR(relativeLuminance(Qt::white), 1, 1e-12);
    EXPECT_NEAR(relativeLuminance(Qt::black), 0, 1e-12);
}

TEST(PaletteContrast, LegibleTextReadsOnEveryOpaqueColour)
{
    // Every opaque entry and every phase colour as a fill, and a sweep of greys and hues through the
    // whole range, including the grey where white and the canvas read equally (about 4.5:1).
    QList<QColor> fills;
    for (const auto& entry : VelmoraPalette::entries()) {
        // A translucent fill has no contrast of its own, as it depends on what lies behind it, so
        // the hairline is left out.
        if (entry.color.alpha() == 255)
            fills.append(entry.color);
    }
    for (const QColor& c : {VelmoraSystemColor::white(), VelmoraSystemColor::blue(), VelmoraSystemColor::green(),
                            VelmoraSystemColor::orange(), VelmoraSystemColor::red()})
        fills.append(c);
    // 255 is a multiple of 3, so the sweep reaches both black and white.
    for (int v = 0; v <= 255; v += 3) {
        fills.append(QColor(v, v, v));
        // Red rises while green falls and blue wraps round: v = 3 gives (3, 252, 21), v = 255
        // gives (255, 0, 249).
        fills.append(QColor(v, 255 - v, (v * 7) % 256));
    }
    for (const QColor& fill : fills) {
        const QColor text = legibleTextColor(fill);
        EXPECT_GE(contrastRatio(text, fill), kMinimumTextContrast) << fill.name().toStdString();
        // There are only two answers, so each fill must reach the minimum with one of them; with a
        // lighter canvas colour the middle greys could fail with both.
        EXPECT_TRUE(text == VelmoraSystemColor::white() || text == VelmoraPalette::canvas());
    }
    // Dark fills take white text, light ones the canvas colour.
    EXPECT_EQ(legibleTextColor(VelmoraPalette::panel()), VelmoraSystemColor::white());
    EXPECT_EQ(legibleTextColor(VelmoraPalette::amber()), VelmoraPalette::canvas());
    // Text in the platform's phase colours reads on the dark pages it is drawn on.
    for (const QColor& background : {VelmoraPalette::canvas(), VelmoraPalette::panel()}) {
        // Here the colour is the text and the page is given, so a page colour that is made lighter
        // can fail without any status colour changing.
        for (const QColor& c : {VelmoraSystemColor::white(), VelmoraSystemColor::blue(), VelmoraSystemColor::green(),
                                VelmoraSystemColor::orange(), VelmoraSystemColor::red(), VelmoraPalette::accent()})
            EXPECT_GE(contrastRatio(c, background), kMinimumTextContrast) << c.name().toStdString();
    }
}

TEST(VelmoraPaletteSingleton, ExposesTheSharedValues)
{
    VelmoraPaletteSingleton palette;
    EXPECT_EQ(palette.canvas(), VelmoraPalette::canvas());
    EXPECT_EQ(palette.guidanceHairline(), VelmoraPalette::guidanceHairline());
    // The ring reaches QML as a list of variants, so each colour has to be unpacked with
    // value<QColor>().
    const QVariantList ring = palette.roseRing();
    ASSERT_EQ(ring.size(), 4);
    EXPECT_EQ(ring[1].value<QColor>(), VelmoraPalette::rose());
    VelmoraSystemColorsSingleton system;
    EXPECT_EQ(system.orange(), VelmoraSystemColor::orange());
}
