/*
 * Pins the geometry and the texts of the reset credit schedule against tables of hand-computed
 * values. One table feeds width, height, row count, status line count and size to
 * layoutResetCreditSchedule and compares each field of the result. The other tests call the text
 * functions with a fixed now and a fixed zone, and open an EnglishLanguageScope first because they
 * compare English words. Where a test loops over a table, SCOPED_TRACE names the case, so a failed
 * expectation tells which row it came from.
 */
#include "VelmoraRelay/reset_views/velmora_reset_credit_schedule_layout.h"

#include "VelmoraRelay/model/agent_provider.h"

#include "model/english_language_scope.h"
#include "reset/reset_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace velmora;
using namespace velmora::reset_test;
using velmora::test_support::EnglishLanguageScope;

namespace {

// The body is the height less the header and one spacing: 382 - 16 - 12 leaves 354. Regular and
// wide arrangements list one credit fewer than rows, the narrow compact one lists them all. When
// the list does not fit, one row's space goes to the more line: at height 300 with 9 rows and a
// status line, 246 - 100 - 12 leaves 134, enough for three rows of 44, so two are visible.
TEST(ResetCreditScheduleLayoutTest, FitsRowsForEverySize)
{
    using Size = VelmoraHomeWidgetSize;
    struct Case {
        const char* name;
        double width;
        double height;
        qsizetype rows;
        // A status line costs the body 14 plus one spacing: 272 becomes 246 at height 300 with
        // spacing 12, and 150 becomes 130 at height 170 with spacing 6.
        qsizetype statusLines;
        // The header follows the size, 14 for small and medium and 16 for large, even where a
        // large widget is compact at height 199.9.
        Size size;
        // Filled by position, in the order in which the expectations below read the fields. A
        // field inserted in the middle of ResetCreditScheduleLayout would shift the numbers of
        // each case.
        ResetCreditScheduleLayout expected;
    };
    const Case cases[] = {
        {"large regular: the hero and every other row", 364, 382, 3, 0, Size::large,
         {false, false, 12, 16, 354, 100, false, 44, 2, 2}},
        {"large regular, one credit: hero only", 364, 382, 1, 0, Size::large,
         {false, false, 12, 16, 354, 100, false, 44, 0, 0}},
        {"regular with more rows than fit: one given up for the more line", 364, 300, 9, 1, Size::large,
         {false, false, 12, 16, 246, 100, false, 44, 8, 2}},
        {"medium wide compact with a status line", 364, 170, 3, 1, Size::medium,
         {true, true, 6, 14, 130, 0, false, 21, 2, 2}},
        {"wide with one credit: an empty list", 364, 170, 1, 0, Size::medium,
         {true, true, 6, 14, 150, 0, false, 21, 0, 0}},
        {"small compact with the next-expiry line", 170, 170, 5, 0, Size::small,
         {false, true, 6, 14, 150, 16, true, 21, 5, 5}},
        {"small compact too short for the next-expiry line", 140, 100, 5, 1, Size::small,
         {false, true, 6, 14, 60, 0, false, 21, 5, 1}},
        {"no body height: no rows, the more line counts them all", 20, 20, 3, 0, Size::small,
         {false, true, 6, 14, 0, 0, false, 21, 3, 0}},
        {"height 200 is not compact", 290, 200, 2, 0, Size::large, {false, false, 12, 16, 172, 100, false, 44, 1, 1}},
        {"height 199.9 is", 290, 199.9, 2, 0, Size::large, {false, true, 6, 16, 177.9, 16, true, 21, 2, 2}},
        // Wide means wider than 3:2; exactly 3:2 keeps the regular or compact arrangement.
        {"exactly 3:2 is regular", 450, 300, 9, 0, Size::large, {false, false, 12, 16, 272, 100, false, 44, 8, 2}},
        {"just over 3:2 is wide", 450.1, 300, 9, 0, Size::large, {true, false, 12, 16, 272, 0, false, 44, 8, 5}},
        {"just under 3:2 is regular", 449.9, 300, 9, 0, Size::large, {false, false, 12, 16, 272, 100, false, 44, 8, 2}},
        {"exactly 3:2 compact keeps the next-expiry line", 240, 160, 5, 0, Size::small,
         {false, true, 6, 14, 140, 16, true, 21, 5, 5}},
        {"just over 3:2 compact is wide", 240.1, 160, 5, 0, Size::small, {true, true, 6, 14, 140, 0, false, 21, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutResetCreditSchedule(c.width, c.height, c.rows, c.statusLines, c.size);
        EXPECT_EQ(layout.isWide, c.expected.isWide);
        EXPECT_EQ(layout.isCompact, c.expected.isCompact);
        EXPECT_DOUBLE_EQ(layout.spacing, c.expected.spacing);
        EXPECT_DOUBLE_EQ(layout.headerHeight, c.expected.headerHeight);
        // Compared with a tolerance because a height such as 199.9 has no exact binary form, so
        // 199.9 - 16 - 6 need not equal the literal 177.9.
        EXPECT_NEAR(layout.bodyHeight, c.expected.bodyHeight, 1e-9);
        EXPECT_DOUBLE_EQ(layout.heroHeight, c.expected.heroHeight);
        EXPECT_EQ(layout.showsNextExpiryLine, c.expected.showsNextExpiryLine);
        EXPECT_DOUBLE_EQ(layout.rowHeight, c.expected.rowHeight);
        EXPECT_EQ(layout.listRowCount, c.expected.listRowCount);
        EXPECT_EQ(layout.visibleRowCount, c.expected.visibleRowCount);
    }
}

// Elapsed hours must not decide the wording. From noon on the 17th to 01:00 on the 20th is only 61
// hours, yet three dates on. The spring case spans 35.5 real hours, since one hour is skipped that
// night, and still counts two days.
TEST(ResetCreditScheduleLayoutTest, RelativeDaysCountCalendarDaysInTheZone)
{
    EnglishLanguageScope english;
    // The zone is looked up by name in the time zone data at hand, so the test stops here if it is
    // not found.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // A wall-clock time in Berlin as epoch seconds.
    const auto at = [&](const char* local) {
        // Text without an offset is parsed as the machine's local time. Only its date and time are
        // taken over and combined with Berlin, so the epoch seconds do not depend on where the
        // test runs.
        const auto parsed = QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate);
        return QDateTime(parsed.date(), parsed.time(), berlin).toSecsSinceEpoch();
    };
    struct Case {
        const char* name;
        const char* now;
        std::optional<const char*> expiry;
        QString text;
    };
    const Case cases[] = {
        {"later the same day", "2026-12-17T08:00:00", "2026-12-17T23:59:00", QStringLiteral("Today")},
        {"00:30 tomorrow, 40 minutes away", "2026-12-17T23:50:00", "2026-12-18T00:30:00", QStringLiteral("Tomorrow")},
        // 23:10 UTC on the 17th is already the 18th in Berlin: the zone's calendar decides.
        {"same local day across the UTC date line", "2026-12-18T00:10:00", "2026-12-18T23:30:00",
         QStringLiteral("Today")},
        {"three days", "2026-12-17T12:00:00", "2026-12-20T01:00:00", QStringLiteral("In 3 days")},
        {"across the spring change of clocks", "2027-03-27T12:00:00", "2027-03-29T00:30:00",
         QStringLiteral("In 2 days")},
        {"no expiry", "2026-12-17T12:00:00", std::nullopt, QStringLiteral("Unknown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing expiry has to stay nullopt. Passing 0 instead would mean a real date in 1970.
        const std::optional<std::int64_t> expiry = c.expiry ? std::optional(at(*c.expiry)) : std::nullopt;
        EXPECT_EQ(relativeExpiryText(expiry, at(c.now), berlin), c.text);
    }
}

// The provider is judged before the credits: a valid snapshot still yields only the provider line
// for Claude Code. An expiry equal to kNow already counts as expired, so kNow - 10 and kNow
// together give 2. Missing dates are the reported count less the listed credits, 3 - 1 = 2.
TEST(ResetCreditScheduleLayoutTest, StatusLinesCompactAndRegular)
{
    EnglishLanguageScope english;
    using A = CodexResetCreditsAvailability;
    struct Case {
        const char* name;
        std::optional<CodexResetCreditsSnapshot> snapshot;
        AgentProvider provider;
        QStringList regular;
        QStringList compact;
    };
    const Case cases[] = {
        // This computer's wording of the English table.
        {"no snapshot", std::nullopt, AgentProvider::codex, {"Awaiting your PC"}, {"Awaiting your PC"}},
        {"another provider", currentCredits(1, {credit(kNow + kDay)}), AgentProvider::claude,
         {"Not available for Claude Code"}, {"Claude Code unavailable"}},
        {"stale", credits(A::stale, 1, QList{credit(kNow + kDay)}), AgentProvider::codex,
         {"Out of date · last reported credits"}, {"Data out of date"}},
        {"unsupported", credits(A::unsupported, std::nullopt, std::nullopt), AgentProvider::codex,
         {"Expiry schedule not supported"}, {"Not supported"}},
        {"unavailable", credits(A::unavailable, std::nullopt, std::nullopt), AgentProvider::codex,
         {"Expiry schedule unavailable"}, {"Expiry unavailable"}},
        {"two expired since the update", currentCredits(3, {credit(kNow - 10), credit(kNow + kDay), credit(kNow)}),
         AgentProvider::codex, {"2 expired since update · refresh in app"}, {"2 expired · refresh"}},
        {"credits without dates", currentCredits(3, {credit(kNow + kDay)}), AgentProvider::codex,
         {"2 credits have no expiry details"}, {"2 missing dates"}},
        {"the usual order has no line", currentCredits(1, {credit(kNow + kDay)}), AgentProvider::codex, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both wordings are taken from one summary made with the same kNow, so only the last
        // argument, the compact flag, can make them differ.
        const auto summary = expirySummary(c.snapshot, c.provider, kNow);
        EXPECT_EQ(resetCreditScheduleStatusLines(c.snapshot, summary, c.provider, kNow, false), c.regular);
        EXPECT_EQ(resetCreditScheduleStatusLines(c.snapshot, summary, c.provider, kNow, true), c.compact);
    }
}

// Without an expiry the row keeps a text in its date column and leaves the time empty, while the
// hero says it in the relative text and leaves the date empty.
TEST(ResetCreditScheduleLayoutTest, RowTextsWithoutExpiry)
{
    EnglishLanguageScope english;
    const auto row = resetCreditRowTexts(credit(std::nullopt), QLocale(QLocale::English), QTimeZone::utc());
    EXPECT_EQ(row.date, QStringLiteral("Unknown expiry"));
    EXPECT_TRUE(row.time.isEmpty());
    const auto dated = resetCreditRowTexts(credit(kNow), QLocale(QLocale::English), QTimeZone::utc());
    EXPECT_EQ(dated.date, QStringLiteral("Nov 14"));
    // Only the start is compared, because the space before the day period and its spelling come
    // from the locale data and differ between Qt builds.
    EXPECT_TRUE(dated.time.startsWith(u"10:13")) << dated.time.toStdString();
    const auto hero = resetCreditHeroTexts(credit(std::nullopt), kNow, QLocale(QLocale::English), QTimeZone::utc());
    EXPECT_EQ(hero.relative, QStringLiteral("Unknown"));
    EXPECT_TRUE(hero.date.isEmpty());
}

} // namespace
