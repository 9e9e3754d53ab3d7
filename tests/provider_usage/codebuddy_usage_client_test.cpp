// The CodeBuddy client against a loopback fake of the CodeBuddy web service: the browser sign-in
// with its polling, the account check and the stored session in the keychain layer; the usage
// reading with token refresh near expiry; revisions that end superseded work.

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"
#include "support/coroutine_run.h"
#include "support/log_capture.h"
#include "support/loopback_https_server.h"

#include <QUrlQuery>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

using testing::LoopbackHttpsServer;
using testing::RecordedRequest;
using testing::ScriptedReply;
using Kind = AdditionalUsageError::Kind;
namespace cb = codebuddy_usage;

// Builds the service's answer body by plain concatenation, so the data must already be valid JSON.
// Empty data leaves the member out altogether: envelope({}, 401) gives {"code":401}, which is how
// a refusal inside an HTTP 200 answer is made here.
QByteArray envelope(const QByteArray& data, int code = 0)
{
    return "{\"code\":" + QByteArray::number(code) + (data.isEmpty() ? QByteArray() : ",\"data\":" + data) + "}";
}

// Two packages that mix the forms a number or time may take: sizes as strings and as numbers,
// times as text and as epoch milliseconds. The first has used 1000 - 250 = 750 credits, the second
// all 500. The second one's cycle runs from 1700000000000 ms (2023-11-14 22:13:20 UTC) to one
// second short of 30 days later.
constexpr const char* kBilling =
    R"({"Response":{"RequestId":"r","Data":{"TotalCount":2,"Accounts":[)"
    R"({"Status":0,"CapacityUnit":"credits","CycleCapacitySizePrecise":"1000","CycleCapacityRemainPrecise":"250","PackageName":"Bonus","DeductionEndTime":"2099-01-01 00:00:00"},)"
    R"({"Status":3,"CapacityUnit":"Credit","CycleCapacitySizePrecise":500,"CycleCapacityRemainPrecise":0,"PackageName":"Pro Subscription","CapacityType":2,)"
    R"("CycleStartTime":1700000000000,"CycleEndTime":"2023-12-14T22:13:19Z","DeductionEndTime":"2099-01-01T00:00:00.000Z"}]}}})";

// The service's side of the contract: one authorization state per sign-in, polls that answer
// "not yet" a given number of times, an account check that asks again a given number of times,
// sessions checked on the billing meter, and refresh tokens that rotate.
class FakeCodeBuddyService {
public:
    FakeCodeBuddyService()
    {
        // The handler captures this, so the service must stay at one address while its server
        // runs. It adds the cookie after answer() has chosen the reply, which puts it on refusals
        // and overridden replies as well.
        server.setHandler([this](const RecordedRequest& request) {
            ScriptedReply reply = answer(request);
            if (!cookie.isEmpty())
                reply.withHeader("Set-Cookie", cookie);
            return reply;
        });
    }

    LoopbackHttpsServer server;
    // Counts down by one with each poll answered "waiting". With 2, the first two polls get code
    // 11217 and the third gets the token.
    int pendingPolls = 0;
    // The same countdown for the account check, which answers code 12151 until it reaches zero.
    int accountRetries = 0;
    QByteArray accountType = "personal";
    // A space, a slash and a two-byte UTF-8 letter show whether the id survives decoding and
    // storage unchanged. It is pasted into JSON without escaping, so a value with a quote or
    // backslash would break the answer.
    QByteArray uid = "user/42 \xc3\xa9";
    // The token answer's members besides the access token (which is "access-<state>").
    QByteArray tokenExtra = R"(,"refreshToken":"refresh-1","expiresIn":3600)";
    QByteArray refreshExtra = R"(,"refreshToken":"refresh-2","expiresIn":3600)";
    // Replaces the billing answer before the bearer token is looked at, so a test that sets it
    // does not show that the token was accepted.
    std::optional<ScriptedReply> billingOverride;
    // Returned before the poll handler touches its state: neither pendingPolls nor validAccess
    // changes while this is set.
    std::optional<ScriptedReply> pollOverride;
    // A "Set-Cookie" value sent with every answer (none when empty).
    QByteArray cookie;

    // The one access token the service accepts at a time. An approved poll, a refresh and the
    // fixture's storeSession() each replace it, and the token before it is then answered with code
    // 401.
    QString validAccess;
    // Becomes "refresh-2" after a successful refresh, so "refresh-1" works once. A test that
    // refreshes again from "refresh-1" has to put this back first.
    QString validRefresh = QStringLiteral("refresh-1");
    // Goes up with each sign-in and is not reset, so a second sign-in on the same service gets
    // "state-2" and its token can be told from the first.
    int states = 0;

    // The requests so far, for failure messages.
    std::string trail() const
    {
        std::string out;
        for (const RecordedRequest& r : server.requests())
            out += r.method.toStdString() + " " + r.path.toStdString() + "?" + r.query.toStdString() + "; ";
        return out;
    }

    QList<RecordedRequest> requestsTo(const QByteArray& path) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == path)
                out << r;
        }
        return out;
    }

private:
    // Picks the reply by method and path and also moves the service's state on. A request that
    // matches no branch, for example because the method or the body of the state request differs,
    // falls through to 404, so the client's exact request form is checked without separate
    // assertions.
    ScriptedReply answer(const RecordedRequest& r)
    {
        // Every request of the client names the platform and the service host.
        if (r.header("X-Client-Platform") != "CLI" || r.header("X-Domain") != "127.0.0.1" ||
            r.header("Accept") != "application/json" || r.header("Content-Type") != "application/json")
            return ScriptedReply::json(400, "{}");
        const QUrlQuery query(QString::fromUtf8(r.query));
        if (r.method == "POST" && r.path == "/v2/plugin/auth/state" && r.query == "platform=CLI" && r.body == "{}") {
            const QByteArray state = "state-" + QByteArray::number(++states);
            return ScriptedReply::json(
                200, envelope(R"({"authUrl":"https://127.0.0.1/login?state=)" + state + R"(","state":")" + state + "\"}"));
        }
        if (r.method == "GET" && r.path == "/v2/plugin/auth/token") {
            if (pollOverride)
                return *pollOverride;
            if (pendingPolls > 0) {
                --pendingPolls;
                return ScriptedReply::json(200, R"({"code":11217,"msg":"waiting"})");
            }
            // The token is made from the state in the poll's query: "state-1" gives
            // "access-state-1". A stored token therefore tells which sign-in it came from, and a
            // poll with a wrong state shows up in the token.
            validAccess = QStringLiteral("access-") + query.queryItemValue(QStringLiteral("state"));
            return ScriptedReply::json(200, envelope("{\"accessToken\":\"" + validAccess.toUtf8() + "\"" + tokenExtra + "}"));
        }
        if (r.method == "GET" && r.path == "/v2/plugin/login/account") {
            // At this point the client has a token but no user id yet, so it must send the new
            // token together with the placeholder id "pending".
            if (r.header("Authorization") != "Bearer " + validAccess.toUtf8() || r.header("X-User-Id") != "pending")
                return ScriptedReply::json(200, envelope({}, 401));
            if (accountRetries > 0) {
                --accountRetries;
                return ScriptedReply::json(200, R"({"code":12151})");
            }
            return ScriptedReply::json(200, envelope("{\"uid\":\"" + uid + "\",\"type\":\"" + accountType + "\"}"));
        }
        if (r.method == "POST" && r.path == "/v2/plugin/auth/token/refresh") {
            // A refresh has to identify itself by the refresh token alone; an access token sent
            // along with it is refused, as is a refresh token that has already been used.
            if (r.hasHeader("Authorization") || r.header("X-Auth-Refresh-Source") != "plugin" ||
                r.header("X-Refresh-Token") != validRefresh.toUtf8())
                return ScriptedReply::json(200, envelope({}, 401));
            validAccess = QStringLiteral("access-refreshed");
            validRefresh = QStringLiteral("refresh-2");
            return ScriptedReply::json(200, envelope("{\"accessToken\":\"access-refreshed\"" + refreshExtra + "}"));
        }
        if (r.method == "POST" && r.path == "/billing/meter/get-user-resource") {
            if (billingOverride)
                return *billingOverride;
            if (r.header("Authorization") != "Bearer " + validAccess.toUtf8())
                return ScriptedReply::json(200, envelope({}, 401));
            return ScriptedReply::json(200, envelope(kBilling));
        }
        return ScriptedReply::json(404, "{}");
    }
};

// Stands in for the desktop browser. It notes the page even when it reports failure, so the list
// shows attempts, not pages that really opened.
class RecordingBrowser final : public BrowserOpener {
public:
    bool opens = true;
    QList<QUrl> pages;
    bool open(const QUrl& page) override
    {
        pages << page;
        return opens;
    }
};

class CodeBuddyClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a server that could not
        // listen is reported once here instead of as a string of failed requests.
        ASSERT_TRUE(service.server.isListening()) << service.server.errorString().toStdString();
        // Puts the in-memory keychain in place before a client is made, so that sessions go to it
        // and the tests can read them back. TearDown clears the override, or the next test would
        // start with this one's keychain.
        KeychainStore::overrideCurrent(keychain);
    }
    void TearDown() override { KeychainStore::overrideCurrent(nullptr); }

    // The client keeps pointers to the fixture's clock and scheduler, and its send function
    // captures the fixture, so it must not outlive the test. Clients made one after another share
    // the keychain, and so the stored session, but no state of their own.
    std::unique_ptr<CodeBuddyUsageClient> makeClient()
    {
        CodeBuddyUsageClient::Environment environment;
        environment.baseURL = service.server.baseUrl();
        environment.scheduler = &scheduler;
        environment.clock = &clock;
        environment.browser = browser;
        return std::make_unique<CodeBuddyUsageClient>(
            [this](CodeBuddyUsageClient::Request request, std::shared_ptr<Cancellation> cancellation) {
                additional_usage_transport::Options options;
                options.tls = LoopbackHttpsServer::clientConfiguration();
                options.clock = &clock;
                return CodeBuddyUsageClient::defaultSend(std::move(request), std::move(cancellation), options);
            },
            CodeBuddyUsageClient::keychainStorage(), environment);
    }

    // Runs the event loop until the operation is done, letting each of its 2 s waits pass.
    template <class T>
    T& drive(testing::Running<T>& running)
    {
        // Each round runs the event loop until the operation finishes or parks itself on the
        // scheduler, then moves the manual clock 2 s. Three minutes of polling thus pass without
        // real waiting. The 30 s limit is real time and only bounds a stuck round.
        while (!running.done()) {
            testing::runEventLoopUntil([&] { return running.done() || scheduler.pendingCount() > 0; },
                                       std::chrono::seconds(30));
            // Both conditions end the inner loop, so a finished operation must leave here;
            // otherwise the clock would move once more and the count of waits would be one too
            // high.
            if (running.done())
                break;
            if (scheduler.pendingCount() == 0) {
                ADD_FAILURE() << "the operation neither finished nor waited";
                break;
            }
            clock.advance(std::chrono::seconds(2));
            // Counts rounds, not scheduler entries: two sign-ins waiting at the same moment are
            // woken by one advance and add one.
            ++waits;
        }
        return *running.outcome;
    }

    // Runs the event loop until the operation waits (or is done).
    template <class T>
    void untilWaiting(testing::Running<T>& running)
    {
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return running.done() || scheduler.pendingCount() > 0; },
                                               std::chrono::seconds(30)));
    }

    std::optional<cb::Session> storedSession()
    {
        // The keychain's blocking form refuses the main thread.
        const auto text = testing::await(keychain->loadAsync(relayKeychainService(), cb::kKeychainAccount));
        // Two cases give no session: the load failed, or it succeeded and found no entry. Stored
        // text that does not decode is not treated as absent.
        if (!text || !*text)
            return std::nullopt;
        return cb::decodeSession(**text).value();
    }
    static QString relayKeychainService() { return relayKeychainStringService(VelmoraQAConfiguration::current()); }

    // Writes the session past the client and makes its access token the one the service accepts,
    // so a test can start signed in with a token the fake never issued.
    void storeSession(const cb::Session& session)
    {
        ASSERT_TRUE(testing::await(keychain->saveAsync(relayKeychainService(), cb::kKeychainAccount, cb::encode(session)))
                        .has_value());
        service.validAccess = session.accessToken.reveal();
    }

    FakeCodeBuddyService service;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    // Must be declared before the scheduler, which is constructed from it; members are initialized
    // in declaration order.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    int waits = 0;
};

TEST_F(CodeBuddyClientTest, RequestsStayOnTheServiceHost)
{
    auto client = makeClient();
    // makeRequest only builds a request. The body decides the method: none gives GET, and any
    // body, even the empty object below, gives POST.
    const auto get = client->makeRequest(QStringLiteral("/v2/x?y=1"), std::nullopt, nullptr);
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->method, "GET");
    EXPECT_EQ(get->request.rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(get->request.rawHeader("X-Domain"), "127.0.0.1");
    EXPECT_FALSE(get->request.hasRawHeader("Authorization"));

    const auto post = client->makeRequest(QStringLiteral("/p"), boost::json::object{}, nullptr);
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->body, "{}");

    // The user id is percent-encoded as UTF-8 because a header cannot carry it raw, while the
    // slash stays as it is: "a b/é" becomes "a%20b/%C3%A9".
    const cb::Session session{RedactedString(QStringLiteral("tok")), std::nullopt, std::nullopt, QStringLiteral("a b/\u00e9")};
    const auto signed_ = client->makeRequest(QStringLiteral("/p"), std::nullopt, &session);
    ASSERT_TRUE(signed_.has_value());
    EXPECT_EQ(signed_->request.rawHeader("Authorization"), "Bearer tok");
    EXPECT_EQ(signed_->request.rawHeader("X-User-Id"), "a%20b/%C3%A9");
    // A token with a space would not form a valid bearer header. The client refuses to build the
    // request and asks for a new sign-in instead.
    const cb::Session badToken{RedactedString(QStringLiteral("t k")), std::nullopt, std::nullopt, QStringLiteral("u")};
    EXPECT_TRUE(client->makeRequest(QStringLiteral("/p"), std::nullopt, &badToken).error().isReadingError(Kind::needsAuth));

    // Joined to the base address, some of these would change the host: "//" starts a new
    // authority, and "@" would turn the real host into user information before another one. The
    // empty path and "x" lack the leading slash. The session's token must not leave the service
    // host, so such paths are refused before sending.
    for (const char* path : {"//evil.example/x", "x", "", "@evil.example/x"}) {
        const auto refused = client->makeRequest(QString::fromLatin1(path), std::nullopt, nullptr);
        ASSERT_FALSE(refused.has_value()) << path;
        EXPECT_TRUE(refused.error().isReadingError(Kind::invalidResponse)) << path;
    }
}

TEST_F(CodeBuddyClientTest, SignInPollsUntilApprovedAndStoresThePersonalAccount)
{
    service.pendingPolls = 2;
    service.accountRetries = 2;
    auto client = makeClient();
    testing::Running<Expected<void, AdditionalUsageFailure>> signIn;
    signIn.start(client->signIn());
    const auto& outcome = drive(signIn);
    ASSERT_TRUE(outcome.has_value()) << ::testing::PrintToString(outcome.error()) << " after " << service.trail();

    ASSERT_EQ(browser->pages.size(), 1);
    // The page comes from the authUrl of the state answer, not from the client's own base address.
    EXPECT_EQ(browser->pages[0], QUrl(QStringLiteral("https://127.0.0.1/login?state=state-1")));
    // Three polls, each after a wait, then the account asked three times, two waits apart.
    const auto polls = service.requestsTo("/v2/plugin/auth/token");
    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[0].query, "state=state-1");
    EXPECT_FALSE(polls[0].hasHeader("Authorization"));
    EXPECT_EQ(service.requestsTo("/v2/plugin/login/account").size(), 3);
    // Three waits before the polls and two between the account checks put the clock 10 s past the
    // start. The expiry below is therefore start + 3610; counted from the token answer after the
    // third poll it would be 4 s earlier.
    EXPECT_EQ(waits, 5);

    const auto stored = storedSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken.reveal(), QStringLiteral("access-state-1"));
    EXPECT_EQ(stored->refreshToken, RedactedString(QStringLiteral("refresh-1")));
    EXPECT_EQ(stored->userID, QString::fromUtf8("user/42 \xc3\xa9"));
    // "expiresIn" counts from the final session, after the account check.
    EXPECT_EQ(stored->expiresAt, clock.nowSecondsSinceEpoch() + 3600);
}

TEST_F(CodeBuddyClientTest, SignInRefusals)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::optional<Kind> kind; // none: success
        // Polls expected in this case alone. The value 1 shows that a refusal ends the sign-in at
        // once and is not taken for "not yet".
        int polls;
    } cases[] = {
        {"team account", [this] { service.accountType = "team"; }, Kind::needsAuth, 1},
        {"enterprise account", [this] { service.accountType = "Enterprise"; }, Kind::needsAuth, 1},
        {"personal in capitals", [this] { service.accountType = "PERSONAL"; }, std::nullopt, 1},
        {"token without access token",
         [this] { service.pollOverride = ScriptedReply::json(200, envelope(R"({"refreshToken":"r"})")); }, Kind::needsAuth, 1},
        {"other poll code", [this] { service.pollOverride = ScriptedReply::json(200, R"({"code":500})"); }, Kind::needsAuth, 1},
        {"token for another domain", [this] { service.tokenExtra = R"(,"domain":"evil.example")"; }, Kind::needsAuth, 1},
        {"poll not an object", [this] { service.pollOverride = ScriptedReply::json(200, "[]"); }, Kind::invalidResponse, 1},
        {"oversized poll answer",
         [this] {
             QByteArray big = R"({"code":11217,"pad":")";
             // The code in this answer says "waiting", so without a size limit the client would
             // simply poll again. Padding of 2,000,001 bytes makes the size the only reason to
             // stop.
             big += QByteArray(2'000'001, 'x') + "\"}";
             service.pollOverride = ScriptedReply::json(200, big);
         },
         Kind::invalidResponse, 1},
        {"poll rate limited",
         [this] { service.pollOverride = ScriptedReply::json(429, "{}").withHeader("Retry-After", "900"); }, Kind::rateLimited, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one service, so what an earlier case changed is put back before setUp
        // applies this one's change.
        service.pendingPolls = 0;
        service.accountType = "personal";
        service.tokenExtra = R"(,"refreshToken":"refresh-1","expiresIn":3600)";
        service.pollOverride.reset();
        service.server.closeConnections();
        // The server's request log grows over all cases, so only the difference from this count
        // belongs to the current one.
        const int pollsBefore = service.requestsTo("/v2/plugin/auth/token").size();
        // The case that succeeds leaves a session behind. Without this removal the later check
        // that a refused sign-in stores nothing would fail on it.
        ASSERT_TRUE(testing::await(keychain->removeAsync(relayKeychainService(), cb::kKeychainAccount)).has_value());
        c.setUp();
        auto client = makeClient();
        testing::Running<Expected<void, AdditionalUsageFailure>> signIn;
        signIn.start(client->signIn());
        const auto& outcome = drive(signIn);
        EXPECT_EQ(service.requestsTo("/v2/plugin/auth/token").size() - pollsBefore, c.polls);
        if (!c.kind) {
            EXPECT_TRUE(outcome.has_value());
            EXPECT_TRUE(storedSession());
            continue;
        }
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().isReadingError(*c.kind)) << ::testing::PrintToString(outcome.error());
        EXPECT_FALSE(storedSession());
    }
}

TEST_F(CodeBuddyClientTest, SignInGivesUpAfterThreeMinutesAndWithoutABrowser)
{
    // Far more pending answers than the client will ask for, so only its own time limit can end
    // the sign-in: 90 polls, 2 s apart, make 180 s.
    service.pendingPolls = 1000;
    auto client = makeClient();
    testing::Running<Expected<void, AdditionalUsageFailure>> signIn;
    signIn.start(client->signIn());
    const auto& outcome = drive(signIn);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().isReadingError(Kind::needsAuth));
    EXPECT_EQ(service.requestsTo("/v2/plugin/auth/token").size(), 90);

    // A browser that cannot be opened: unavailable, and no poll goes out.
    browser->opens = false;
    const int polls = service.requestsTo("/v2/plugin/auth/token").size();
    testing::Running<Expected<void, AdditionalUsageFailure>> again;
    again.start(client->signIn());
    const auto& refused = drive(again);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().isReadingError(Kind::unavailable));
    EXPECT_EQ(service.requestsTo("/v2/plugin/auth/token").size(), polls);
}

TEST_F(CodeBuddyClientTest, SignOutOrANewSignInEndsTheWaitingOne)
{
    const cb::Session earlier{RedactedString(QStringLiteral("earlier")), std::nullopt, std::nullopt, QStringLiteral("u0")};
    storeSession(earlier);
    auto client = makeClient();

    // A second sign-in supersedes the first; only the second stores its session.
    testing::Running<Expected<void, AdditionalUsageFailure>> first;
    first.start(client->signIn());
    untilWaiting(first);
    testing::Running<Expected<void, AdditionalUsageFailure>> second;
    second.start(client->signIn());
    // Both sign-ins must be parked before time moves. The next advance then wakes them together,
    // and the first one finds itself superseded.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return scheduler.pendingCount() == 2; }));
    drive(second);
    ASSERT_TRUE(first.done());
    ASSERT_FALSE(first.outcome->has_value());
    EXPECT_EQ(first.outcome->error().origin, AdditionalUsageFailure::Origin::cancelled);
    ASSERT_TRUE(second.outcome->has_value());
    EXPECT_EQ(storedSession()->accessToken.reveal(), QStringLiteral("access-state-2"));
    // The single poll is the second sign-in's. The first one checks after its wait and before
    // sending, so it ends without a request.
    EXPECT_EQ(service.requestsTo("/v2/plugin/auth/token").size(), 1);

    // Signing out while a sign-in waits: it ends cancelled at its next check and stores nothing.
    testing::Running<Expected<void, AdditionalUsageFailure>> third;
    third.start(client->signIn());
    untilWaiting(third);
    // Sign-out removes the stored session right away but does not wake the waiting sign-in, which
    // is still parked on the scheduler until drive() moves the clock.
    testing::await(client->signOut());
    EXPECT_FALSE(storedSession());
    drive(third);
    ASSERT_FALSE(third.outcome->has_value());
    EXPECT_EQ(third.outcome->error().origin, AdditionalUsageFailure::Origin::cancelled);
    // Checked again after the sign-in has ended, because a late save would bring the signed-out
    // account back.
    EXPECT_FALSE(storedSession());

    // Cancelling the task ends its wait at once, without the time passing.
    auto cancellation = std::make_shared<Cancellation>();
    testing::Running<Expected<void, AdditionalUsageFailure>> fourth;
    fourth.start(client->signIn(cancellation));
    untilWaiting(fourth);
    cancellation->cancel();
    // The clock is not advanced here, so the operation can finish only if cancelling itself ends
    // the wait.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return fourth.done(); }));
    EXPECT_EQ(fourth.outcome->error().origin, AdditionalUsageFailure::Origin::cancelled);
}

TEST_F(CodeBuddyClientTest, ReadingAsksTheBillingMeterWithTheStoredSession)
{
    // With no expiry and no refresh token the session is used as it stands: exactly one request
    // goes out, with no refresh before it.
    storeSession({RedactedString(QStringLiteral("acc")), std::nullopt, std::nullopt, QStringLiteral("user 1")});
    auto client = makeClient();
    const auto reading = testing::await(client->reading());
    ASSERT_TRUE(reading.has_value()) << ::testing::PrintToString(reading.error());
    EXPECT_EQ(reading->source, QStringLiteral("CodeBuddy account"));
    EXPECT_EQ(reading->fetchedAt, clock.nowSecondsSinceEpoch());
    ASSERT_EQ(reading->windows.size(), 2);
    // The package listed second in the billing data comes first in the reading. Its use is (500 -
    // 0) / 500 = 100 percent; the other package follows with 1000 - 250 = 750 used.
    EXPECT_EQ(reading->windows[0].label, QStringLiteral("Pro Subscription"));
    EXPECT_EQ(reading->windows[0].usedPercent, 100);
    EXPECT_EQ(reading->windows[0].horizon, CodexUsageHorizon::month);
    EXPECT_EQ(reading->windows[1].usedAmount, 750);

    ASSERT_EQ(service.server.requestCount(), 1);
    const RecordedRequest& billing = service.server.requests()[0];
    EXPECT_EQ(billing.path, "/billing/meter/get-user-resource");
    EXPECT_EQ(billing.header("Authorization"), "Bearer acc");
    EXPECT_EQ(billing.header("X-User-Id"), "user%201");
    const auto body = json::parse(billing.body).value().get_object();
    EXPECT_EQ(body.at("PageNumber").to_number<int>(), 1);
    EXPECT_EQ(body.at("PageSize").to_number<int>(), 200);
    EXPECT_EQ(body.at("ProductCode").as_string(), "p_tcaca");
    EXPECT_EQ(boost::json::serialize(body.at("Status")), "[0,3]");
    EXPECT_EQ(body.at("OnlyValidPeriod").as_bool(), true);
    // The member count catches an added member that the checks above would not notice.
    EXPECT_EQ(body.size(), 5u);
}

TEST_F(CodeBuddyClientTest, ReadingRefreshesATokenThatIsAboutToExpire)
{
    const double now = clock.nowSecondsSinceEpoch();
    struct Case {
        double expiresIn;
        // With 59 s left the token is refreshed, with 61 s it is not, so the margin lies around
        // one minute. The negative value is a token that expired an hour ago and is still
        // refreshed, not refused.
        bool refreshes;
    } cases[] = {{59, true}, {61, false}, {-3600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // The first case has used up "refresh-1" at the service, so it is made valid again for
        // each case.
        service.validRefresh = QStringLiteral("refresh-1");
        storeSession({RedactedString(QStringLiteral("old")), RedactedString(QStringLiteral("refresh-1")), now + c.expiresIn,
                      QStringLiteral("u")});
        const int before = service.server.requestCount();
        auto client = makeClient();
        const auto reading = testing::await(client->reading());
        ASSERT_TRUE(reading.has_value()) << ::testing::PrintToString(reading.error());
        const auto sent = service.server.requests().mid(before);
        // A refresh adds one request ahead of the billing one. Their order matters, since the
        // billing request must already carry the new token.
        ASSERT_EQ(sent.size(), c.refreshes ? 2 : 1);
        if (!c.refreshes) {
            EXPECT_EQ(storedSession()->accessToken.reveal(), QStringLiteral("old"));
            continue;
        }
        EXPECT_EQ(sent[0].path, "/v2/plugin/auth/token/refresh");
        EXPECT_EQ(sent[0].header("X-Refresh-Token"), "refresh-1");
        EXPECT_EQ(sent[0].header("X-Auth-Refresh-Source"), "plugin");
        EXPECT_FALSE(sent[0].hasHeader("Authorization"));
        EXPECT_FALSE(sent[0].hasHeader("X-User-Id"));
        EXPECT_EQ(sent[1].header("Authorization"), "Bearer access-refreshed");
        const auto stored = storedSession();
        EXPECT_EQ(stored->accessToken.reveal(), QStringLiteral("access-refreshed"));
        EXPECT_EQ(stored->refreshToken, RedactedString(QStringLiteral("refresh-2")));
        EXPECT_EQ(stored->expiresAt, now + 3600);
    }

    // A refresh answer without a refresh token leaves none, so the next expiry needs a sign-in,
    // and no request is sent for it.
    service.validRefresh = QStringLiteral("refresh-1");
    // The new token lasts 120 s. After the advance of 61 s below, 59 s are left, which is inside
    // the refresh margin, and no refresh token remains to use.
    service.refreshExtra = R"(,"expiresIn":120)";
    storeSession({RedactedString(QStringLiteral("old")), RedactedString(QStringLiteral("refresh-1")), now, QStringLiteral("u")});
    auto client = makeClient();
    ASSERT_TRUE(testing::await(client->reading()).has_value());
    EXPECT_FALSE(storedSession()->refreshToken);
    clock.advance(std::chrono::seconds(61));
    const int before = service.server.requestCount();
    const auto expired = testing::await(client->reading());
    ASSERT_FALSE(expired.has_value());
    EXPECT_TRUE(expired.error().isReadingError(Kind::needsAuth));
    // The client can tell from the stored session alone that it needs a sign-in, so it does not
    // send the old token to be refused.
    EXPECT_EQ(service.server.requestCount(), before);

}

TEST_F(CodeBuddyClientTest, ARefreshedSessionThatCannotBeKeptNeedsSetup)
{
    const cb::Session expiring{RedactedString(QStringLiteral("old")), RedactedString(QStringLiteral("refresh-1")),
                               clock.nowSecondsSinceEpoch(), QStringLiteral("u")};
    CodeBuddyUsageClient::Storage refusing;
    refusing.read = [expiring]() -> QCoro::Task<QString> { co_return QString::fromUtf8(cb::encode(expiring)); };
    // Reports that the session was not saved. The refresh itself succeeds, since the fake accepts
    // "refresh-1", so the failure below comes from storage and not from the service.
    refusing.save = [](QString) -> QCoro::Task<bool> { co_return false; };
    refusing.remove = []() -> QCoro::Task<void> { co_return; };
    CodeBuddyUsageClient::Environment environment;
    environment.baseURL = service.server.baseUrl();
    environment.clock = &clock;
    CodeBuddyUsageClient client(
        [](CodeBuddyUsageClient::Request request, std::shared_ptr<Cancellation> cancellation) {
            additional_usage_transport::Options options;
            options.tls = LoopbackHttpsServer::clientConfiguration();
            return CodeBuddyUsageClient::defaultSend(std::move(request), std::move(cancellation), options);
        },
        refusing, environment);
    const auto reading = testing::await(client.reading());
    ASSERT_FALSE(reading.has_value());
    // By now the service has rotated the refresh token while storage still holds the used one.
    // Carrying on would work once and fail at the next reading, so the problem is reported
    // immediately.
    EXPECT_TRUE(reading.error().isReadingError(Kind::needsSetup)) << ::testing::PrintToString(reading.error());
    // The billing meter is not asked with a session that could not be kept.
    EXPECT_TRUE(service.requestsTo("/billing/meter/get-user-resource").isEmpty());
}

TEST_F(CodeBuddyClientTest, ReadingFailures)
{
    auto client = makeClient();
    // Nothing stored: the empty text does not decode.
    const auto nothing = testing::await(client->reading());
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().origin, AdditionalUsageFailure::Origin::json);
    EXPECT_EQ(service.server.requestCount(), 0);

    storeSession({RedactedString(QStringLiteral("acc")), std::nullopt, std::nullopt, QStringLiteral("u")});
    // A refusal may come as an HTTP status or as a code inside a 200 answer, and both must give
    // the same kind. For a rate limit the Retry-After header sets the wait, 600 s here; without
    // one it is 300 s. The wait field is compared for rate limits only.
    struct Case {
        ScriptedReply reply;
        Kind kind;
        double wait = 0;
    } cases[] = {
        {ScriptedReply::json(200, envelope({}, 401)), Kind::needsAuth},
        {ScriptedReply::json(401, "{}"), Kind::needsAuth},
        {ScriptedReply::json(200, envelope({}, 429)), Kind::rateLimited, 300},
        {ScriptedReply::json(429, "{}").withHeader("Retry-After", "600"), Kind::rateLimited, 600},
        {ScriptedReply::json(500, "{}"), Kind::unavailable},
        {ScriptedReply::json(200, envelope(R"({"Response":{"Error":{"Code":"x"}}})")), Kind::invalidResponse},
    };
    // One client serves all cases. The case after a rate limit gets its own error, which shows
    // that the client still sends and does not hold readings back itself.
    for (const Case& c : cases) {
        service.billingOverride = c.reply;
        const auto result = testing::await(client->reading());
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().isReadingError(c.kind)) << ::testing::PrintToString(result.error());
        if (c.kind == Kind::rateLimited)
            EXPECT_EQ(result.error().error.retryAfterSeconds, c.wait);
    }

    // Signing out while the billing request is under way: no windows of the signed-out account.
    service.billingOverride = ScriptedReply::json(200, envelope(kBilling));
    // The server keeps this reply until releaseHeld(), which fixes the order: request received,
    // sign-out, then a valid answer. The reading must drop that answer even though it would
    // decode.
    service.billingOverride->held = true;
    testing::Running<Expected<AdditionalUsageReading, AdditionalUsageFailure>> reading;
    reading.start(client->reading());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return service.server.heldCount() == 1; }));
    testing::await(client->signOut());
    service.server.releaseHeld();
    const auto& outcome = reading.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().origin, AdditionalUsageFailure::Origin::cancelled);
    EXPECT_FALSE(storedSession());
}

TEST_F(CodeBuddyClientTest, NoTokenOrCookieReachesTheLog)
{
    service.cookie = "sid=cookie-secret-5b1e; Path=/; HttpOnly";
    // Created before the client does anything, so that log lines from the first request on are
    // captured.
    testing::LogCapture logs;

    // A sign-in (polls and the account check), a reading that refreshes the token, then readings
    // that fail.
    service.pendingPolls = 1;
    auto client = makeClient();
    testing::Running<Expected<void, AdditionalUsageFailure>> signIn;
    signIn.start(client->signIn());
    ASSERT_TRUE(drive(signIn).has_value()) << service.trail();
    // Exactly the lifetime of the token, so the next reading finds it expired and refreshes. That
    // brings the second pair of tokens into play for the log check.
    clock.advance(std::chrono::seconds(3600));
    ASSERT_TRUE(testing::await(client->reading()).has_value()) << service.trail();
    EXPECT_EQ(storedSession()->accessToken.reveal(), QStringLiteral("access-refreshed"));
    // Two refusals and two bodies that do not parse take different error paths, each of which
    // might log a request or an answer.
    for (const ScriptedReply& reply : {ScriptedReply::json(200, envelope({}, 401)), ScriptedReply::json(401, "{}"),
                                       ScriptedReply::json(500, "not json"), ScriptedReply::json(200, "{")}) {
        service.billingOverride = reply;
        EXPECT_FALSE(testing::await(client->reading()).has_value());
    }
    // A refused refresh.
    service.billingOverride.reset();
    // The client still sends "refresh-2", which no longer matches, so the refresh gets code 401.
    // This covers the error path on which a refresh token is in the request.
    service.validRefresh = QStringLiteral("refresh-other");
    clock.advance(std::chrono::seconds(3600));
    EXPECT_FALSE(testing::await(client->reading()).has_value());

    // The cookie was never sent back either.
    for (const RecordedRequest& r : service.server.requests())
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.path.toStdString();
    // Covers both access tokens, both refresh tokens and the cookie. "Bearer " also catches a
    // logged Authorization header whatever token it carries.
    for (const char* secret : {"access-state-1", "refresh-1", "access-refreshed", "refresh-2", "cookie-secret-5b1e", "Bearer "})
        EXPECT_FALSE(logs.contains(QString::fromLatin1(secret))) << secret << " in\n" << logs.text().toStdString();
}

} // namespace
} // namespace velmora
