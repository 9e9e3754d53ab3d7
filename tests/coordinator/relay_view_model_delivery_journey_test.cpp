// One journey through the coordinator's delivery loops with nothing scripted between the parts:
// the cloud update listener reads the relay's documents from the loopback document store through
// the REST polling feed, the publication task and the device-update delivery talk to the loopback
// bridge, and each of the three fails once and recovers, all on the manual clock.
#include "cloud_listener_fixture.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using Doc = VelmoraSyncDocument;

namespace {

QByteArray healthFields(std::int64_t revision, std::int64_t failed, std::optional<double> nextWorkAt)
{
    QByteArray fields = R"({"workRevision":{"integerValue":")" + QByteArray::number(revision)
        + R"("},"pendingDeliveryCount":{"integerValue":"1"},"failedDeliveryCount":{"integerValue":")"
        + QByteArray::number(failed) + R"("})";
    if (nextWorkAt)
        fields += R"(,"nextWorkAtEpochSeconds":{"doubleValue":)" + QByteArray::number(*nextWorkAt, 'f', 3) + "}";
    return fields + "}";
}

} // namespace

TEST(DeliveryJourney, ListenerDeliveryAndPublicationEachRecoverFromAFailure)
{
    CloudHarness h(CloudHarness::Feed::documentStore);
    ASSERT_TRUE(h.store.server().isListening());
    RelayViewModel& c = h.make();
    const double start = h.clock.nowSecondsSinceEpoch();
    h.store.putDocument(h.path(Doc::statusLiveness), healthFields(2, 0, start + 10));

    // The listener's first read fails: the interruption is shown and it reads again 2 s later.
    h.store.failNext(500);
    h.listen();
    ASSERT_TRUE(runEventLoopUntil([&] {
        return c.bridgeMessage() == localizedFormat(u"Cloud updates interrupted. Reconnecting: %@",
                                                    {VelmoraFirestoreSyncError::rejected(500).localizedDescription()});
    }));
    EXPECT_EQ(h.store.batchGetCount(), 1);
    EXPECT_FALSE(c.deliveryWork().has_value());
    ASSERT_TRUE(runEventLoopUntil([&] { return h.scheduler.nextDueIn() == std::chrono::seconds(2); }));
    h.clock.advance(std::chrono::seconds(2));

    // The second read delivers the health document: reconciled with the bridge first, then its
    // work waits for its next-work time. The missing thread source is answered with ours.
    ASSERT_TRUE(runEventLoopUntil([&] { return c.deliveryWork().has_value() && !h.threadSourceBodies.isEmpty(); }));
    EXPECT_EQ(h.store.batchGetCount(), 2);
    EXPECT_EQ(h.sessionRequests, 1);
    EXPECT_EQ(c.deliveryWork()->workRevision, 2);
    EXPECT_TRUE(c.isDeliveryWorkTaskRunning());

    // The delivery request fails with 503 and is tried again 15 s later, then succeeds.
    h.workReplies.push_back(ScriptedReply::json(503, "{}"));
    h.workReplies.push_back(ScriptedReply::json(200, R"({"work":)" + workJson(3, std::nullopt) + "}"));
    h.clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(runEventLoopUntil([&] { return h.workRequests == 1 && !c.deliveryWorkInFlight(); }));
    EXPECT_EQ(c.deliveryWork()->workRevision, 2);
    ASSERT_TRUE(c.isDeliveryWorkTaskRunning());
    h.clock.advance(std::chrono::seconds(15));
    ASSERT_TRUE(runEventLoopUntil([&] { return h.workRequests == 2 && !c.isDeliveryWorkTaskRunning(); }));
    EXPECT_EQ(c.deliveryWork()->workRevision, 3);

    // A publication fails with 503, is re-queued for 15 s and then accepted with force delivery.
    h.statusReplies.push_back(ScriptedReply::json(503, "{}"));
    h.statusReplies.push_back(DeliveryHarness::accepted("journey-digest", R"(,"work":)" + workJson(4, std::nullopt)));
    const VelmoraContentState state = contentState(QStringLiteral("journey"));
    h.publish(state, true);
    // The bridge's pacing keeps it 5.1 s behind the last delivery request. The listener's 30 s poll
    // falls due on the way (at 32 s); the store keeps its answer back until the publication has
    // settled, so that it comes after the clock has moved on.
    h.store.holdNext();
    h.clock.advance(std::chrono::seconds(6));
    const bool requeued = runEventLoopUntil([&] { return h.statusRequests == 1 && c.publicationQueue().pending.size() == 1; });
    const auto due = h.scheduler.nextDueIn();
    ASSERT_TRUE(requeued) << h.statusRequests << " " << c.publicationQueue().pending.size() << " " << (due ? due->count() : -1)
                          << " " << c.bridgeMessage().toStdString() << " " << c.isPublicationTaskRunning() << " " << h.server.requestCount();
    EXPECT_EQ(c.bridgeMessage(), BridgeError::rejected(503, {}).localizedDescription());
    h.clock.advance(std::chrono::seconds(15));
    ASSERT_TRUE(h.publicationSettles());
    ASSERT_EQ(h.statusRequests, 2);
    EXPECT_EQ(h.statusBody(1).at("forceDelivery"), true);
    EXPECT_EQ(c.lastPublishedStatusDigest(), QStringLiteral("journey-digest"));
    const QLocale locale = velmora_language::locale(velmora_language::current());
    EXPECT_EQ(c.bridgeMessage(),
              localizedFormat(u"Saved %@", {locale.toLower(state.activitySummary(h.clock.nowEpochSeconds()))}));
    EXPECT_EQ(c.deliveryWork()->workRevision, 4);

    // The listener's read that fell due at 32 s is answered now, with nothing new. Its next read is
    // timed from that answer, so the clock may move on only once that wait has begun (the only
    // work left waiting).
    ASSERT_TRUE(runEventLoopUntil([&] { return h.store.server().heldCount() == 1; }));
    h.store.server().releaseHeld();
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return h.scheduler.pendingCount() == 1 && h.scheduler.nextDueIn() == std::chrono::seconds(30); }))
        << h.store.batchGetCount() << " reads, " << h.scheduler.pendingCount() << " waiting";
    EXPECT_EQ(h.store.batchGetCount(), 3);

    // The listener goes on: a later health document with failed deliveries is read at the next poll.
    h.store.putDocument(h.path(Doc::statusLiveness), healthFields(5, 1, std::nullopt));
    const int reads = h.store.batchGetCount();
    h.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(runEventLoopUntil([&] { return c.deliveryWork() && c.deliveryWork()->workRevision == 5; }));
    EXPECT_GT(h.store.batchGetCount(), reads);
    EXPECT_EQ(c.bridgeMessage(), localizedText(u"Some device updates could not be delivered. Use Refresh to retry."));
    // Reconciled once per subscription only.
    EXPECT_EQ(h.sessionRequests, 1);
    for (const RecordedRequest& request : h.server.requests())
        EXPECT_EQ(request.header("authorization"), "DeviceAccess " + kDeliveryCredential.toLatin1());
}
