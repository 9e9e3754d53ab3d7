// The island preferences request against the loopback HTTPS server: the load and save forms on
// the wire, which answers count, refusals with and without Retry-After, a lost connection
// followed by a good answer, and the scope or the caller going away around the request.
#include "relay/relay_fixtures.h"

#include "VelmoraRelay/island/velmora_island_preferences_transport.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/loopback_https_server.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;
namespace transport = VelmoraIslandPreferencesTransport;
using C = VelmoraIslandPreferences::Complication;

namespace {

// Differs from the default record in four fields (dynamicIslandEnabled, left, right and expanded),
// so a call that ignored the body and handed back defaults would fail the comparison with
// stored(). Change the two together.
const QByteArray kStoredBody =
    R"({"dynamicIslandEnabled":false,"liveActivityEnabled":true,"left":"beaconTime","right":"none","expanded":"beacon-times","liveActivity":null})";

// The record kStoredBody must decode to. It sets just the four fields in which the body departs
// from the defaults; the body's liveActivityEnabled true and liveActivity null are left to the
// default-constructed record.
VelmoraIslandPreferences stored()
{
    VelmoraIslandPreferences p;
    p.dynamicIslandEnabled = false;
    p.left = C::beaconTime;
    p.right = C::none;
    p.expanded = VelmoraSurfaceID::beaconTimes;
    return p;
}

// Each test gets its own server, scope and manual clock. The scope and context are plain members
// read anew by each sync(), so a test changes the conditions of its next call by assigning to
// them.
class IslandPreferencesTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a listening server there is no base URL to authorize against. A fatal failure
        // here makes GoogleTest skip the test body.
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        authorize(server.baseUrl().toString());
    }

    // Replaces the authority, the scope and the context's authority together, because a scope
    // counts as current only for the authority that issued it. Tests call it again to move to
    // another endpoint or to get a live scope after the last one ended.
    void authorize(const QString& endpoint)
    {
        authority = authorizedAuthority(endpoint, &scope);
        context.authority = authority;
        context.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        // Time-outs run on the manual clock, so a slow machine cannot trigger one; time passes
        // only when a test advances the clock. The context holds a bare pointer to the fixture's
        // scheduler and must not be used after the fixture is gone.
        context.transport.scheduler = &scheduler;
    }

    // With no argument this is the load, with a record the save. It returns only once the outcome
    // is in, so tests that must act while the request is out use Running instead.
    transport::Result sync(std::optional<VelmoraIslandPreferences> preferences = std::nullopt)
    {
        return await(transport::sync(std::move(preferences), scope, context));
    }

    // Matches just the authorization error, which is how a call ends when it is refused before
    // anything is sent. A scope that ends during the request comes back as a RelayTransportError
    // of kind suspended, and this returns false for it.
    static bool isSuspended(const transport::Result& result)
    {
        return !result && std::holds_alternative<VelmoraRelayAuthorizationError>(result.error());
    }

    LoopbackHttpsServer server;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    ManualClock clock;
    // Built from the clock, so it has to stay declared after it: members are initialised in
    // declaration order.
    ManualScheduler scheduler{clock};
    transport::Context context;
};

} // namespace

TEST_F(IslandPreferencesTransportTest, LoadsWithABareGetAndReturnsTheRecordTheBridgeHolds)
{
    server.enqueue(ScriptedReply::json(200, kStoredBody));
    const auto result = sync();
    ASSERT_TRUE(result.has_value()) << transport::describe(result.error()).toStdString();
    EXPECT_EQ(*result, stored());

    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v1/island-preferences");
    EXPECT_EQ(request.header("authorization"), "DeviceAccess " + kCredential.toUtf8());
    EXPECT_FALSE(request.hasHeader("content-type"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(IslandPreferencesTransportTest, SavesWithAPutOfTheCompactRecordAndReturnsTheAnswerNotWhatWasSent)
{
    // The record sent differs from the scripted answer (left is taskBeacons here, beaconTime
    // there), so echoing the argument back would fail the test.
    VelmoraIslandPreferences sent;
    sent.left = C::taskBeacons;
    sent.recentTasksMode = VelmoraTrackedChatsTab::powerQueue;
    server.enqueue(ScriptedReply::json(200, kStoredBody));
    const auto result = sync(sent);
    ASSERT_TRUE(result.has_value()) << transport::describe(result.error()).toStdString();
    EXPECT_EQ(*result, stored());

    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("authorization"), "DeviceAccess " + kCredential.toUtf8());
    // Compared byte for byte, so key order counts as well as content. The unset surfaces are
    // written as null.
    EXPECT_EQ(request.body,
              R"({"recentTasksMode":"powerQueue","dynamicIslandEnabled":true,"liveActivityEnabled":true,"left":"taskBeacons","right":"automatic","expanded":null,"liveActivity":null})");
}

TEST_F(IslandPreferencesTransportTest, AppendsThePathToTheEndpointsOwnPath)
{
    // The three forms pin the join: a path on the endpoint is kept, and a trailing slash does not
    // become a double one.
    EXPECT_EQ(transport::requestURL(QStringLiteral("https://relay.example/tenant")),
              QUrl(QStringLiteral("https://relay.example/tenant/v1/island-preferences")));
    EXPECT_EQ(transport::requestURL(QStringLiteral("https://relay.example/tenant/")),
              QUrl(QStringLiteral("https://relay.example/tenant/v1/island-preferences")));
    EXPECT_EQ(transport::requestURL(QStringLiteral("https://relay.example")),
              QUrl(QStringLiteral("https://relay.example/v1/island-preferences")));
    EXPECT_EQ(transport::requestURL(QString()), std::nullopt);

    authorize(server.baseUrl().toString() + QStringLiteral("/relay"));
    // An empty object is a valid answer: with each key absent, the result is the standard record.
    server.enqueue(ScriptedReply::json(200, "{}"));
    const auto result = sync();
    ASSERT_TRUE(result.has_value()) << transport::describe(result.error()).toStdString();
    EXPECT_EQ(*result, VelmoraIslandPreferences::standard());
    EXPECT_EQ(server.requests()[0].path, "/relay/v1/island-preferences");
}

TEST_F(IslandPreferencesTransportTest, EveryAnswerButA200IsARefusalAndItsBodyIsIgnored)
{
    struct Case {
        ScriptedReply reply;
        std::optional<std::chrono::seconds> retryAfter;
    };
    // Success is 200 alone, so 201 and 204 are refusals too. A Retry-After in seconds is kept up
    // to one hour: 17 stays 17, 86400 becomes 3600. The date form gives no delay.
    const std::vector<Case> cases = {
        {ScriptedReply::json(201, kStoredBody), std::nullopt},
        {ScriptedReply::json(204, {}), std::nullopt},
        {ScriptedReply::redirect(302, server.url(u"/v1/island-preferences").toEncoded()), std::nullopt},
        {ScriptedReply::json(404, kStoredBody), std::nullopt},
        {ScriptedReply::json(500, kStoredBody), std::nullopt},
        {ScriptedReply::json(429, {}).withHeader("Retry-After", "17"), std::chrono::seconds(17)},
        {ScriptedReply::json(503, {}).withHeader("Retry-After", "86400"), std::chrono::seconds(3600)},
        {ScriptedReply::json(429, {}).withHeader("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"), std::nullopt},
    };
    for (const Case& c : cases) {
        const int status = c.reply.status;
        // All rounds share one scope, so the test also shows that none of these statuses ends it;
        // otherwise the next round would fail with an authorization error and not a SyncError.
        server.enqueue(c.reply);
        const auto result = sync();
        ASSERT_FALSE(result.has_value()) << status;
        const auto* refusal = std::get_if<transport::SyncError>(&result.error());
        ASSERT_NE(refusal, nullptr) << status;
        EXPECT_EQ(refusal->retryAfter, c.retryAfter) << status;
        EXPECT_EQ(transport::describe(result.error()),
                  QStringLiteral("iPhone customization isn’t available yet. Please try again later."));
    }
    // The redirect was not followed.
    EXPECT_EQ(server.requestCount(), int(cases.size()));
}

TEST_F(IslandPreferencesTransportTest, A200BodyIsReadWithTheRecordsOwnRules)
{
    // An empty body is no record, even with status 200, and is reported as a coding error, unlike
    // the empty object, which reads as defaults.
    server.enqueue(ScriptedReply::json(200, {}));
    auto result = sync();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<transport::CodingError>(result.error()));
    EXPECT_FALSE(transport::describe(result.error()).isEmpty());

    server.enqueue(ScriptedReply::json(200, R"({"right":"agentCount"})"));
    result = sync();
    ASSERT_TRUE(result.has_value());
    VelmoraIslandPreferences expected;
    expected.right = C::agentCount;
    EXPECT_EQ(*result, expected);
}

TEST_F(IslandPreferencesTransportTest, ALostConnectionIsPassedOnAndTheNextCallGoesThrough)
{
    ScriptedReply cut = ScriptedReply::json(200, kStoredBody);
    cut.cutAfter = 3;
    server.enqueue(cut);
    auto result = sync(stored());
    ASSERT_FALSE(result.has_value());
    const auto* lost = std::get_if<RelayTransportError>(&result.error());
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->kind, RelayTransportError::Kind::networkConnectionLost);

    // Same scope and context as the failed call, with no new authorize(): a lost connection leaves
    // the scope current.
    server.enqueue(ScriptedReply::json(200, kStoredBody));
    result = sync(stored());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, stored());
}

// The scope ends while the request is out: by a sign-out while the answer is held back, or by
// the relay's own refusal of the device (which revokes the scope). The relay transport fails the
// send, and its error is the call's: a 200 that was held is never read.
TEST_F(IslandPreferencesTransportTest, WhenTheScopeEndsWhileTheRequestFailsTheTransportsErrorIsPassedOn)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool signsOutWhileHeld;
    };
    ScriptedReply held = ScriptedReply::json(200, kStoredBody);
    held.held = true;
    const std::vector<Case> cases = {
        {"signed out while the answer was held", held, true},
        {"the relay refused the device", ScriptedReply::json(401, kStoredBody), false},
        {"the relay forgot the device", ScriptedReply::json(410, {}), false},
    };
    for (const Case& c : cases) {
        // Each round ends its scope, so the next one needs a fresh one.
        authorize(server.baseUrl().toString());
        const int before = server.requestCount();
        server.enqueue(c.reply);
        Running<transport::Result> running;
        running.start(transport::sync(std::nullopt, scope, context));
        if (c.signsOutWhileHeld) {
            // The sign-out must come after the request has reached the server. Any earlier, and
            // the call could be refused before sending, which is a different error type.
            ASSERT_TRUE(server.waitForRequests(before + 1)) << c.name;
            // Clear first, then release: the other way round, the 200 could arrive while the scope
            // is still current and be read as a success.
            authority->clear();
            server.releaseHeld();
        }
        const transport::Result result = running.wait();
        ASSERT_FALSE(result.has_value()) << c.name;
        const auto* failed = std::get_if<RelayTransportError>(&result.error());
        ASSERT_NE(failed, nullptr) << c.name;
        EXPECT_EQ(failed->kind, RelayTransportError::Kind::suspended) << c.name;
        // In the 401 and 410 rounds the test never clears the authority itself, so this shows that
        // the answer ended the scope.
        EXPECT_FALSE(authority->isCurrent(scope)) << c.name;
        EXPECT_EQ(transport::describe(result.error()),
                  QStringLiteral("This device is no longer connected. Sign in again or restore it from Devices."))
            << c.name;
    }
}

TEST_F(IslandPreferencesTransportTest, NothingIsSentWithoutACurrentScopeOrAfterTheCallerGaveUp)
{
    const VelmoraRelayScope held = scope;

    context.transport.cancellation = std::make_shared<RelayCancellation>();
    context.transport.cancellation->cancel();
    EXPECT_TRUE(isSuspended(sync(stored())));
    // Dropped so that the next refusals can come only from the scope.
    context.transport.cancellation.reset();

    // Another scope of the same binding (a new authorization) is not the one held.
    scope.authorizationID = QUuid::createUuid();
    EXPECT_TRUE(isSuspended(sync()));
    // Put back so that the last call fails because of clear() and not because of the changed
    // authorization ID.
    scope = held;

    authority->clear();
    EXPECT_TRUE(isSuspended(sync()));
    EXPECT_EQ(server.requestCount(), 0);
}

// A bridge that never answers: the request gives up after 60 s on the request's own clock, not a
// moment earlier, for the load and for the save alike.
TEST_F(IslandPreferencesTransportTest, ABridgeThatNeverAnswersTimesOutAfterSixtySeconds)
{
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "save" : "load");
        // The server's count runs on through both rounds, so each waits for one more than it
        // started with.
        const int before = server.requestCount();
        server.enqueue(ScriptedReply::neverAnswered());
        Running<transport::Result> running;
        running.start(transport::sync(saving ? std::optional(stored()) : std::nullopt, scope, context));
        ASSERT_TRUE(server.waitForRequests(before + 1));
        // The time-out is the one piece of work waiting on the clock.
        EXPECT_EQ(scheduler.pendingCount(), 1);
        EXPECT_EQ(scheduler.nextDueIn(), std::chrono::milliseconds(60'000));
        // One millisecond short of the limit: the call is still open and its timer still has that
        // millisecond to go.
        clock.advance(std::chrono::milliseconds(59'999));
        EXPECT_FALSE(running.done());
        EXPECT_EQ(scheduler.nextDueIn(), std::chrono::milliseconds(1));
        clock.advance(std::chrono::milliseconds(1));
        // Advancing the clock makes the time-out due, but the call's outcome may need turns of the
        // event loop to arrive.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return running.done(); }));
        const transport::Result& result = *running.outcome;
        ASSERT_FALSE(result.has_value());
        const auto* error = std::get_if<RelayTransportError>(&result.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, RelayTransportError::Kind::timedOut);
        // The finished call leaves no timer behind, which also lets the save round expect exactly
        // one again.
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}
