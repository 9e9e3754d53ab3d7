// The coordinator's cloud update listener and its document handlers, fed snapshot by snapshot by a
// scripted document feed behind the real cloud document listener, with the loopback bridge
// answering the reconcile and the thread-source requests; back-off waits are read off the manual
// scheduler.
#include "cloud_listener_fixture.h"

#include "VelmoraRelay/model/localized_text.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using Doc = VelmoraSyncDocument;

namespace {

// Text the bridge message must show while the listener waits to subscribe again; the failure's own
// description fills the %@ place. The tests compare the whole string, so a wording change in the
// coordinator has to be made here too.
QString interrupted(const QString& reason)
{
    return localizedFormat(u"Cloud updates interrupted. Reconnecting: %@", {reason});
}

// Description expected after failAll(); it holds as long as the scripted feed fails its listeners
// with status 500.
QString rejected500() { return VelmoraFirestoreSyncError::rejected(500).localizedDescription(); }

// Waits until the listener gave up its subscription and sleeps; gives the wait.
std::optional<std::chrono::milliseconds> backoffAfterFailure(CloudHarness& h)
{
    // Both halves matter: the subscriptions can be gone a moment before the wait is on the
    // scheduler, and nextDueIn() would then give no value. On a timeout the result is nullopt,
    // which compares unequal to any duration, so a caller's EXPECT_EQ fails instead of crashing.
    if (!runEventLoopUntil([&] { return h.scripted->listenerCount() == 0 && h.scheduler.nextDueIn().has_value(); }))
        return std::nullopt;
    // This equals the full back-off as long as the clock has not been advanced since the failure.
    return h.scheduler.nextDueIn();
}

// Records the recipient lists and answers the rest of the interface with "not ready" or nothing,
// so no upload work can run beside the listener.
struct RecipientUploads final : RelaySpeechUploads {
    QList<QList<CodexSpeechRecipient>> streamed;
    QCoro::Task<void> configure(QString, QString) override { co_return; }
    bool isUploadReady() const override { return false; }
    QCoro::Task<bool> setUploadsEnabled(bool, qint64) override { co_return false; }
    void enqueueReply(const QString&, const QString&, const CodexFinalResponse&) override { }
    QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient> recipients) override
    {
        // One entry per call, empty lists included; that is how a deleted recipients document
        // becomes visible as a call with no recipients.
        streamed.append(recipients);
        co_return;
    }
    QCoro::Task<void> resumePendingUploads() override { co_return; }
    void cancelPendingWork() override { }
    std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread&) const override { return nullptr; }
};

} // namespace

// Seven failures in a row without a server snapshot between them walk the back-off up to its
// limit; a server snapshot then resets it and cached ones do not.
TEST(CloudUpdateListener, ResubscribesWithABackOffThatDoublesToSixtyAndFallsBackOnAServerSnapshot)
{
    CloudHarness h;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));

    // Doubling from 2 gives 4, 8, 16 and 32; the next step would be 64 and is cut to 60. The
    // second 60 shows that the limit holds.
    const QList<int> waits{2, 4, 8, 16, 32, 60, 60};
    for (int i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        h.failAll();
        const auto wait = backoffAfterFailure(h);
        ASSERT_TRUE(wait.has_value());
        EXPECT_EQ(*wait, std::chrono::seconds(waits[i]));
        EXPECT_EQ(c.bridgeMessage(), interrupted(rejected500()));
        // The wait is checked from both sides: for the first failure nothing is subscribed at 1999
        // ms, and the last millisecond brings the subscriptions back.
        h.clock.advance(*wait - std::chrono::milliseconds(1));
        EXPECT_EQ(h.scripted->listenerCount(), 0);
        h.clock.advance(std::chrono::milliseconds(1));
        // Round 1 was made before the loop, so the failure at index 0 leads to round 2 and the one
        // at index 6 to round 8.
        ASSERT_TRUE(h.subscribed(i + 2));
    }

    // A server snapshot brings the next wait back to 2 s (the health document is reconciled first).
    h.scripted->send(h.path(Doc::statusLiveness), workJson(1, std::nullopt));
    // The work appears once the snapshot was handled. Failing the feed before that could still
    // give the old 60 s wait.
    ASSERT_TRUE(runEventLoopUntil([&] { return c.deliveryWork().has_value(); }));
    EXPECT_EQ(h.sessionRequests, 1);
    h.failAll();
    EXPECT_EQ(backoffAfterFailure(h), std::chrono::seconds(2));
    h.clock.advance(std::chrono::seconds(2));
    // One round before the loop, seven inside it and this one make nine, which is waits.size() +
    // 2.
    ASSERT_TRUE(h.subscribed(waits.size() + 2));

    // Cached snapshots change nothing: the next wait is the doubled one.
    h.scripted->send(h.path(Doc::threadSource), R"({"value":"pinned"})", true);
    // The trailing true marks the snapshot as a cached one. Had either been handled like a server
    // snapshot, the source would have become pinned or the back-off would have been reset.
    h.scripted->send(h.path(Doc::statusLiveness), std::nullopt, true);
    deliverQueued();
    EXPECT_EQ(c.threadSource(), CodexThreadSource::recent);
    h.failAll();
    // The previous wait was 2 s and no server snapshot came since, so it doubles to 4 s.
    EXPECT_EQ(backoffAfterFailure(h), std::chrono::seconds(4));
}

// Covers both ways of ending on purpose: losing the access while subscribed, and being cancelled
// while asleep. Neither may report an interruption or leave a timer that subscribes later.
TEST(CloudUpdateListener, EndsSilentlyOnceItsAccessIsNoLongerCurrent)
{
    CloudHarness h;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    const QString before = c.bridgeMessage();

    // Another scope takes over: the listener's subscription is torn down and it does not come back.
    VelmoraRelayScope other = h.scope;
    // The new authorization ID is the one difference from the harness's scope, and it is enough to
    // make the listener's access outdated.
    other.authorizationID = QUuid::createUuid();
    ASSERT_TRUE(h.authority->authorize(other, h.proof, [] { return true; }).has_value());
    ASSERT_TRUE(runEventLoopUntil([&] { return h.scripted->listenerCount() == 0; }));
    deliverQueued();
    // Twice the longest back-off, so a resubscription left on the scheduler would have come due by
    // now.
    h.clock.advance(std::chrono::seconds(120));
    deliverQueued();
    // One round makes four subscriptions; a total of four therefore means that no second round was
    // started.
    EXPECT_EQ(h.scripted->subscriptions, 4);
    EXPECT_EQ(c.bridgeMessage(), before);

    // Cancelled while waiting out a back-off: it does not subscribe again either.
    CloudHarness second;
    second.make();
    second.listen();
    ASSERT_TRUE(second.subscribed(1));
    second.failAll();
    // The cancellation has to hit the sleeping listener, so the test first makes sure that the
    // back-off has begun.
    ASSERT_TRUE(backoffAfterFailure(second).has_value());
    second.listener->cancel();
    deliverQueued();
    // Longer than the first wait of 2 s, so a timer that survived the cancellation would fire
    // here.
    second.clock.advance(std::chrono::seconds(5));
    deliverQueued();
    EXPECT_EQ(second.scripted->subscriptions, 4);
}

TEST(CloudUpdateListener, AListenerWhoseCoordinatorIsGoneGivesUpItsSubscription)
{
    CloudHarness h;
    h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    // The coordinator is destroyed while its listener is subscribed. The test keeps no reference
    // from make(), as it would dangle after this line.
    h.coordinator.reset();
    ASSERT_TRUE(runEventLoopUntil([&] { return h.scripted->listenerCount() == 0; }));
    h.clock.advance(std::chrono::seconds(120));
    deliverQueued();
    EXPECT_EQ(h.scripted->subscriptions, 4);
}

// Follows one subscription through a new, an older, an equal and an unreadable health document;
// the reconcile request may be sent once in all of it.
TEST(CloudUpdateListener, AHealthSnapshotIsReconciledFirstThenHandsItsWorkToTheDelivery)
{
    CloudHarness h;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    const double now = h.clock.nowSecondsSinceEpoch();
    // The next time lies 30 s ahead, which gives the delivery a reason to keep its timer running.
    h.scripted->send(h.path(Doc::statusLiveness), workJson(3, now + 30));
    ASSERT_TRUE(runEventLoopUntil([&] { return c.deliveryWork().has_value(); }));
    EXPECT_EQ(h.sessionRequests, 1);
    EXPECT_EQ(c.deliveryWork()->workRevision, 3);
    EXPECT_TRUE(c.isDeliveryWorkTaskRunning());

    // An older revision changes nothing; an equal one without a next time stops the timer. The
    // reconcile ran once for this subscription.
    h.scripted->send(h.path(Doc::statusLiveness), workJson(2, now + 5, 4));
    deliverQueued();
    EXPECT_EQ(c.deliveryWork()->workRevision, 3);
    EXPECT_TRUE(c.isDeliveryWorkTaskRunning());
    // Revision 3 equals the one held and is still applied, unlike the 2 before it; a check for
    // strictly newer revisions would leave the timer running.
    h.scripted->send(h.path(Doc::statusLiveness), workJson(3, std::nullopt, 1));
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.isDeliveryWorkTaskRunning(); }));
    EXPECT_EQ(c.bridgeMessage(), localizedText(u"Some device updates could not be delivered. Use Refresh to retry."));
    EXPECT_EQ(h.sessionRequests, 1);

    // An unreadable health document is the listener's failure.
    h.scripted->send(h.path(Doc::statusLiveness), R"({"workRevision":"three"})");
    // The revision is a text where a number is needed. The listener drops its subscriptions as it
    // does for a lost feed, and the wait is the first step of 2 s because server snapshots came
    // before.
    EXPECT_EQ(backoffAfterFailure(h), std::chrono::seconds(2));
    EXPECT_EQ(c.bridgeMessage(), interrupted(localizedText(u"A synced document could not be read.")));
}

TEST(CloudUpdateListener, AFailedReconcileIsShownAndTheSnapshotStillApplied)
{
    CloudHarness h;
    // Set before the snapshot is sent, as the reconcile request goes out while that snapshot is
    // handled.
    h.sessionStatus = 503;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    h.scripted->send(h.path(Doc::statusLiveness), workJson(1, std::nullopt));
    ASSERT_TRUE(runEventLoopUntil([&] { return c.deliveryWork().has_value(); }));
    EXPECT_EQ(h.sessionRequests, 1);
    EXPECT_EQ(c.bridgeMessage(), localizedText(u"Couldn’t reconcile device delivery work. Use Refresh to retry."));
    // The four subscriptions are still there: a failed reconcile is reported but does not count as
    // the listener's failure.
    EXPECT_EQ(h.scripted->listenerCount(), 4);
}

TEST(CloudUpdateListener, TheThreadSourceFollowsACurrentRemoteValueElseTheLocalOneIsSent)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> document;
        CodexThreadSource expected;
        // The local value is sent back.
        bool sendsLocal;
    };
    // No harness exists yet when the table is built, so the times come from a separate clock. They
    // fit the cases because a new ManualClock and a new harness's clock start at the same time.
    const double now = ManualClock().nowSecondsSinceEpoch();
    // Format 'f' with no decimals writes plain digits. The default format keeps six significant
    // digits and would turn an epoch time into something like 1.7e+09, losing the seconds.
    const QByteArray past = QByteArray::number(now - 10, 'f', 0);
    const QByteArray future = QByteArray::number(now + 1000, 'f', 0);
    const QList<Case> cases{
        {"a current remote value is applied", R"({"value":"pinned"})", CodexThreadSource::pinned, false},
        {"the logical expiry wins over a later stored one",
         R"({"value":"pinned","logicalExpiresAt":)" + past + R"(,"expiresAt":)" + future + "}", CodexThreadSource::recent, true},
        {"an expired value", R"({"value":"pinned","expiresAt":)" + past + "}", CodexThreadSource::recent, true},
        {"no value", R"({"expiresAt":)" + future + "}", CodexThreadSource::recent, true},
        {"the same value", R"({"value":"recent"})", CodexThreadSource::recent, false},
        {"a missing document", std::nullopt, CodexThreadSource::recent, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new harness for each case, so that neither a stored source nor a recorded request body
        // carries over to the next one.
        CloudHarness h;
        RelayViewModel& c = h.make();
        h.listen();
        ASSERT_TRUE(h.subscribed(1));
        h.scripted->send(h.path(Doc::threadSource), test.document);
        if (test.sendsLocal)
            ASSERT_TRUE(runEventLoopUntil([&] { return !h.threadSourceBodies.isEmpty(); }));
        // In the cases that send nothing there is no event to wait for; queued work is drained
        // first, or the check for zero bodies would pass too early.
        deliverQueued();
        EXPECT_EQ(c.threadSource(), test.expected);
        // With equal values nothing is sent, which keeps the listener from answering its own value
        // with another write.
        EXPECT_EQ(h.threadSourceBodies.size(), test.sendsLocal ? 1 : 0);
        if (test.sendsLocal)
            EXPECT_TRUE(h.threadSourceBodies.first().contains("recent"));
        // An applied remote value is also stored locally, under the key a new coordinator reads
        // its source from.
        if (test.expected == CodexThreadSource::pinned)
            EXPECT_EQ(h.defaults->string(QStringLiteral("threadSource")), QStringLiteral("pinned"));
    }

    // The bridge refusing the local value is the listener's failure.
    CloudHarness h;
    // The missing document makes the coordinator send its local value, and the refusal of that
    // request is what fails the listener.
    h.threadSourceStatus = 500;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    h.scripted->send(h.path(Doc::threadSource), std::nullopt);
    EXPECT_EQ(backoffAfterFailure(h), std::chrono::seconds(2));
    EXPECT_EQ(c.bridgeMessage(), interrupted(BridgeError::rejected(500, {}).localizedDescription()));
}

TEST(CloudUpdateListener, CompletionAcknowledgementsAndSpeechRecipientsAreApplied)
{
    // Declared before the harness, which gets just its address: locals are destroyed in reverse
    // order, so the stub outlives the coordinator using it.
    RecipientUploads uploads;
    CloudHarness h;
    h.speechUploads = &uploads;
    RelayViewModel& c = h.make();
    h.listen();
    ASSERT_TRUE(h.subscribed(1));
    const std::int64_t now = h.clock.nowEpochSeconds();
    const auto entry = [](const char* task, std::int64_t completed, std::int64_t expires) {
        return QByteArray(R"({"taskId":")") + task + R"(","completedAtEpochSeconds":)" + QByteArray::number(completed)
            + R"(,"expiresAtEpochSeconds":)" + QByteArray::number(expires) + "}";
    };
    // Task a's later entry expired at now - 1, so its older one, now - 50, counts. Both entries of
    // task b are still valid, and the later completion, now - 20, wins.
    h.scripted->send(h.path(Doc::completionAcknowledgements),
                     R"({"entries":[)" + entry("a", now - 50, now + 100) + "," + entry("a", now - 10, now - 1) + ","
                         + entry("b", now - 40, now + 100) + "," + entry("b", now - 20, now + 100) + "]}");
    ASSERT_TRUE(runEventLoopUntil([&] { return c.receiptSnapshot().has_value(); }));
    EXPECT_EQ(c.acknowledgedCompletions(), (QHash<QString, std::int64_t>{{"a", now - 50}, {"b", now - 20}}));

    // Unreadable: the listener's failure, and the receipts stay.
    h.scripted->send(h.path(Doc::completionAcknowledgements), R"({"entries":7})");
    ASSERT_TRUE(backoffAfterFailure(h).has_value());
    // Four entries, the expired one included: the snapshot is kept as received, and expiry is
    // applied when the acknowledgements are derived from it.
    EXPECT_EQ(c.receiptSnapshot()->entries.size(), 4);
    h.clock.advance(std::chrono::seconds(2));
    // The deletion has to reach a live subscription, so the second round must be in place before
    // it is sent.
    ASSERT_TRUE(h.subscribed(2));

    // Deleted: nothing acknowledged any more.
    h.scripted->send(h.path(Doc::completionAcknowledgements), std::nullopt);
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.receiptSnapshot().has_value(); }));
    EXPECT_TRUE(c.acknowledgedCompletions().isEmpty());

    // Speech recipients reach the controller sorted by device; a deleted list is an empty one.
    h.scripted->send(h.path(Doc::speechRecipients),
                     R"({"recipients":[{"deviceID":"phone-b","keyID":"k2","publicKey":"p2"},)"
                     R"({"deviceID":"phone-a","keyID":"k1","publicKey":"p1"}]})");
    ASSERT_TRUE(runEventLoopUntil([&] { return !uploads.streamed.isEmpty(); }));
    ASSERT_EQ(uploads.streamed.last().size(), 2);
    EXPECT_EQ(uploads.streamed.last()[0].deviceID, QStringLiteral("phone-a"));
    EXPECT_EQ(uploads.streamed.last()[1].deviceID, QStringLiteral("phone-b"));
    h.scripted->send(h.path(Doc::speechRecipients), std::nullopt);
    // Calling last() is fine here because the list sent before already left an entry; the wait
    // ends when an empty one follows it.
    ASSERT_TRUE(runEventLoopUntil([&] { return uploads.streamed.last().isEmpty(); }));
}

// Decoding is all or nothing: with 3 and 2.5 in one document the readable 3 is dropped as well,
// and the result is nullopt rather than a partial map.
TEST(CloudUpdateListener, DoneRevisionsDecodeOnlyWhenEveryValueIsAnInteger)
{
    struct Case {
        const char* name;
        const char* stored;
        std::optional<QHash<QString, std::int64_t>> expected;
    };
    const QList<Case> cases{
        {"empty", "{}", QHash<QString, std::int64_t>{}},
        {"integers", R"({"a":3,"b":-1})", QHash<QString, std::int64_t>{{"a", 3}, {"b", -1}}},
        {"a whole number written as a double", R"({"a":4.0})", QHash<QString, std::int64_t>{{"a", 4}}},
        {"a fraction", R"({"a":3,"b":2.5})", std::nullopt},
        {"a text", R"({"a":"3"})", std::nullopt},
        {"a Boolean", R"({"a":true})", std::nullopt},
        {"null", R"({"a":null})", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The parse result is used unchecked, so each stored text in the table has to be a valid
        // JSON object.
        EXPECT_EQ(RelayViewModel::decodeDoneRevisions(json::parse(test.stored)->as_object()), test.expected);
    }
}
