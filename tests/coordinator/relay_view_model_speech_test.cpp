// The coordinator's use of the speech upload controller: binding on a new relay connection,
// turning uploads on when the binding is not ready, the poll loop's paced sync and the
// cancellation on a connection change.
#include "coordinator_fixture.h"

#include "support/event_loop_wait.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs the coordinator against two doubles of the speech upload interface and checks which calls
// it makes and in what order. RecordingSpeechUploads logs calls as short strings and its
// coroutines finish without suspending, while HeldSpeechUploads can keep a resume suspended on a
// timer, so that a waiting poll pass becomes visible. A test hands its double to the harness
// before the coordinator is made, then moves the harness clock by hand and runs the event loop to
// let the asynchronous work land.
struct RecordingSpeechUploads final : RelaySpeechUploads {
    QStringList calls;
    bool ready = false;
    bool enableSucceeds = true;
    // Empty until setUploadsEnabled has run, so a missing call cannot pass for a start time of 0.
    std::optional<qint64> enabledAfter;

    QCoro::Task<void> configure(QString endpoint, QString credential) override
    {
        calls.append(QStringLiteral("configure ") + endpoint + u' ' + credential);
        co_return;
    }
    bool isUploadReady() const override { return ready; }
    QCoro::Task<bool> setUploadsEnabled(bool enabled, qint64 after) override
    {
        calls.append(enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
        enabledAfter = after;
        // Refusal also clears an earlier ready state: a request to enable with enableSucceeds
        // false leaves ready false, whatever it was before.
        ready = enabled && enableSucceeds;
        co_return ready;
    }
    void enqueueReply(const QString& threadID, const QString&, const CodexFinalResponse&) override
    {
        calls.append(QStringLiteral("enqueue ") + threadID);
    }
    QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient>) override { co_return; }
    QCoro::Task<void> resumePendingUploads() override
    {
        calls.append(QStringLiteral("resume"));
        co_return;
    }
    void cancelPendingWork() override { calls.append(QStringLiteral("cancel")); }
    std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread&) const override
    {
        return nullptr;
    }
};

} // namespace

TEST(CoordinatorSpeech, ANewConnectionBindsTheControllerAndTurnsUploadsOn)
{
    CoordinatorHarness harness;
    RecordingSpeechUploads uploads;
    harness.speechUploads = &uploads;
    RelayViewModel& coordinator = harness.make();
    coordinator.setAuthorizedConnection(RelayConnection{QStringLiteral("https://bridge.test"), QStringLiteral("cred")});
    ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator.isUpdatingSpeechConsent() && coordinator.speechUploadsEnabled(); },
                                  std::chrono::seconds(10)));
    // The whole list is compared, so order counts: old work is cancelled before the new endpoint
    // is configured, and enabling follows because ready is still false after configure. A resume
    // at this point would fail the test too.
    EXPECT_EQ(uploads.calls, (QStringList{QStringLiteral("cancel"), QStringLiteral("configure https://bridge.test cred"),
                                          QStringLiteral("enable")}));
    // Holds exactly because the manual clock has not moved since the connection was set.
    EXPECT_EQ(uploads.enabledAfter, harness.clock.nowEpochSeconds());

    // The poll loop syncs at most every 15 s.
    uploads.calls.clear();
    // The first call has no earlier sync to wait for and resumes at once; the second comes at the
    // same instant and is skipped. At 14 s it is still too early, and at 14 + 1 = 15 s the next
    // one runs, so the limit itself counts as due and two resumes are logged.
    coordinator.syncSpeechRecipientsIfDue();
    coordinator.syncSpeechRecipientsIfDue();
    harness.clock.advance(std::chrono::seconds(14));
    coordinator.syncSpeechRecipientsIfDue();
    harness.clock.advance(std::chrono::seconds(1));
    coordinator.syncSpeechRecipientsIfDue();
    EXPECT_EQ(uploads.calls, (QStringList{QStringLiteral("resume"), QStringLiteral("resume")}));

    // A connection change ends the work and turns the flags off.
    uploads.calls.clear();
    coordinator.setAuthorizedConnection(std::nullopt);
    // Checked without running the event loop, so the cancellation and the reset of the flag and
    // the sync time have to happen inside the call itself.
    EXPECT_EQ(uploads.calls, QStringList{QStringLiteral("cancel")});
    EXPECT_FALSE(coordinator.speechUploadsEnabled());
    EXPECT_FALSE(coordinator.lastSpeechRecipientSyncAt());
}

TEST(CoordinatorSpeech, AConsentThatTurnsUploadsOnReadsTheCodexThreadsAgain)
{
    CoordinatorHarness harness;
    RecordingSpeechUploads uploads;
    harness.speechUploads = &uploads;
    RelayViewModel& coordinator = connectedCoordinator(harness);
    // Later counts are relative to this one, which keeps requests made while connecting out of the
    // comparison.
    const int threadRequests = harness.codex->threadRequests;
    coordinator.setSpeechUploadsEnabled(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator.isUpdatingSpeechConsent(); }));
    EXPECT_TRUE(coordinator.speechUploadsEnabled());
    EXPECT_EQ(harness.codex->threadRequests, threadRequests + 1);

    // A consent that did not take leaves the threads alone.
    uploads.enableSucceeds = false;
    coordinator.setSpeechUploadsEnabled(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator.isUpdatingSpeechConsent(); }));
    // Uploads were on from the first half, yet the flag drops although true was requested: it
    // follows the controller's answer, not the request.
    EXPECT_FALSE(coordinator.speechUploadsEnabled());
    EXPECT_EQ(harness.codex->threadRequests, threadRequests + 1);
}

TEST(CoordinatorSpeech, AReadyBindingResumesInsteadOfAskingForConsent)
{
    CoordinatorHarness harness;
    RecordingSpeechUploads uploads;
    uploads.ready = true;
    harness.speechUploads = &uploads;
    RelayViewModel& coordinator = harness.make();
    coordinator.setAuthorizedConnection(RelayConnection{QStringLiteral("https://bridge.test"), QStringLiteral("cred")});
    ASSERT_TRUE(runEventLoopUntil([&] { return uploads.calls.contains(QStringLiteral("resume")); }, std::chrono::seconds(10)));
    // Meaningful only after the wait for the resume, which shows that the binding has already
    // chosen its path.
    EXPECT_FALSE(uploads.calls.contains(QStringLiteral("enable")));
    EXPECT_TRUE(coordinator.speechUploadsEnabled());
}

TEST(CoordinatorSpeech, ThreadListsQueueTheFinishedRepliesWhileUploadsAreOn)
{
    CoordinatorHarness harness;
    RecordingSpeechUploads uploads;
    uploads.ready = true;
    harness.speechUploads = &uploads;
    RelayViewModel& coordinator = connectedCoordinator(harness);
    CodexRuntimeThread answered = thread(QStringLiteral("answered"), 5);
    // The final response set here is what tells the two threads apart; both otherwise go through
    // the same list.
    answered.latestFinalResponse = CodexFinalResponse{QStringLiteral("m"), QStringLiteral("Done."), 5};
    const QList<CodexRuntimeThread> list{answered, thread(QStringLiteral("silent"), 5)};

    // Uploads are off: nothing is queued.
    fromWorker([&] { harness.codex->onThreads(list); });
    // Both tasks being present proves that the list was processed, so the missing enqueue below is
    // not just a matter of timing. The double is already ready here, which without a connection
    // does not turn uploads on.
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator.tasks().size() == 2; }));
    EXPECT_FALSE(uploads.calls.contains(QStringLiteral("enqueue answered")));

    coordinator.setAuthorizedConnection(RelayConnection{QStringLiteral("https://bridge.test"), QStringLiteral("cred")});
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator.speechUploadsEnabled(); }));
    // The same list again: a reply passed over while uploads were off is still queued when a later
    // list carries it.
    fromWorker([&] { harness.codex->onThreads(list); });
    ASSERT_TRUE(runEventLoopUntil([&] { return uploads.calls.contains(QStringLiteral("enqueue answered")); }));
    EXPECT_FALSE(uploads.calls.contains(QStringLiteral("enqueue silent")));
}

namespace {

// Holds each recipient key sync until the test opens the gate.
struct HeldSpeechUploads final : RelaySpeechUploads {
    bool holds = false;
    // Counts syncs started, not finished, since it goes up before the suspension.
    int resumes = 0;
    QTimer gate;

    HeldSpeechUploads() { gate.setSingleShot(true); }
    QCoro::Task<void> configure(QString, QString) override { co_return; }
    bool isUploadReady() const override { return true; }
    QCoro::Task<bool> setUploadsEnabled(bool enabled, qint64) override { co_return enabled; }
    void enqueueReply(const QString&, const QString&, const CodexFinalResponse&) override { }
    QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient>) override { co_return; }
    QCoro::Task<void> resumePendingUploads() override
    {
        ++resumes;
        // The signal has to fire after the coroutine has begun to wait; an earlier timeout would
        // be missed and the sync would stay suspended.
        if (holds)
            co_await qCoro(&gate, &QTimer::timeout);
    }
    void cancelPendingWork() override { }
    std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread&) const override
    {
        return nullptr;
    }
};

} // namespace

TEST(CoordinatorSpeech, ThePollPassWaitsForTheRecipientKeySyncBeforeAskingTheProviders)
{
    CoordinatorHarness harness;
    HeldSpeechUploads uploads;
    harness.speechUploads = &uploads;
    RelayViewModel& coordinator = connectedCoordinator(harness);
    coordinator.setAuthorizedConnection(RelayConnection{QStringLiteral("https://bridge.test"), QStringLiteral("cred")});
    // This first resume comes from the binding, which finds the double ready, and it runs through
    // because holds is still false.
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator.speechUploadsEnabled() && uploads.resumes == 1; }));
    const int threadRequests = harness.codex->threadRequests;

    // The next pass's sync is due (the new binding cleared its time) and is held: the pass stops
    // there, before asking Codex for its threads.
    uploads.holds = true;
    harness.clock.advance(std::chrono::seconds(2));
    // A single round of events instead of a wait, because the point is that no thread request
    // arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads.resumes, 2);
    EXPECT_EQ(harness.codex->threadRequests, threadRequests);

    // Once the sync has ended the pass goes on.
    uploads.gate.start(0);
    ASSERT_TRUE(runEventLoopUntil([&] { return harness.codex->threadRequests == threadRequests + 1; }));

    // Within 15 s no sync is due, and the pass does not wait.
    harness.clock.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads.resumes, 2);
    EXPECT_EQ(harness.codex->threadRequests, threadRequests + 2);
}
