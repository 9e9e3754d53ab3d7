/*
 * Checks how reset announcements and reset credits become widget text, in three stages. Helpers
 * build snapshots relative to kNow, the presentation turns a snapshot into full and compact
 * wording, and the line layout picks from that wording and sizes it with the metrics for one
 * widget size. Time and time zone are passed in explicitly, so the expected ages and dates do not
 * depend on when or where the tests run. An absent compact text is a result in its own right and
 * differs from an empty one.
 */
#include "VelmoraRelay/widgets/velmora_reset_widget_metrics.h"
#include "VelmoraRelay/widgets/velmora_reset_widget_presentation.h"

#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"

#include "support/language_scope.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test_support::LanguageTest;
namespace rw = velmora::velmora_reset_widget;

namespace {

// 2023-11-14 22:13:20 UTC.
const QTimeZone kUTC = QTimeZone::utc();

// The identifier is derived from the time alone, so two announcements of the same second share it.
// The default address yields the handle @codex, and leaving out the scheduled time makes it a
// plain announcement instead of a scheduled reset.
CodexResetAnnouncement announcement(std::int64_t announcedAt, QString url = QStringLiteral("https://x.com/codex/status/1"),
                                    std::optional<std::int64_t> scheduled = std::nullopt,
                                    std::optional<CodexResetType> type = std::nullopt)
{
    CodexResetAnnouncement a;
    a.id = QString::number(announcedAt);
    a.sourceURL = std::move(url);
    a.text = QStringLiteral("Usage limits reset for everyone tonight");
    a.announcedAtEpochSeconds = announcedAt;
    a.scheduledForEpochSeconds = scheduled;
    a.resetType = type;
    return a;
}

// By default the snapshot is 30 seconds old and marked fresh, so nothing counts as cached unless a
// test changes the age or the availability.
CodexResetSignalSnapshot signal(QList<CodexResetAnnouncement> announcements, std::int64_t fetchedAt = kNow - 30,
                                CodexResetSignalAvailability availability = CodexResetSignalAvailability::fresh,
                                std::optional<QString> message = std::nullopt)
{
    CodexResetSignalSnapshot s;
    s.announcements = std::move(announcements);
    s.fetchedAtEpochSeconds = fetchedAt;
    s.availability = availability;
    s.message = std::move(message);
    return s;
}

// The snapshot is dated 7200 seconds back, which is where "updated 2h ago" in the expected rows
// comes from. The list of single credits is not filled in; the expiry test adds its own.
CodexResetCreditsSnapshot credits(std::optional<std::int64_t> count, CodexResetCreditsAvailability availability,
                                  std::optional<QString> message = std::nullopt)
{
    CodexResetCreditsSnapshot c;
    c.availableCount = count;
    c.availability = availability;
    c.message = std::move(message);
    c.generatedAtEpochSeconds = kNow - 7200;
    return c;
}

} // namespace

// Tests that compare displayed wording run on this fixture; the handle and metrics tests are
// language-independent and use plain TEST.
class ResetWidgetTexts : public LanguageTest {};

TEST_F(ResetWidgetTexts, AgeTextsFullAndCompact)
{
    // Ages are cut down to whole units, never rounded up: 3599 seconds are 59 minutes and 86399
    // seconds are 23 hours. Anything under a minute reads as now, including the negative age,
    // which is a timestamp 500 seconds in the future. Days are the largest unit, so 30 days stay
    // "30d".
    const struct {
        std::int64_t age;
        const char* full;
        const char* compact;
    } rows[] = {
        {59, "updated now", "now"},       {-500, "updated now", "now"},    {60, "updated 1m ago", "1m"},
        {3599, "updated 59m ago", "59m"}, {3600, "updated 1h ago", "1h"},  {86399, "updated 23h ago", "23h"},
        {86400, "updated 1d ago", "1d"},  {30 * 86400, "updated 30d ago", "30d"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(rw::ageText(kNow - row.age, kNow, false), QString::fromUtf8(row.full)) << row.age;
        EXPECT_EQ(rw::ageText(kNow - row.age, kNow, true), QString::fromUtf8(row.compact)) << row.age;
    }
}

TEST(ResetWidgetHandles, OnlyShortNamesOnTheFeedHosts)
{
    // Forty characters is the longest name accepted; the row that appends one more letter must
    // give no handle.
    const QString forty(40, QLatin1Char('a'));
    // The host is compared as a whole and without regard to case, so a longer host that merely
    // begins with x.com gives nothing. The handle is the first non-empty path segment, which is
    // why the doubled slash still finds codex. Underscores and letters outside ASCII are accepted,
    // while a hyphen or a dot rejects the entire name instead of shortening it.
    const struct {
        QString url;
        std::optional<QString> handle;
    } rows[] = {
        {"https://x.com/codex/status/1", "@codex"},
        {"https://WWW.Twitter.com/open_ai/status/1", "@open_ai"},
        {"https://twitter.com//codex", "@codex"},
        {"https://x.com/" + forty + "/status/1", "@" + forty},
        {"https://x.com/" + forty + "a/status/1", std::nullopt},
        {"https://x.com/co-dex/status/1", std::nullopt},
        {"https://x.com/co.dex/status/1", std::nullopt},
        {"https://x.com/", std::nullopt},
        {"https://x.com.evil.example/codex", std::nullopt},
        {"https://mastodon.social/@codex", std::nullopt},
        {"not a url", std::nullopt},
        {"https://x.com/コーデックス", "@コーデックス"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rw::announcementHandle(row.url), row.handle) << row.url.toStdString();
    // No text and nothing but white space give the same result, so callers have a single case for
    // "no message".
    EXPECT_EQ(rw::trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(rw::trimmedNonEmpty(QStringLiteral(" \n\t ")), std::nullopt);
    EXPECT_EQ(rw::trimmedNonEmpty(QStringLiteral("  hi \n")), QStringLiteral("hi"));
}

TEST_F(ResetWidgetTexts, UnsupportedProviderOnEverySurface)
{
    for (VelmoraSurfaceID surface : {VelmoraSurfaceID::resetSignal, VelmoraSurfaceID::resetCredits,
                                     VelmoraSurfaceID::resetCreditExpiry}) {
        // The data holds two available credits on purpose of the last check: an unsupported
        // provider is decided before the data is looked at, so the count must not come through.
        const auto p = VelmoraResetWidgetPresentation::make(
            surface, VelmoraResetWidgetData{signal({}), credits(2, CodexResetCreditsAvailability::current)},
            AgentProvider::claude, kNow, kUTC);
        EXPECT_EQ(p.headline, QStringLiteral("Not available for Claude Code"));
        EXPECT_EQ(p.detail, QString());
        EXPECT_EQ(p.compactHeadline, QStringLiteral("Unavailable"));
        EXPECT_EQ(p.compactDetail, QStringLiteral("Claude Code"));
        EXPECT_EQ(p.availableCredits, std::nullopt);
    }
}

TEST_F(ResetWidgetTexts, SignalPresentations)
{
    using P = VelmoraResetWidgetPresentation;
    // No snapshot.
    const P none = P::signal(std::nullopt, kNow, kUTC);
    // Without any snapshot there is no time to show an age for, so the detail is a sentence
    // instead.
    EXPECT_EQ(none.headline, QStringLiteral("Waiting for announcement"));
    EXPECT_EQ(none.detail, QStringLiteral("Reset information isn’t available yet."));
    EXPECT_EQ(none.compactHeadline, QStringLiteral("Awaiting update"));
    EXPECT_EQ(none.compactDetail, QStringLiteral("No announcement"));

    // No announcement: by message.
    const struct {
        std::optional<QString> message;
        QString headline;
        // Absent means there is no short form of the headline, as for a free message from the
        // provider.
        std::optional<QString> compactHeadline;
        // Only a free message may be cut, since its length is not known; the fixed sentences have
        // to be shown whole.
        bool truncates;
    } messages[] = {
        {std::nullopt, "No reset announcement is available yet.", "Awaiting update", false},
        {"   ", "No reset announcement is available yet.", "Awaiting update", false},
        {"Waiting for the reset announcement feed.", "Awaiting reset update", "Awaiting update", false},
        // The provider's word for the Mac reads as this computer's on Linux.
        {"Waiting for your Mac", "Awaiting your PC", "Awaiting this PC", false},
        {" The feed answered 503. ", "The feed answered 503.", std::nullopt, true},
    };
    for (const auto& row : messages) {
        // Every row is 120 seconds old and stale, yet the detail shows just the age: the cached
        // mark belongs to scheduled resets. A message is trimmed first, so blanks count as no
        // message, then known waiting phrases are replaced, and anything else is shown as it came.
        const P p = P::signal(signal({}, kNow - 120, CodexResetSignalAvailability::stale, row.message), kNow, kUTC);
        EXPECT_EQ(p.headline, row.headline);
        EXPECT_EQ(p.detail, QStringLiteral("updated 2m ago"));
        EXPECT_EQ(p.compactHeadline, row.compactHeadline) << row.headline.toStdString();
        EXPECT_EQ(p.compactDetail, std::nullopt);
        EXPECT_EQ(p.headlineAllowsTruncation, row.truncates);
        EXPECT_FALSE(p.headlineIsAnnouncement);
    }

    // An announcement without a scheduled time, with and without a handle; the latest one counts
    // and among equally late ones the first.
    auto first = announcement(kNow - 59);
    // This one has the same second as the first but comes later in the list, so it must lose. The
    // older announcement is put at the front, so simply taking the first entry would fail too.
    auto twin = announcement(kNow - 59, QStringLiteral("https://x.com/other/status/2"));
    twin.text = QStringLiteral("not this one");
    const P posted = P::signal(signal({announcement(kNow - 9000), first, twin}), kNow, kUTC);
    EXPECT_EQ(posted.headline, first.text);
    EXPECT_TRUE(posted.headlineIsAnnouncement);
    EXPECT_TRUE(posted.headlineAllowsTruncation);
    // 59 seconds is still under a minute, so the full age reads "updated now" and the compact one
    // "now"; both follow the handle after a middle dot.
    EXPECT_EQ(posted.detail, QStringLiteral("@codex · updated now"));
    EXPECT_EQ(posted.compactDetail, QStringLiteral("@codex · now"));
    EXPECT_EQ(posted.announcementSource, QStringLiteral("@codex"));
    EXPECT_EQ(posted.announcementTimestamp, QStringLiteral("now"));
    EXPECT_TRUE(posted.detailAllowsTruncation);
    const P anonymous =
        P::signal(signal({announcement(kNow - 3600, QStringLiteral("https://example.com/codex"))}), kNow, kUTC);
    // The host is not one of the feed's, so there is no handle and the age stands alone. The
    // compact detail then keeps the long wording, while the separate timestamp stays short.
    // Without a handle of unknown length the detail need not be cut.
    EXPECT_EQ(anonymous.detail, QStringLiteral("updated 1h ago"));
    EXPECT_EQ(anonymous.compactDetail, QStringLiteral("updated 1h ago"));
    EXPECT_EQ(anonymous.announcementSource, std::nullopt);
    EXPECT_EQ(anonymous.announcementTimestamp, QStringLiteral("1h"));
    EXPECT_FALSE(anonymous.detailAllowsTruncation);
}

TEST_F(ResetWidgetTexts, ScheduledResets)
{
    using P = VelmoraResetWidgetPresentation;
    // The announcement itself is 100 seconds old in every call; what varies is the scheduled time,
    // the type, and the age and availability of the snapshot.
    const auto scheduled = [](std::int64_t at, std::optional<CodexResetType> type, std::int64_t fetchedAgo = 30,
                              CodexResetSignalAvailability availability = CodexResetSignalAvailability::fresh) {
        return P::signal(signal({announcement(kNow - 100, QStringLiteral("https://x.com/codex"), at, type)},
                                kNow - fetchedAgo, availability),
                         kNow, kUTC);
    };
    // 23:00 the same day (UTC).
    const P regular = scheduled(kNow + 2800, CodexResetType::regular);
    // 2800 seconds are 46 minutes 40 seconds, which takes 22:13:20 to exactly 23:00:00 on the same
    // UTC day.
    EXPECT_EQ(regular.headline, QStringLiteral("Usage reset scheduled"));
    EXPECT_EQ(regular.compactHeadline, QStringLiteral("Usage reset"));
    EXPECT_TRUE(regular.detail.startsWith(QStringLiteral("By "))) << regular.detail.toStdString();
    EXPECT_TRUE(regular.detail.endsWith(QStringLiteral(" today"))) << regular.detail.toStdString();
    // Only pieces of the text are compared, so the spacing and the marker around the clock time
    // are left to the locale.
    EXPECT_TRUE(regular.detail.contains(QStringLiteral("11:00"))) << regular.detail.toStdString();
    EXPECT_EQ(regular.compactDetail, regular.detail);
    EXPECT_FALSE(regular.headlineIsAnnouncement);
    // Another day: month, day and time.
    const P banked = scheduled(kNow + 2 * 86400, CodexResetType::banked);
    EXPECT_EQ(banked.headline, QStringLiteral("Banked reset scheduled"));
    EXPECT_EQ(banked.compactHeadline, QStringLiteral("Banked reset"));
    // Two days after kNow is November 16, 22:13:20 in UTC. A zone well ahead of UTC would already
    // show the 17th, so the zone argument matters here.
    EXPECT_TRUE(banked.detail.contains(QStringLiteral("Nov 16"))) << banked.detail.toStdString();
    EXPECT_FALSE(banked.detail.contains(QStringLiteral("today")));
    const P untyped = scheduled(kNow + 60, std::nullopt);
    EXPECT_EQ(untyped.headline, QStringLiteral("Reset event scheduled"));
    EXPECT_EQ(untyped.compactHeadline, QStringLiteral("Reset event"));

    // Exactly now is not in the future.
    const P passed = scheduled(kNow, CodexResetType::regular);
    // The comparison is strict: a scheduled time equal to the current second already counts as
    // passed and waits for confirmation.
    EXPECT_EQ(passed.headline, QStringLiteral("Awaiting usage reset confirmation"));
    EXPECT_EQ(passed.compactHeadline, QStringLiteral("Awaiting confirmation"));
    EXPECT_EQ(passed.detail, QStringLiteral("Scheduled time has passed"));
    EXPECT_EQ(passed.compactDetail, QStringLiteral("Time has passed"));
    EXPECT_EQ(scheduled(kNow - 1, CodexResetType::banked).headline, QStringLiteral("Awaiting banked reset confirmation"));
    // An unknown type gets neutral wording, as the missing type does above.
    EXPECT_EQ(scheduled(kNow - 1, CodexResetType::unknown).headline,
              QStringLiteral("Awaiting announcement confirmation"));

    // Freshness: 600 s is fresh, 601 s and a stale snapshot are cached; the compact line never says so.
    EXPECT_FALSE(scheduled(kNow - 1, CodexResetType::regular, 600).detail.endsWith(QStringLiteral(" · cached")));
    EXPECT_EQ(scheduled(kNow - 1, CodexResetType::regular, 601).detail,
              QStringLiteral("Scheduled time has passed · cached"));
    // Fetched only 5 seconds ago and still marked as cached: the stale availability is enough by
    // itself, just as an age above 600 seconds is.
    const P stale = scheduled(kNow + 2800, CodexResetType::regular, 5, CodexResetSignalAvailability::stale);
    EXPECT_TRUE(stale.detail.endsWith(QStringLiteral(" · cached")));
    EXPECT_FALSE(stale.compactDetail->endsWith(QStringLiteral(" · cached")));
}

TEST_F(ResetWidgetTexts, CreditsPresentations)
{
    using P = VelmoraResetWidgetPresentation;
    using A = CodexResetCreditsAvailability;
    const P none = P::credits(std::nullopt, kNow);
    // This wording is for no snapshot at all; a snapshot without a count is told apart in the rows
    // below.
    EXPECT_EQ(none.headline, QStringLiteral("Awaiting your PC"));
    EXPECT_EQ(none.detail, QStringLiteral("Reset credits aren’t available yet."));
    EXPECT_EQ(none.compactHeadline, QStringLiteral("Awaiting this PC"));
    EXPECT_EQ(none.compactDetail, QStringLiteral("No credit data"));
    EXPECT_EQ(none.availableCredits, std::nullopt);

    // A known count decides the headline whatever the availability, so two stale credits are still
    // shown as two and only the compact detail says that the data is out of date. Zero is a count
    // like any other and not the same as an absent one. Without a count, the availability chooses
    // the wording.
    const struct {
        const char* what;
        CodexResetCreditsSnapshot snapshot;
        QString headline;
        QString detail;
        std::optional<QString> compactHeadline;
        std::optional<QString> compactDetail;
        // True exactly for the rows with a message, because there the detail is the provider's
        // text and not one of the widget's own short phrases.
        bool detailTruncates;
    } rows[] = {
        {"two, stale", credits(2, A::stale), "2 credits available", "updated 2h ago", std::nullopt, "Data out of date",
         false},
        {"one", credits(1, A::current), "1 credit available", "updated 2h ago", std::nullopt, "updated 2h ago", false},
        {"zero", credits(0, A::current), "0 credits available", "updated 2h ago", std::nullopt, "updated 2h ago", false},
        {"stale", credits(std::nullopt, A::stale), "Credits need updating", "updated 2h ago", "Update needed",
         "Data out of date", false},
        {"unsupported", credits(std::nullopt, A::unsupported), "Credits not supported", "updated 2h ago",
         "Not supported", "Not supported", false},
        {"error", credits(std::nullopt, A::error, QStringLiteral("Sign in again")), "Couldn’t load credits",
         "Sign in again", "Couldn’t load credits", "Load failed", true},
        {"unavailable", credits(std::nullopt, A::unavailable), "Credits unavailable", "updated 2h ago",
         "No credit data", "No credit data", false},
        {"unavailable, waiting", credits(std::nullopt, A::unavailable, QStringLiteral("Waiting for your Mac")),
         "Credits unavailable", "Awaiting your PC", "No credit data", "Awaiting this PC", true},
        {"current, nothing", credits(std::nullopt, A::current), "Credits unavailable", "updated 2h ago",
         "No credit data", "updated 2h ago", false},
        {"current, waiting", credits(std::nullopt, A::current, QStringLiteral("Waiting for your Mac")),
         "Credits unavailable", "Awaiting your PC", "No credit data", "Awaiting this PC", true},
        {"current, other message", credits(std::nullopt, A::current, QStringLiteral("Plan changed")),
         "Credits unavailable", "Plan changed", "No credit data", std::nullopt, true},
    };
    for (const auto& row : rows) {
        const P p = P::credits(row.snapshot, kNow);
        EXPECT_EQ(p.headline, row.headline) << row.what;
        EXPECT_EQ(p.detail, row.detail) << row.what;
        EXPECT_EQ(p.compactHeadline, row.compactHeadline) << row.what;
        EXPECT_EQ(p.compactDetail, row.compactDetail) << row.what;
        EXPECT_EQ(p.detailAllowsTruncation, row.detailTruncates) << row.what;
        // The count is handed on untouched, so absent stays absent and is not turned into zero.
        EXPECT_EQ(p.availableCredits, row.snapshot.availableCount) << row.what;
    }
}

TEST_F(ResetWidgetTexts, ExpiryListsTheSummaryCredits)
{
    auto snapshot = credits(2, CodexResetCreditsAvailability::current);
    CodexResetCredit later;
    later.expiresAtEpochSeconds = kNow + 3 * 86400;
    CodexResetCredit sooner;
    sooner.expiresAtEpochSeconds = kNow + 86400;
    // The credits are listed latest first, so the expected order can come only from sorting by
    // expiry.
    snapshot.credits = QList<CodexResetCredit>{later, sooner};
    snapshot.generatedAtEpochSeconds = kNow - 10;
    const auto p = VelmoraResetWidgetPresentation::make(VelmoraSurfaceID::resetCreditExpiry,
                                                        VelmoraResetWidgetData{std::nullopt, snapshot},
                                                        AgentProvider::codex, kNow, kUTC);
    // The summary is computed from the same snapshot, provider and moment as the presentation. The
    // headline must repeat its text, so the wording is defined in one place.
    const auto summary = expirySummary(snapshot, AgentProvider::codex, double(kNow));
    EXPECT_EQ(p.headline, summary.text);
    ASSERT_EQ(summary.credits.size(), 2);
    // A date with its time may contain a comma and a space itself, so the number of parts can
    // exceed the number of credits and only a lower bound is checked.
    const QStringList parts = p.detail.split(QStringLiteral(", "));
    // Earliest first, each an abbreviated date with its time.
    ASSERT_GE(parts.size(), 2) << p.detail.toStdString();
    // One day and three days after kNow fall on November 15 and 17.
    EXPECT_TRUE(p.detail.indexOf(QStringLiteral("Nov 15")) < p.detail.indexOf(QStringLiteral("Nov 17")))
        << p.detail.toStdString();
    EXPECT_EQ(p.compactHeadline, std::nullopt);
    EXPECT_EQ(p.compactDetail, std::nullopt);
    // No snapshot: the summary's own text and no list.
    const auto empty = VelmoraResetWidgetPresentation::make(VelmoraSurfaceID::resetCreditExpiry, std::nullopt,
                                                            AgentProvider::codex, kNow, kUTC);
    // The summary also supplies the wording for a missing snapshot, so the headline is compared
    // with it and not with a literal.
    EXPECT_EQ(empty.headline, expirySummary(std::nullopt, AgentProvider::codex, double(kNow)).text);
    EXPECT_EQ(empty.detail, QString());
}

TEST(ResetWidgetMetrics, SizesPerWidgetSize)
{
    using S = VelmoraHomeWidgetSize;
    // The expected values are header size, headline size, headline line limit, detail size and
    // section spacing. The three sizes written as products are a share of the shorter side: 170
    // for medium at 364 by 170, so the headline is 0.15 * 170 = 25.5. With 0 by 0 the default
    // measures apply, giving the same result, and 0.5 by 0.2 is raised to a unit of 1, which
    // leaves the bare factors.
    const struct {
        S size;
        double w, h;
        VelmoraResetWidgetMetrics expected;
    } rows[] = {
        {S::small, 170, 170, {11, 0.12 * 170, 5, 0.065 * 170, 0.035 * 170}},
        {S::medium, 364, 170, {11, 0.15 * 170, 6, 0.07 * 170, 0.055 * 170}},
        {S::large, 364, 382, {13, 0.13 * 364, 8, 0.05 * 364, 0.04 * 364}},
        {S::extraLarge, 762, 382, {13, 0.13 * 382, 8, 0.05 * 382, 0.055 * 382}},
        {S::medium, 0, 0, {11, 0.15 * 170, 6, 0.07 * 170, 0.055 * 170}},
        {S::small, 0.5, 0.2, {11, 0.12, 5, 0.065, 0.035}},
    };
    for (const auto& row : rows) {
        const auto m = VelmoraResetWidgetMetrics::make(row.size, row.w, row.h);
        EXPECT_EQ(m.headerSize, row.expected.headerSize);
        // The computed sizes are compared with a small tolerance for rounding; header size and
        // line limit are fixed numbers per widget size and must match exactly.
        EXPECT_DOUBLE_EQ(m.headlineSize, row.expected.headlineSize);
        EXPECT_EQ(m.headlineLineLimit, row.expected.headlineLineLimit);
        EXPECT_DOUBLE_EQ(m.detailSize, row.expected.detailSize);
        EXPECT_DOUBLE_EQ(m.sectionSpacing, row.expected.sectionSpacing);
    }
}

TEST_F(ResetWidgetTexts, HeadlineAndDetailForms)
{
    using S = VelmoraHomeWidgetSize;
    using Form = VelmoraResetWidgetLines::HeadlineForm;
    const auto medium = VelmoraResetWidgetMetrics::make(S::medium, 364, 170); // headline 25.5
    const auto small = VelmoraResetWidgetMetrics::make(S::small, 170, 170);   // headline 20.4

    // A presentation filled in by hand, so that the next two cases differ in nothing but the
    // truncation flag.
    VelmoraResetWidgetPresentation cut;
    cut.headline = QStringLiteral("A long message from the provider");
    cut.detail = QStringLiteral("updated now");
    cut.headlineAllowsTruncation = true;
    auto lines = VelmoraResetWidgetLines::make(cut, S::medium, medium, 300);
    EXPECT_EQ(lines.form, Form::line);
    // A headline that may be cut is set at 18 points and keeps that size: its minimum scale of 1
    // means it is shortened and not shrunk.
    EXPECT_EQ(lines.headlinePointSize, 18);
    EXPECT_TRUE(lines.headlineTruncates);
    EXPECT_EQ(lines.headlineMinimumScale, 1);

    VelmoraResetWidgetPresentation whole = cut;
    whole.headlineAllowsTruncation = false;
    lines = VelmoraResetWidgetLines::make(whole, S::medium, medium, 300);
    // A headline that must stay whole starts larger, at 22 points, and may shrink to 11 instead,
    // hence the scale 11 / 22 = 0.5. The metrics allow 25.5 here, so 22 is the limit that applies.
    EXPECT_EQ(lines.headlinePointSize, 22);
    EXPECT_FALSE(lines.headlineTruncates);
    EXPECT_DOUBLE_EQ(lines.headlineMinimumScale, 11.0 / 22.0);
    // Capped by the metrics' headline size.
    const auto tiny = VelmoraResetWidgetMetrics::make(S::medium, 364, 100); // headline 15
    // At a height of 100 the metrics give 0.15 * 100 = 15, which is below 22 and therefore wins.
    lines = VelmoraResetWidgetLines::make(whole, S::medium, tiny, 300);
    EXPECT_DOUBLE_EQ(lines.headlinePointSize, 15);

    // Small, unsupported: the compact headline, never cut, and no detail row.
    const auto unsupported = VelmoraResetWidgetPresentation::unsupported(VelmoraSurfaceID::resetCredits, AgentProvider::grok);
    lines = VelmoraResetWidgetLines::make(unsupported, S::small, small, 140);
    EXPECT_EQ(lines.headline, QStringLiteral("Unavailable"));
    // The metrics would allow 20.4 points, but this short notice stays at 13.
    EXPECT_EQ(lines.headlinePointSize, 13);
    EXPECT_FALSE(lines.showsDetail);
    // From medium upwards there is room for the full sentence, so the same presentation yields its
    // long headline.
    lines = VelmoraResetWidgetLines::make(unsupported, S::medium, medium, 300);
    EXPECT_EQ(lines.headline, QStringLiteral("Not available for Grok"));

    // Two credits on the small size: the large count with the plural label.
    const auto two = VelmoraResetWidgetPresentation::credits(
        [] {
            // No generation time is set, so the full detail is not spelled out below but compared
            // with the presentation's own.
            CodexResetCreditsSnapshot c;
            c.availableCount = 2;
            c.availability = CodexResetCreditsAvailability::stale;
            return c;
        }(),
        kNow);
    lines = VelmoraResetWidgetLines::make(two, S::small, small, 140);
    EXPECT_EQ(lines.form, Form::count);
    EXPECT_EQ(lines.headline, QStringLiteral("2"));
    // The number is drawn at 2.3 times the headline size, 2.3 * 20.4 = 46.92 points, and the words
    // move into the separate label.
    EXPECT_DOUBLE_EQ(lines.countPointSize, 2.3 * small.headlineSize);
    EXPECT_EQ(lines.countLabel, QStringLiteral("credits available"));
    EXPECT_EQ(lines.detail, QStringLiteral("Data out of date")); // the compact detail on the small size
    // The larger size goes back to the full detail.
    lines = VelmoraResetWidgetLines::make(two, S::large, VelmoraResetWidgetMetrics::make(S::large, 364, 382), 300);
    EXPECT_EQ(lines.detail, two.detail);

    // Small announcement: sized from the area, source and age side by side, default spacing.
    const auto posted = VelmoraResetWidgetPresentation::signal(signal({announcement(kNow - 120)}), kNow, kUTC);
    // The size is the width divided by 10.5, held between 11 and 13 points: 120 gives about 11.43,
    // 200 would give 19.05 and is lowered to 13, and 90 would give 8.57 and is raised to 11.
    for (const auto& [width, size] : {std::pair{120.0, 120.0 / 10.5}, {200.0, 13.0}, {90.0, 11.0}}) {
        lines = VelmoraResetWidgetLines::make(posted, S::small, small, width);
        EXPECT_EQ(lines.form, Form::announcement);
        EXPECT_DOUBLE_EQ(lines.headlinePointSize, size) << width;
    }
    // The lines still hold the result of the last width, 90; the checks from here to the next
    // make() refer to it.
    EXPECT_TRUE(lines.detailIsSourceAndAge);
    EXPECT_EQ(lines.detailSource, QStringLiteral("@codex"));
    // The age already carries its leading middle dot, so whoever draws source and age next to each
    // other must not add another.
    EXPECT_EQ(lines.detailAge, QStringLiteral("· 2m"));
    // Absent means that the view's default spacing applies, which is not the same as a spacing of
    // 0.
    EXPECT_EQ(lines.stackSpacing, std::nullopt);
    lines = VelmoraResetWidgetLines::make(posted, S::medium, medium, 300);
    EXPECT_EQ(lines.form, Form::line);
    EXPECT_FALSE(lines.detailIsSourceAndAge);
    EXPECT_EQ(lines.detail, QStringLiteral("@codex · updated 2m ago"));
    // Outside the small announcement form the spacing comes from the metrics, 0.055 * 170 = 9.35
    // here.
    EXPECT_EQ(lines.stackSpacing, medium.sectionSpacing);
}
