// The publication recovery with scripted bridge closures: binding and fencing, the shared session
// bootstrap, work adoption, preparation and acceptance, and the replay and reconciliation of quiet
// publications on the injected scheduler.
#include "relay_fixtures.h"

#include "VelmoraRelay/relay/velmora_publication_pacer.h"
#include "VelmoraRelay/relay/velmora_publication_recovery.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/loopback_https_server.h"

#include <boost/json.hpp>

#include <QCoreApplication>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <deque>
#include <thread>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;
using velmora::testing::runEventLoopUntil;
using Recovery = VelmoraPublicationRecovery;
using Failure = Recovery::Failure;
using RecoveryError = VelmoraPublicationRecoveryError;

namespace {

const QString kRecoveryEndpoint = QStringLiteral("https://relay.example");

// A failure is a variant of several error types; get_if gives null for the other ones, so a
// failure of a different type counts as no match instead of throwing.
bool isError(const Failure& failure, RecoveryError error)
{
    const auto* e = std::get_if<RecoveryError>(&failure);
    return e && *e == error;
}

bool isSuspended(const Failure& failure) { return std::holds_alternative<VelmoraRelayAuthorizationError>(failure); }

// The count follows the revision, so two works compare equal exactly when they were made for the
// same revision.
VelmoraSyncWork work(std::int64_t revision)
{
    VelmoraSyncWork w;
    w.workRevision = revision;
    w.pendingDeliveryCount = revision;
    return w;
}

// With quiet set the session carries the capability that makes the recovery treat a publication as
// quiet; without it prepared requests stay ordinary ones.
Recovery::Session session(std::int64_t epoch, bool quiet = false, std::optional<VelmoraSyncWork> w = std::nullopt)
{
    Recovery::Session s;
    s.publisherEpoch = epoch;
    if (quiet)
        s.recoveryCapability = QString::fromLatin1(Recovery::kQuietCapability);
    s.work = w;
    return s;
}

// A closure result the test can hold back until it releases it.
struct Gate {
    // Must be set before the closure runs: pass() looks at it once and goes straight through when
    // it is false.
    bool held = false;
    SharedOutcome<std::monostate> opened;
    // held stays true after a release. Later passes then await an outcome that is already set,
    // which is how a second reconciliation gets through a gate opened for the first.
    void release() { opened.set(std::monostate{}); }
};

// The pointer is taken by value so that the coroutine itself keeps the gate alive while it is
// suspended. No gate at all means no delay.
QCoro::Task<void> pass(std::shared_ptr<Gate> gate)
{
    if (gate && gate->held)
        co_await gate->opened;
}

// The bridge as the recovery's closures see it.
struct FakeBridge {
    int bootstraps = 0;
    std::shared_ptr<Gate> bootstrapGate;
    // Must hold at least one entry before a bootstrap runs, since the closure reads the front
    // without a check.
    std::deque<Expected<Recovery::Session, Failure>> sessions;

    QList<RelayRequest> replays;
    // Used up one by one in order; once it is empty the fallback below answers.
    std::deque<Expected<Recovery::Receipt, Failure>> replayAnswers;
    // Without a scripted answer a replay fails like an unavailable server.
    Expected<Recovery::Receipt, Failure> fallbackReplay = unexpected(Failure(BridgeError::rejected(503, "Request rejected")));

    int reconciles = 0;
    std::shared_ptr<Gate> reconcileGate;
    Expected<std::optional<VelmoraSyncWork>, Failure> reconcileAnswer = std::optional<VelmoraSyncWork>(work(9));

    Recovery::Bootstrap bootstrap()
    {
        // The coroutine reads this through the closure object, so whoever calls it has to keep the
        // function object alive until the task is finished.
        return [this](Recovery::Cancellation) -> QCoro::Task<Expected<Recovery::Session, Failure>> {
            // Counted before the gate, so a call that is held back is already visible in the
            // number.
            ++bootstraps;
            co_await pass(bootstrapGate);
            // The answer is copied before the queue is shortened, and the last entry is kept: with
            // two scripted sessions the first call gets the first one and all later calls the
            // second.
            Expected<Recovery::Session, Failure> answer = sessions.front();
            if (sessions.size() > 1)
                sessions.pop_front();
            co_return answer;
        };
    }
    Recovery::Replay replay()
    {
        return [this](RelayRequest request, Recovery::Cancellation) -> QCoro::Task<Expected<Recovery::Receipt, Failure>> {
            // Recorded before the answer is chosen, so failed replays are counted as well.
            replays.append(request);
            if (replayAnswers.empty())
                co_return fallbackReplay;
            auto answer = replayAnswers.front();
            replayAnswers.pop_front();
            co_return answer;
        };
    }
    Recovery::Reconcile reconcile()
    {
        return [this](Recovery::Cancellation) -> QCoro::Task<Expected<std::optional<VelmoraSyncWork>, Failure>> {
            ++reconciles;
            co_await pass(reconcileGate);
            co_return reconcileAnswer;
        };
    }
};

// The recovery gets closures instead of a network, so the tests decide what the bridge answers,
// when it answers, and how far the clock moves in between.
class PublicationRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        authority = authorizedAuthority(kRecoveryEndpoint, &scope);
        access = *authority->access(scope);
        // The standard answer is epoch 4 without the quiet capability; the receipts made by
        // accept() use the same epoch by default.
        bridge.sessions.push_back(session(4));
    }

    // A second binding of the same authority (another authorization: a different scope).
    Recovery::Access rebind()
    {
        // Everything but the authorization id stays the same, which is enough to make it a
        // different scope for the recovery.
        VelmoraRelayScope other = scope;
        other.authorizationID = QUuid::createUuid();
        const auto b = binding(kRecoveryEndpoint);
        EXPECT_TRUE(authority->authorize(other, proofFor(b), [] { return true; }).has_value());
        // The helpers read these members, so later calls use the new scope. The recovery itself
        // learns of it only with the next call that passes the new access.
        scope = other;
        access = *authority->access(other);
        return access;
    }

    Expected<Recovery::Session, Failure> startSession()
    {
        return await(recovery.session(access, bridge.bootstrap()));
    }

    // The work is noted before the gate is awaited, so a test can see that the handler was called
    // while it is still held.
    void attachHandlers()
    {
        const auto attached = await(recovery.attach(
            access,
            [this](VelmoraSyncWork w) -> QCoro::Task<void> {
                handedWork.append(w);
                co_await pass(workGate);
            },
            [this]() -> QCoro::Task<void> {
                ++exhaustions;
                co_return;
            }));
        ASSERT_TRUE(attached.has_value());
    }

    RelayRequest request() const
    {
        RelayRequest r;
        r.url = QUrl(kRecoveryEndpoint + "/v2/status");
        r.method = "POST";
        r.setHeader("Authorization", "DeviceAccess " + kCredential.toUtf8());
        return r;
    }

    // Preparing is synchronous and sends nothing. The two closures are handed over for a quiet
    // publication, whose replay runs later from the scheduler.
    Expected<Recovery::Prepared, Failure> prepare(const QByteArray& body)
    {
        return recovery.prepare(request(), body, access, bridge.replay(), bridge.reconcile());
    }

    // The result has two levels: an error means the receipt was refused, false means it was valid
    // but older than one already accepted. Work is filled in by default because a receipt without
    // it is refused.
    Expected<bool, Failure> accept(std::int64_t sequence, std::int64_t epoch = 4,
                                   std::optional<VelmoraSyncWork> w = work(1))
    {
        return await(recovery.accept(Recovery::Receipt{epoch, sequence, w}, access));
    }

    static boost::json::object bodyOf(const RelayRequest& request)
    {
        auto parsed = json::parse(request.body);
        EXPECT_TRUE(parsed && parsed->is_object());
        return parsed->get_object();
    }

    // Advancing the clock fires the due timers; the event loop is then run once for whatever they
    // posted to it. Advancing by 0 therefore runs what is due now.
    void advanceSeconds(double seconds)
    {
        clock.advance(std::chrono::milliseconds(std::llround(seconds * 1000)));
        QCoreApplication::processEvents();
    }

    // The scheduler is built on the clock and the recovery on the scheduler, so this order has to
    // stay.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Recovery recovery{scheduler};
    std::shared_ptr<VelmoraRelayAuthority> authority;
    VelmoraRelayScope scope;
    Recovery::Access access;
    FakeBridge bridge;
    QList<VelmoraSyncWork> handedWork;
    std::shared_ptr<Gate> workGate;
    int exhaustions = 0;
};

} // namespace

// ---- binding, session and work

TEST_F(PublicationRecoveryTest, AnAccessThatIsNoLongerCurrentChangesNothing)
{
    ASSERT_TRUE(startSession().has_value());
    ASSERT_TRUE(prepare(R"({"a":1})").has_value());
    // A copy taken before the revocation, as a caller that has been holding its access for a while
    // would have.
    const Recovery::Access stale = access;
    authority->revoke(scope);
    // The refusal comes before any reset: session and numbering survive, so a late caller with a
    // stale access cannot wipe the state.
    const auto bound = recovery.bind(stale);
    ASSERT_FALSE(bound.has_value());
    EXPECT_TRUE(isSuspended(bound.error()));
    EXPECT_TRUE(recovery.currentSession().has_value());
    EXPECT_EQ(recovery.sequence(), 1);

    // A cancelled calling task counts the same.
    auto current = authorizedAuthority(kRecoveryEndpoint, &scope);
    // A new authority gives a current access again, so that the refusal below can come only from
    // the cancelled token.
    authority = current;
    access = *current->access(scope);
    auto cancelled = std::make_shared<RelayCancellation>();
    cancelled->cancel();
    EXPECT_FALSE(recovery.bind(access, cancelled).has_value());
}

TEST_F(PublicationRecoveryTest, ANewScopeResetsEverythingAndVoidsTheOldFenceForEveryHolder)
{
    ASSERT_TRUE(startSession().has_value());
    ASSERT_TRUE(prepare(R"({"a":1})").has_value());
    const auto accepted = accept(1);
    ASSERT_TRUE(accepted.has_value() && *accepted);
    const auto fence = recovery.acceptedFence(4, 1, access);
    ASSERT_TRUE(fence.has_value() && fence->has_value());
    // Copies share one validity flag through a pointer, which is why the reset below is seen by
    // this copy too.
    const Recovery::AcceptedFence held = **fence; // the coordinator's copy
    EXPECT_TRUE(held.isValid());

    // Binding the same scope again is no reset; numbering and fence would otherwise be lost with
    // every call that binds first.
    ASSERT_TRUE(recovery.bind(access).has_value()); // the same scope keeps it all
    EXPECT_TRUE(held.isValid());
    EXPECT_EQ(recovery.sequence(), 1);

    rebind();
    // The reset happens here and not in rebind(), which only changes the authority and the
    // fixture.
    ASSERT_TRUE(recovery.bind(access).has_value());
    EXPECT_FALSE(held.isValid());
    EXPECT_FALSE(recovery.currentSession().has_value());
    // Numbering restarts for the new scope, so sequence 1 will be handed out again; the old fence
    // has to be void by then, or it could be taken for the new one.
    EXPECT_EQ(recovery.sequence(), 0);
    EXPECT_EQ(recovery.lastAccepted(), 0);
    EXPECT_FALSE(recovery.heldFence().has_value());
}

TEST_F(PublicationRecoveryTest, ConcurrentCallersShareOneBootstrap)
{
    bridge.bootstrapGate = std::make_shared<Gate>();
    bridge.bootstrapGate->held = true;
    bridge.sessions = {session(4, false, work(3))};
    // Attached before the session exists, so that the bootstrap's work goes to the handler as soon
    // as it is stored.
    attachHandlers();
    Running<Expected<Recovery::Session, Failure>> first, second;
    // Both calls are made while the gate is closed; the second finds the first one's bootstrap
    // under way and joins it.
    first.start(recovery.session(access, bridge.bootstrap()));
    second.start(recovery.session(access, bridge.bootstrap()));
    EXPECT_FALSE(first.done());
    bridge.bootstrapGate->release();
    ASSERT_TRUE(first.wait().has_value());
    ASSERT_TRUE(second.wait().has_value());
    EXPECT_EQ(bridge.bootstraps, 1);
    EXPECT_EQ(first.outcome->value(), session(4, false, work(3)));
    EXPECT_EQ(second.outcome->value(), first.outcome->value());
    // Two callers shared the answer, but its work must be handed over by one of them alone.
    EXPECT_EQ(handedWork, QList<VelmoraSyncWork>{work(3)}); // the session's work, handed over once

    ASSERT_TRUE(startSession().has_value()); // held: no further request
    EXPECT_EQ(bridge.bootstraps, 1);
}

TEST_F(PublicationRecoveryTest, AFailedOrInvalidBootstrapIsTriedAgainByTheNextCall)
{
    struct Case {
        const char* name;
        Expected<Recovery::Session, Failure> first;
        std::function<bool(const Failure&)> expected;
    };
    // An epoch of 0 is an answer the recovery itself refuses, a missing epoch already fails in
    // decoding, and a rejection is passed on as it came.
    const QList<Case> cases = {
        {"epoch 0", session(0), [](const Failure& f) { return isError(f, RecoveryError::invalidReceipt); }},
        {"no epoch in the answer", decodePublisherSession(R"({"recoveryCapability":"immutable-replay-v1"})"),
         [](const Failure& f) {
             const auto* e = std::get_if<RelayTransportError>(&f);
             return e && e->kind == RelayTransportError::Kind::badServerResponse;
         }},
        {"rejected", unexpected(Failure(BridgeError::rejected(500, "Request rejected"))),
         [](const Failure& f) { return std::holds_alternative<BridgeError>(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scope for each row; otherwise the session that ended the previous row would be
        // reused and no bootstrap would run.
        rebind();
        bridge.bootstraps = 0;
        bridge.sessions = {c.first, session(6)};
        const auto failed = startSession();
        ASSERT_FALSE(failed.has_value());
        EXPECT_TRUE(c.expected(failed.error()));
        EXPECT_FALSE(recovery.currentSession().has_value());
        const auto again = startSession();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->publisherEpoch, 6);
        // One failed and one successful bootstrap: a failure is not remembered, while a good
        // session would have been.
        EXPECT_EQ(bridge.bootstraps, 2);
    }
}

TEST_F(PublicationRecoveryTest, DecodesTheSessionAnswer)
{
    // Members the decoder does not know, such as "other", are no error, but an answer that is not
    // an object is.
    const auto decoded = decodePublisherSession(
        R"({"publisherEpoch":3,"recoveryCapability":"immutable-replay-v1","destinationSemanticsVersion":2,)"
        R"("work":{"workRevision":5,"pendingDeliveryCount":1,"failedDeliveryCount":0},"other":1})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->publisherEpoch, 3);
    EXPECT_EQ(decoded->recoveryCapability, "immutable-replay-v1");
    EXPECT_EQ(decoded->destinationSemanticsVersion, 2);
    ASSERT_TRUE(decoded->work.has_value());
    EXPECT_EQ(decoded->work->workRevision, 5);
    EXPECT_FALSE(decodePublisherSession("[]").has_value());
}

TEST_F(PublicationRecoveryTest, OlderWorkIsIgnoredAndTheSameRevisionHandedOverAgain)
{
    attachHandlers();
    bridge.sessions = {session(4, false, work(5))};
    ASSERT_TRUE(startSession().has_value());
    EXPECT_EQ(handedWork, QList<VelmoraSyncWork>{work(5)});
    // Sequence 1 has to be handed out before a receipt for it can be accepted.
    ASSERT_TRUE(prepare(R"({"a":1})").has_value());
    // The receipt itself succeeds; only its work is left out, since revision 4 is behind the
    // stored 5.
    ASSERT_TRUE(accept(1, 4, work(4)).has_value()); // older: kept out
    EXPECT_EQ(recovery.work(), work(5));
    EXPECT_EQ(handedWork.size(), 1);
    // The same sequence may be accepted twice. Its work is equal to the stored one and not older,
    // so the handler runs again.
    ASSERT_TRUE(accept(1, 4, work(5)).has_value()); // the same revision: handed over again
    EXPECT_EQ(handedWork.size(), 2);
}

TEST_F(PublicationRecoveryTest, AttachReturnsOnlyOnceTheNewHandlerHasTheStoredWork)
{
    bridge.sessions = {session(4, false, work(2))};
    ASSERT_TRUE(startSession().has_value()); // no handler yet: stored, not handed over
    workGate = std::make_shared<Gate>();
    workGate->held = true;
    Running<Expected<void, Failure>> attaching;
    attaching.start(recovery.attach(
        access,
        [this](VelmoraSyncWork w) -> QCoro::Task<void> {
            handedWork.append(w);
            co_await pass(workGate);
        },
        []() -> QCoro::Task<void> { co_return; }));
    EXPECT_EQ(handedWork, QList<VelmoraSyncWork>{work(2)});
    // The handler has been entered but not finished, and attach has to wait for it: a caller may
    // rely on the stored work being dealt with once attach returns.
    EXPECT_FALSE(attaching.done());
    workGate->release();
    attaching.wait();
    EXPECT_TRUE(attaching.outcome->has_value());
}

TEST_F(PublicationRecoveryTest, AFencedScopeRefusesEverythingUntilTheScopeChanges)
{
    attachHandlers();
    ASSERT_TRUE(startSession().has_value());
    ASSERT_TRUE(prepare(R"({"a":1})").has_value());
    ASSERT_TRUE(accept(1).has_value());
    const auto fence = **recovery.acceptedFence(4, 1, access);

    // Differs in the tenant alone. A fence meant for another scope must leave the bound one
    // working.
    VelmoraRelayScope elsewhere = scope;
    elsewhere.tenantID = QStringLiteral("another");
    recovery.fence(elsewhere);
    EXPECT_FALSE(recovery.isFenced());

    recovery.fence(scope);
    EXPECT_TRUE(recovery.isFenced());
    // Fencing voids the accepted fence through the shared flag, so holders that do not ask the
    // recovery notice it as well.
    EXPECT_FALSE(fence.isValid());
    EXPECT_FALSE(recovery.hasWorkHandler());
    EXPECT_EQ(recovery.sequence(), 1); // numbering stays
    // Generic because the calls below return results with different value types but the same
    // failure type.
    const auto refused = [](const auto& result) { return !result.has_value() && isError(result.error(), RecoveryError::epochChanged); };
    EXPECT_TRUE(refused(startSession()));
    EXPECT_TRUE(refused(prepare(R"({"a":2})")));
    EXPECT_TRUE(refused(accept(1)));
    EXPECT_TRUE(refused(await(recovery.attach(access, {}, {}))));
    // The fence of the replaced epoch no longer stands: testing it is refused like everything else.
    EXPECT_TRUE(refused(recovery.isCurrent(fence, access)));
    // Still the one bootstrap from the start: the refusal comes before any request to the bridge.
    EXPECT_EQ(bridge.bootstraps, 1);

    // Fencing belongs to the scope, so binding another one is what lifts it.
    rebind();
    EXPECT_TRUE(startSession().has_value());
    EXPECT_FALSE(recovery.isFenced());
}

// ---- preparation and acceptance

TEST_F(PublicationRecoveryTest, PreparationRefusesWithoutASessionOrAnObjectBody)
{
    // The epoch that goes into the body comes from the session, so without one there is nothing
    // valid to number.
    const auto noSession = prepare(R"({"a":1})");
    ASSERT_FALSE(noSession.has_value());
    EXPECT_TRUE(isError(noSession.error(), RecoveryError::invalidReceipt));
    ASSERT_TRUE(startSession().has_value());
    // An array, a truncated object and a bare number: the added members need an object to go into.
    for (const QByteArray body : {QByteArray("[1]"), QByteArray("{\"a\":"), QByteArray("7")}) {
        SCOPED_TRACE(body.toStdString());
        const auto refused = prepare(body);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(isError(refused.error(), RecoveryError::invalidReceipt));
    }
    // A refused body uses up no number, so the next good one still gets 1.
    EXPECT_EQ(recovery.sequence(), 0);
}

TEST_F(PublicationRecoveryTest, NumbersNewBodiesAndReusesAnUnchangedOneByteForByte)
{
    ASSERT_TRUE(startSession().has_value());
    const auto first = prepare(R"({"state":{"b":1,"a":2},"forceDelivery":false})");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->sequence, 1);
    EXPECT_EQ(first->epoch, 4);
    EXPECT_FALSE(first->quiet);
    // The keys come out sorted at both levels, with the epoch, the sequence and the version added.
    // This fixed form lets a body be compared and sent again byte for byte.
    EXPECT_EQ(first->request.body,
              R"({"forceDelivery":false,"publisherEpoch":4,"sequence":1,"state":{"a":2,"b":1},"version":2})");
    EXPECT_EQ(first->request.header("Authorization"), request().header("Authorization"));

    // The same object in another key order is the same publication.
    const auto again = prepare(R"({"forceDelivery":false,"state":{"a":2,"b":1}})");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sequence, 1);
    // Reusing the number with different bytes would be a conflict, so the stored request is
    // returned as it was.
    EXPECT_EQ(again->request.body, first->request.body);
    EXPECT_EQ(recovery.requestIdentities().size(), 1u);

    const auto second = prepare(R"({"state":{"a":3}})");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->sequence, 2);
    EXPECT_EQ(bodyOf(second->request).at("sequence").as_int64(), 2);
    EXPECT_FALSE(bodyOf(second->request).contains("quietRecovery"));
}

TEST_F(PublicationRecoveryTest, KeepsFewRequestIdentities)
{
    ASSERT_TRUE(startSession().has_value());
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(prepare(QByteArray(R"({"n":)") + QByteArray::number(i) + "}").has_value());
    // Nine different bodies leave a single identity, that of the newest sequence, so the map does
    // not grow with the number of publications.
    ASSERT_EQ(recovery.requestIdentities().size(), 1u);
    EXPECT_EQ(recovery.requestIdentities().begin()->first, 9);
}

TEST_F(PublicationRecoveryTest, AcceptanceMakesTheFenceCurrentUntilANewerPublication)
{
    ASSERT_TRUE(startSession().has_value());
    ASSERT_TRUE(prepare(R"({"n":1})").has_value());
    const auto accepted = accept(1);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_TRUE(*accepted);
    const auto fence = recovery.acceptedFence(4, 1, access);
    ASSERT_TRUE(fence.has_value() && fence->has_value());
    const Recovery::AcceptedFence copy = **fence;
    EXPECT_TRUE(*recovery.isCurrent(copy, access));
    // A fence that is not found is an empty optional inside a successful result, not an error.
    EXPECT_FALSE(recovery.acceptedFence(4, 2, access)->has_value());
    // The sequence alone does not find it: the epoch must match too.
    for (const std::int64_t otherEpoch : {3, 5})
        EXPECT_FALSE(recovery.acceptedFence(otherEpoch, 1, access)->has_value()) << otherEpoch;
    // The copy still shares the valid flag, so this shows that the epoch is compared as well.
    Recovery::AcceptedFence ofAnotherEpoch = copy;
    ofAnotherEpoch.epoch = 5;
    EXPECT_FALSE(*recovery.isCurrent(ofAnotherEpoch, access));

    // A fence with the same numbers but its own flag is not this fence.
    Recovery::AcceptedFence lookalike = copy;
    // Same epoch and sequence, and a flag that says valid, but a different flag object: identity
    // of the flag is part of being current.
    lookalike.validity = std::make_shared<Recovery::FenceValidity>();
    lookalike.validity->setValid(true);
    EXPECT_FALSE(*recovery.isCurrent(lookalike, access));

    // Preparing alone ends the old fence, before anything is sent or accepted, since from here on
    // a newer state may reach the bridge.
    ASSERT_TRUE(prepare(R"({"n":2})").has_value());
    EXPECT_FALSE(copy.isValid());
    EXPECT_FALSE(*recovery.isCurrent(copy, access));

    // The flag is read from other threads without the recovery.
    bool seenFromThread = true;
    // The join comes before the result is read, so the plain bool needs no synchronisation of its
    // own.
    std::thread reader([&] { seenFromThread = copy.isValid(); });
    reader.join();
    EXPECT_FALSE(seenFromThread);
}

TEST_F(PublicationRecoveryTest, RefusesReceiptsItNeverAskedFor)
{
    ASSERT_TRUE(startSession().has_value());
    ASSERT_TRUE(prepare(R"({"n":1})").has_value());
    struct Case {
        const char* name;
        Recovery::Receipt receipt;
    };
    // Sequence 1 of epoch 4 is the only number handed out here. The last row matches it and fails
    // for its missing work alone.
    const QList<Case> cases = {
        {"sequence never handed out", {4, 2, work(1)}},
        {"another epoch", {5, 1, work(1)}},
        {"sequence 0", {4, 0, work(1)}},
        {"no work", {4, 1, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = await(recovery.accept(c.receipt, access));
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(isError(refused.error(), RecoveryError::invalidReceipt));
        // A refusal changes nothing, which is also why one session can serve all rows.
        EXPECT_EQ(recovery.lastAccepted(), 0);
        EXPECT_FALSE(recovery.work().has_value());
    }
}

TEST_F(PublicationRecoveryTest, AnOlderReceiptAfterANewerOneLeavesTheNewerFence)
{
    ASSERT_TRUE(startSession().has_value());
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(prepare(QByteArray(R"({"n":)") + QByteArray::number(i) + "}").has_value());
    // Accepting 5 without 1 to 4 is fine; receipts need not arrive complete or in order.
    const auto newest = accept(5);
    ASSERT_TRUE(newest.has_value() && *newest);
    const auto fence = **recovery.acceptedFence(4, 5, access);
    const auto older = accept(3);
    ASSERT_TRUE(older.has_value());
    // False and not an error: sequence 3 was handed out, so its receipt is genuine but comes too
    // late to become the newest.
    EXPECT_FALSE(*older);
    EXPECT_EQ(recovery.heldFence(), fence);
    EXPECT_EQ(recovery.lastAccepted(), 5);
    EXPECT_TRUE(*recovery.isCurrent(fence, access));
}

// ---- quiet publications, replay and reconciliation

namespace {

// Starts each test with sequence 1 prepared as a quiet publication at time 0 and its watchdog
// running, as if the request had just gone out without an answer.
class QuietPublicationTest : public PublicationRecoveryTest {
protected:
    void SetUp() override
    {
        PublicationRecoveryTest::SetUp();
        // Replaces the plain session of the base fixture; this has to happen before the bootstrap
        // below reads it.
        bridge.sessions = {session(4, true)};
        attachHandlers();
        ASSERT_TRUE(startSession().has_value());
        const auto prepared = prepare(R"({"state":{"n":1}})");
        ASSERT_TRUE(prepared.has_value());
        quiet = *prepared;
    }

    Recovery::Receipt receiptFor(std::int64_t sequence, std::int64_t revision = 1) const
    {
        return Recovery::Receipt{4, sequence, work(revision)};
    }

    Recovery::Prepared quiet;
};

} // namespace

TEST_F(QuietPublicationTest, IsRecordedAndGuardedAndTheNextOneIsNotQuiet)
{
    EXPECT_TRUE(quiet.quiet);
    EXPECT_TRUE(bodyOf(quiet.request).at("quietRecovery").as_bool());
    ASSERT_TRUE(recovery.intent().has_value());
    EXPECT_TRUE(recovery.hasWatchdog());
    // The first replay is due 15 s after the preparation, which here is time 0.
    EXPECT_EQ(scheduler.nextDueIn(), std::chrono::seconds(15));

    const auto next = prepare(R"({"state":{"n":2}})");
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->quiet);
    EXPECT_FALSE(bodyOf(next->request).contains("quietRecovery"));
    // The recorded intent stays with sequence 1: while one quiet publication is open, a later one
    // neither replaces it nor becomes quiet itself.
    EXPECT_EQ(recovery.intent()->prepared.sequence, 1);
}

TEST_F(QuietPublicationTest, AReceiptWithinTheWatchdogMeansNoReplay)
{
    ASSERT_TRUE(accept(1).has_value());
    EXPECT_FALSE(recovery.intent().has_value());
    EXPECT_FALSE(recovery.hasWatchdog());
    // Longer than the whole replay schedule, whose last attempt would come at 15 + 15 + 60 + 300 =
    // 390 s, so no attempt can be hiding behind a later time.
    advanceSeconds(400);
    EXPECT_TRUE(bridge.replays.isEmpty());
    EXPECT_TRUE(*recovery.isCurrent(**recovery.acceptedFence(4, 1, access), access));
}

TEST_F(QuietPublicationTest, WithoutAReceiptTheSameBytesAreSentAgain)
{
    bridge.replayAnswers.push_back(receiptFor(1));
    // Stops a tenth of a second before the watchdog, and the next step reaches exactly 15 s.
    advanceSeconds(14.9);
    EXPECT_TRUE(bridge.replays.isEmpty());
    advanceSeconds(0.1);
    ASSERT_EQ(bridge.replays.size(), 1);
    // Compared with the request as it was prepared: a replay must not number or serialise the body
    // anew.
    EXPECT_EQ(bridge.replays[0].body, quiet.request.body);
    EXPECT_EQ(bridge.replays[0].url, quiet.request.url);
    EXPECT_FALSE(recovery.intent().has_value());
    EXPECT_EQ(recovery.lastAccepted(), 1);
    advanceSeconds(400);
    EXPECT_EQ(bridge.replays.size(), 1);
    EXPECT_EQ(exhaustions, 0);
}

// A stale sequence is not worth repeating, as the bridge has moved past it. One reconciliation
// fetches the delivery work instead, and the intent counts as settled.
TEST_F(QuietPublicationTest, AStaleSequenceIsSettledWithTheBridgesDeliveryWork)
{
    bridge.replayAnswers.push_back(unexpected(Failure(RecoveryError::staleSequence)));
    bridge.reconcileAnswer = std::optional<VelmoraSyncWork>(work(12));
    advanceSeconds(15);
    EXPECT_EQ(bridge.reconciles, 1);
    EXPECT_EQ(handedWork.back(), work(12));
    EXPECT_FALSE(recovery.intent().has_value());
    EXPECT_FALSE(recovery.hasWatchdog());
    advanceSeconds(400);
    EXPECT_EQ(bridge.replays.size(), 1);
    EXPECT_EQ(exhaustions, 0);
}

// The same bytes would only be refused again, so the run ends after one replay. The intent is
// kept, which leaves resume or a reconciliation something to start from.
TEST_F(QuietPublicationTest, ABodyMismatchGivesUpAtOnce)
{
    bridge.replayAnswers.push_back(unexpected(Failure(RecoveryError::bodyMismatch)));
    advanceSeconds(15);
    EXPECT_EQ(exhaustions, 1);
    EXPECT_EQ(bridge.replays.size(), 1);
    EXPECT_TRUE(recovery.intent().has_value());
    EXPECT_FALSE(recovery.hasWatchdog());
}

TEST_F(QuietPublicationTest, KeepsFailingFourTimesThenGivesUpAndResumeStartsAfresh)
{
    // No answer is scripted, so each replay gets the 503 of the fallback and counts as a failure
    // that may be retried.
    advanceSeconds(15);
    ASSERT_EQ(bridge.replays.size(), 1);
    // The waits follow the failed replays, so the four attempts come at 15, 30, 90 and 390 s.
    const double waits[] = {15, 60, 300};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Just before the due time the count must not have moved; the remaining 0.1 s brings the
        // next replay.
        advanceSeconds(waits[i] - 0.1);
        EXPECT_EQ(bridge.replays.size(), qsizetype(i + 1));
        advanceSeconds(0.1);
        EXPECT_EQ(bridge.replays.size(), qsizetype(i + 2));
    }
    EXPECT_EQ(exhaustions, 1);
    EXPECT_TRUE(recovery.intent().has_value());
    EXPECT_FALSE(recovery.hasWatchdog());
    advanceSeconds(1'000);
    EXPECT_EQ(bridge.replays.size(), 4);

    bridge.replayAnswers.push_back(receiptFor(1));
    ASSERT_TRUE(recovery.resume(access).has_value());
    // Moves no time but runs what is due: a resumed replay starts at once, without another 15 s.
    advanceSeconds(0);
    EXPECT_EQ(bridge.replays.size(), 5);
    EXPECT_FALSE(recovery.intent().has_value());
    // Still the one from the first run; the resumed run succeeded and reports no exhaustion.
    EXPECT_EQ(exhaustions, 1);
}

// An epoch change in a replay has the same effect as calling fence(): session, intent and handlers
// go, and further preparation is refused.
TEST_F(QuietPublicationTest, AnEpochChangeDuringReplayFencesTheScope)
{
    bridge.replayAnswers.push_back(unexpected(Failure(RecoveryError::epochChanged)));
    advanceSeconds(15);
    EXPECT_TRUE(recovery.isFenced());
    EXPECT_FALSE(recovery.intent().has_value());
    EXPECT_FALSE(recovery.currentSession().has_value());
    EXPECT_FALSE(recovery.hasWorkHandler());
    const auto refused = prepare(R"({"state":{"n":3}})");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(isError(refused.error(), RecoveryError::epochChanged));
    advanceSeconds(400);
    EXPECT_EQ(bridge.replays.size(), 1);
    // Exhaustion is not reported, because the run was ended by the new epoch and did not run out
    // of attempts.
    EXPECT_EQ(exhaustions, 0);
}

TEST_F(QuietPublicationTest, ANewScopeDuringAWaitEndsTheRunQuietly)
{
    advanceSeconds(15); // first replay fails; the run waits 15 s
    ASSERT_EQ(bridge.replays.size(), 1);
    rebind();
    ASSERT_TRUE(recovery.bind(access).has_value());
    // The sleeping run may give up its timer through the event loop. With nothing pending, the
    // long advance below cannot wake an old replay for the new scope.
    ASSERT_TRUE(runEventLoopUntil([&] { return scheduler.pendingCount() == 0; }));
    advanceSeconds(1'000);
    EXPECT_EQ(bridge.replays.size(), 1);
    EXPECT_EQ(exhaustions, 0);
}

TEST_F(QuietPublicationTest, ALostAccessEndsTheRunWithoutGivingUp)
{
    advanceSeconds(15);
    // Revoked during the wait after the first failed replay, so the run finds out when it wakes at
    // 30 s.
    authority->revoke(scope);
    advanceSeconds(1'000);
    EXPECT_EQ(bridge.replays.size(), 1);
    // Losing the access says nothing about the publication, so it must not be reported as giving
    // up.
    EXPECT_EQ(exhaustions, 0);
}

// An armed watchdog already promises a replay; a second run beside it would send the same request
// twice.
TEST_F(QuietPublicationTest, ResumeWithAnArmedWatchdogChangesNothing)
{
    ASSERT_TRUE(recovery.resume(access).has_value());
    advanceSeconds(0);
    EXPECT_TRUE(bridge.replays.isEmpty());
    advanceSeconds(15);
    EXPECT_EQ(bridge.replays.size(), 1);
}

TEST_F(QuietPublicationTest, ConcurrentReconciliationsShareOneRunThatRestartsTheReplay)
{
    bridge.reconcileGate = std::make_shared<Gate>();
    bridge.reconcileGate->held = true;
    bridge.reconcileAnswer = std::optional<VelmoraSyncWork>(work(20));
    // Queued but not meant to be used in this half: it would be taken if the reconciliation
    // wrongly started a replay at once.
    bridge.replayAnswers.push_back(receiptFor(1, 21));
    Running<Expected<void, Failure>> first, second;
    // Both start while the gate is closed, so the second joins the run of the first.
    first.start(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile()));
    second.start(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile()));
    bridge.reconcileGate->release();
    EXPECT_TRUE(first.wait().has_value());
    EXPECT_TRUE(second.wait().has_value());
    EXPECT_EQ(bridge.reconciles, 1);
    EXPECT_EQ(bridge.bootstraps, 1); // only the one of the fixture
    EXPECT_TRUE(handedWork.contains(work(20)));
    // The watchdog was still armed, so the replay waits for it.
    EXPECT_TRUE(bridge.replays.isEmpty());

    // A reconciliation after giving up restarts the replay at once.
    bridge.replayAnswers.clear();
    bridge.replayAnswers.push_back(unexpected(Failure(RecoveryError::bodyMismatch)));
    advanceSeconds(15);
    ASSERT_EQ(exhaustions, 1);
    bridge.replayAnswers.push_back(receiptFor(1, 22));
    // The gate was released above and stays open, so this reconciliation does not block.
    EXPECT_TRUE(await(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile())).has_value());
    EXPECT_EQ(bridge.reconciles, 2);
    advanceSeconds(0);
    // One replay from the watchdog and one from the restart, whose receipt finally settles the
    // intent.
    EXPECT_EQ(bridge.replays.size(), 2);
    EXPECT_FALSE(recovery.intent().has_value());
}

// A new session brings the bridge's current work with it, so a reconciliation without a session is
// done once the shared bootstrap is, and the reconcile closure is not called.
TEST_F(PublicationRecoveryTest, ReconcilingWithoutASessionBootstrapsInstead)
{
    bridge.bootstrapGate = std::make_shared<Gate>();
    bridge.bootstrapGate->held = true;
    Running<Expected<void, Failure>> first, second;
    first.start(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile()));
    second.start(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile()));
    bridge.bootstrapGate->release();
    EXPECT_TRUE(first.wait().has_value());
    EXPECT_TRUE(second.wait().has_value());
    EXPECT_EQ(bridge.bootstraps, 1);
    EXPECT_EQ(bridge.reconciles, 0);
    EXPECT_TRUE(recovery.currentSession().has_value());

    // A failed run frees its handle: the next call runs again.
    bridge.reconcileAnswer = unexpected(Failure(BridgeError::rejected(500, "Request rejected")));
    EXPECT_FALSE(await(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile())).has_value());
    // An answer without any work is a success too; the empty optional is not the same as a
    // failure.
    bridge.reconcileAnswer = std::optional<VelmoraSyncWork>();
    EXPECT_TRUE(await(recovery.reconcile(access, bridge.bootstrap(), bridge.reconcile())).has_value());
    // The failed run and the one after it; a handle kept after the failure would have returned the
    // old error without a second call.
    EXPECT_EQ(bridge.reconciles, 2);
}

// ---- a replay over HTTPS through the paced send

namespace {

// Here recovery, pacer and transport share one scheduler and clock, so a single advance drives the
// watchdog and the lane spacing together.
class HttpsReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        endpoint = server.baseUrl().toString();
        authority = authorizedAuthority(endpoint, &scope);
        access = *authority->access(scope);
        configuration.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        configuration.scheduler = &scheduler;
    }

    // What the bridge publisher hands the recovery: the prepared request sent again as it is, the
    // answer checked and read as a receipt.
    Recovery::Replay replay()
    {
        return [this](RelayRequest request, Recovery::Cancellation cancellation)
                   -> QCoro::Task<Expected<Recovery::Receipt, Failure>> {
            // A copy, so that this replay's cancellation token does not stay behind in the
            // configuration of other sends.
            RelayTransportConfiguration sending = configuration;
            sending.cancellation = cancellation;
            const VelmoraRelayTransport::Result reply =
                co_await sendPacedRelayRequest(std::move(request), access, sending, pacer, clock);
            // The callback lets the check of the answer fence the scope while the reply is being
            // read, before the failure gets back to the recovery.
            const auto body = checkBridgeReply(reply, clock.now(), [this] { recovery.fence(scope); });
            if (!body)
                co_return unexpected(body.error());
            auto parsed = json::parse(*body);
            if (!parsed || !parsed->is_object())
                co_return unexpected(Failure(RecoveryError::invalidReceipt));
            const auto& object = parsed->as_object();
            // The scripted answer carries no work, and a receipt without work would be refused, so
            // one is filled in here.
            co_return Recovery::Receipt{object.at("publisherEpoch").to_number<std::int64_t>(),
                                        object.at("acceptedSequence").to_number<std::int64_t>(), work(3)};
        };
    }

    LoopbackHttpsServer server;
    QString endpoint;
    VelmoraRelayScope scope;
    std::shared_ptr<VelmoraRelayAuthority> authority;
    Recovery::Access access;
    RelayTransportConfiguration configuration;
    // The scheduler is built on this clock, and the pacer and the recovery on the scheduler, so
    // the four declarations depend on their order.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    VelmoraPublicationPacer pacer{clock, scheduler};
    Recovery recovery{scheduler};
};

} // namespace

TEST_F(HttpsReplayTest, TheBridgeReceivesTheSameBytesAgainAndItsReceiptSettlesTheIntent)
{
    // The session offers the quiet capability, without which prepare() would record no intent and
    // nothing would be replayed.
    const auto started = await(recovery.session(access, [](Recovery::Cancellation)
                                                            -> QCoro::Task<Expected<Recovery::Session, Failure>> {
        co_return session(4, true);
    }));
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(await(recovery.attach(
                          access, [](VelmoraSyncWork) -> QCoro::Task<void> { co_return; },
                          []() -> QCoro::Task<void> { co_return; }))
                    .has_value());

    RelayRequest request;
    request.url = QUrl(endpoint + "/v2/status");
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "DeviceAccess " + kCredential.toUtf8());
    const auto prepared = recovery.prepare(request, R"({"state":{"tasks":[]}})", access, replay(),
                                           [](Recovery::Cancellation)
                                               -> QCoro::Task<Expected<std::optional<VelmoraSyncWork>, Failure>> {
                                               co_return std::optional<VelmoraSyncWork>();
                                           });
    ASSERT_TRUE(prepared.has_value() && prepared->quiet);

    // The first send gets no receipt back.
    server.enqueue(ScriptedReply::json(503, R"({"error":"unavailable"})"));
    // Sent directly and not through the recovery, which is not told about the 503; the intent
    // stays open and the watchdog keeps running. This send also takes the lane's slot at time 0.
    const auto first = await(sendPacedRelayRequest(prepared->request, access, configuration, pacer, clock));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 503);

    // Queued before the clock moves, since the replay can reach the server as soon as the watchdog
    // fires.
    server.enqueue(ScriptedReply::json(200, R"({"publisherEpoch":4,"acceptedSequence":1})"));
    // 15 s is the watchdog's delay and also more than the 5.1 s spacing, so the replay gets its
    // turn without a further advance.
    clock.advance(std::chrono::seconds(15));
    // The intent disappears only when the receipt has been accepted, so this waits for the whole
    // round trip over the connection.
    ASSERT_TRUE(runEventLoopUntil([&] { return !recovery.intent().has_value(); }));
    ASSERT_EQ(server.requests().size(), 2u);
    // Compared with what actually arrived the first time as well as with the prepared body, so a
    // change made on the way out would show up too.
    EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    EXPECT_EQ(server.requests()[1].body, prepared->request.body);
    EXPECT_EQ(server.requests()[1].header("authorization"), "DeviceAccess " + kCredential.toUtf8());
    EXPECT_EQ(recovery.lastAccepted(), 1);
    const auto fence = recovery.acceptedFence(4, 1, access);
    ASSERT_TRUE(fence.has_value() && fence->has_value());
    EXPECT_TRUE(*recovery.isCurrent(**fence, access));
}
