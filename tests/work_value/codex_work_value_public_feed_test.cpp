/*
 * Tests the download of public rate-card feeds over HTTPS and the reader that fetches, checks and
 * stores those cards. The download tests first try the limit checks as plain calls, then run real
 * transfers against a loopback server that answers with scripted replies in the order they were
 * queued. The reader tests use either that server or a lambda in place of the transport, which can
 * count calls or hold a fetch open. Completions arrive through the event loop, so a test has to
 * run the loop before it looks at a transfer's result.
 */
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/work_value/codex_work_value_public_feed_download.h"
#include "VelmoraRelay/work_value/codex_work_value_public_pricing_reader.h"

#include "tests/support/event_loop_wait.h"
#include "tests/support/loopback_https_server.h"

#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::runEventLoopUntil;
using velmora::testing::ScriptedReply;

namespace {

using Download = CodexWorkValuePublicFeedDownload;
using Kind = CodexWorkValuePublicFeedFailure::Kind;
constexpr std::int64_t kLimit = Download::kBodyLimit;

// Gives the transport the TLS settings that belong to the loopback server, since its requests go
// over HTTPS like real ones.
Download::Transport loopbackTransport()
{
    Download::Configuration configuration;
    configuration.tls = std::make_shared<const QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
    return Download::transport(configuration);
}

// Runs one fetch to its end and gives its result (exactly one completion is required).
Download::Result fetch(const Download::Transport& transport, const QUrl& url, std::shared_ptr<Cancellation> cancel = {})
{
    int completions = 0;
    std::optional<Download::Result> result;
    transport(url, std::move(cancel), [&](Download::Result r) {
        ++completions;
        result = std::move(r);
    });
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    // Runs the loop a little longer after the first result, so that a second completion would
    // still be counted.
    velmora::testing::runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(completions, 1);
    // Without a completion the caller gets an ordinary failure, so it can test the result without
    // reading an empty optional.
    return result ? *result : Download::Result(unexpected(CodexWorkValuePublicFeedFailure{Kind::transport, "none"}));
}

// A small card that names liteLLM as its source. The reader tests rely on that name and on the
// version "v1".
const QByteArray kCard = R"({"source":"liteLLM","fetchedAtEpochSeconds":1,"version":"v1",)"
                         R"("rates":{"m":{"standard":{"input":1,"output":2},"tiers":[]}}})";

} // namespace

TEST(CodexWorkValueFeedDownloadTest, ResponseCheckAndBodyCapFollowTheLimits)
{
    const QUrl a(QStringLiteral("https://prices.example/liteLLM.json"));
    const QUrl b(QStringLiteral("https://prices.example/other.json"));
    struct Case {
        const char* name;
        Download::Response response;
        Download::Decision decision;
    };
    using D = Download::Decision;
    // The fields are: whether it is HTTP, the status, the response URL, the request URL and the
    // declared length, where -1 means none was declared. Only status 200 passes, and the length
    // may equal the limit. The URLs must match; one missing URL is a mismatch, but two missing
    // ones count as equal.
    const Case cases[] = {
        {"200 with no length", {true, 200, a, a, -1}, D::allow},
        {"200 at the limit", {true, 200, a, a, kLimit}, D::allow},
        {"200 one byte over", {true, 200, a, a, kLimit + 1}, D::cancel},
        {"not HTTP", {false, 200, a, a, 10}, D::cancel},
        {"204", {true, 204, a, a, 0}, D::cancel},
        {"304", {true, 304, a, a, 0}, D::cancel},
        {"302", {true, 302, a, a, 0}, D::cancel},
        {"500", {true, 500, a, a, 0}, D::cancel},
        {"URL differs", {true, 200, b, a, 10}, D::cancel},
        {"no response URL", {true, 200, std::nullopt, a, 10}, D::cancel},
        {"no request URL", {true, 200, a, std::nullopt, 10}, D::cancel},
        {"neither URL", {true, 200, std::nullopt, std::nullopt, 10}, D::allow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Download::check(c.response), c.decision) << c.name;

    // The arguments are the bytes already held and the size of the next chunk. With 10 bytes of
    // room left, a chunk of 10 fills the body exactly and passes, while 11 would go one over.
    EXPECT_TRUE(Download::acceptsChunk(0, kLimit));
    EXPECT_TRUE(Download::acceptsChunk(kLimit - 10, 10));
    EXPECT_FALSE(Download::acceptsChunk(kLimit - 10, 11));
    EXPECT_FALSE(Download::acceptsChunk(kLimit, 1));
}

TEST(CodexWorkValueFeedDownloadTest, ABodyArrivesWholeAndInOrder)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    QByteArray body(300'000, '\0');
    // The pattern repeats every 251 bytes (index 36 gives 252 % 251 = 1), so losing a block of a
    // usual power-of-two size shifts the rest and fails the comparison.
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    server.enqueue(ScriptedReply::ok(body));
    // The network counterpart of the -1 length above: a missing length alone must not refuse a
    // body.
    ScriptedReply unannounced = ScriptedReply::ok(QByteArray("no length"));
    unannounced.announcesLength = false;
    server.enqueue(unannounced);

    const auto transport = loopbackTransport();
    const auto first = fetch(transport, server.url(u"/liteLLM.json"));
    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    EXPECT_EQ(*first, body);
    const auto second = fetch(transport, server.url(u"/liteLLM.json"));
    ASSERT_TRUE(second.has_value()) << second.error().message.toStdString();
    EXPECT_EQ(*second, "no length");
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST(CodexWorkValueFeedDownloadTest, RefusedAnswersFailAsCancelledWithoutRetry)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    const auto transport = loopbackTransport();

    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // Declares one byte over the limit but sends only 16, so the byte count can never reach the
    // cap and the refusal must come from the header. Had the header been accepted, the early cut
    // would show up as a transport failure instead of a cancelled one.
    ScriptedReply declaredTooLong = ScriptedReply::ok(QByteArray(16, 'x'));
    declaredTooLong.withHeader("Content-Length", QByteArray::number(kLimit + 1));
    declaredTooLong.cutAfter = 16;
    const Case cases[] = {
        {"301", ScriptedReply::redirect(301, server.url(u"/moved.json").toEncoded())},
        {"302", ScriptedReply::redirect(302, server.url(u"/moved.json").toEncoded())},
        {"204", ScriptedReply{204}},
        {"304", ScriptedReply{304}},
        {"404", ScriptedReply::json(404, "{}")},
        {"declared length over the limit", declaredTooLong},
    };
    // Grows by one per case. After the 302 case it is 2; a followed redirect or a retry would make
    // the server's count larger.
    int expectedRequests = 0;
    for (const auto& c : cases) {
        server.enqueue(c.reply);
        const auto result = fetch(transport, server.url(u"/feed.json"));
        ++expectedRequests;
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, Kind::cancelled) << c.name;
        // The redirect is not followed and nothing is tried again.
        EXPECT_EQ(server.requestCount(), expectedRequests) << c.name;
    }
}

TEST(CodexWorkValueFeedDownloadTest, AnUnannouncedBodyIsStoppedMidStreamAtTheLimit)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    // No length, and the connection stays open after the body: only the cap can end the transfer.
    ScriptedReply endless = ScriptedReply::ok(QByteArray(kLimit + 4096, 'a'));
    endless.announcesLength = false;
    endless.keepsOpen = true;
    server.enqueue(endless);
    // Exactly the limit must still arrive whole, which shows that the cap is inclusive in a real
    // transfer too.
    ScriptedReply exact = ScriptedReply::ok(QByteArray(kLimit, 'b'));
    server.enqueue(exact);

    const auto transport = loopbackTransport();
    const auto over = fetch(transport, server.url(u"/feed.json"));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, Kind::cancelled);

    const auto atLimit = fetch(transport, server.url(u"/feed.json"));
    ASSERT_TRUE(atLimit.has_value()) << atLimit.error().message.toStdString();
    EXPECT_EQ(atLimit->size(), kLimit);
}

TEST(CodexWorkValueFeedDownloadTest, TransferErrorsAndCancellationEndTheFetchOnce)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    // Announces 1000 bytes and breaks off after 10. The fetch must report a transport failure, not
    // hand over the short body as a success.
    ScriptedReply cut = ScriptedReply::ok(QByteArray(1000, 'c'));
    cut.cutAfter = 10;
    server.enqueue(cut);
    // Keeps the second request pending, so that the cancellation is what ends it.
    server.enqueue(ScriptedReply::neverAnswered());

    const auto transport = loopbackTransport();
    const auto broken = fetch(transport, server.url(u"/feed.json"));
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, Kind::transport);

    // Calls the transport directly, because fetch() returns only after completion and would leave
    // no moment to cancel.
    auto cancellation = std::make_shared<Cancellation>();
    std::optional<Download::Result> result;
    transport(server.url(u"/feed.json"), cancellation, [&](Download::Result r) { result = std::move(r); });
    // The cut transfer was request one. Waiting for the second makes sure the cancellation hits a
    // request that has reached the server, not one still to be sent.
    ASSERT_TRUE(server.waitForRequests(2));
    cancellation->cancel();
    ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind, Kind::cancelled);
}

TEST(CodexWorkValuePricingReaderTest, NothingIsDownloadedWithoutABaseAddress)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_FALSE(CodexWorkValuePublicPricingReader::configuredBaseAddress(defaults));
    struct Case {
        const char* text;
        bool accepted;
    };
    // Surrounding spaces are tolerated, but the address needs the https scheme and may not carry a
    // query. An empty text counts as no address, like the unset key above.
    const Case cases[] = {{"https://prices.example/feeds", true}, {" https://prices.example/ ", true},
                          {"http://prices.example/feeds", false}, {"file:///etc", false},
                          {"prices.example", false},             {"https://prices.example/?q=1", false},
                          {"", false}};
    for (const auto& c : cases) {
        // Every row overwrites the same key, so a failed write would leave the previous row's
        // address to be judged.
        ASSERT_TRUE(defaults.set(QString::fromLatin1(CodexWorkValuePublicPricingReader::kBaseAddressKey),
                                 QString::fromLatin1(c.text)));
        EXPECT_EQ(CodexWorkValuePublicPricingReader::configuredBaseAddress(defaults).has_value(), c.accepted)
            << c.text;
    }
    // The source's name is appended below the base path. Resolving it as a relative URL would
    // replace "feeds", as the base has no trailing slash.
    EXPECT_EQ(CodexWorkValuePublicPricingReader::feedURL(QUrl(QStringLiteral("https://p.example/feeds")),
                                                         CodexWorkValuePublicSource::modelsDev),
              QUrl(QStringLiteral("https://p.example/feeds/modelsDev.json")));

    int calls = 0;
    // Without a base address, refresh() must return false, leave the transport uncalled and record
    // no attempt time.
    CodexWorkValuePublicPricingReader reader(std::nullopt, {}, [&](const QUrl&, auto, auto) { ++calls; });
    EXPECT_FALSE(reader.refresh(100));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(reader.lastAttempt(CodexWorkValuePublicSource::liteLLM));
}

TEST(CodexWorkValuePricingReaderTest, ARefreshFetchesEachSourceOnceAndKeepsValidCards)
{
    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    // Both feeds answer with the liteLLM card: the models feed's answer names another source and
    // is refused.
    server.setHandler([](const velmora::testing::RecordedRequest&) { return ScriptedReply::json(200, kCard); });
    QTemporaryDir dir;
    // The "cache" folder does not exist yet, so the reader has to create it for the card to be
    // found later.
    const QString store = dir.filePath(QStringLiteral("cache/rate-cards.json"));
    {
        // The inner scope destroys this reader before the next one is built, so the two share
        // nothing but the store file.
        CodexWorkValuePublicPricingReader reader(server.url(u"/feeds"), store, loopbackTransport());
        bool done = false;
        ASSERT_TRUE(reader.refresh(1'800'000'000, [&] { done = true; }));
        // The refused call must leave no trace: the attempt times checked below are still those of
        // the first call, not one later.
        EXPECT_FALSE(reader.refresh(1'800'000'001)) << "one fetch at a time";
        ASSERT_TRUE(runEventLoopUntil([&] { return done; }));
        EXPECT_FALSE(reader.isFetching());
        // Two answers came, but only the one whose source matches its feed is kept. The attempt
        // time is recorded for both, so it marks a try, not a success.
        ASSERT_EQ(reader.cached().size(), 1);
        EXPECT_EQ(reader.cached().first().version, u"v1");
        EXPECT_EQ(reader.lastAttempt(CodexWorkValuePublicSource::liteLLM), 1'800'000'000);
        EXPECT_EQ(reader.lastAttempt(CodexWorkValuePublicSource::modelsDev), 1'800'000'000);
        EXPECT_EQ(server.requestCount(), 2);
    }
    // The store brings the card back in the next run.
    CodexWorkValuePublicPricingReader again(std::nullopt, store, {});
    // This reader has neither a base address nor a transport, so the card can only have come from
    // the file, read without any refresh.
    ASSERT_EQ(again.cached().size(), 1);
    EXPECT_EQ(again.cached().first().source, CodexWorkValuePublicSource::liteLLM);
}

TEST(CodexWorkValuePricingReaderTest, TearingTheReaderDownCancelsItsFetch)
{
    // Declared outside the reader's scope, so the token and the completion can still be used after
    // the reader is gone.
    std::shared_ptr<Cancellation> seen;
    Download::Completion pending;
    {
        // This transport only stores what it is handed and never completes, which keeps the fetch
        // open until the reader is destroyed.
        CodexWorkValuePublicPricingReader reader(QUrl(QStringLiteral("https://p.example")), {},
                                                 [&](const QUrl&, std::shared_ptr<Cancellation> c, Download::Completion done) {
                                                     seen = std::move(c);
                                                     pending = std::move(done);
                                                 });
        ASSERT_TRUE(reader.refresh(5));
        ASSERT_TRUE(seen);
        // Checked while the reader is alive, so the cancellation seen after the scope must come
        // from its destruction.
        EXPECT_FALSE(seen->isCancelled());
    }
    EXPECT_TRUE(seen->isCancelled());
    // A completion after teardown finds the reader gone and does nothing.
    pending(QByteArray(kCard));
}
