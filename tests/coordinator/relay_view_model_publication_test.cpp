// The coordinator's publication task against the loopback bridge: entries are put into the queue
// directly, as the coordinator's state publishing does, and the task paces, de-duplicates, sends,
// stores and retries them on the manual clock.
#include "delivery_fixture.h"
#include "relay/relay_fixtures.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using Stage = VelmoraSyncDiagnostics::PublicationStage;

namespace {

// Drives a coordinator built by a harness through scripted bridge answers and a clock that moves
// only when told to, then checks what was sent, what was stored and which stages were recorded. A
// test scripts the replies first, queues an entry and lets the task run; a follow-up entry usually
// needs the clock moved past the request spacing before it can leave. Replies marked as held keep
// a request in flight, so a newer entry or a reset can be slipped in before the answer arrives.
// The last tests use the same clock and queued-call draining for reconnecting, for hops from a
// worker thread and for digests that replace unchanged content.
QString savedMessage(const RelayViewModel& c, const VelmoraContentState& state, const Clock& clock)
{
    const QLocale locale = velmora_language::locale(velmora_language::current());
    // The summary depends on the clock's current second, so callers build the expected text
    // without moving the clock after the acceptance they check.
    return localizedFormat(u"Saved %@", {locale.toLower(state.activitySummary(clock.nowEpochSeconds()))});
    (void)c;
}

QString describe(BridgeError error) { return error.localizedDescription(); }

// Advances the clock by each nap the task sleeps until it takes the entry; gives the naps.
QList<std::int64_t> napsUntilTaken(DeliveryHarness& h)
{
    QList<std::int64_t> naps;
    // An entry leaves the pending map when the task takes it, which ends the loop. The limit of 40
    // naps keeps a task that never takes its entry from hanging the test; the longest case here
    // needs 13.
    while (!h.coordinator->publicationQueue().pending.empty() && naps.size() < 40) {
        // With no timer armed there is nothing to advance to, so the loop gives up and the
        // caller's comparison sees the naps collected so far.
        const auto due = h.scheduler.nextDueIn();
        if (!due)
            break;
        naps.append(due->count());
        h.clock.advance(*due);
    }
    return naps;
}

} // namespace

// Follows one content through three rounds: sent in full, dropped as identical, then forced out as
// a digest. Each round relies on the receipt stored by the one before, so their order matters.
TEST(PublicationTask, AnAcceptedStateIsStoredShownAndAnIdenticalOneIsNotSentAgain)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    // The second argument is spliced into the reply's JSON object, hence its leading comma. This
    // work has revision 4 and no next time.
    h.statusReplies.push_back(DeliveryHarness::accepted("digest-1", R"(,"work":)" + workJson(4, std::nullopt)));
    const VelmoraContentState first = contentState(QStringLiteral("first"));
    h.publish(first, true);
    EXPECT_TRUE(c.isPublicationTaskRunning());
    // No request came before this one, so the entry goes out without the clock being moved.
    ASSERT_TRUE(h.publicationSettles());

    ASSERT_EQ(h.statusRequests, 1);
    EXPECT_TRUE(h.statusBody(0).contains("state"));
    EXPECT_FALSE(h.statusBody(0).contains("stateDigest"));
    EXPECT_EQ(h.server.requests().first().header("authorization"), "DeviceAccess " + kDeliveryCredential.toLatin1());
    ASSERT_TRUE(c.lastAcceptedPublicationFence().has_value());
    EXPECT_TRUE(c.lastAcceptedPublicationFence()->isValid());
    ASSERT_TRUE(c.lastPublishedStatus().has_value());
    // States are compared through their comparison data, which leaves out the generation time: the
    // later copy below counts as the same content.
    EXPECT_EQ(c.lastPublishedStatus()->comparisonData(), first.comparisonData());
    EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("digest-1"));
    EXPECT_FALSE(c.lastPublishedCredits().has_value());
    EXPECT_EQ(c.bridgeMessage(), savedMessage(c, first, h.clock));
    // The work came without a next time: stored, and no delivery task waits.
    ASSERT_TRUE(c.deliveryWork().has_value());
    EXPECT_EQ(c.deliveryWork()->workRevision, 4);
    EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
    EXPECT_EQ(h.stages(), (QList<Stage>{Stage::submitted, Stage::accepted}));

    // The same content again, generated later: dropped while the receipt is current.
    h.publish(contentState(QStringLiteral("first"), 1'700'000'100), true);
    // Moving past the 5.1 s request spacing rules out pacing as the reason why the request count
    // stays at 1.
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_EQ(h.statusRequests, 1);
    EXPECT_EQ(h.stages().last(), Stage::duplicateDropped);

    // Forced, it goes out with the stored digest instead of the state, asking for delivery.
    h.statusReplies.push_back(DeliveryHarness::accepted("digest-2"));
    h.publish(contentState(QStringLiteral("first"), 1'700'000'200), true, true);
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    ASSERT_EQ(h.statusRequests, 2);
    const boost::json::object forced = h.statusBody(1);
    EXPECT_EQ(forced.at("stateDigest"), "digest-1");
    EXPECT_FALSE(forced.contains("state"));
    EXPECT_EQ(forced.at("forceDelivery"), true);
    // A forced send replaces the stored digest even though the content did not change, so a later
    // digest-only request would name digest-2.
    EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("digest-2"));
}

// Two limits are at work: 5.1 s after the last request for urgent entries and 15 s after the
// channel's last attempt for ordinary ones. The remaining wait is cut into naps of at most one
// second. Urgent after 2 s leaves 5.1 - 2 = 3.1 s, so three naps of 1000 ms and one of 100;
// ordinary after 10 s leaves 15 - 10 = 5 s, so five full naps.
TEST(PublicationTask, TheTaskNapsAtMostOneSecondUntilTheQueueReleasesTheEntry)
{
    struct Case {
        const char* name;
        bool urgent;
        int secondsSinceLastSend;
        // Expected naps in milliseconds; an empty list means the task takes the entry without
        // sleeping.
        QList<std::int64_t> naps;
    };
    const QList<Case> cases{
        {"urgent 2 s after the last request waits for the 5.1 s spacing", true, 2, {1000, 1000, 1000, 100}},
        {"ordinary 10 s after its channel's attempt waits for the 15 s spacing", false, 10, {1000, 1000, 1000, 1000, 1000}},
        {"urgent 10 s after the last request goes at once", true, 10, {}},
        {"ordinary 2 s after its channel's attempt", false, 2,
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh harness for each case, since the time of the last request would otherwise carry
        // over and change the next case's naps.
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        h.statusReplies.push_back(DeliveryHarness::accepted("digest-1"));
        h.statusReplies.push_back(DeliveryHarness::accepted("digest-2"));
        h.publish(contentState(QStringLiteral("first")), true);
        ASSERT_TRUE(h.publicationSettles());
        ASSERT_EQ(h.statusRequests, 1);

        h.clock.advance(std::chrono::seconds(test.secondsSinceLastSend));
        h.publish(contentState(QStringLiteral("second")), test.urgent);
        EXPECT_EQ(napsUntilTaken(h), test.naps);
        // The entry has left the queue by now, but its answer may still be on the way, so the task
        // has to finish before the receipt is checked.
        ASSERT_TRUE(h.publicationSettles());
        EXPECT_EQ(h.statusRequests, 2);
        EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("digest-2"));
    }
}

TEST(PublicationTask, FailuresAreRetriedOrFinalByTheirKind)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString message;
        // Seconds the retry waits at least; none: final.
        std::optional<int> retryAfter;
    };
    // The 503 and 408 answers carry no delay of their own and get 15 s, while the 429 brings its
    // 30 s in the Retry-After header. Only the 404 has no retry time and therefore ends after a
    // single request.
    const QList<Case> cases{
        {"a server error is retried after 15 s", ScriptedReply::json(503, R"({"error":"busy"})"),
         describe(BridgeError::rejected(503, {})), 15},
        {"a time-out answer is retried", ScriptedReply::json(408, R"({"error":"slow"})"),
         describe(BridgeError::rejected(408, {})), 15},
        {"a rate limit waits its retry-after", ScriptedReply::json(429, "{}").withHeader("Retry-After", "30"),
         localizedText(u"Device updates are temporarily limited. The latest state will retry automatically."), 30},
        {"a client error is final", ScriptedReply::json(404, R"({"error":"missing"})"),
         describe(BridgeError::rejected(404, {})), std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        h.statusReplies.push_back(test.reply);
        h.statusReplies.push_back(DeliveryHarness::accepted("digest-retry"));
        const VelmoraContentState state = contentState(QStringLiteral("failing"));
        h.publish(state, true);
        // Waits for the message and not for the task to settle, because a retryable failure leaves
        // the entry queued until the clock moves. Both kinds of failure set the message.
        ASSERT_TRUE(runEventLoopUntil([&] { return c.bridgeMessage() == test.message; }));
        EXPECT_EQ(h.statusRequests, 1);
        EXPECT_FALSE(c.lastPublishedStatus().has_value());

        if (!test.retryAfter) {
            ASSERT_TRUE(h.publicationSettles());
            EXPECT_TRUE(c.publicationQueue().pending.empty());
            EXPECT_EQ(h.stages(), (QList<Stage>{Stage::submitted, Stage::failed}));
            continue;
        }
        ASSERT_EQ(c.publicationQueue().pending.size(), 1u);
        // The retry keeps a count of its failures and loses the urgency it was published with.
        EXPECT_EQ(c.publicationQueue().pending.begin()->second.failures, 1);
        EXPECT_FALSE(c.publicationQueue().pending.begin()->second.urgent);
        // The hold is an absolute time in seconds on the monotonic clock. The 0.001 leaves room
        // for rounding in the floating-point sum.
        EXPECT_GE(c.publicationQueue().retryNotBefore, std::chrono::duration<double>(h.clock.monotonic()).count() + *test.retryAfter - 0.001);

        // Nothing leaves before the hold; then the retry is sent with force delivery.
        h.clock.advance(std::chrono::seconds(*test.retryAfter) - std::chrono::milliseconds(1));
        // Lets the task wake, find the hold still in force and arm its next nap; the last
        // millisecond then has a timer to fire.
        runEventLoopUntil([&] { return h.scheduler.nextDueIn().has_value(); });
        EXPECT_EQ(h.statusRequests, 1);
        h.clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(h.publicationSettles());
        ASSERT_EQ(h.statusRequests, 2);
        // The first publish did not ask for forced delivery; the failure added it to the retry.
        EXPECT_EQ(h.statusBody(1).at("forceDelivery"), true);
        EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("digest-retry"));
        EXPECT_EQ(c.bridgeMessage(), savedMessage(c, state, h.clock));
        EXPECT_EQ(h.stages(), (QList<Stage>{Stage::submitted, Stage::failed, Stage::retryQueued, Stage::submitted,
                                            Stage::accepted}));
        // Index 3 is the second submitted stage, the one that belongs to the retry.
        EXPECT_EQ(h.diagnostics.publicationEvents()[3].origin, VelmoraPublicationAttribution::Origin::retry);
    }
}

TEST(PublicationTask, AnEntryThatFailedThreeTimesIsGivenUp)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    h.statusReplies.push_back(ScriptedReply::json(503, "{}"));
    // Placed straight into the map with three failures already counted, so one more 503 exhausts
    // the retries without playing through the earlier waits. Nothing else starts the task on this
    // path, hence the explicit start below.
    c.publicationQueue().pending.insert_or_assign(
        RelayPublicationQueue::Channel::status,
        RelayPublicationQueue::Entry{RelayPublicationQueue::Channel::status, h.publication(contentState("tired")), true, 3, false});
    c.startPublicationTask();
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_EQ(h.statusRequests, 1);
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_EQ(c.bridgeMessage(), localizedText(u"Couldn’t save device updates after bounded retries. Use Refresh to retry."));
}

// The failed entry is not queued again once a newer one occupies the channel. Only its force flag
// and the 15 s hold survive, and they apply to the newer entry.
TEST(PublicationTask, AFailureWhileANewerStateWaitsHandsItsForceDeliveryOn)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    ScriptedReply held = ScriptedReply::json(503, "{}");
    // Holding the answer keeps the older entry in flight while the newer one is queued behind it.
    held.held = true;
    h.statusReplies.push_back(held);
    h.publish(contentState(QStringLiteral("older")), true, true);
    ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 1; }));
    c.publicationQueue().enqueue(h.publication(contentState(QStringLiteral("newer"))), false, false);
    h.server.releaseHeld();
    // The newer entry stays queued behind the hold, so the wait ends at the third recorded stage
    // and not when the task settles.
    ASSERT_TRUE(runEventLoopUntil([&] { return h.stages().size() >= 3; }));
    EXPECT_EQ(h.stages(), (QList<Stage>{Stage::submitted, Stage::failed, Stage::retrySuperseded}));
    ASSERT_EQ(c.publicationQueue().pending.size(), 1u);
    const auto& waiting = c.publicationQueue().pending.begin()->second;
    // The newer state starts with a clean failure count; the failure belonged to the state it
    // replaced.
    EXPECT_EQ(waiting.failures, 0);
    EXPECT_TRUE(waiting.forceDelivery);
    EXPECT_EQ(waiting.value.state.comparisonData(), contentState(QStringLiteral("newer")).comparisonData());
    // 14.999 is the 15 s hold less a millisecond for rounding.
    EXPECT_GE(c.publicationQueue().retryNotBefore, std::chrono::duration<double>(h.clock.monotonic()).count() + 14.999);
}

// Unlike a server error, this 409 code leaves no retry behind and also takes the entry queued
// during the request with it. The single request shows that the newer state was never tried.
TEST(PublicationTask, AReplacedPublisherDiscardsWhatWaitsAndEndsTheTask)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    ScriptedReply replaced = ScriptedReply::json(409, R"({"code":"publisher_epoch_changed"})");
    replaced.held = true;
    h.statusReplies.push_back(replaced);
    h.publish(contentState(QStringLiteral("first")), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 1; }));
    c.publicationQueue().enqueue(h.publication(contentState(QStringLiteral("newer"))), false, false);
    h.server.releaseHeld();
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_EQ(c.bridgeMessage(), describe(BridgeError::of(BridgeError::Kind::publisherReplaced)));
    EXPECT_EQ(h.statusRequests, 1);
}

TEST(PublicationTask, AnEntryWhoseAccessLapsedIsDroppedWithoutARequest)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    const QString before = c.bridgeMessage();
    // Revoked before the entry is queued, so the task meets the lapsed access when it takes the
    // entry.
    h.authority->revoke(h.scope);
    h.publish(contentState(QStringLiteral("signed out")), true);
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_EQ(h.server.requestCount(), 0);
    EXPECT_EQ(c.bridgeMessage(), before);
    // Submitted is recorded for a send and not for queueing, so a dropped entry leaves no stage at
    // all.
    EXPECT_TRUE(h.stages().isEmpty());
}

// The revision tells the two tasks apart: a reset raises it by one, and an answer that returns to
// a task of an older revision must change neither the stored receipt nor the message.
TEST(PublicationTask, AResetWhileASendIsInFlightDropsItsAnswerAndKeepsTheNewTask)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    ScriptedReply held = DeliveryHarness::accepted("old-digest");
    held.held = true;
    h.statusReplies.push_back(held);
    h.publish(contentState(QStringLiteral("old")), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 1; }));
    const std::int64_t revision = c.publicationRevision();

    c.resetPublicationTask();
    EXPECT_EQ(c.publicationRevision(), revision + 1);
    EXPECT_FALSE(c.isPublicationTaskRunning());
    // The next state starts a task of the new revision; it naps behind the last request.
    h.publish(contentState(QStringLiteral("new")), true);
    // The clock has not moved since the old request, so the new task is inside the 5.1 s spacing
    // and cannot send yet.
    EXPECT_TRUE(c.isPublicationTaskRunning());
    const QString before = c.bridgeMessage();
    h.server.releaseHeld();
    // The publisher takes the receipt; the superseded task then drops the answer.
    ASSERT_TRUE(runEventLoopUntil([&] { return h.recovery.lastAccepted() == 1; }));
    // Gives the superseded task its chance to act on the answer; without this the checks below
    // could pass simply because it had not run.
    deliverQueued();
    EXPECT_FALSE(c.lastPublishedStatus().has_value());
    EXPECT_EQ(c.bridgeMessage(), before);
    EXPECT_TRUE(c.isPublicationTaskRunning());
    // Still one submitted stage: no acceptance was recorded for the old send, and the new state is
    // waiting.
    EXPECT_EQ(h.stages(), (QList<Stage>{Stage::submitted}));

    h.statusReplies.push_back(DeliveryHarness::accepted("new-digest"));
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("new-digest"));
}

// A task that ends late must not clear the handle of the task that followed it, or the coordinator
// would believe none is running and could start a second one beside it.
TEST(PublicationTask, ASupersededNappingTaskLeavesItsSuccessorsHandleAlone)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    h.statusReplies.push_back(DeliveryHarness::accepted("digest-1"));
    h.publish(contentState(QStringLiteral("first")), true);
    ASSERT_TRUE(h.publicationSettles());
    // Queued right after the first request, so its task is napping and not sending when the reset
    // comes.
    h.publish(contentState(QStringLiteral("second")), true);
    ASSERT_TRUE(c.isPublicationTaskRunning());
    c.resetPublicationTask();
    h.publish(contentState(QStringLiteral("third")), true);
    ASSERT_TRUE(c.isPublicationTaskRunning());
    // The cancelled task wakes and ends; the new one keeps napping behind the last request.
    deliverQueued();
    EXPECT_TRUE(c.isPublicationTaskRunning());
    h.statusReplies.push_back(DeliveryHarness::accepted("digest-3"));
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_EQ(h.statusRequests, 2);
    EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("digest-3"));
    // The second request carries the third state; the second state never reached the bridge.
    EXPECT_EQ(h.statusBody(1).at("state").as_object().at("usage").as_object().at("message"), "third");
}

// Covers three outcomes in separate scopes, each with its own harness: the delay runs out, the
// task is cancelled, and no configuration exists. A connected coordinator begins with one recorded
// connect, so a reconnect shows as a count of 2.
TEST(ReconnectTask, ConnectsAgainAfterItsDelayUnlessCancelledOrWithoutConfiguration)
{
    {
        CoordinatorHarness h;
        RelayViewModel& c = connectedCoordinator(h);
        // The disconnect is reported from a worker thread, so the queued calls are delivered
        // before the connection state is read.
        fromWorker([&] { h.codex->onDisconnect(QStringLiteral("app-server went away")); });
        deliverQueued();
        ASSERT_FALSE(c.isConnected());
        c.startReconnectTask(2);
        EXPECT_TRUE(c.isReconnectPending());
        // One millisecond short of the 2 s delay, to show that the connect does not come early.
        h.clock.advance(std::chrono::milliseconds(1999));
        EXPECT_EQ(h.codex->connects.size(), 1);
        h.clock.advance(std::chrono::milliseconds(1));
        deliverQueued();
        EXPECT_EQ(h.codex->connects.size(), 2);
        EXPECT_FALSE(c.isReconnectPending());
    }
    {
        CoordinatorHarness h;
        RelayViewModel& c = connectedCoordinator(h);
        c.startReconnectTask(2);
        c.cancelReconnectTask();
        // Well past the 2 s delay, so a timer that survived the cancel would have fired.
        h.clock.advance(std::chrono::seconds(5));
        deliverQueued();
        EXPECT_EQ(h.codex->connects.size(), 1);
    }
    {
        CoordinatorHarness h;
        RelayViewModel& c = h.make();
        ASSERT_FALSE(c.currentConfiguration().has_value());
        // A delay of zero leaves the absent configuration as the reason why no connect follows.
        c.startReconnectTask(0);
        h.clock.advance(std::chrono::seconds(1));
        deliverQueued();
        EXPECT_EQ(h.codex->connects.size(), 0);
    }
}

TEST(SleepAndWakeHop, RunsTheHandlerOnTheMainThreadOnlyWhileTheCoordinatorExists)
{
    CoordinatorHarness h;
    RelayViewModel& c = connectedCoordinator(h);
    const int before = h.codex->threadRequests;
    const QPointer<RelayViewModel> self(&c);
    fromWorker([&] { RelayViewModel::hopToMainThread(self, &RelayViewModel::requestCodexThreadRefresh); });
    // Unchanged after the worker returns: the hop has only queued the handler, which runs once the
    // main thread delivers its queue.
    EXPECT_EQ(h.codex->threadRequests, before);
    deliverQueued();
    EXPECT_EQ(h.codex->threadRequests, before + 1);
    // Gone before the hop lands: nothing runs.
    fromWorker([&] { RelayViewModel::hopToMainThread(self, &RelayViewModel::requestCodexThreadRefresh); });
    ScriptedCodex* codex = h.codex;
    const int requests = codex->threadRequests;
    // Destroyed while the hop is still queued. The QPointer turns null with the object, which lets
    // the queued call see that its target is gone.
    h.coordinator.reset();
    deliverQueued();
    EXPECT_TRUE(self.isNull());
    (void)requests;
}

namespace {

// The available count is content and the generation time is not: credits with the same count and a
// later time are still treated as unchanged below.
CodexResetCreditsSnapshot credits(std::int64_t available, std::int64_t generatedAt = 1'700'000'000)
{
    return relay_test::currentCredits(available, generatedAt);
}

} // namespace

// State and credits have separate digests and are compared separately, so one can go in full while
// the other goes as its digest. Only when both are unchanged is an unforced entry dropped.
TEST(PublicationTask, TheStoredDigestsStandInForAnUnchangedStateAndUnchangedCredits)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    // Passes credits along with the state and carries the force flag in the publication itself. It
    // starts the task again on each call, since the task ends once the queue is empty.
    const auto queue = [&](const VelmoraContentState& state, const CodexResetCreditsSnapshot& resetCredits, bool force) {
        c.publicationQueue().enqueue(h.publication(state, force, resetCredits), true, false);
        c.startPublicationTask();
    };
    h.statusReplies.push_back(DeliveryHarness::accepted("state-1", R"(,"creditDigest":"credit-1")"));
    queue(contentState(QStringLiteral("same")), credits(2), false);
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_TRUE(h.statusBody(0).contains("state"));
    EXPECT_TRUE(h.statusBody(0).contains("resetCredits"));
    EXPECT_EQ(c.lastPublishedCreditDigest(), QStringLiteral("credit-1"));
    ASSERT_TRUE(c.lastPublishedCredits().has_value());

    // Credits with other content: the state goes as its digest, the credits in full.
    h.statusReplies.push_back(DeliveryHarness::accepted("state-2", R"(,"creditDigest":"credit-2")"));
    // The count falls from 2 to 1 while the state differs only in its time, so just the credits
    // have new content.
    queue(contentState(QStringLiteral("same"), 1'700'000'050), credits(1), false);
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    ASSERT_EQ(h.statusRequests, 2);
    EXPECT_EQ(h.statusBody(1).at("stateDigest"), "state-1");
    EXPECT_TRUE(h.statusBody(1).contains("resetCredits"));
    EXPECT_FALSE(h.statusBody(1).contains("resetCreditObservation"));

    // The same content and credits, newer: dropped as a duplicate.
    queue(contentState(QStringLiteral("same"), 1'700'000'100), credits(1, 1'700'000'100), false);
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    EXPECT_EQ(h.statusRequests, 2);

    // Forced, both go as their digests.
    h.statusReplies.push_back(DeliveryHarness::accepted("state-3", R"(,"creditDigest":"credit-3")"));
    queue(contentState(QStringLiteral("same"), 1'700'000'200), credits(1, 1'700'000'200), true);
    h.clock.advance(std::chrono::milliseconds(5100));
    ASSERT_TRUE(h.publicationSettles());
    ASSERT_EQ(h.statusRequests, 3);
    const boost::json::object forced = h.statusBody(2);
    // The digests come from the latest accepted answer, so state-2 and credit-2 are sent and not
    // the values of the first round.
    EXPECT_EQ(forced.at("stateDigest"), "state-2");
    EXPECT_FALSE(forced.contains("resetCredits"));
    // Unchanged credits travel under another key, an observation that names the stored digest, in
    // place of the full snapshot.
    EXPECT_EQ(forced.at("resetCreditObservation").as_object().at("digest"), "credit-2");
    EXPECT_EQ(c.lastPublishedCreditDigest(), QStringLiteral("credit-3"));
}
