// The relay transport against the loopback HTTPS server: admission, redirects, revocation on 401
// and 410, cancellation by the authority and by the caller, the request time-out, TLS trust and
// the watch-sync trace of each request.
#include "relay_fixtures.h"

#include "VelmoraRelay/relay/velmora_relay_transport.h"
#include "VelmoraRelay/relay/velmora_watch_diagnostics.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/log_capture.h"
#include "support/loopback_https_server.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using velmora::testing::runEventLoopUntil;
using Kind = RelayTransportError::Kind;

namespace {

class RelayTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        endpoint = server.baseUrl().toString();
        authority = authorizedAuthority(endpoint, &scope, profile());
        access = authority->access(scope);
        ASSERT_TRUE(access.has_value());
        diagnostics.setTestingEnabled(true);
        diagnostics.setEmitLogs(false);
        configuration.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        configuration.scheduler = &scheduler;
        configuration.diagnostics = &diagnostics;
    }

    virtual VelmoraDeviceProfile profile() const { return VelmoraDeviceProfile::publisher; }

    RelayRequest request(const QString& path = QStringLiteral("/v2/status"), QByteArray method = "POST")
    {
        RelayRequest r;
        r.url = QUrl(endpoint + path);
        r.method = std::move(method);
        r.body = R"({"state":1})";
        r.setHeader("Content-Type", "application/json");
        r.setHeader("Authorization", "DeviceAccess " + kCredential.toUtf8());
        return r;
    }

    VelmoraRelayTransport::Result send(RelayRequest r) { return await(VelmoraRelayTransport::data(r, access, configuration)); }

    LoopbackHttpsServer server;
    QString endpoint;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    std::optional<VelmoraRelayAuthority::Access> access;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    VelmoraWatchDiagnostics diagnostics{clock, [] { return nullptr; }};
    RelayTransportConfiguration configuration;
};

} // namespace

TEST_F(RelayTransportTest, SendsTheCallersRequestAsBuiltAndReturnsTheResponse)
{
    server.enqueue(ScriptedReply::json(200, R"({"ok":true})").withHeader("X-Reply", "yes"));
    const auto result = send(request(QStringLiteral("/v2/status")));
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"ok":true})");
    EXPECT_EQ(result->header("x-reply"), QByteArray("yes"));
    EXPECT_EQ(result->url, QUrl(endpoint + QStringLiteral("/v2/status")));

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest& got = server.requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/v2/status");
    EXPECT_EQ(got.header("authorization"), "DeviceAccess " + kCredential.toUtf8());
    EXPECT_EQ(got.header("content-type"), "application/json");
    EXPECT_FALSE(got.hasHeader("cookie"));
    EXPECT_EQ(got.body, R"({"state":1})");
    EXPECT_EQ(authority->registrationCount(), 0);
}

TEST_F(RelayTransportTest, RefusedRequestsNeverReachTheNetwork)
{
    struct Case {
        const char* name;
        std::function<void(RelayRequest&, std::optional<VelmoraRelayAuthority::Access>&)> change;
    };
    const std::vector<Case> cases = {
        {"no access", [](RelayRequest&, auto& a) { a.reset(); }},
        {"access of another authorization",
         [](RelayRequest&, auto& a) { a->scope.authorizationID = QUuid::createUuid(); }},
        {"another host", [](RelayRequest& r, auto&) { r.url.setHost(QStringLiteral("localhost")); }},
        {"another port", [&](RelayRequest& r, auto&) { r.url.setPort(server.port() + 1); }},
        {"plain http", [](RelayRequest& r, auto&) { r.url.setScheme(QStringLiteral("http")); }},
        {"the endpoint without a path", [&](RelayRequest& r, auto&) { r.url = QUrl(endpoint); }},
        {"the endpoint followed by text",
         [&](RelayRequest& r, auto&) { r.url = QUrl(endpoint + QStringLiteral("0/v2/status")); }},
        {"a query", [](RelayRequest& r, auto&) { r.url.setQuery(QStringLiteral("a=1")); }},
        {"an empty query", [](RelayRequest& r, auto&) { r.url.setQuery(QStringLiteral("")); }},
        {"a fragment", [](RelayRequest& r, auto&) { r.url.setFragment(QStringLiteral("f")); }},
        {"a user", [](RelayRequest& r, auto&) { r.url.setUserName(QStringLiteral("me")); }},
        {"no authorization", [](RelayRequest& r, auto&) { r.headers.clear(); }},
        {"another credential",
         [](RelayRequest& r, auto&) { r.setHeader("Authorization", "DeviceAccess " + QByteArray(64, 'd')); }},
        {"a bearer token", [](RelayRequest& r, auto&) { r.setHeader("Authorization", "Bearer " + kCredential.toUtf8()); }},
        {"two authorizations",
         [](RelayRequest& r, auto&) { r.headers.append(RelayHeader("authorization", "DeviceAccess x")); }},
        {"an empty URL", [](RelayRequest& r, auto&) { r.url = QUrl(); }},
    };
    server.setHandler([](const RecordedRequest&) { return ScriptedReply::ok(); });
    for (const Case& c : cases) {
        RelayRequest r = request();
        std::optional<VelmoraRelayAuthority::Access> a = access;
        c.change(r, a);
        const auto result = await(VelmoraRelayTransport::data(r, a, configuration));
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, Kind::suspended) << c.name;
    }
    // An explicit :443 is not the normalised form of an endpoint without a port.
    RelayRequest explicitPort = request();
    explicitPort.url = QUrl(QStringLiteral("https://relay.example.com:443/v2/status"));
    VelmoraRelayScope otherScope;
    auto other = authorizedAuthority(QStringLiteral("https://relay.example.com"), &otherScope);
    EXPECT_FALSE(VelmoraRelayTransport::admits(explicitPort, other->access(otherScope)));
    explicitPort.url = QUrl(QStringLiteral("https://relay.example.com/v2/status"));
    EXPECT_TRUE(VelmoraRelayTransport::admits(explicitPort, other->access(otherScope)));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(authority->registrationCount(), 0);
}

TEST_F(RelayTransportTest, RedirectComesBackAsTheResponseAndIsNotFollowed)
{
    LoopbackHttpsServer elsewhere;
    ASSERT_TRUE(elsewhere.isListening());
    server.enqueue(ScriptedReply::redirect(302, elsewhere.url(u"/collect").toEncoded()));
    const auto result = send(request());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->header("Location"), elsewhere.url(u"/collect").toEncoded());
    EXPECT_EQ(elsewhere.requestCount(), 0);
    EXPECT_TRUE(authority->isCurrent(scope));
}

TEST_F(RelayTransportTest, UnauthorizedAndGoneRevokeTheScopeOtherStatusesPassThrough)
{
    for (const int status : {400, 403, 404, 407, 409, 416, 418, 422, 429, 500, 503}) {
        server.enqueue(ScriptedReply::json(status, "{}"));
        const auto result = send(request());
        ASSERT_TRUE(result.has_value()) << status;
        EXPECT_EQ(result->status, status);
        EXPECT_TRUE(authority->isCurrent(scope)) << status;
    }
    for (const int status : {401, 410}) {
        const VelmoraDeviceMemberBinding b = *scope.deviceBinding;
        scope = scopeFor(b);
        ASSERT_TRUE(authority->authorize(scope, proofFor(b), {}).has_value());
        access = authority->access(scope);
        int notified = 0;
        const int observer = authority->addObserver([&](const char*, VelmoraRelayAuthority&) { ++notified; });
        server.enqueue(ScriptedReply::json(status, "{}"));
        const auto result = send(request());
        authority->removeObserver(observer);
        ASSERT_FALSE(result.has_value()) << status;
        EXPECT_EQ(result.error().kind, Kind::suspended);
        EXPECT_FALSE(authority->currentScope().has_value()) << status;
        EXPECT_EQ(notified, 1) << status;
    }
}

TEST_F(RelayTransportTest, RefusedAndUnauthorizedRequestsLogNoCredential)
{
    diagnostics.setEmitLogs(true);
    const QString otherCredential(64, u'd');
    velmora::testing::LogCapture logs;

    // Refused before the network: a credential of another device, a bearer token, two headers.
    const std::vector<std::function<void(RelayRequest&)>> refusals = {
        [&](RelayRequest& r) { r.setHeader("Authorization", "DeviceAccess " + otherCredential.toUtf8()); },
        [](RelayRequest& r) { r.setHeader("Authorization", "Bearer " + kCredential.toUtf8()); },
        [&](RelayRequest& r) { r.headers.append(RelayHeader("authorization", "DeviceAccess " + otherCredential.toUtf8())); },
        [](RelayRequest& r) { r.url.setHost(QStringLiteral("localhost")); },
    };
    for (const auto& change : refusals) {
        RelayRequest r = request();
        change(r);
        ASSERT_EQ(send(r).error().kind, Kind::suspended);
    }
    EXPECT_EQ(server.requestCount(), 0);

    // Refused by the relay: 401 and 410 revoke the device.
    for (const int status : {401, 410}) {
        const VelmoraDeviceMemberBinding b = *scope.deviceBinding;
        scope = scopeFor(b);
        ASSERT_TRUE(authority->authorize(scope, proofFor(b), {}).has_value());
        access = authority->access(scope);
        server.enqueue(ScriptedReply::json(status, R"({"error":"unauthorized"})"));
        ASSERT_EQ(send(request()).error().kind, Kind::suspended) << status;
    }
    EXPECT_EQ(server.requestCount(), 2);

    // Both ways of refusing were logged (the capture saw them) without any credential.
    EXPECT_TRUE(logs.contains(QStringLiteral("relay.request_refused"))) << logs.text().toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("relay.device_refused"))) << logs.text().toStdString();
    for (const QString& secret : {kCredential, otherCredential, QStringLiteral("DeviceAccess"), QStringLiteral("Bearer")})
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString() << " in\n" << logs.text().toStdString();
}

TEST_F(RelayTransportTest, UnauthorizedForAReplacedScopeLeavesTheNewScope)
{
    ScriptedReply held = ScriptedReply::json(401, "{}");
    held.held = true;
    server.enqueue(held);
    Running<VelmoraRelayTransport::Result> running;
    start(running, VelmoraRelayTransport::data(request(), access, configuration));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(runEventLoopUntil([&] { return server.heldCount() == 1; }));

    // A new authorization cancels the running request; its late 401 must not clear the new scope.
    const VelmoraDeviceMemberBinding b = *scope.deviceBinding;
    const VelmoraRelayScope replacement = scopeFor(b);
    ASSERT_TRUE(authority->authorize(replacement, proofFor(b), {}).has_value());
    server.releaseHeld();
    ASSERT_TRUE(runEventLoopUntil([&] { return running.done(); }));
    ASSERT_FALSE(running.outcome->has_value());
    EXPECT_EQ(running.outcome->error().kind, Kind::suspended);
    EXPECT_TRUE(authority->isCurrent(replacement));
}

TEST_F(RelayTransportTest, ClearingTheAuthorityCancelsARequestInFlight)
{
    server.enqueue(ScriptedReply::neverAnswered());
    Running<VelmoraRelayTransport::Result> running;
    start(running, VelmoraRelayTransport::data(request(), access, configuration));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(authority->registrationCount(), 1);
    EXPECT_FALSE(running.done());

    std::thread([&] { authority->clear(); }).join();
    ASSERT_TRUE(runEventLoopUntil([&] { return running.done(); }));
    ASSERT_FALSE(running.outcome->has_value());
    EXPECT_EQ(running.outcome->error().kind, Kind::suspended);
    EXPECT_EQ(authority->registrationCount(), 0);
}

TEST_F(RelayTransportTest, ClearingFromAnotherThreadEndsEveryRunningRequestOnce)
{
    constexpr int kRequests = 6;
    for (int i = 0; i < kRequests; ++i)
        server.enqueue(ScriptedReply::neverAnswered());
    std::vector<std::unique_ptr<Running<VelmoraRelayTransport::Result>>> running;
    for (int i = 0; i < kRequests; ++i) {
        running.push_back(std::make_unique<Running<VelmoraRelayTransport::Result>>());
        start(*running.back(), VelmoraRelayTransport::data(request(QStringLiteral("/v1/r%1").arg(i)), access, configuration));
    }
    ASSERT_TRUE(server.waitForRequests(kRequests));
    EXPECT_EQ(authority->registrationCount(), kRequests);
    // Clear races the requests' own bookkeeping on the main thread.
    std::thread other([&] { authority->clear(); });
    const bool allDone = runEventLoopUntil([&] {
        return std::all_of(running.begin(), running.end(), [](const auto& r) { return r->done(); });
    });
    other.join();
    ASSERT_TRUE(allDone);
    for (const auto& r : running) {
        ASSERT_FALSE(r->outcome->has_value());
        EXPECT_EQ(r->outcome->error().kind, Kind::suspended);
    }
    EXPECT_EQ(authority->registrationCount(), 0);
}

TEST_F(RelayTransportTest, CallerCancellation)
{
    // Already cancelled: refused before anything is sent.
    auto before = std::make_shared<RelayCancellation>();
    before->cancel();
    configuration.cancellation = before;
    const auto refused = send(request());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::suspended);
    EXPECT_EQ(server.requestCount(), 0);

    // Cancelled in flight while the access stays current: the cancellation error.
    auto during = std::make_shared<RelayCancellation>();
    configuration.cancellation = during;
    server.enqueue(ScriptedReply::neverAnswered());
    Running<VelmoraRelayTransport::Result> running;
    start(running, VelmoraRelayTransport::data(request(), access, configuration));
    ASSERT_TRUE(server.waitForRequests(1));
    during->cancel();
    ASSERT_TRUE(runEventLoopUntil([&] { return running.done(); }));
    ASSERT_FALSE(running.outcome->has_value());
    EXPECT_EQ(running.outcome->error().kind, Kind::cancelled);
    EXPECT_TRUE(authority->isCurrent(scope));
    EXPECT_EQ(authority->registrationCount(), 0);
}

TEST_F(RelayTransportTest, RequestTimeOutFollowsTheScheduler)
{
    server.enqueue(ScriptedReply::neverAnswered());
    RelayRequest r = request();
    r.timeout = std::chrono::seconds(60);
    Running<VelmoraRelayTransport::Result> running;
    start(running, VelmoraRelayTransport::data(r, access, configuration));
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::seconds(59));
    EXPECT_FALSE(running.done());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runEventLoopUntil([&] { return running.done(); }));
    ASSERT_FALSE(running.outcome->has_value());
    EXPECT_EQ(running.outcome->error().kind, Kind::timedOut);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(RelayTransportTest, TransitFailuresKeepTheirKindAndTheirTextsNameNoUrl)
{
    ScriptedReply cut = ScriptedReply::json(200, R"({"long":"body"})");
    cut.cutAfter = 3;
    server.enqueue(cut);
    const auto lost = send(request());
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().kind, Kind::networkConnectionLost);

    // Without the test CA the system store does not trust the server.
    configuration.tls.reset();
    const auto untrusted = send(request());
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().kind, Kind::secureConnectionFailed);
    EXPECT_EQ(server.requestCount(), 1);

    for (const auto& error : {lost.error(), untrusted.error(), RelayTransportError{Kind::timedOut, 0},
                              RelayTransportError{Kind::other, 0}}) {
        const QString text = error.localizedDescription();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(QStringLiteral("127.0.0.1")) || text.contains(QStringLiteral("https"))
                     || text.contains(QStringLiteral("/v2")))
            << text.toStdString();
    }
}

TEST_F(RelayTransportTest, RequestsOfOtherProfilesLeaveNoTrace)
{
    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(send(request()).has_value());
    EXPECT_TRUE(diagnostics.events().isEmpty());
}

namespace {

class WatchRelayTransportTest : public RelayTransportTest {
protected:
    VelmoraDeviceProfile profile() const override { return VelmoraDeviceProfile::watch; }
};

} // namespace

TEST_F(WatchRelayTransportTest, EachWatchRequestLeavesAnAttemptAndAResult)
{
    using E = VelmoraWatchDiagnostics::Event;
    using R = VelmoraWatchDiagnostics::Result;
    server.enqueue(ScriptedReply::ok());
    ASSERT_TRUE(send(request(QStringLiteral("/v2/watch-refresh"), "GET")).has_value());
    server.enqueue(ScriptedReply::json(404, "{}"));
    ASSERT_TRUE(send(request(QStringLiteral("/v1/tokens/widget"), "POST")).has_value());
    server.enqueue(ScriptedReply::neverAnswered());
    clock.advance(std::chrono::seconds(1));
    Running<VelmoraRelayTransport::Result> running;
    start(running, VelmoraRelayTransport::data(request(QStringLiteral("/v1/control")), access, configuration));
    ASSERT_TRUE(server.waitForRequests(3));
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(runEventLoopUntil([&] { return running.done(); }));

    const auto events = diagnostics.events();
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(events[0].event, E::refreshAttempt);
    EXPECT_EQ(events[0].result, R::started);
    EXPECT_EQ(events[1].event, E::refreshResult);
    EXPECT_EQ(events[1].result, R::success);
    EXPECT_EQ(events[2].event, E::tokenAttempt);
    EXPECT_EQ(events[3].event, E::tokenResult);
    EXPECT_EQ(events[3].result, R::http4xx);
    EXPECT_EQ(events[4].event, E::controlAttempt);
    EXPECT_EQ(events[5].event, E::controlResult);
    EXPECT_EQ(events[5].result, R::transportError);
    EXPECT_DOUBLE_EQ(events[5].durationMs, 60'000.0);
}
