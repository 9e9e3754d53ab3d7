/*
 * Checks the text, colour and size decisions behind the usage header and the view shown when usage
 * is missing. The header takes two times: the one stored in it decides whether usage is available,
 * the one passed to content decides the colour. The remaining percentage and the pace colour are
 * also checked on their own, since the header builds on them. Expected texts are English except in
 * the last test, which switches the language first.
 */
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_unavailable_view.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using namespace usage_fixtures;

class CodexUsageHeaderTest : public test_support::LanguageTest {};

const VelmoraWidgetColorPreferences kHeaderOriginal = VelmoraWidgetColorPreferences::defaults();

TEST_F(CodexUsageHeaderTest, RemainingPercentRoundsHalvesAwayAndNeverOverflows)
{
    struct Row {
        double used;
        std::int64_t remaining;
    };
    // The percentage is (1 − used) × 100: 0.275 leaves 72.5, which rounds away from zero to 73.
    // Overuse stops at 0, but there is no upper limit, so −0.1 gives 110. Results too large for 64
    // bits saturate, because converting such a double to an integer is undefined in C++. NaN gives
    // 0.
    const Row rows[] = {
        {0.28, 72},
        {0.275, 73},
        {1.2, 0},
        {-0.1, 110},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(remainingPercentOfWindow(row.used), row.remaining) << row.used;
}

TEST_F(CodexUsageHeaderTest, PaceColourBands)
{
    // A scheme other than the default shows which colours follow the preferences: usage and
    // over-pace do, while red and green stay the system's.
    VelmoraWidgetColorPreferences custom = VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
    struct Row {
        CodexUsageWindow window;
        QColor colour;
    };
    // The bands go by used minus elapsed. 0.70 − 0.50 = 0.20 is red, 0.10 is over pace, 0 and
    // −0.05 are normal usage, and −0.10 is green. The edges belong to the outer rows' colours as
    // listed: exactly 0.12 is still over pace and exactly −0.08 is already green. A NaN share ends
    // up green.
    const Row rows[] = {
        {window(CodexUsageHorizon::fiveHour, 0.70, 0.50, 300), VelmoraSystemColor::red()},
        {window(CodexUsageHorizon::fiveHour, 0.60, 0.50, 300), custom.overPaceDisplayColor()},
        {window(CodexUsageHorizon::fiveHour, 0.50, 0.50, 300), custom.usageDisplayColor()},
        {window(CodexUsageHorizon::fiveHour, 0.45, 0.50, 300), custom.usageDisplayColor()},
        {window(CodexUsageHorizon::fiveHour, 0.40, 0.50, 300), VelmoraSystemColor::green()},
        // The band edges, with shares that are exact without a duration.
        {observedWindow(CodexUsageHorizon::week, 0.12, 0), custom.overPaceDisplayColor()},
        {observedWindow(CodexUsageHorizon::week, 0, 0.08), VelmoraSystemColor::green()},
        {observedWindow(CodexUsageHorizon::week, std::nan(""), 0.5), VelmoraSystemColor::green()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codex_usage_window::paceColor(row.window, kNow, custom), row.colour) << row.window.usedFraction;
    // Under the original scheme the usage and over-pace colours are the platform's cyan and orange.
    EXPECT_EQ(codex_usage_window::paceColor(window(CodexUsageHorizon::fiveHour, 0.5, 0.5, 300), kNow, kHeaderOriginal),
              VelmoraSystemColor::cyan());
    EXPECT_EQ(codex_usage_window::paceColor(window(CodexUsageHorizon::fiveHour, 0.6, 0.5, 300), kNow, kHeaderOriginal),
              VelmoraSystemColor::orange());
}

TEST_F(CodexUsageHeaderTest, DetailTextOfSampleAndLiveSnapshots)
{
    CodexUsageSnapshot sample = codexSnapshot();
    sample.isSample = true;
    const CodexUsageSnapshot live = codexSnapshot();
    // Only a sample gets the PREVIEW word, and the bullet appears only when there is a second part
    // to join.
    EXPECT_EQ(codex_usage_snapshot::detailText(sample, std::nullopt), QStringLiteral("PREVIEW"));
    EXPECT_EQ(codex_usage_snapshot::detailText(sample, QStringLiteral("Team")), QStringLiteral("PREVIEW • Team"));
    EXPECT_EQ(codex_usage_snapshot::detailText(live, QStringLiteral("Team")), QStringLiteral("Team"));
    // A null and an empty QString compare equal, so these checks accept either form of "no
    // detail".
    EXPECT_EQ(codex_usage_snapshot::detailText(live, QString()), QString());
    EXPECT_EQ(codex_usage_snapshot::detailText(live, std::nullopt), QString());
    EXPECT_EQ(codexSevenDayAllowanceHeaderContent(QStringLiteral("Weekly"), live).detailText, QString());
    EXPECT_EQ(codexSevenDayAllowanceHeaderContent(QStringLiteral("Weekly"), sample).detailText, QStringLiteral("PREVIEW"));
}

TEST_F(CodexUsageHeaderTest, RemainingLabelNeedsUsageAWindowAndTheRequest)
{
    CodexUsageSnapshot staleAtNow = codexSnapshot();
    // A reset at exactly kNow already counts as passed. The label must survive this, since stale
    // usage still has a number to show; only unavailable and failed usage hide it.
    staleAtNow.windows[0].resetAtEpochSeconds = kNow;
    CodexUsageSnapshot unavailable = codexSnapshot();
    unavailable.availability = CodexUsageAvailability::unavailable;
    CodexUsageSnapshot failed = codexSnapshot();
    failed.availability = CodexUsageAvailability::error;
    // The window is handed to the header separately from the snapshot, so the rows can change
    // availability and window independently.
    const CodexUsageWindow fiveHour = codexSnapshot().windows[0];
    struct Row {
        const char* name;
        CodexUsageSnapshot snapshot;
        std::optional<CodexUsageWindow> window;
        bool compact;
        bool requested;
        bool shows;
    };
    // Each of the hiding rows removes one condition: availability, the window or the request. A
    // hidden label must also have empty text, which the loop checks through remainingText.
    const Row rows[] = {
        {"current", codexSnapshot(), fiveHour, false, true, true},
        {"stale at the reset", staleAtNow, fiveHour, false, true, true},
        {"unavailable", unavailable, fiveHour, false, true, false},
        {"error", failed, fiveHour, false, true, false},
        {"no window", codexSnapshot(), std::nullopt, false, true, false},
        {"not requested", codexSnapshot(), fiveHour, true, false, false},
    };
    for (const Row& row : rows) {
        const CodexUsageHeaderContent c = CodexUsageHeader{
            QStringLiteral("Pace"), row.snapshot, row.window, row.compact, kNow, std::nullopt, row.requested}.content(kNow, kHeaderOriginal);
        EXPECT_EQ(c.showsRemaining, row.shows) << row.name;
        EXPECT_EQ(c.remainingText.isEmpty(), !row.shows) << row.name;
    }
    const CodexUsageHeaderContent full =
        CodexUsageHeader{QStringLiteral("Pace"), codexSnapshot(), fiveHour, false, kNow, std::nullopt, true}.content(kNow, kHeaderOriginal);
    EXPECT_EQ(full.remainingText, QStringLiteral("38% left"));
    // The gap of 0.12 sits on the upper edge of the over-pace band, so a slightly larger used
    // share would turn this red.
    EXPECT_EQ(full.remainingColor, VelmoraSystemColor::orange()); // 0.62 used at 0.50 elapsed
    EXPECT_EQ(full.remainingPointSize, 17);
    // The detail "x" is passed on purpose: it has to be dropped by the compact arrangement, not
    // merely be absent.
    const CodexUsageHeaderContent compact =
        CodexUsageHeader{QStringLiteral("Pace"), codexSnapshot(), fiveHour, true, kNow, QStringLiteral("x"), true}.content(kNow, kHeaderOriginal);
    EXPECT_EQ(compact.remainingPointSize, 13);
    EXPECT_EQ(compact.detailText, QString()); // the compact arrangement has no detail
}

TEST_F(CodexUsageHeaderTest, RemainingColourFollowsTheClockWhileAvailabilityFollowsTheDrawingTime)
{
    // Drawn at a reference time before the window started: available then, and the colour is that
    // of the present, when the window is well under way.
    const CodexUsageWindow w = window(CodexUsageHorizon::fiveHour, 0.10, 0.50, 300);
    const CodexUsageHeaderContent c = CodexUsageHeader{
        QStringLiteral("Pace"), snapshot({w}), w, false, kNow - 20'000, std::nullopt, true}.content(kNow, kHeaderOriginal);
    EXPECT_TRUE(c.showsRemaining);
    EXPECT_EQ(c.remainingColor, VelmoraSystemColor::green());
}

TEST_F(CodexUsageHeaderTest, UnavailableViewTexts)
{
    struct Row {
        CodexUsageAvailability availability;
        QString message;
        const char* symbol;
        const char* status;
        QString shown;
    };
    // Availability picks the symbol and the status, the message picks the text. Known messages are
    // replaced by a short form, while others, such as "Token expired", and the empty one pass
    // through unchanged. The accessible message keeps the full wording in each row.
    const Row rows[] = {
        {CodexUsageAvailability::current, QStringLiteral("No supported live rate-limit window is available."),
         "clock.badge.exclamationmark", "UNAVAILABLE", QStringLiteral("No usage windows")},
        {CodexUsageAvailability::error, QStringLiteral("Token expired"), "exclamationmark.triangle.fill", "USAGE ERROR",
         QStringLiteral("Token expired")},
        {CodexUsageAvailability::stale, QStringLiteral("Usage fixture is missing."), "clock.badge.exclamationmark",
         "DATA STALE", QStringLiteral("No preview data")},
        {CodexUsageAvailability::unavailable, QStringLiteral("Waiting for live usage from the Mac relay."),
         "clock.badge.exclamationmark", "UNAVAILABLE", QStringLiteral("Awaiting this PC")},
        {CodexUsageAvailability::unavailable, QString(), "clock.badge.exclamationmark", "UNAVAILABLE", QString()},
    };
    for (const Row& row : rows) {
        const CodexUsageUnavailableContent c = codex_usage_unavailable_view::content(row.availability, row.message);
        EXPECT_EQ(c.symbolName, QLatin1String(row.symbol));
        EXPECT_EQ(c.statusLabel, QLatin1String(row.status));
        EXPECT_EQ(c.displayMessage, row.shown) << row.message.toStdString();
        EXPECT_EQ(c.accessibleMessage, row.message);
    }
    EXPECT_EQ(codex_usage_unavailable_view::content(CodexUsageAvailability::error, QString()).symbolColor,
              VelmoraSystemColor::orange());
    // QColor keeps its components as 16-bit integers, so the alpha does not come back as exactly
    // 0.58.
    EXPECT_NEAR(codex_usage_unavailable_view::content(CodexUsageAvailability::current, QString()).symbolColor.alphaF(),
                0.58, 0.005);
}

TEST_F(CodexUsageHeaderTest, ALocalizedTableMessageStillGetsItsShortForm)
{
    // The language has to change before the lookup below, which uses the one in force at the time
    // of the call.
    language->choose(QStringLiteral("ja"));
    const QString localized = localizedText(u"No supported live rate-limit window is available.");
    // Guards the test itself: if the Japanese table had no entry, the text would stay English and
    // the next check would prove nothing new.
    ASSERT_NE(localized, QStringLiteral("No supported live rate-limit window is available."));
    EXPECT_EQ(codex_usage_unavailable_view::compactMessage(localized), localizedText(u"No usage windows"));
    // The English wording must be recognised as well while Japanese is chosen, since a message may
    // arrive untranslated.
    EXPECT_EQ(codex_usage_unavailable_view::compactMessage(QStringLiteral("No supported live rate-limit window is available.")),
              localizedText(u"No usage windows"));
    // No short form is reported as an empty optional, and the view's content then shows the
    // message as it came.
    EXPECT_EQ(codex_usage_unavailable_view::compactMessage(QStringLiteral("Something else")), std::nullopt);
}

} // namespace
} // namespace velmora
