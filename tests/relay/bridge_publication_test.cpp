// The bridge publisher with the real publication pacer and recovery behind it, against the
// loopback HTTPS server standing in for the bridge: the session opened once, accepted status
// publications leaving their fence with the recovery, the scope's lane spacing and holding the
// requests after a 429, a quiet publication replayed or reconciled through the publisher's own
// requests, and a replaced publisher fenced. Time moves only on the manual clock.
#include "VelmoraRelay/relay/bridge_publisher.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "relay_fixtures.h"
#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QSslConfiguration>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::Running;
using velmora::testing::runEventLoopUntil;
using velmora::testing::ScriptedReply;

namespace {

const QByteArray kQuietSession = R"({"publisherEpoch":7,"recoveryCapability":"immutable-replay-v1"})";
const QByteArray kPlainSession = R"({"publisherEpoch":7})";

QByteArray accepted(int sequence, int workRevision = 3)
{
    return QByteArray(R"({"publisherEpoch":7,"acceptedSequence":)") + QByteArray::number(sequence)
        + R"(,"registered":1,"delivered":1,"failures":[],"work":{"workRevision":)" + QByteArray::number(workRevision)
        + R"(,"pendingDeliveryCount":0,"failedDeliveryCount":0}})";
}

boost::json::object bodyOf(const RecordedRequest& request) { return json::parse(request.body)->as_object(); }

VelmoraContentState stateAt(std::int64_t generatedAt)
{
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = generatedAt;
    return VelmoraContentState({}, {}, details);
}

using Publication = BridgePublisher::Result<BridgePublisher::StatusPublication>;

std::optional<BridgeError> bridgeError(const Publication& publication)
{
    if (publication.has_value())
        return std::nullopt;
    const auto* error = std::get_if<BridgeError>(&publication.error());
    return error ? std::optional<BridgeError>(*error) : std::nullopt;
}

class BridgePublicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        authority = authorizedAuthority(server.baseUrl().toString(), &scope);
        lane = scope.storageIdentifier();
        services.recovery = std::make_shared<VelmoraBridgePublicationRecovery>(recovery);
        services.pacer = std::shared_ptr<BridgePublicationPacing>(std::shared_ptr<void>(), &pacer);
        services.clock = &clock;
        services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        services.transport.scheduler = &scheduler;
        auto made = BridgePublisher::make(server.baseUrl().toString(), kCredential, *authority, services);
        ASSERT_TRUE(made.has_value());
        publisher.emplace(std::move(*made));
    }

    QCoro::Task<Publication> publish(std::int64_t generatedAt)
    {
        return publisher->publishStatus(stateAt(generatedAt), std::nullopt, std::nullopt, std::nullopt, false);
    }

    // Runs the loop until a request waits on the scope's lane.
    void waitForTheLane()
    {
        ASSERT_TRUE(runEventLoopUntil([&] { return pacer.laneState(lane).hasTail; }));
    }

    void installHandlers()
    {
        auto installed = await(publisher->installRecoveryHandlers(
            [this](VelmoraSyncWork work) -> QCoro::Task<void> {
                handedWork.push_back(work);
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++exhausted;
                co_return;
            }));
        ASSERT_TRUE(installed.has_value()) << localizedDescription(installed.error()).toStdString();
    }

    LoopbackHttpsServer server;
    VelmoraRelayScope scope;
    QString lane;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    VelmoraPublicationPacer pacer{clock, scheduler};
    VelmoraPublicationRecovery recovery{scheduler};
    BridgePublisher::Services services;
    std::optional<BridgePublisher> publisher;
    std::vector<VelmoraSyncWork> handedWork;
    int exhausted = 0;
};

} // namespace

TEST_F(BridgePublicationTest, AcceptedPublicationsKeepTheirFenceAndTheLaneHoldsBackAfterA429)
{
    server.enqueue(ScriptedReply::json(200, kPlainSession));
    server.enqueue(ScriptedReply::json(200, accepted(1)));
    const Publication first = await(publish(100));
    ASSERT_TRUE(first.has_value()) << localizedDescription(first.error()).toStdString();

    // One session, held by the recovery; the status stamped with its epoch and the first sequence.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].path, "/v2/publication-session");
    EXPECT_EQ(server.requests()[1].path, "/v2/status");
    const boost::json::object body = bodyOf(server.requests()[1]);
    EXPECT_EQ(body.at("version"), 2);
    EXPECT_EQ(body.at("publisherEpoch"), 7);
    EXPECT_EQ(body.at("sequence"), 1);
    ASSERT_TRUE(recovery.currentSession().has_value());
    EXPECT_EQ(recovery.currentSession()->publisherEpoch, 7);

    // The receipt's fence is the one the recovery holds, and it is current.
    EXPECT_TRUE(first->isCurrentReceipt);
    ASSERT_TRUE(first->receiptFence.has_value());
    EXPECT_EQ(recovery.lastAccepted(), 1);
    EXPECT_EQ(recovery.heldFence(), first->receiptFence);
    EXPECT_TRUE(first->receiptFence->isValid());
    auto current = publisher->isFenceCurrent(*first->receiptFence);
    ASSERT_TRUE(current.has_value());
    EXPECT_TRUE(*current);

    // The next status waits on the lane for the interval, then the bridge answers 429.
    server.enqueue(ScriptedReply::json(429, "{}").withHeader("Retry-After", "30"));
    Running<Publication> second;
    second.start(publish(200));
    waitForTheLane();
    EXPECT_EQ(server.requestCount(), 2);
    clock.advance(std::chrono::milliseconds(5100));
    const Publication& limited = second.wait();
    EXPECT_EQ(bridgeError(limited), BridgeError::rateLimited(30));
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_DOUBLE_EQ(pacer.laneState(lane).retryNotBefore, pacer.now() + 30);

    // A status asked for within the Retry-After leaves only once it has passed.
    server.enqueue(ScriptedReply::json(200, accepted(3)));
    Running<Publication> third;
    third.start(publish(300));
    waitForTheLane();
    clock.advance(std::chrono::seconds(29));
    waitForTheLane();
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_FALSE(third.done());
    clock.advance(std::chrono::seconds(1));
    const Publication& later = third.wait();
    ASSERT_TRUE(later.has_value()) << localizedDescription(later.error()).toStdString();
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(bodyOf(server.requests()[3]).at("sequence"), 3);
    EXPECT_EQ(recovery.lastAccepted(), 3);
    // The earlier fence gave way to the newer one.
    auto stale = publisher->isFenceCurrent(*first->receiptFence);
    ASSERT_TRUE(stale.has_value());
    EXPECT_FALSE(*stale);
}

TEST_F(BridgePublicationTest, AReplacedPublisherIsFencedAndSendsNothingMore)
{
    server.enqueue(ScriptedReply::json(200, kQuietSession));
    server.enqueue(ScriptedReply::json(409, R"({"code":"publisher_epoch_changed"})"));
    const Publication replaced = await(publish(100));
    EXPECT_EQ(bridgeError(replaced), BridgeError::of(BridgeError::Kind::publisherReplaced));
    EXPECT_TRUE(recovery.isFenced());

    clock.advance(std::chrono::seconds(6));
    const Publication again = await(publish(200));
    EXPECT_EQ(bridgeError(again), BridgeError::of(BridgeError::Kind::publisherReplaced));
    EXPECT_EQ(server.requestCount(), 2);
}

namespace {

struct ReplayCase {
    const char* name;
    int replayStatus;
    QByteArray replayBody;
    // The bridge moved past the sequence: the publisher's delivery work settles the intent.
    bool reconciles;
};

class BridgeReplayTest : public BridgePublicationTest, public ::testing::WithParamInterface<ReplayCase> {};

} // namespace

TEST_P(BridgeReplayTest, AQuietPublicationWithoutReceiptIsSettledThroughThePublishersOwnRequests)
{
    const ReplayCase& c = GetParam();
    server.enqueue(ScriptedReply::json(200, kQuietSession));
    installHandlers();
    server.enqueue(ScriptedReply::json(503, R"({"error":"unavailable"})"));
    const Publication unanswered = await(publish(100));
    ASSERT_FALSE(unanswered.has_value());
    ASSERT_EQ(server.requestCount(), 2);
    ASSERT_TRUE(recovery.intent().has_value());
    EXPECT_TRUE(recovery.intent()->prepared.quiet);

    // After 15 s without a receipt the recovery sends the same bytes again through the publisher.
    server.enqueue(ScriptedReply::json(c.replayStatus, c.replayBody));
    if (c.reconciles)
        server.enqueue(ScriptedReply::json(
            200, R"({"work":{"workRevision":9,"pendingDeliveryCount":1,"failedDeliveryCount":0}})"));
    clock.advance(std::chrono::seconds(15));
    ASSERT_TRUE(server.waitForRequests(3));
    const RecordedRequest& replayed = server.requests()[2];
    EXPECT_EQ(replayed.path, "/v2/status");
    EXPECT_EQ(replayed.body, server.requests()[1].body);
    EXPECT_EQ(replayed.header("authorization"), "DeviceAccess " + kCredential.toLatin1());

    if (c.reconciles) {
        // The delivery-work request is paced behind the replay on the scope's lane.
        waitForTheLane();
        EXPECT_EQ(server.requestCount(), 3);
        clock.advance(std::chrono::seconds(6));
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return !recovery.intent().has_value(); }));
    EXPECT_EQ(exhausted, 0);
    if (c.reconciles) {
        ASSERT_EQ(server.requestCount(), 4);
        const RecordedRequest& work = server.requests()[3];
        EXPECT_EQ(work.path, "/v2/delivery-work");
        EXPECT_EQ(bodyOf(work), *json::parse(R"({"version":2,"publisherEpoch":7,"explicit":false})"));
        ASSERT_TRUE(recovery.work().has_value());
        EXPECT_EQ(recovery.work()->workRevision, 9);
        ASSERT_FALSE(handedWork.empty());
        EXPECT_EQ(handedWork.back().workRevision, 9);
        EXPECT_EQ(recovery.lastAccepted(), 0);
    } else {
        EXPECT_EQ(server.requestCount(), 3);
        EXPECT_EQ(recovery.lastAccepted(), 1);
        ASSERT_TRUE(recovery.heldFence().has_value());
        auto current = publisher->isFenceCurrent(*recovery.heldFence());
        ASSERT_TRUE(current.has_value());
        EXPECT_TRUE(*current);
        ASSERT_FALSE(handedWork.empty());
        EXPECT_EQ(handedWork.back().workRevision, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, BridgeReplayTest,
                         ::testing::Values(ReplayCase{"accepted", 200, accepted(1, 4), false},
                                           ReplayCase{"staleSequence", 409, R"({"code":"publication_sequence_stale"})", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgePublicationTest, AReconcileOpensAMissingSessionElseAdoptsTheBridgesDeliveryWork)
{
    server.enqueue(ScriptedReply::json(200, kPlainSession));
    const BridgePublisher::Result<void> opened = await(publisher->reconcileRecovery());
    ASSERT_TRUE(opened.has_value()) << localizedDescription(opened.error()).toStdString();
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].path, "/v2/publication-session");
    ASSERT_TRUE(recovery.currentSession().has_value());

    // With a session held, the bridge's delivery work is fetched and kept.
    server.enqueue(ScriptedReply::json(200, R"({"work":{"workRevision":6,"pendingDeliveryCount":2,"failedDeliveryCount":0}})"));
    const BridgePublisher::Result<void> fetched = await(publisher->reconcileRecovery());
    ASSERT_TRUE(fetched.has_value()) << localizedDescription(fetched.error()).toStdString();
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[1].path, "/v2/delivery-work");
    EXPECT_EQ(bodyOf(server.requests()[1]), *json::parse(R"({"version":2,"publisherEpoch":7,"explicit":false})"));
    ASSERT_TRUE(recovery.work().has_value());
    EXPECT_EQ(recovery.work()->workRevision, 6);

    // Without a current access nothing is sent.
    authority->revoke(scope);
    const BridgePublisher::Result<void> refused = await(publisher->reconcileRecovery());
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<VelmoraRelayAuthorizationError>(refused.error()));
    EXPECT_EQ(server.requestCount(), 2);
}
