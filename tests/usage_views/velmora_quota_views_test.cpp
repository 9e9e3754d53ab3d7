/*
 * Builds quota snapshots in memory and compares the plain content values computed from them,
 * without a QML scene. The small helpers make one window, a window with credit amounts and a whole
 * snapshot. The tests pass these to the list content, the orbit metrics and the orbit content, the
 * last of which falls back to a compact list when there is nothing to draw in rings. Time and time
 * zone are handed in with every request, and the fixture controls the language, so texts and dates
 * can be compared exactly.
 */
#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/velmora_quota_views.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <limits>

namespace velmora {
namespace {

using namespace usage_fixtures;

const VelmoraWidgetColorPreferences kQuotaOriginal = VelmoraWidgetColorPreferences::defaults();
// A fixed zone keeps the formatted times independent of the machine's own.
const QTimeZone kUTC = QTimeZone::utc();

// The id doubles as the label, so expected texts can use it directly. The share is stored as
// given: tests pass values below 0, above 1 and not-a-number to see how the views limit them.
// Without a reset time the window has no reset line.
AgentUsageQuotaWindow quota(const QString& id, double used, std::optional<std::int64_t> reset = std::nullopt)
{
    AgentUsageQuotaWindow w;
    w.id = id;
    w.label = id;
    w.usedFraction = used;
    w.resetAtEpochSeconds = reset;
    return w;
}

AgentUsageQuotaWindow credits(const QString& id, double used, double total)
{
    // The share follows from the amounts, for example 300 of 500 gives 0.6, so the total must not
    // be zero.
    AgentUsageQuotaWindow w = quota(id, used / total);
    w.usedAmount = used;
    w.totalAmount = total;
    w.unit = AgentUsageQuotaUnit::credits;
    return w;
}

// Has quota windows but no pace windows. It is dated 600 seconds before kNow, which is where "10m
// ago" and the expected update times come from.
CodexUsageSnapshot quotas(const QList<AgentUsageQuotaWindow>& windows)
{
    CodexUsageSnapshot s = snapshot({}, QStringLiteral("Cursor"));
    s.quotaWindows = windows;
    s.generatedAtEpochSeconds = kNow - 600;
    return s;
}

VelmoraQuotaWindowsContent listOf(const CodexUsageSnapshot& usage, int maximum, bool compact = false,
                                  std::int64_t now = kNow)
{
    return velmora_quota_views::windowsContent({usage, maximum, compact, now, kUTC});
}

// Texts are expected in English unless a test chooses another language first.
class VelmoraQuotaViewsTest : public test_support::LanguageTest {};

TEST_F(VelmoraQuotaViewsTest, ListRowsCountAndUpdateLine)
{
    const std::int64_t reset = kNow + 3 * 3600;
    // Carries an expiry but no reset time, while the first window is the other way round, so each
    // line can be checked for appearing without its counterpart.
    AgentUsageQuotaWindow expiring = quota(QStringLiteral("bonus"), 0.25);
    expiring.expiresAtEpochSeconds = kNow + 86400;
    const CodexUsageSnapshot usage =
        quotas({quota(QStringLiteral("five"), 0.4, reset), quota(QStringLiteral("week"), 1.3), expiring});

    struct Row {
        int maximum;
        bool compact;
        int rows;
        const char* more;
    };
    // A maximum above the number of windows shows all three and no count. Zero and negative maxima
    // show no rows and count every window as left out, so -4 gives "+3" and not "+7".
    const Row rows[] = {
        {12, false, 3, ""},
        {1, false, 1, "+2 more in Velmora"},
        {0, false, 0, "+3 more in Velmora"},
        {-4, false, 0, "+3 more in Velmora"},
        {3, true, 3, ""},
    };
    for (const Row& row : rows) {
        const VelmoraQuotaWindowsContent c = listOf(usage, row.maximum, row.compact);
        EXPECT_EQ(c.rows.size(), row.rows) << row.maximum;
        EXPECT_EQ(c.moreText, QString::fromUtf8(row.more)) << row.maximum;
        EXPECT_EQ(c.spacing, row.compact ? 8 : 14);
        EXPECT_EQ(c.title, QStringLiteral("Cursor"));
        EXPECT_TRUE(c.hasUsage);
        // The update line holds the time of day alone, formatted from the snapshot's own time and
        // not from now.
        EXPECT_EQ(c.updateText, QStringLiteral("Updated ") + locale_format::dateText(kNow - 600, u"jmm", QLocale(QStringLiteral("en")), kUTC));
    }
    const VelmoraQuotaWindowsContent full = listOf(usage, 12);
    EXPECT_EQ(full.rows[0].usageText, QStringLiteral("40% used"));
    EXPECT_EQ(full.rows[0].resetText,
              QStringLiteral("Resets ") + locale_format::dateText(reset, u"yMMMdjmm", QLocale(QStringLiteral("en")), kUTC));
    EXPECT_TRUE(full.rows[0].expiryText.isEmpty());
    EXPECT_TRUE(full.rows[2].resetText.isEmpty());
    EXPECT_FALSE(full.rows[2].expiryText.isEmpty());
    // Above 1 the bar is full and the text says the real share.
    EXPECT_EQ(full.rows[1].progress, 1.0);
    // The bar's progress is cut to 1 but the text is not: 1.3 reads as 130%.
    EXPECT_EQ(full.rows[1].usageText, QStringLiteral("130% used"));
    // The compact form has no reset or expiry lines.
    const VelmoraQuotaWindowsContent compact = listOf(usage, 12, true);
    EXPECT_TRUE(compact.rows[0].resetText.isEmpty());
    EXPECT_TRUE(compact.rows[2].expiryText.isEmpty());
}

TEST_F(VelmoraQuotaViewsTest, DatesFollowTheApplicationLanguage)
{
    const std::int64_t reset = kNow + 3 * 3600;
    const CodexUsageSnapshot usage = quotas({quota(QStringLiteral("five"), 0.4, reset)});
    // Has to come before the content is built, because the texts are made at that moment.
    choose(QStringLiteral("ja"));
    const VelmoraQuotaWindowsContent c = listOf(usage, 12);
    const QLocale ja(QStringLiteral("ja"));
    const QString when = locale_format::dateText(reset, u"yMMMdjmm", ja, kUTC);
    // Makes sure that the expected date really is in Japanese, as the comparison below uses the
    // same formatter and would agree with itself in any language.
    EXPECT_TRUE(when.contains(QStringLiteral("月"))) << when.toStdString();
    EXPECT_EQ(c.rows[0].resetText, localizedFormat(u"Resets %@", {when}));
    // Shows that a translation was found; the equality above would also hold if both sides fell
    // back to the English pattern.
    EXPECT_NE(c.rows[0].resetText, QStringLiteral("Resets ") + when);
    EXPECT_EQ(listOf(usage, 0).moreText, localizedFormat(u"+%@ more in Velmora", {QStringLiteral("1")}));
}

TEST_F(VelmoraQuotaViewsTest, StaleAndUnavailableSnapshots)
{
    // Stale: the time of day at which the snapshot was made, not its age.
    CodexUsageSnapshot stale = quotas({quota(QStringLiteral("five"), 0.4, kNow - 10)});
    // The window's reset lies 10 seconds in the past, which makes the usage stale while its rows
    // could still be listed.
    const VelmoraQuotaWindowsContent c = listOf(stale, 12);
    EXPECT_EQ(c.updateText,
              QStringLiteral("Last known · ") + locale_format::dateText(kNow - 600, u"jmm", QLocale(QStringLiteral("en")), kUTC));

    CodexUsageSnapshot unavailable = quotas({quota(QStringLiteral("five"), 0.4)});
    unavailable.availability = CodexUsageAvailability::unavailable;
    // Without a source there is no provider name, so the title is the general one. The window is
    // still in the snapshot, yet no row may be shown.
    unavailable.source.reset();
    VelmoraQuotaWindowsContent u = listOf(unavailable, 12);
    EXPECT_FALSE(u.hasUsage);
    EXPECT_EQ(u.title, QStringLiteral("Provider usage"));
    EXPECT_EQ(u.message, QStringLiteral("Usage unavailable"));
    EXPECT_TRUE(u.rows.isEmpty());
    EXPECT_TRUE(u.updateText.isEmpty());
    unavailable.availability = CodexUsageAvailability::error;
    // A message in the snapshot takes the place of the general "Usage unavailable".
    unavailable.message = QStringLiteral("Sign in to Cursor");
    u = listOf(unavailable, 12);
    EXPECT_EQ(u.message, QStringLiteral("Sign in to Cursor"));
}

TEST_F(VelmoraQuotaViewsTest, OrbitMetrics)
{
    struct Row {
        int visible, total;
        bool remaining;
        double w, h;
        VelmoraQuotaOrbitMetrics expected;
    };
    // The footer heights fit 20 per ring after the first, 18 for the amounts and 18 for the count
    // of windows left out: the second row has 3 * 20 + 18 + 18 = 96. The inner fraction falls from
    // 0.75 by 0.1 per ring down to its floor. In the first row the ring is min(136, 129.2) = 129.2
    // and its centre lies at 142 / 2 + 28 = 99.
    const Row rows[] = {
        // One window without amounts: no footer.
        {1, 1, false, 170, 170, {0, std::min(170.0 - 34, 0.76 * 170), 0.65, (170 - 28) / 2.0 + 28}},
        // Four of six, the primary with credit amounts.
        {4, 6, true, 364, 382, {96, std::min(382.0 - 34 - 96, 0.76 * 364), 0.35, (382 - 28 - 96) / 2.0 + 28}},
        // No rings at all: the centre still shows the primary window.
        {0, 3, false, 170, 170, {18, 170 - 34 - 18, 0.75, (170 - 28 - 18) / 2.0 + 28}},
        // Seven rings: the inner fraction stops at 0.32; a tiny size keeps a ring of 1 point.
        {7, 7, false, 20, 20, {120, 1, 0.32, (20 - 28 - 120) / 2.0 + 28}},
    };
    for (const Row& row : rows) {
        const VelmoraQuotaOrbitMetrics m = velmora_quota_views::orbitMetrics(row.visible, row.total, row.remaining, {row.w, row.h});
        EXPECT_NEAR(m.footerHeight, row.expected.footerHeight, 1e-9) << row.visible;
        EXPECT_NEAR(m.ringSize, row.expected.ringSize, 1e-9) << row.visible;
        EXPECT_NEAR(m.innerFraction, row.expected.innerFraction, 1e-9) << row.visible;
        EXPECT_NEAR(m.ringCenterY, row.expected.ringCenterY, 1e-9) << row.visible;
    }
}

TEST_F(VelmoraQuotaViewsTest, OrbitRingsCentreAndFooter)
{
    // The first window is the primary one. The shares of -0.1 and 1.5 are there for the limits of
    // the arcs, and six windows with room for four leave two to be counted.
    const CodexUsageSnapshot usage =
        quotas({credits(QStringLiteral("pro"), 300, 500), quota(QStringLiteral("five"), 0.2), quota(QStringLiteral("week"), -0.1),
                quota(QStringLiteral("extra"), 1.5), quota(QStringLiteral("e5"), 0.1), quota(QStringLiteral("e6"), 0.1)});
    const VelmoraQuotaOrbitContent c = velmora_quota_views::orbitContent({usage, 4, false, kNow, kUTC}, {364, 382}, kQuotaOriginal);
    ASSERT_TRUE(c.showsOrbit);
    const double s = c.metrics.ringSize;
    ASSERT_EQ(c.rings.size(), 4);
    // Each ring is smaller than the one outside it by 0.17 of the full size.
    const double diameters[] = {1, 0.83, 0.66, 0.49};
    // 300 of 500 gives 0.6; -0.1 is raised to 0 and 1.5 cut to 1, so an arc stays between nothing
    // and a full circle.
    const double arcs[] = {0.6, 0.2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        // The inset applies on both sides, so the diameter is the full size less twice the inset.
        EXPECT_NEAR(s - 2 * c.rings[i].inset, diameters[i] * s, 1e-9) << i;
        EXPECT_NEAR(c.rings[i].lineWidth, 0.055 * s, 1e-9);
        EXPECT_NEAR(c.rings[i].arcFraction, arcs[i], 1e-12) << i;
        EXPECT_EQ(c.rings[i].arcColors, QList<QColor>{i == 0 ? VelmoraPalette::accent() : VelmoraPalette::rose()}) << i;
        EXPECT_EQ(c.rings[i].shadowRadius, 0);
    }
    EXPECT_EQ(c.percentText, QStringLiteral("60%"));
    EXPECT_EQ(c.primaryLabel, QStringLiteral("pro"));
    EXPECT_NEAR(c.readoutWidth, 0.35 * s, 1e-9);
    // 0.45 * 0.35 = 0.1575 is below the cap of 0.25, so the width of the readout decides the size,
    // which is then held between 11 and 64.
    EXPECT_NEAR(c.percentFontSize, std::max(std::min(s * std::min(0.45 * 0.35, 0.25), 64.0), 11.0), 1e-9);
    EXPECT_EQ(c.titleText, QStringLiteral("Orbit Budget"));
    EXPECT_EQ(c.usedText, QStringLiteral("used"));
    // One line for the primary's amounts, three for the other rings and one for the two windows
    // left out.
    ASSERT_EQ(c.footerLines.size(), 5);
    EXPECT_EQ(c.footerLines[0], QStringLiteral("300 / 500 credits used"));
    EXPECT_EQ(c.footerLines[1], QStringLiteral("five · 20% used"));
    EXPECT_EQ(c.footerLines[4], QStringLiteral("+2 more in Velmora"));

    // A primary share of 1.5 reads 150 while its arc is a full circle; not a number draws a dash.
    const VelmoraQuotaOrbitContent over =
        velmora_quota_views::orbitContent({quotas({quota(QStringLiteral("a"), 1.5)}), 1, false, kNow, kUTC}, {170, 170}, kQuotaOriginal);
    EXPECT_EQ(over.percentText, QStringLiteral("150%"));
    EXPECT_EQ(over.rings[0].arcFraction, 1);
    // A single window without amounts has nothing to add to the centre, so there is no footer.
    EXPECT_TRUE(over.footerLines.isEmpty());
    const VelmoraQuotaOrbitContent nan = velmora_quota_views::orbitContent(
        {quotas({quota(QStringLiteral("a"), std::numeric_limits<double>::quiet_NaN())}), 1, false, kNow, kUTC}, {170, 170},
        kQuotaOriginal);
    EXPECT_EQ(nan.percentText, QStringLiteral("—"));
    // Not-a-number compares false with everything, so limiting to 0 and 1 needs care; the arc has
    // to come out empty.
    EXPECT_EQ(nan.rings[0].arcFraction, 0);

    // No rings: the centre and the count of every window remain.
    const VelmoraQuotaOrbitContent none = velmora_quota_views::orbitContent({usage, 0, false, kNow, kUTC}, {364, 382}, kQuotaOriginal);
    EXPECT_TRUE(none.rings.isEmpty());
    EXPECT_EQ(none.percentText, QStringLiteral("60%"));
    // All six are counted, including the primary window, although the centre still shows its
    // share.
    EXPECT_EQ(none.footerLines.last(), QStringLiteral("+6 more in Velmora"));
    EXPECT_NEAR(none.metrics.innerFraction, 0.75, 1e-9);
}

TEST_F(VelmoraQuotaViewsTest, OrbitFallsBackToTheCompactList)
{
    CodexUsageSnapshot usage = quotas({quota(QStringLiteral("five"), 0.4, kNow + 100)});
    // The windows are still present, but the error alone is enough to give up the rings for the
    // list.
    usage.availability = CodexUsageAvailability::error;
    VelmoraQuotaOrbitContent c = velmora_quota_views::orbitContent({usage, 2, false, kNow, kUTC}, {170, 170}, kQuotaOriginal);
    EXPECT_FALSE(c.showsOrbit);
    EXPECT_EQ(c.fallback.message, QStringLiteral("Usage unavailable"));
    EXPECT_TRUE(c.rings.isEmpty());

    c = velmora_quota_views::orbitContent({quotas({}), 2, false, kNow, kUTC}, {170, 170}, kQuotaOriginal);
    EXPECT_FALSE(c.showsOrbit);
    // 8 is the compact list's spacing, so an available snapshot without windows takes the same
    // fallback.
    EXPECT_EQ(c.fallback.spacing, 8);

    // Stale with windows: still the orbit, with the last-known title.
    CodexUsageSnapshot stale = quotas({quota(QStringLiteral("five"), 0.4, kNow - 1)});
    c = velmora_quota_views::orbitContent({stale, 2, false, kNow, kUTC}, {170, 170}, kQuotaOriginal);
    EXPECT_TRUE(c.showsOrbit);
    // The orbit's title gives the age, 600 seconds or 10 minutes, where the list gives the time of
    // day.
    EXPECT_EQ(c.titleText, QStringLiteral("Last known · 10m ago"));

    // Another colour scheme: the preference's usage colour on the outer ring.
    const VelmoraWidgetColorPreferences ocean = VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
    c = velmora_quota_views::orbitContent({quotas({quota(QStringLiteral("a"), 0.5)}), 1, false, kNow, kUTC}, {170, 170}, ocean);
    EXPECT_EQ(c.usageColor, ocean.usageDisplayColor());
    EXPECT_EQ(c.rings[0].arcColors.first(), ocean.usageDisplayColor());
}

TEST_F(VelmoraQuotaViewsTest, TheOrbitLabelBreaksBetweenWordsOnlyInEveryLanguage)
{
    EXPECT_EQ(velmora_quota_views::lineBreakWords(QStringLiteral("Included usage")),
              (QStringList{QStringLiteral("Included"), QStringLiteral("usage")}));
    // The primary window's label in the centre of a medium orbit whose footer counts the windows left
    // out, and of the smaller and larger ones.
    const QSizeF sizes[] = {{364, 170}, {170, 170}, {364, 382}};
    // Paired with the sizes by index: the medium card shows two rings, the small one and the large
    // one four.
    const int visible[] = {2, 1, 4};
    for (VelmoraLanguage lang : velmora_language::allCases()) {
        const QString code = rawValue(lang);
        ASSERT_TRUE(language->choose(code));
        for (int i = 0; i < 3; ++i) {
            AgentUsageQuotaWindow included = credits(QStringLiteral("included"), 300, 500);
            // The label is the English text that the translations are looked up by, so the drawn
            // label can be compared with localizedText.
            included.label = QStringLiteral("Included usage");
            const VelmoraQuotaOrbitContent c = velmora_quota_views::orbitContent(
                {quotas({included, quota(QStringLiteral("week"), 0.2), quota(QStringLiteral("five"), 0.1),
                          quota(QStringLiteral("fast"), 0.1), quota(QStringLiteral("slow"), 0.1),
                          quota(QStringLiteral("tab"), 0.1)}),
                 visible[i], false, kNow, kUTC},
                sizes[i], kQuotaOriginal);
            ASSERT_TRUE(c.showsOrbit);
            SCOPED_TRACE(code.toStdString() + " " + c.primaryLabel.toStdString() + " in " + std::to_string(c.readoutWidth));
            EXPECT_EQ(c.primaryLabel, localizedText(u"Included usage"));
            EXPECT_LE(c.primaryLabelSize, 11);
            EXPECT_GE(c.primaryLabelSize, 1);
            // Every word whole on its line at the size the label is drawn at.
            QFont font = QGuiApplication::font();
            // The measuring font has to match the one the label is drawn with: the application's
            // font at the same pixel size.
            font.setPixelSize(c.primaryLabelSize);
            const QFontMetricsF metrics(font);
            for (const QString& word : velmora_quota_views::lineBreakWords(c.primaryLabel))
                EXPECT_LE(metrics.horizontalAdvance(word), c.readoutWidth) << word.toStdString();
            // No smaller than it must be: one point larger a word would not fit.
            if (c.primaryLabelSize < 11) {
                // Together with the check above this makes the size the largest that fits: at 9,
                // say, every word fits, and at 10 at least one is wider than the readout. At 11
                // the upper limit applies and there is nothing to prove.
                font.setPixelSize(c.primaryLabelSize + 1);
                const QFontMetricsF larger(font);
                const QStringList words = velmora_quota_views::lineBreakWords(c.primaryLabel);
                EXPECT_TRUE(std::any_of(words.cbegin(), words.cend(),
                                        [&](const QString& w) { return larger.horizontalAdvance(w) > c.readoutWidth; }));
            }
        }
    }
}

} // namespace
} // namespace velmora
