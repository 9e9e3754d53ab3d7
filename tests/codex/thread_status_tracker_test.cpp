/*
 * Feeds hand-built thread listings to a ThreadStatusTracker and checks both the snapshots it
 * returns and the entries it keeps between updates. The helpers build one listed thread and pass
 * it through update() with a time in seconds that the test picks, so no real clock is involved.
 * Calls on the same tracker build on each other: a listing is judged against the entry the
 * previous one left, so reordering or dropping a call changes later results.
 */
#include "VelmoraRelay/codex/thread_status_tracker.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

// The fixed id makes successive calls describe the same thread, so the tracker finds its earlier
// entry; a test that needs a second thread must change the id.
CodexRuntimeThread thread(const QString& status, std::optional<CodexFinalResponse> answer = std::nullopt,
                          std::optional<std::int64_t> startedAt = std::nullopt, QSet<QString> flags = {})
{
    CodexRuntimeThread t;
    t.id = "t1";
    t.title = "Task";
    t.statusType = status;
    t.activeFlags = std::move(flags);
    // Earlier than every `now` used below, so a snapshot showing 500 took its time from the
    // listing, not from a completion or the update.
    t.updatedAtEpochSeconds = 500;
    t.latestFinalResponse = std::move(answer);
    t.startedAtEpochSeconds = startedAt;
    t.workingDirectory = "/repo";
    return t;
}

// Lists t alone, which also drops the entry of any other thread. value(0) yields a default
// snapshot for an empty result, so a wrong size fails the check without an out-of-range read.
CodexTaskSnapshot one(ThreadStatusTracker& tracker, const CodexRuntimeThread& t, std::int64_t now)
{
    const auto snapshots = tracker.update({t}, now);
    EXPECT_EQ(snapshots.size(), 1);
    return snapshots.value(0);
}

TEST(ThreadStatusTracker, PhasesFromStatus)
{
    struct Case {
        QString status;
        QSet<QString> flags;
        CodexTaskPhase phase;
    };
    // An unknown flag leaves an active thread thinking, and statuses match case-sensitively, so
    // "Active" ends up idle.
    const Case cases[] = {
        {"systemError", {}, CodexTaskPhase::error},
        {"active", {"waitingOnApproval"}, CodexTaskPhase::requiresInput},
        {"active", {"waitingOnUserInput"}, CodexTaskPhase::requiresInput},
        {"active", {"somethingElse"}, CodexTaskPhase::thinking},
        {"idle", {}, CodexTaskPhase::idle},
        {"notLoaded", {}, CodexTaskPhase::idle},
        {"Active", {}, CodexTaskPhase::idle},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh tracker: idle following an active case would come out as
        // complete.
        ThreadStatusTracker tracker;
        const CodexTaskSnapshot s = one(tracker, thread(c.status, std::nullopt, std::nullopt, c.flags), 1000);
        EXPECT_EQ(s.phase, c.phase) << c.status.toStdString();
        EXPECT_EQ(s.provider, AgentProvider::codex);
        EXPECT_FALSE(s.isCompletionRead);
        EXPECT_EQ(s.observation, std::nullopt);
        EXPECT_EQ(s.workingDirectory, "/repo");
    }
}

TEST(ThreadStatusTracker, StartTimes)
{
    ThreadStatusTracker first;
    EXPECT_EQ(one(first, thread("active"), 1000).startedAtEpochSeconds, std::nullopt); // first seen running
    EXPECT_EQ(one(first, thread("active"), 1010).startedAtEpochSeconds, std::nullopt);

    ThreadStatusTracker tracker;
    one(tracker, thread("notLoaded"), 1000);
    // A start is dated by the update that first sees the thread active after an entry that was
    // not, here 1002.
    EXPECT_EQ(one(tracker, thread("active"), 1002).startedAtEpochSeconds, 1002); // has just started
    EXPECT_EQ(one(tracker, thread("active"), 1050).startedAtEpochSeconds, 1002); // kept while running
    // A start time given by the listing replaces the observed one, 990 over 1002.
    EXPECT_EQ(one(tracker, thread("active", std::nullopt, 990), 1060).startedAtEpochSeconds, 990);
    EXPECT_EQ(one(tracker, thread("idle"), 1070).startedAtEpochSeconds, std::nullopt);

    ThreadStatusTracker zero;
    one(zero, thread("active", std::nullopt, 0), 1000);
    EXPECT_EQ(zero.entries().value("t1").startedAtEpochSeconds, 0);
    EXPECT_EQ(one(zero, thread("active"), 1001).startedAtEpochSeconds, std::nullopt); // 0 is kept, not shown
}

TEST(ThreadStatusTracker, CompletionByTransitionAndByAnswer)
{
    ThreadStatusTracker tracker;
    // Seen idle first: no completion can be told.
    EXPECT_EQ(one(tracker, thread("idle"), 900).phase, CodexTaskPhase::idle);
    one(tracker, thread("active"), 1000);
    const CodexTaskSnapshot done = one(tracker, thread("idle"), 1100);
    EXPECT_EQ(done.phase, CodexTaskPhase::complete);
    EXPECT_EQ(done.updatedAtEpochSeconds, 1100);
    // Without an answer, the completion's id is made from the time of the update that noticed the
    // change.
    EXPECT_EQ(tracker.entries().value("t1").completionID, QStringLiteral("transition:1100"));
    EXPECT_EQ(one(tracker, thread("idle"), 1200).updatedAtEpochSeconds, 1100); // kept

    const CodexFinalResponse answer{"m1", "First line\nSecond", 1150};
    CodexTaskSnapshot answered = one(tracker, thread("idle", answer), 1300);
    EXPECT_EQ(answered.phase, CodexTaskPhase::complete);
    // The answer's own time replaces the transition's 1100, and the update's 1300 plays no part.
    EXPECT_EQ(answered.updatedAtEpochSeconds, 1150);
    ASSERT_TRUE(answered.replyPreview);
    EXPECT_EQ(answered.replyPreview->text, "First line");
    // The preview lasts 30 days (30 * 86,400 seconds), counted from the answer's completion rather
    // than from the update.
    EXPECT_EQ(answered.replyPreview->expiresAtEpochSeconds, 1150 + 2'592'000);
    EXPECT_EQ(answered.replyPreview->completedAtEpochSeconds, 1150);

    // The same answer reported with another time: the first time wins; a new answer replaces both.
    EXPECT_EQ(one(tracker, thread("idle", CodexFinalResponse{"m1", "First line", 1250}), 1400).updatedAtEpochSeconds, 1150);
    EXPECT_EQ(one(tracker, thread("idle", CodexFinalResponse{"m2", "Next", 1390}), 1400).updatedAtEpochSeconds, 1390);

    // Running: no completion, but the preview stays.
    const CodexTaskSnapshot running = one(tracker, thread("active"), 1500);
    EXPECT_EQ(running.phase, CodexTaskPhase::thinking);
    // With no completion to date it, the snapshot falls back to the listing's update time.
    EXPECT_EQ(running.updatedAtEpochSeconds, 500);
    ASSERT_TRUE(running.replyPreview);
    EXPECT_EQ(running.replyPreview->text, "Next");
}

TEST(ThreadStatusTracker, SystemErrorForgetsTheCompletion)
{
    ThreadStatusTracker tracker;
    const CodexFinalResponse answer{"m1", "Done", 1000};
    one(tracker, thread("idle", answer), 1100);
    EXPECT_EQ(one(tracker, thread("systemError", answer), 1200).phase, CodexTaskPhase::error);
    // The completion goes although the listing still carries the answer.
    EXPECT_EQ(tracker.entries().value("t1").completionID, std::nullopt);
    const CodexTaskSnapshot again = one(tracker, thread("idle", answer), 1300);
    EXPECT_EQ(again.phase, CodexTaskPhase::complete);
    // The same answer completes the thread again, dated by its own 1000 and not by 1300.
    EXPECT_EQ(again.updatedAtEpochSeconds, 1000);
}

TEST(ThreadStatusTracker, PreviewsWithoutDisplayableLineOrValidExpiry)
{
    ThreadStatusTracker tracker;
    one(tracker, thread("idle", CodexFinalResponse{"m1", "Visible", 1000}), 1100);
    EXPECT_TRUE(tracker.entries().value("t1").replyPreview);
    // Only a code fence: no line, and the older preview goes.
    EXPECT_EQ(one(tracker, thread("idle", CodexFinalResponse{"m2", "```\n```", 1000}), 1200).replyPreview, std::nullopt);
    // An expiry beyond the integer range gives no preview and no failure.
    const auto huge = CodexFinalResponse{"m3", "Text", std::numeric_limits<std::int64_t>::max() - 5};
    // Adding the 30 days to a time 5 below the maximum would overflow.
    EXPECT_EQ(one(tracker, thread("idle", huge), 1300).replyPreview, std::nullopt);
    // Here the sum is exactly 0, which does not count as a valid expiry either.
    EXPECT_EQ(one(tracker, thread("idle", CodexFinalResponse{"m4", "Text", -2'592'000}), 1300).replyPreview, std::nullopt);
}

TEST(ThreadStatusTracker, EntriesFollowTheList)
{
    ThreadStatusTracker tracker;
    CodexRuntimeThread other = thread("active");
    other.id = "t2";
    tracker.update({thread("active"), other}, 1000);
    EXPECT_EQ(tracker.entries().size(), 2);
    EXPECT_TRUE(tracker.update({}, 1001).isEmpty());
    EXPECT_TRUE(tracker.entries().isEmpty());
    // Back after dropping out: starts afresh (no transition detected).
    EXPECT_EQ(one(tracker, thread("idle"), 1002).phase, CodexTaskPhase::idle);

    // Listed twice: the second occurrence sees the first one's entry.
    ThreadStatusTracker twice;
    twice.update({thread("notLoaded")}, 1000);
    // Entries change item by item within one update: the active item sets the entry that the idle
    // one is compared with, which makes a completion. Both snapshots are returned, in list order,
    // despite the shared id.
    const auto snapshots = twice.update({thread("active"), thread("idle")}, 1010);
    EXPECT_EQ(snapshots[0].phase, CodexTaskPhase::thinking);
    EXPECT_EQ(snapshots[1].phase, CodexTaskPhase::complete);
}

} // namespace
} // namespace velmora
