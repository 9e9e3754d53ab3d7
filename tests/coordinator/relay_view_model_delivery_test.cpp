// Device-update delivery against the loopback bridge: the newest work record is kept, requested at
// its next-work time and retried at most three times, each wait read off the manual scheduler.
#include "delivery_fixture.h"

#include "VelmoraRelay/model/localized_text.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Puts the record under the "work" key, the same key in which an accepted publication carries its
// record in the last test below.
QByteArray workAnswer(const QByteArray& work) { return R"({"work":)" + work + "}"; }

// Read anew from the manual clock at each call, so an offset added to it counts from wherever
// earlier advances have left the clock.
double nowSeconds(const DeliveryHarness& h) { return h.clock.nowSecondsSinceEpoch(); }

// Runs the due delivery wake-up and waits until the bridge saw `count` delivery-work requests and
// the coordinator handled the last answer.
bool requestsArrive(DeliveryHarness& h, int count)
{
    // Work that is due at once needs no clock advance, so its wake-up is started here with the
    // time left as it is.
    h.scheduler.runDue();
    // The request count rises before the coordinator has dealt with the answer, so the in-flight
    // flag is awaited too; without it the expectations could look at the state from before the
    // answer. More requests than `count` also satisfy this, so a caller that needs the exact
    // number checks it separately.
    return runEventLoopUntil([&] { return h.workRequests >= count && !h.coordinator->deliveryWorkInFlight(); });
}

// Compared as it stands, without going through localizedText, so the expectations using it hold
// while the coordinator shows this message in English.
const QString kSomeFailed = QStringLiteral("Some device updates could not be delivered. Use Refresh to retry.");

} // namespace

TEST(DeviceUpdateDelivery, FailedRequestsAreRetriedAfterTheTableOrTheRetryAfterThenPaused)
{
    struct Step {
        const char* name;
        ScriptedReply reply;
        // The wait before the next request; none: the loop stops with `message`.
        std::optional<std::chrono::milliseconds> nextWait;
        // Left empty in the rows that have a wait, since a failure that will be retried must leave
        // the shown message as it was.
        QString message;
    };
    // The order matters: a row's position is the attempt number its request is made with, and the
    // four rows run on one harness, each starting from the state the previous one left.
    const QList<Step> steps{
        {"attempt 0, HTTP 503: 15 s", ScriptedReply::json(503, "{}"), std::chrono::seconds(15), {}},
        {"attempt 1, HTTP 429 with a retry-after of 120 s: 120 s, not 60 s",
         ScriptedReply::json(429, "{}").withHeader("Retry-After", "120"), std::chrono::seconds(120), {}},
        {"attempt 2, HTTP 408: 300 s", ScriptedReply::json(408, "{}"), std::chrono::seconds(300), {}},
        {"attempt 3, HTTP 500: paused", ScriptedReply::json(500, "{}"), std::nullopt, localizedText(u"Device delivery work is paused after bounded retries. Use Refresh to retry.")},
    };
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    const QString initial = c.bridgeMessage();
    // A next-work time 10 s in the past makes the first request due at once, so the loop below
    // starts without moving the clock.
    c.deliverDeviceUpdates(work(5, nowSeconds(h) - 10), *h.publisher, 0, std::nullopt);
    ASSERT_TRUE(c.isDeliveryWorkTaskRunning());
    int expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        h.workReplies.push_back(step.reply);
        ASSERT_TRUE(requestsArrive(h, ++expected));
        // The helper accepts a higher count, so this is what rules out an extra request in the
        // same step.
        ASSERT_EQ(h.workRequests, expected);
        if (!step.nextWait) {
            EXPECT_EQ(c.bridgeMessage(), step.message);
            EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
            break;
        }
        EXPECT_EQ(c.bridgeMessage(), initial);
        ASSERT_TRUE(c.isDeliveryWorkTaskRunning());
        // The clock stands still while the answer is handled, so the whole wait is still ahead and
        // can be compared exactly.
        EXPECT_EQ(h.scheduler.nextDueIn(), step.nextWait);
        // The wait is split to check both sides of its end: for the first row the clock moves
        // 14,999 ms with no new request counted, then the last 1 ms makes the retry due for the
        // next row.
        h.clock.advance(*step.nextWait - std::chrono::milliseconds(1));
        EXPECT_EQ(h.workRequests, expected);
        h.clock.advance(std::chrono::milliseconds(1));
    }
    // One first request and three retries; the fourth failure starts no further wait.
    EXPECT_EQ(h.workRequests, 4);
    const auto& requests = h.server.requests();
    const RecordedRequest& last = requests.last();
    EXPECT_EQ(last.path, "/v2/delivery-work");
    // Requests the loop makes by itself carry "explicit" as false.
    EXPECT_EQ(*json::parse(last.body), *json::parse(R"({"version":2,"publisherEpoch":7,"explicit":false})"));
    EXPECT_EQ(last.header("authorization"), "DeviceAccess " + kDeliveryCredential.toLatin1());

    // Fresh work starts the count again.
    h.workReplies.push_back(ScriptedReply::json(503, "{}"));
    // Revision 6 is newer than the stored 5, so it is taken although the loop has paused, and it
    // comes in with attempt 0.
    c.deliverDeviceUpdates(work(6, nowSeconds(h) - 1), *h.publisher, 0, std::nullopt);
    // The wake-up is due at once; the bridge's pacing then spaces it 5.1 s after the last request.
    h.clock.advance(std::chrono::seconds(6));
    // The count runs over the whole life of the harness: four requests from the steps above and
    // this one.
    ASSERT_TRUE(requestsArrive(h, 5));
    // 15 s is the wait after attempt 0. Had the old count been kept, this failure would have ended
    // in the pause again.
    EXPECT_EQ(h.scheduler.nextDueIn(), std::chrono::milliseconds(15'000));
}

TEST(DeviceUpdateDelivery, AClientErrorIsFinalAndARetryWaitsForALaterNextTime)
{
    {
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        // Unlike 408, 429, 500 and 503 in the test above, a 404 is not tried again: the first one
        // ends the task and shows the bridge's error.
        h.workReplies.push_back(ScriptedReply::json(404, "{}"));
        c.deliverDeviceUpdates(work(1, nowSeconds(h)), *h.publisher, 0, std::nullopt);
        ASSERT_TRUE(requestsArrive(h, 1));
        EXPECT_EQ(c.bridgeMessage(), BridgeError::rejected(404, {}).localizedDescription());
        EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
        EXPECT_FALSE(c.deliveryWorkTaskID().has_value());
    }
    {
        // The record names a time 100 s ahead: the retry after 15 s still waits for it.
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        h.workReplies.push_back(ScriptedReply::json(503, "{}"));
        c.deliverDeviceUpdates(work(1, nowSeconds(h)), *h.publisher, 0, std::nullopt);
        ASSERT_TRUE(requestsArrive(h, 1));
        // The last two arguments are the attempt number and the earliest time for the retry. The
        // later of the two times wins: 100 s from the record against 15 s from the retry gives 100
        // s. The call also replaces the 15 s wait that the 503 started, which would otherwise be
        // the next one due.
        c.deliverDeviceUpdates(work(2, nowSeconds(h) + 100), *h.publisher, 1, h.clock.now().addSecs(15));
        EXPECT_EQ(h.scheduler.nextDueIn(), std::chrono::milliseconds(100'000));
    }
}

TEST(DeviceUpdateDelivery, OnlyNewerOrEqualWorkIsTakenAndWorkWithoutNextTimeStopsTheTask)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    const QString initial = c.bridgeMessage();
    c.deliverDeviceUpdates(work(5, nowSeconds(h) + 60), *h.publisher, 0, std::nullopt);
    // The ID tells one delivery task from the next, so comparing it later shows whether the task
    // was left alone or restarted.
    const auto firstID = c.deliveryWorkTaskID();
    ASSERT_TRUE(firstID.has_value());

    // Older: ignored entirely.
    c.deliverDeviceUpdates(work(4, nowSeconds(h) + 10, 3), *h.publisher, 0, std::nullopt);
    EXPECT_EQ(c.deliveryWork()->workRevision, 5);
    EXPECT_EQ(c.deliveryWorkTaskID(), firstID);
    // The older record carries 3 failed deliveries, so an unchanged message shows that its failure
    // count was not reported either.
    EXPECT_EQ(c.bridgeMessage(), initial);

    // Equal: replaces the record and restarts the task.
    c.deliverDeviceUpdates(work(5, nowSeconds(h) + 30), *h.publisher, 0, std::nullopt);
    EXPECT_NE(c.deliveryWorkTaskID(), firstID);
    EXPECT_EQ(h.scheduler.nextDueIn(), std::chrono::milliseconds(30'000));

    // Failed deliveries and no next time: the message, the waiting task cancelled, none started.
    c.deliverDeviceUpdates(work(6, std::nullopt, 2), *h.publisher, 0, std::nullopt);
    EXPECT_EQ(c.bridgeMessage(), kSomeFailed);
    EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
    // 60 s reaches past the 30 s wait just cancelled and up to the first record's 60 s, so a
    // wake-up left over from either would fall due here.
    h.clock.advance(std::chrono::seconds(60));
    deliverQueued();
    EXPECT_EQ(h.workRequests, 0);

    // From nothing stored, revisions from -1 are taken.
    DeliveryHarness fresh;
    RelayViewModel& other = fresh.make();
    // With nothing stored the comparison starts at -1: revision -2 is below it and dropped, while
    // -1 is equal and therefore kept.
    other.deliverDeviceUpdates(work(-2, nowSeconds(fresh)), *fresh.publisher, 0, std::nullopt);
    EXPECT_FALSE(other.deliveryWork().has_value());
    other.deliverDeviceUpdates(work(-1, std::nullopt), *fresh.publisher, 0, std::nullopt);
    ASSERT_TRUE(other.deliveryWork().has_value());
    EXPECT_EQ(other.deliveryWork()->workRevision, -1);
}

TEST(DeviceUpdateDelivery, WorkArrivingDuringARequestIsDeliveredAfterTheAnswer)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    // The held reply keeps the request open for as long as the test needs. Its empty object has no
    // work record, so the answer itself cannot replace what is stored meanwhile.
    ScriptedReply held = ScriptedReply::json(200, R"({})");
    held.held = true;
    h.workReplies.push_back(held);
    c.deliverDeviceUpdates(work(1, nowSeconds(h)), *h.publisher, 0, std::nullopt);
    // requestsArrive cannot be used here, because it waits for the request to finish and the held
    // answer prevents that.
    h.scheduler.runDue();
    ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 1; }));
    ASSERT_TRUE(c.deliveryWorkInFlight());

    // Stored (and its message shown), but no second task while the request is out.
    c.deliverDeviceUpdates(work(2, nowSeconds(h) + 40, 1), *h.publisher, 0, std::nullopt);
    EXPECT_EQ(c.deliveryWork()->workRevision, 2);
    EXPECT_EQ(c.bridgeMessage(), kSomeFailed);
    EXPECT_TRUE(c.deliveryWorkInFlight());

    h.server.releaseHeld();
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.deliveryWorkInFlight(); }));
    ASSERT_TRUE(c.isDeliveryWorkTaskRunning());
    EXPECT_EQ(c.deliveryWork()->workRevision, 2);
    // The clock has not moved since revision 2 arrived, so its full 40 s remain once the answer
    // lets the loop go on.
    EXPECT_EQ(h.scheduler.nextDueIn(), std::chrono::milliseconds(40'000));

    // The answer's own newer work replaces the stored record; without a next time the loop ends.
    h.workReplies.push_back(ScriptedReply::json(200, workAnswer(workJson(3, std::nullopt))));
    h.clock.advance(std::chrono::seconds(40));
    // The held request was the first, so this one brings the total to two.
    ASSERT_TRUE(requestsArrive(h, 2));
    EXPECT_EQ(c.deliveryWork()->workRevision, 3);
    EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
}

TEST(DeviceUpdateDelivery, ANextTimeFortyDaysAheadWaitsThirtyOneDays)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    h.workReplies.push_back(ScriptedReply::json(200, workAnswer(workJson(1, std::nullopt))));
    // The record asks for 3,456,000 s, but a single wait is cut to 31 days, which is 2,678,400 s.
    // The request then goes out although the named time is still 9 days away.
    c.deliverDeviceUpdates(work(1, nowSeconds(h) + 40.0 * 86'400), *h.publisher, 0, std::nullopt);
    h.clock.advance(std::chrono::hours(31 * 24) - std::chrono::seconds(1));
    deliverQueued();
    EXPECT_EQ(h.workRequests, 0);
    EXPECT_TRUE(c.isDeliveryWorkTaskRunning());
    h.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(requestsArrive(h, 1));
    EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
}

TEST(DeviceUpdateDelivery, AResetDuringARequestDropsItsAnswerAndALapsedAccessEndsQuietly)
{
    {
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        const QString initial = c.bridgeMessage();
        // A 503 would normally start a 15 s retry, which makes it visible if the late answer is
        // acted on after the reset.
        ScriptedReply held = ScriptedReply::json(503, "{}");
        held.held = true;
        h.workReplies.push_back(held);
        c.deliverDeviceUpdates(work(1, nowSeconds(h)), *h.publisher, 0, std::nullopt);
        h.scheduler.runDue();
        ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 1; }));
        // The reset takes effect while the request is still out: the record and the in-flight flag
        // are cleared at once, without waiting for the answer.
        c.resetDeviceUpdateDelivery();
        EXPECT_FALSE(c.deliveryWork().has_value());
        EXPECT_FALSE(c.deliveryWorkInFlight());
        h.server.releaseHeld();
        ASSERT_TRUE(runEventLoopUntil([&] { return h.server.heldCount() == 0; }));
        deliverQueued();
        EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
        EXPECT_FALSE(c.deliveryWorkTaskID().has_value());
        // 20 s is longer than the 15 s wait after a first failure, so a retry planned from the
        // dropped answer would show up as a second request.
        h.clock.advance(std::chrono::seconds(20));
        deliverQueued();
        EXPECT_EQ(h.workRequests, 1);
        EXPECT_EQ(c.bridgeMessage(), initial);
    }
    {
        DeliveryHarness h;
        RelayViewModel& c = h.make();
        const QString initial = c.bridgeMessage();
        c.deliverDeviceUpdates(work(1, nowSeconds(h) + 5), *h.publisher, 0, std::nullopt);
        // Access is withdrawn while the task is already waiting, so it has to be checked again at
        // the wake-up; the task then ends with no request and no message.
        h.authority->revoke(h.scope);
        h.clock.advance(std::chrono::seconds(5));
        deliverQueued();
        EXPECT_EQ(h.workRequests, 0);
        EXPECT_EQ(c.bridgeMessage(), initial);
        // Work for an access that is no longer current is not even stored.
        c.deliverDeviceUpdates(work(2, nowSeconds(h), 4), *h.publisher, 0, std::nullopt);
        // Revision 2 is newer and would otherwise replace revision 1, so the lapsed access is what
        // keeps it out; its 4 failed deliveries stay unreported too.
        EXPECT_EQ(c.deliveryWork()->workRevision, 1);
        EXPECT_EQ(c.bridgeMessage(), initial);
    }
}

namespace {

// The real recovery behind the publisher's interface, keeping the handlers the coordinator installs.
class RecordingRecovery final : public BridgePublicationRecovery {
public:
    // Built over the harness's own recovery, so handlers attached through this wrapper also show
    // up in h.recovery.
    explicit RecordingRecovery(VelmoraPublicationRecovery& recovery) : m_inner(recovery) {}

    Expected<void, Failure> bind(const Access& access) override { return m_inner.bind(access); }
    QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap) override
    {
        // Returns the inner task directly instead of awaiting it, so the arguments are moved
        // straight on and this wrapper adds no coroutine of its own.
        return m_inner.session(std::move(access), std::move(bootstrap));
    }
    Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access& access, Replay replay,
                                        Reconcile reconcile) override
    {
        return m_inner.prepare(std::move(request), body, access, std::move(replay), std::move(reconcile));
    }
    QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access access) override
    {
        return m_inner.accept(std::move(receipt), std::move(access));
    }
    Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t epoch, std::int64_t sequence,
                                                                  const Access& access) override
    {
        return m_inner.acceptedFence(epoch, sequence, access);
    }
    Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access& access) override
    {
        return m_inner.isCurrent(fence, access);
    }
    void fence(const VelmoraRelayScope& scope) override { m_inner.fence(scope); }
    QCoro::Task<Expected<void, Failure>> attach(Access access, WorkHandler onWork, ExhaustedHandler onExhausted) override
    {
        // Both handlers must be copied before they are moved into the inner call, which may leave
        // the parameters empty.
        work = onWork;
        exhausted = onExhausted;
        return m_inner.attach(std::move(access), std::move(onWork), std::move(onExhausted));
    }
    Expected<void, Failure> resume(const Access& access) override { return m_inner.resume(access); }
    QCoro::Task<Expected<void, Failure>> reconcile(Access access, Bootstrap bootstrap, Reconcile reconcile) override
    {
        return m_inner.reconcile(std::move(access), std::move(bootstrap), std::move(reconcile));
    }

    // Public so that a test can call the handlers as the recovery would. Both are empty until
    // attach has run, and calling an empty one would fail.
    WorkHandler work;
    ExhaustedHandler exhausted;

private:
    VelmoraBridgePublicationRecovery m_inner;
};

} // namespace

TEST(DeviceUpdateDelivery, TheRecoveryHandlersActOnlyWhileTheirAccessIsCurrent)
{
    DeliveryHarness h;
    auto recording = std::make_shared<RecordingRecovery>(h.recovery);
    // The recovery has to be in the services before the publisher is made from them; a publisher
    // made earlier would not go through the recording wrapper.
    h.services.recovery = recording;
    h.publisher = h.makePublisher();
    RelayViewModel& c = h.make();
    const QString initial = c.bridgeMessage();
    c.installDeliveryRecoveryHandlers(*h.publisher);
    // The handlers are attached asynchronously. Waiting for both the recorded copy and the inner
    // recovery's handler makes sure the attachment has gone all the way through.
    ASSERT_TRUE(runEventLoopUntil([&] { return bool(recording->work) && h.recovery.hasWorkHandler(); }));

    // Adopted work goes to the delivery with attempt 0.
    recording->work(work(9, nowSeconds(h) + 20));
    // The handler's effect may still be queued when the call returns, so the queue is emptied
    // before looking at the coordinator.
    deliverQueued();
    ASSERT_TRUE(c.deliveryWork().has_value());
    EXPECT_EQ(c.deliveryWork()->workRevision, 9);
    EXPECT_TRUE(c.isDeliveryWorkTaskRunning());

    recording->exhausted();
    deliverQueued();
    EXPECT_EQ(c.bridgeMessage(),
              localizedText(u"Couldn’t confirm device updates after bounded recovery. Use Refresh to retry."));

    // With a stale access both do nothing.
    c.resetDeviceUpdateDelivery();
    h.authority->revoke(h.scope);
    // Taken after the exhausted message was shown, so the later comparison is with that text and
    // not with the initial one.
    const QString shown = c.bridgeMessage();
    recording->work(work(10, nowSeconds(h)));
    recording->exhausted();
    deliverQueued();
    EXPECT_FALSE(c.deliveryWork().has_value());
    EXPECT_EQ(c.bridgeMessage(), shown);
    (void)initial;
}

TEST(DeviceUpdateDelivery, AnAcceptedPublicationHandsItsWorkToTheDelivery)
{
    DeliveryHarness h;
    RelayViewModel& c = h.make();
    // The next-work time is fixed when the reply is queued. The clock does not move before the
    // advance below, so 30 s is exactly the wait that remains.
    h.statusReplies.push_back(
        DeliveryHarness::accepted("digest-1", R"(,"work":)" + workJson(3, nowSeconds(h) + 30)));
    h.publish(contentState(QStringLiteral("with work")), true);
    ASSERT_TRUE(h.publicationSettles());
    ASSERT_TRUE(c.deliveryWork().has_value());
    EXPECT_EQ(c.deliveryWork()->workRevision, 3);
    ASSERT_TRUE(c.isDeliveryWorkTaskRunning());
    // The answer repeats revision 3 without a next time. An equal revision replaces the stored
    // record, so the loop finds nothing more to wait for and ends.
    h.workReplies.push_back(ScriptedReply::json(200, workAnswer(workJson(3, std::nullopt))));
    h.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(requestsArrive(h, 1));
    EXPECT_FALSE(c.isDeliveryWorkTaskRunning());
}
