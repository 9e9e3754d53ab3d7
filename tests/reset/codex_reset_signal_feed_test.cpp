#include "VelmoraRelay/reset/codex_reset_signal_feed.h"

#include "VelmoraRelay/platform/clock.h"
#include "model/application_language_scope.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

using Kind = CodexResetFeedFailure::Kind;
using Feed = CodexResetSignalFeed;

// 2023-11-14T22:13:20Z.
constexpr std::int64_t kSignalNow = 1'700'000'000;
const char* const kNowText = "2023-11-14T22:13:20Z";

Feed::Source testSource() { return Feed::Source::forBaseURL(QUrl(QStringLiteral("https://feed.example/"))); }

boost::json::value parsed(const std::string& text) { return boost::json::parse(text); }

std::string item(const std::string& id, const std::string& announcedAt, const std::string& extra = {})
{
    return R"({"tweet_id":")" + id + R"(","tweet_url":"https://x.com/codex/status/)" + id
        + R"(","text":"Reset )" + id + R"(","announced_at":")" + announcedAt + "\"" + extra + "}";
}

std::string body(const std::string& events, const std::string& tail = {})
{
    return R"({"events":[)" + events + "]" + tail + "}";
}

Expected<CodexResetSignalSnapshot, CodexResetFeedFailure> decoded(const std::string& text, std::int64_t now = kSignalNow)
{
    return Feed::decode(QByteArray::fromStdString(text), now, testSource());
}

QStringList idsOf(const CodexResetSignalSnapshot& snapshot)
{
    QStringList ids;
    for (const auto& a : snapshot.announcements)
        ids << a.id;
    return ids;
}

TEST(CodexResetSignalFeedSource, FeedURLAndSourceNameFollowTheBaseURL)
{
    for (const char* base : {"https://feed.example", "https://feed.example/"}) {
        const auto source = Feed::Source::forBaseURL(QUrl(QString::fromLatin1(base)));
        EXPECT_EQ(source.feedURL, QUrl(QStringLiteral("https://feed.example/api/resets")));
        EXPECT_EQ(source.sourceName, QStringLiteral("feed.example"));
        EXPECT_EQ(source.acceptedLinkHosts.size(), 4);
    }
}

TEST(CodexResetSignalFeedDecode, AFreshSnapshotHoldsTheValidItemsNewestFirst)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const auto result = decoded(body(item("1", "2023-11-14T20:00:00Z", R"(,"reset_type":"regular","likes":3)") + ","
                                         + item("2", "2023-11-14T21:00:00.750Z", R"(,"scheduled_for":"2023-11-15T00:00:00Z")"),
                                     R"(,"scheduled":)"
                                         + item("3", "2023-11-14T20:30:00+01:00",
                                                R"(,"scheduled_for":"2023-11-15T06:00:00Z","reset_type":"banked")")));
    ASSERT_TRUE(result.has_value()) << result.error().detail.toStdString();
    const CodexResetSignalSnapshot& s = *result;
    EXPECT_EQ(idsOf(s), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(s.fetchedAtEpochSeconds, kSignalNow);
    EXPECT_EQ(s.availability, CodexResetSignalAvailability::fresh);
    EXPECT_EQ(s.sourceName, QStringLiteral("feed.example"));
    EXPECT_EQ(s.sourceURL, QStringLiteral("https://feed.example/api/resets"));
    EXPECT_EQ(s.message, QStringLiteral("Unofficial announcement feed; account availability may differ."));
    // An events item never carries a scheduled time; the scheduled item does.
    EXPECT_EQ(s.announcements[0].scheduledForEpochSeconds, std::nullopt);
    EXPECT_EQ(s.announcements[0].announcedAtEpochSeconds, kSignalNow - 4400);
    EXPECT_EQ(s.announcements[1].resetType, CodexResetType::regular);
    EXPECT_EQ(s.announcements[1].sourceURL, QStringLiteral("https://x.com/codex/status/1"));
    EXPECT_EQ(s.announcements[1].text, QStringLiteral("Reset 1"));
    EXPECT_EQ(s.announcements[2].announcedAtEpochSeconds, kSignalNow - 9800);
    EXPECT_EQ(s.announcements[2].scheduledForEpochSeconds, 1'700'028'000);
    EXPECT_EQ(s.announcements[2].resetType, CodexResetType::banked);
}

TEST(CodexResetSignalFeedDecode, BodiesWithoutAValidItemFail)
{
    std::string invalidLinks;
    for (int i = 0; i < 250; ++i)
        invalidLinks += (i ? "," : "") + std::string(R"({"tweet_id":"x"})");
    const struct {
        const char* name;
        std::string body;
        Kind kind;
    } cases[] = {
        {"empty events", R"({"events":[]})", Kind::invalidResponse},
        {"top-level array", R"([{"events":[]}])", Kind::invalidResponse},
        {"empty object", "{}", Kind::invalidResponse},
        {"events an object", R"({"events":{}})", Kind::invalidResponse},
        {"no JSON", "<html>", Kind::unreadableJSON},
        {"comments are not JSON", "{\"events\":[] /* */}", Kind::unreadableJSON},
        {"a valid item past the 250th", body(invalidLinks + "," + item("late", kNowText)), Kind::invalidResponse},
        {"over the limit", std::string(Feed::kBodyLimit + 1, ' '), Kind::tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decoded(c.body);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
    }
}

TEST(CodexResetSignalFeedDecode, ABodyOfExactlyTheLimitIsRead)
{
    std::string text = body(item("1", kNowText));
    text += std::string(Feed::kBodyLimit - text.size(), ' ');
    ASSERT_EQ(text.size(), std::size_t(Feed::kBodyLimit));
    EXPECT_TRUE(decoded(text).has_value());
}

TEST(CodexResetSignalFeedDecode, SevenItemsKeepTheFiveNewestAndEqualTimesKeepFeedOrder)
{
    std::string events;
    for (int i = 1; i <= 7; ++i)
        events += (i > 1 ? "," : "") + item(std::to_string(i), "2023-11-14T2" + std::to_string(i % 4) + ":00:00Z");
    const auto result = decoded(body(events));
    ASSERT_TRUE(result.has_value());
    // Hours 21, 22, 23, 20, 21, 22, 23: the two at 23 first in feed order, then 22, then the first 21.
    EXPECT_EQ(idsOf(*result), (QStringList{"3", "7", "2", "6", "1"}));
}

TEST(CodexResetSignalFeedDecode, RepeatedIdentitiesKeepTheFirstTakenItem)
{
    const std::string refusedHost = R"({"tweet_id":"a","tweet_url":"https://evil.example/1","text":"first","announced_at":"2023-11-14T20:00:00Z"})";
    const auto result = decoded(body(refusedHost + "," + item("a", "2023-11-14T19:00:00Z") + ","
                                         + item("a", "2023-11-14T21:00:00Z") + "," + item("b", "2023-11-14T18:00:00Z"),
                                     R"(,"scheduled":)" + item("b", "2023-11-14T17:00:00Z", R"(,"scheduled_for":"2023-11-15T00:00:00Z")")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(idsOf(*result), (QStringList{"a", "b"}));
    EXPECT_EQ(result->announcements[0].announcedAtEpochSeconds, kSignalNow - 3 * 3600 - 800);
    EXPECT_EQ(result->announcements[1].scheduledForEpochSeconds, std::nullopt);
}

TEST(CodexResetSignalFeedParse, ItemChecksRefuseEveryMalformedItem)
{
    const QStringList hosts = Feed::Source::standardLinkHosts();
    const std::string ok = R"("tweet_id":"1","text":"t","announced_at":"2023-11-14T20:00:00Z")";
    const struct {
        const char* name;
        std::string item;
        bool scheduled;
        bool taken;
    } cases[] = {
        {"valid", "{" + ok + R"(,"tweet_url":"https://x.com/a/status/1"})", false, true},
        {"not an object", R"(["tweet_id"])", false, false},
        {"identity a number", R"({"tweet_id":1,"tweet_url":"https://x.com/a","text":"t","announced_at":"2023-11-14T20:00:00Z"})", false, false},
        {"identity blank", R"({"tweet_id":" \n ","tweet_url":"https://x.com/a","text":"t","announced_at":"2023-11-14T20:00:00Z"})", false, false},
        {"no link", "{" + ok + "}", false, false},
        {"link a number", "{" + ok + R"(,"tweet_url":5})", false, false},
        {"http link", "{" + ok + R"(,"tweet_url":"http://x.com/a/status/1"})", false, false},
        {"upper-case scheme", "{" + ok + R"(,"tweet_url":"HTTPS://x.com/a/status/1"})", false, false},
        {"other host", "{" + ok + R"(,"tweet_url":"https://x.com.evil.example/a"})", false, false},
        {"upper-case host", "{" + ok + R"(,"tweet_url":"https://X.COM/a/status/1"})", false, false},
        {"mixed-case host", "{" + ok + R"(,"tweet_url":"https://Twitter.com/a/status/1"})", false, false},
        {"upper-case host with user and port", "{" + ok + R"(,"tweet_url":"https://me@X.com:443/a"})", false, false},
        {"accepted host with port", "{" + ok + R"(,"tweet_url":"https://x.com:443/a/status/1"})", false, true},
        {"accepted host then query", "{" + ok + R"(,"tweet_url":"https://x.com?s=1"})", false, true},
        {"javascript link", "{" + ok + R"j(,"tweet_url":"javascript:alert(1)"})j", false, false},
        {"no host", "{" + ok + R"(,"tweet_url":"https:///status/1"})", false, false},
        {"not a URL", "{" + ok + R"(,"tweet_url":"https://x.com:bad/"})", false, false},
        {"accepted host with user", "{" + ok + R"(,"tweet_url":"https://someone@twitter.com/a"})", false, true},
        {"no text", R"({"tweet_id":"1","tweet_url":"https://x.com/a","announced_at":"2023-11-14T20:00:00Z"})", false, false},
        {"time a number", R"({"tweet_id":"1","tweet_url":"https://x.com/a","text":"t","announced_at":1700000000})", false, false},
        {"time digits", R"({"tweet_id":"1","tweet_url":"https://x.com/a","text":"t","announced_at":"1700000000"})", false, false},
        {"time before 1970", R"({"tweet_id":"1","tweet_url":"https://x.com/a","text":"t","announced_at":"1969-12-31T23:59:59Z"})", false, false},
        {"a day ahead", R"({"tweet_id":"1","tweet_url":"https://x.com/a","text":"t","announced_at":"2023-11-15T22:13:20Z"})", false, true},
        {"a day and a second ahead", R"({"tweet_id":"1","tweet_url":"https://x.com/a","text":"t","announced_at":"2023-11-15T22:13:21Z"})", false, false},
        {"scheduled without time", "{" + ok + R"(,"tweet_url":"https://x.com/a"})", true, false},
        {"scheduled before announced", "{" + ok + R"(,"tweet_url":"https://x.com/a","scheduled_for":"2023-11-14T19:59:59Z"})", true, false},
        {"scheduled when announced", "{" + ok + R"(,"tweet_url":"https://x.com/a","scheduled_for":"2023-11-14T20:00:00Z"})", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> seen;
        const auto a = Feed::parseAnnouncement(parsed(c.item), c.scheduled, kSignalNow, seen, hosts);
        EXPECT_EQ(a.has_value(), c.taken);
        EXPECT_EQ(seen.size(), c.taken ? 1 : 0);
    }
}

TEST(CodexResetSignalFeedParse, ResetTypeIsExactAndOptional)
{
    const struct {
        const char* json;
        std::optional<CodexResetType> type;
    } cases[] = {
        {R"("regular")", CodexResetType::regular}, {R"("banked")", CodexResetType::banked},
        {R"("unknown")", CodexResetType::unknown}, {R"("Banked")", std::nullopt},
        {R"("weekly")", std::nullopt},            {"1", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QSet<QString> seen;
        const auto a = Feed::parseAnnouncement(parsed(item("1", kNowText, std::string(R"(,"reset_type":)") + c.json)),
                                               false, kSignalNow, seen, Feed::Source::standardLinkHosts());
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->resetType, c.type);
    }
}

TEST(CodexResetSignalFeedParse, CleanTextDecodesEntitiesCollapsesWhiteSpaceAndCutsByCharacters)
{
    const struct {
        const char* json;
        qsizetype max;
        std::optional<QString> text;
    } cases[] = {
        {R"("  two\nwords  ")", 80, QStringLiteral("two words")},
        {R"("a\t\t b\u00a0\u2003c")", 80, QStringLiteral("a b c")},
        {R"("&amp;amp;")", 80, QStringLiteral("&amp;")},
        {R"("&amp;lt;")", 80, QStringLiteral("<")},
        {R"("&quot;q&quot; &#39;s&#39; &lt;b&gt; &amp;")", 80, QStringLiteral("\"q\" 's' <b> &")},
        {R"("   ")", 80, std::nullopt},
        {"42", 80, std::nullopt},
        {"null", 80, std::nullopt},
        {R"("abcdef")", 3, QStringLiteral("abc")},
        // A flag is one character and is never split.
        {R"("\ud83c\uddef\ud83c\uddf5x")", 1, QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = parsed(c.json);
        EXPECT_EQ(Feed::cleanText(&value, c.max), c.text);
    }
    EXPECT_EQ(Feed::cleanText(nullptr, 80), std::nullopt);
}

TEST(CodexResetSignalFeedParse, TimesAreInternetDateTimesFrom1970)
{
    const struct {
        const char* json;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {R"("1970-01-02T00:00:00.750Z")", 86400}, {R"("1970-01-02T00:00:00Z")", 86400},
        {R"("1970-01-02T02:00:00+02:00")", 86400}, {R"("1970-01-01T00:00:00Z")", 0},
        {R"("1969-12-31T23:59:59Z")", std::nullopt}, {R"("86400")", std::nullopt},
        {"86400", std::nullopt},                   {R"("1970-01-02")", std::nullopt},
        {R"("1970-01-02 00:00:00Z")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = parsed(c.json);
        EXPECT_EQ(Feed::parseTime(&value), c.seconds);
    }
}

// A loader the test completes by hand.
struct ManualLoader {
    int calls = 0;
    std::function<void(Feed::LoadResult)> pending;

    Feed::Loader loader()
    {
        return [this](std::function<void(Feed::LoadResult)> completion) {
            ++calls;
            pending = std::move(completion);
        };
    }
    void complete(Feed::LoadResult result) { std::exchange(pending, {})(std::move(result)); }
};

QByteArray goodBody() { return QByteArray::fromStdString(body(item("1", kNowText))); }

TEST(CodexResetSignalFeedRefresh, CallsWithinTheIntervalAnswerFromTheCacheWithoutLoading)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    ManualClock clock(kSignalNow * 1000);
    ManualLoader load;
    Feed feed(testSource(), load.loader(), clock);

    std::optional<CodexResetSignalSnapshot> first;
    feed.refresh([&](CodexResetSignalSnapshot s) { first = std::move(s); });
    EXPECT_EQ(load.calls, 1);
    EXPECT_TRUE(feed.isFetching());
    clock.advance(2s); // the body arrives later; its time is the snapshot's
    load.complete(goodBody());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->availability, CodexResetSignalAvailability::fresh);
    EXPECT_EQ(first->fetchedAtEpochSeconds, kSignalNow + 2);

    clock.advance(30s);
    std::optional<CodexResetSignalSnapshot> second;
    feed.refresh([&](CodexResetSignalSnapshot s) { second = std::move(s); });
    EXPECT_EQ(load.calls, 1);
    EXPECT_EQ(second, first);

    // 600 s after the last start a new fetch begins.
    clock.advance(568s);
    feed.refresh([](CodexResetSignalSnapshot) {});
    EXPECT_EQ(load.calls, 2);
}

TEST(CodexResetSignalFeedRefresh, OverlappingCallsShareOneFetch)
{
    ManualClock clock(kSignalNow * 1000);
    ManualLoader load;
    Feed feed(testSource(), load.loader(), clock);
    QList<CodexResetSignalSnapshot> results;
    feed.refresh([&](CodexResetSignalSnapshot s) { results << s; });
    feed.refresh([&](CodexResetSignalSnapshot s) { results << s; });
    EXPECT_TRUE(results.isEmpty());
    load.complete(goodBody());
    EXPECT_EQ(load.calls, 1);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0].availability, CodexResetSignalAvailability::fresh);
}

TEST(CodexResetSignalFeedRefresh, AFailureWithoutCacheGivesTheUnavailablePlaceholder)
{
    ManualClock clock(kSignalNow * 1000 + 900);
    ManualLoader load;
    Feed feed(testSource(), load.loader(), clock);
    std::optional<CodexResetSignalSnapshot> result;
    feed.refresh([&](CodexResetSignalSnapshot s) { result = std::move(s); });
    clock.advance(5s);
    load.complete(unexpected(CodexResetFeedFailure{Kind::transport, QStringLiteral("refused")}));
    ASSERT_TRUE(result.has_value());
    CodexResetSignalSnapshot expected;
    expected.fetchedAtEpochSeconds = kSignalNow; // the start of the attempt, whole seconds
    expected.availability = CodexResetSignalAvailability::unavailable;
    expected.sourceName = QStringLiteral("feed.example");
    expected.sourceURL = QStringLiteral("https://feed.example/api/resets");
    expected.message = QStringLiteral("Reset announcement feed unavailable.");
    EXPECT_EQ(*result, expected);

    // The next attempt waits out the interval from the failed start.
    feed.refresh([](CodexResetSignalSnapshot) {});
    EXPECT_EQ(load.calls, 1);
}

TEST(CodexResetSignalFeedRefresh, ACacheOlderThanTheIntervalReadsStaleAfterAFailedFetch)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    // The cache's body arrives `firstArrival` after its fetch started; the next fetch starts 600 s
    // after that start and fails `failure` after it.
    const struct {
        std::chrono::seconds firstArrival;
        std::chrono::seconds failure;
        CodexResetSignalAvailability availability;
    } cases[] = {
        {10s, 0s, CodexResetSignalAvailability::fresh},   // 590 s old
        {0s, 0s, CodexResetSignalAvailability::fresh},    // 600 s old
        {0s, 100s, CodexResetSignalAvailability::stale},  // 700 s old
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstArrival.count() * 1000 + c.failure.count());
        ManualClock clock(kSignalNow * 1000);
        ManualLoader load;
        Feed feed(testSource(), load.loader(), clock);
        feed.refresh([](CodexResetSignalSnapshot) {});
        clock.advance(c.firstArrival);
        load.complete(goodBody());
        const CodexResetSignalSnapshot cached = feed.currentSnapshot();
        ASSERT_EQ(cached.availability, CodexResetSignalAvailability::fresh);

        clock.advance(600s - c.firstArrival);
        std::optional<CodexResetSignalSnapshot> result;
        feed.refresh([&](CodexResetSignalSnapshot s) { result = std::move(s); });
        ASSERT_EQ(load.calls, 2);
        clock.advance(c.failure);
        load.complete(unexpected(CodexResetFeedFailure{Kind::invalidResponse, {}}));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->availability, c.availability);
        EXPECT_EQ(result->announcements, cached.announcements);
        EXPECT_EQ(result->fetchedAtEpochSeconds, kSignalNow + c.firstArrival.count());
        EXPECT_EQ(result->message,
                  c.availability == CodexResetSignalAvailability::stale
                      ? QStringLiteral("Showing cached announcements because the unofficial feed is unavailable.")
                      : cached.message);
    }
}

TEST(CodexResetSignalFeedRefresh, AWallClockSetBackNeitherStallsNorHurriesTheFeed)
{
    ManualClock clock(kSignalNow * 1000);
    ManualLoader load;
    Feed feed(testSource(), load.loader(), clock);
    feed.refresh([](CodexResetSignalSnapshot) {});
    load.complete(goodBody());

    clock.setNowEpochMilliseconds((kSignalNow - 86400) * 1000);
    clock.advance(599s);
    feed.refresh([](CodexResetSignalSnapshot) {});
    EXPECT_EQ(load.calls, 1);
    clock.advance(1s);
    feed.refresh([](CodexResetSignalSnapshot) {});
    EXPECT_EQ(load.calls, 2);
}

TEST(CodexResetSignalFeedRefresh, ACompletionAfterTheFeedIsGoneIsDropped)
{
    ManualClock clock(kSignalNow * 1000);
    ManualLoader load;
    bool called = false;
    {
        Feed feed(testSource(), load.loader(), clock);
        feed.refresh([&](CodexResetSignalSnapshot) { called = true; });
    }
    load.complete(goodBody());
    EXPECT_FALSE(called);
}

} // namespace
