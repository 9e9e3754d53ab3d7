// The publication pacer: which requests are paced, 5.1 s between the slots of one lane in call
// order, lanes apart, Retry-After holds, cancellation at every point of the wait, and the paced
// send against the loopback HTTPS server.
#include "relay_fixtures.h"

#include "VelmoraRelay/relay/bridge_error.h"
#include "VelmoraRelay/relay/velmora_publication_pacer.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/loopback_https_server.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;
using velmora::testing::runEventLoopUntil;
using Turn = Expected<double, RelayTransportError>;

namespace {

// Time moves here only when a test advances the manual clock, so a slot can be checked just before
// and exactly at its due moment without sleeping.
class PublicationPacerTest : public ::testing::Test {
protected:
    // Starts a waiter on the lane; it may already be done when this returns.
    Running<Turn>& wait(const QString& lane, std::shared_ptr<RelayCancellation> cancellation = {})
    {
        // Each waiter lives on the heap so that the reference returned below stays valid when a
        // later call makes the vector grow; tests hold several of these references at once.
        waiters.push_back(std::make_unique<Running<Turn>>());
        // Starting the task right away makes the order of wait() calls the order in the lane,
        // which the slot numbers in the tests depend on.
        waiters.back()->start(pacer.waitForTurn(lane, std::move(cancellation)));
        return *waiters.back();
    }

    // Rounds to whole milliseconds instead of truncating, so 5.1 gives 5100 ms even if the product
    // lands a hair below it; one millisecond short would leave a waiter undone.
    void advanceSeconds(double seconds) { clock.advance(std::chrono::milliseconds(std::llround(seconds * 1000))); }

    // The order of these members matters: the scheduler and the pacer are built from the clock,
    // and the waiters come last so that they are destroyed while the pacer still exists.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    VelmoraPublicationPacer pacer{clock, scheduler};
    std::vector<std::unique_ptr<Running<Turn>>> waiters;
};

// The error may be read only after !turn has shown that there is one, so the two halves of the
// condition cannot be swapped.
bool isCancelled(const Turn& turn) { return !turn && turn.error().kind == RelayTransportError::Kind::cancelled; }

} // namespace

TEST(PublicationPacerPacedTest, PacesExactlyTheFourBridgeWrites)
{
    struct Case {
        const char* method;
        const char* url;
        bool paced;
    };
    // Method and path must both match exactly. A lower-case method, a trailing slash, a prefix
    // before the path, an upper-case version or the method of another paced path each turn a paced
    // row into an unpaced one.
    const QList<Case> cases = {
        {"POST", "https://relay.example/v1/status", true},
        {"POST", "https://relay.example/v2/status", true},
        {"POST", "https://relay.example/v2/delivery-work", true},
        {"PUT", "https://relay.example/v1/speech-responses", true},
        {"GET", "https://relay.example/v2/status", false},
        {"", "https://relay.example/v2/status", false},
        {"post", "https://relay.example/v2/status", false},
        {"POST", "https://relay.example/v2/status/", false},
        {"POST", "https://relay.example/base/v1/status", false},
        {"POST", "https://relay.example/V2/status", false},
        {"PUT", "https://relay.example/v2/status", false},
        {"POST", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url);
        RelayRequest request;
        request.method = c.method;
        request.url = QUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(VelmoraPublicationPacer::isPaced(request), c.paced);
    }
}

// All four waiters ask at time 0. Lane-a hands out 0, 5.1 and 10.2, while lane-b starts at 0 again
// because spacing is kept per lane.
TEST_F(PublicationPacerTest, SlotsOfOneLaneAreSpacedInCallOrderAndLanesAreApart)
{
    Running<Turn>& first = wait("lane-a");
    Running<Turn>& second = wait("lane-a");
    Running<Turn>& third = wait("lane-a");
    Running<Turn>& other = wait("lane-b");
    ASSERT_TRUE(first.done());
    // The first star reaches the finished turn, the second the seconds inside it; done() is
    // asserted first because an unfinished waiter has no outcome to read.
    EXPECT_EQ(**first.outcome, 0);
    ASSERT_TRUE(other.done()); // another lane goes at once
    EXPECT_FALSE(second.done());

    // 5.0 s is just short of the spacing, so the second waiter must still be held; the next 0.1 s
    // brings it exactly to its slot.
    advanceSeconds(5.0);
    EXPECT_FALSE(second.done());
    advanceSeconds(0.1);
    ASSERT_TRUE(second.done());
    EXPECT_NEAR(**second.outcome, 5.1, 0.002);
    EXPECT_FALSE(third.done());
    // The third slot counts from the second one's slot, not from the moment of asking: 5.1 + 5.1 =
    // 10.2.
    advanceSeconds(5.1);
    ASSERT_TRUE(third.done());
    EXPECT_NEAR(**third.outcome, 10.2, 0.004);

    // The last waiter took its tail with it; the lane keeps its time.
    const auto lane = pacer.laneState("lane-a");
    // The next free time is 10.2 + 5.1 = 15.3. It has to outlive the tail, or a caller arriving on
    // the now empty lane could go out right behind the third one.
    EXPECT_FALSE(lane.hasTail);
    EXPECT_NEAR(lane.nextRequestAt, 15.3, 0.004);
}

// The tail belongs to the newest waiter. If the second one cleared it on finishing, a further
// caller would no longer line up behind the third.
TEST_F(PublicationPacerTest, AFinishedWaiterLeavesTheTailOfALaterOne)
{
    wait("lane");
    Running<Turn>& second = wait("lane");
    Running<Turn>& third = wait("lane");
    advanceSeconds(5.1);
    ASSERT_TRUE(second.done());
    EXPECT_FALSE(third.done());
    EXPECT_TRUE(pacer.laneState("lane").hasTail);
}

TEST_F(PublicationPacerTest, RetryAfterHoldsTheLaneInPassesOfAMinuteAtMost)
{
    // Takes the slot at 0, so that without a hold the next one would be due at 5.1.
    ASSERT_TRUE(wait("lane").done());
    pacer.deferLane("lane", 120);
    pacer.deferLane("lane", 10); // a shorter hold never shortens the wait
    Running<Turn>& next = wait("lane");
    ASSERT_FALSE(next.done());
    // The 120 s hold is slept in two passes of 60 s. The waiter is checked before each advance, at
    // 0 and at 60, and must wake after the first pass only to sleep again.
    for (int pass = 0; pass < 2; ++pass) {
        const auto due = scheduler.nextDueIn();
        ASSERT_TRUE(due.has_value());
        EXPECT_LE(*due, std::chrono::seconds(60));
        EXPECT_FALSE(next.done());
        advanceSeconds(60);
    }
    ASSERT_TRUE(next.done());
    EXPECT_NEAR(**next.outcome, 120, 0.002);
}

// The later of the two limits wins: the hold ends at 2, the spacing at 5.1, so the turn comes at
// 5.1 and the two are not added up.
TEST_F(PublicationPacerTest, ARetryAfterWithinTheSpacingChangesNothing)
{
    ASSERT_TRUE(wait("lane").done());
    pacer.deferLane("lane", 2);
    Running<Turn>& next = wait("lane");
    advanceSeconds(5.1);
    ASSERT_TRUE(next.done());
    EXPECT_NEAR(**next.outcome, 5.1, 0.002);
}

// The clock still stands at 0, so the stored hold time equals the accepted delay itself and can be
// compared with the cap directly.
TEST_F(PublicationPacerTest, DeferralIsCappedAndRefusesNonsense)
{
    pacer.deferLane("lane", 1e9);
    EXPECT_EQ(pacer.laneState("lane").retryNotBefore, kLongestRetryAfterSeconds);
    pacer.deferLane("other", std::numeric_limits<double>::infinity());
    EXPECT_EQ(pacer.laneState("other").retryNotBefore, kLongestRetryAfterSeconds);
    // Neither NaN nor a negative delay leaves a trace: the hold time stays at its initial 0.
    pacer.deferLane("third", std::nan(""));
    pacer.deferLane("third", -5);
    EXPECT_EQ(pacer.laneState("third").retryNotBefore, 0);
}

// The middle waiter has not reserved its slot while it sleeps, so the last one gets 5.1 and not
// 10.2.
TEST_F(PublicationPacerTest, CancellingTheMiddleWaiterLetsTheThirdTakeItsSlot)
{
    ASSERT_TRUE(wait("lane").done());
    auto cancellation = std::make_shared<RelayCancellation>();
    Running<Turn>& middle = wait("lane", cancellation);
    Running<Turn>& last = wait("lane");
    advanceSeconds(2);
    cancellation->cancel(); // while it sleeps
    // The cancelled sleep may finish through the event loop, so the loop is run until the waiter
    // is done rather than asserting straight after cancel().
    ASSERT_TRUE(runEventLoopUntil([&] { return middle.done(); }));
    EXPECT_TRUE(isCancelled(*middle.outcome));
    EXPECT_FALSE(last.done());
    // 2 + 3.1 = 5.1, the slot the cancelled waiter would have had.
    advanceSeconds(3.1);
    ASSERT_TRUE(last.done());
    EXPECT_NEAR(**last.outcome, 5.1, 0.002);
}

// A cancelled waiter keeps its place in the chain until its predecessor is done. Ending earlier
// would let anyone queued behind it overtake the second waiter.
TEST_F(PublicationPacerTest, AWaiterCancelledWhileChainedWaitsForItsPredecessorAndReservesNothing)
{
    ASSERT_TRUE(wait("lane").done());
    Running<Turn>& second = wait("lane");
    auto cancellation = std::make_shared<RelayCancellation>();
    Running<Turn>& third = wait("lane", cancellation);
    cancellation->cancel();
    EXPECT_FALSE(third.done()); // still chained behind the second one's reservation
    advanceSeconds(5.1);
    ASSERT_TRUE(second.done());
    ASSERT_TRUE(third.done());
    EXPECT_TRUE(isCancelled(*third.outcome));
    // The second waiter's reservation at 5.1 moves the lane to 10.2; a reservation by the
    // cancelled third would have made it 15.3.
    EXPECT_NEAR(pacer.laneState("lane").nextRequestAt, 10.2, 0.004);

    // Cancelled before it starts: at once, and the lane is not touched.
    auto early = std::make_shared<RelayCancellation>();
    early->cancel();
    Running<Turn>& refused = wait("fresh", early);
    ASSERT_TRUE(refused.done());
    EXPECT_TRUE(isCancelled(*refused.outcome));
    EXPECT_EQ(pacer.laneState("fresh").nextRequestAt, 0);
    EXPECT_FALSE(pacer.laneState("fresh").hasTail);
}

// ---- the paced send over HTTPS

namespace {

// Joins a real loopback connection to the manual clock of the base fixture: replies arrive through
// the event loop, while the spacing passes only by advanceSeconds.
class PacedSendTest : public PublicationPacerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        // The endpoint has to be known before the authority is made, since the authorization is
        // issued for exactly this address.
        endpoint = server.baseUrl().toString();
        authority = authorizedAuthority(endpoint, &scope);
        access = authority->access(scope);
        // The access is taken once and kept. Revoking the scope later turns this very copy stale,
        // which the last test relies on.
        ASSERT_TRUE(access.has_value());
        configuration.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        // A plain pointer to the base fixture's scheduler; base members are destroyed after this
        // class's own, so the configuration does not outlive it.
        configuration.scheduler = &scheduler;
    }

    RelayRequest request(const QString& path, QByteArray method = "POST")
    {
        RelayRequest r;
        r.url = QUrl(endpoint + path);
        r.method = std::move(method);
        r.body = R"({"state":1})";
        r.setHeader("Authorization", "DeviceAccess " + kCredential.toUtf8());
        return r;
    }

    // The access is optional so that a test can pass none at all. The send starts here, which
    // makes the call order the order in the lane.
    Running<VelmoraRelayTransport::Result>& send(RelayRequest r, std::optional<VelmoraRelayAuthority::Access> a)
    {
        sends.push_back(std::make_unique<Running<VelmoraRelayTransport::Result>>());
        sends.back()->start(sendPacedRelayRequest(std::move(r), std::move(a), configuration, pacer, clock));
        return *sends.back();
    }

    LoopbackHttpsServer server;
    QString endpoint;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    std::optional<VelmoraRelayAuthority::Access> access;
    RelayTransportConfiguration configuration;
    // Declared last so that unfinished sends are destroyed before the server and the configuration
    // they work with.
    std::vector<std::unique_ptr<Running<VelmoraRelayTransport::Result>>> sends;
};

} // namespace

// The lane follows the scope and not the path: the second write waits for the first although it
// goes to another path, and the unpaced read passes both.
TEST_F(PacedSendTest, TwoWritesOfOneScopeGoOutTheSpacingApartWhateverTheirPaths)
{
    server.setHandler([](const auto&) { return ScriptedReply::json(200, R"({"ok":true})"); });
    auto& status = send(request("/v2/status"), access);
    auto& work = send(request("/v2/delivery-work"), access);
    auto& read = send(request("/v1/speech-recipients", "GET"), access); // not paced: goes at once
    // The first write and the read are under way together and may arrive in either order, so only
    // their number is checked here.
    ASSERT_TRUE(runEventLoopUntil([&] { return status.done() && read.done(); }));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(work.done());
    advanceSeconds(5.1);
    ASSERT_TRUE(runEventLoopUntil([&] { return work.done(); }));
    ASSERT_TRUE(work.outcome->has_value());
    ASSERT_EQ(server.requests().size(), 3u);
    // Index 2 is the third arrival, the write that had to wait out the spacing.
    EXPECT_EQ(server.requests()[2].path, "/v2/delivery-work");
}

// The hold is filed under the scope's storage identifier, the name of the lane that the writes of
// this scope share.
TEST_F(PacedSendTest, ARateLimitAnswerHoldsTheLaneForItsRetryAfter)
{
    server.enqueue(ScriptedReply::json(429, R"({"error":"slow down"})").withHeader("Retry-After", "120"));
    auto& first = send(request("/v2/status"), access);
    ASSERT_TRUE(runEventLoopUntil([&] { return first.done(); }));
    ASSERT_TRUE(first.outcome->has_value());
    EXPECT_EQ((*first.outcome)->status, 429); // handed on for the caller to classify
    // The manual clock has not moved since the answer came, so reading the time now still gives
    // the moment of the answer.
    const double answeredAt = pacer.now();
    EXPECT_NEAR(pacer.laneState(scope.storageIdentifier()).retryNotBefore, answeredAt + 120, 0.01);
}

TEST_F(PacedSendTest, NothingLeavesWithoutACurrentAccess)
{
    server.setHandler([](const auto&) { return ScriptedReply::json(200, "{}"); });
    // A paced kind without an access is not paced, and the transport refuses it unsent.
    auto& unbound = send(request("/v2/status"), std::nullopt);
    ASSERT_TRUE(runEventLoopUntil([&] { return unbound.done(); }));
    ASSERT_FALSE(unbound.outcome->has_value());
    EXPECT_EQ(unbound.outcome->error().kind, RelayTransportError::Kind::suspended);

    // Revoked while it waits for its turn: it fails without being sent.
    auto& first = send(request("/v2/status"), access);
    auto& second = send(request("/v2/status"), access);
    ASSERT_TRUE(runEventLoopUntil([&] { return first.done(); }));
    // Revoked only once the first send is finished, so that the second one alone loses its access,
    // in the middle of its wait.
    authority->revoke(scope);
    // The turn does arrive, but the send then fails as suspended: having had a valid access when
    // queueing is not enough.
    advanceSeconds(5.1);
    ASSERT_TRUE(runEventLoopUntil([&] { return second.done(); }));
    ASSERT_FALSE(second.outcome->has_value());
    EXPECT_EQ(second.outcome->error().kind, RelayTransportError::Kind::suspended);
    // One request in all: neither the unbound send nor the revoked one reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
    for (const auto& recorded : server.requests())
        EXPECT_EQ(recorded.header("authorization"), "DeviceAccess " + kCredential.toUtf8());
}
