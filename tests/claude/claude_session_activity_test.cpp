/*
 * Feeds hand-made hook events to a ClaudeSessionActivity and checks the two maps it keeps, live
 * sessions and end times, with the snapshots built from them. Events enter through apply, which
 * also moves a session from one map to the other when it ends or resumes; prune drops what is too
 * old. The last two tests take snapshot lists instead: one merges transcript sessions with live
 * ones, the other tells equal titles apart. Times are fixed numbers, so limits are met to the
 * second.
 */
#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/claude/claude_session_activity.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

// The title is the last part of the folder: "/w/api" gives "api". Without a folder the event still
// carries the generic title, which apply must not write over the title of a session it already
// knows.
ClaudeHookMetadataEvent activityEvent(const QString& session, std::optional<CodexTaskPhase> phase, std::int64_t at,
                              std::optional<QString> cwd = std::nullopt, std::optional<std::int64_t> startedAt = std::nullopt)
{
    ClaudeHookMetadataEvent e;
    e.sessionID = session;
    e.phase = phase;
    e.receivedAtEpochSeconds = at;
    e.workingDirectory = cwd;
    e.projectTitle = cwd ? cwd->section(u'/', -1) : QStringLiteral("Claude session");
    e.startedAtEpochSeconds = startedAt;
    return e;
}

// An end is a flag on top of an ordinary idle event, so apply has to look at the flag before the
// phase; otherwise the session would stay live as idle.
ClaudeHookMetadataEvent ending(const QString& session, std::int64_t at)
{
    ClaudeHookMetadataEvent e = activityEvent(session, CodexTaskPhase::idle, at);
    e.ended = true;
    return e;
}

// Phase, folder and observation keep their defaults; a test that needs them sets them on the
// result.
CodexTaskSnapshot task(const QString& id, const QString& title, std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = title;
    t.updatedAtEpochSeconds = updatedAt;
    t.provider = AgentProvider::claude;
    return t;
}

QStringList titles(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.title;
    return out;
}

// Both events name the same session. The first leaves a start of kNow - 50; the second, without a
// start, keeps it while the turn goes on (thinking, needs input) and clears it once the turn is
// over (complete, idle).
TEST(ClaudeSessionActivityTest, StartTimeFollowsThePhase)
{
    struct Case {
        const char* name;
        CodexTaskPhase phase;
        std::optional<std::int64_t> startedAt;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"thinking without a start keeps it", CodexTaskPhase::thinking, std::nullopt, kNow - 50},
        {"needs input without a start keeps it", CodexTaskPhase::requiresInput, std::nullopt, kNow - 50},
        {"complete without a start clears it", CodexTaskPhase::complete, std::nullopt, std::nullopt},
        {"idle without a start clears it", CodexTaskPhase::idle, std::nullopt, std::nullopt},
        {"a start of its own replaces it", CodexTaskPhase::complete, kNow - 5, kNow - 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeSessionActivity activity;
        activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow - 50, QStringLiteral("/w/api"), kNow - 50));
        activity.apply(activityEvent("s", c.phase, kNow, std::nullopt, c.startedAt));
        // Checked before the lookups below because operator[] on a non-const Qt map inserts an
        // empty entry for a missing key.
        ASSERT_TRUE(activity.live.contains("s"));
        EXPECT_EQ(activity.live["s"].startedAtEpochSeconds, c.expected);
        EXPECT_EQ(activity.live["s"].phase, c.phase);
        EXPECT_EQ(activity.live["s"].updatedAtEpochSeconds, kNow);
    }
}

TEST(ClaudeSessionActivityTest, EventsWithoutPhaseAndOlderEvents)
{
    ClaudeSessionActivity activity;
    // Unknown session and no phase: nothing.
    activity.apply(activityEvent("s", std::nullopt, kNow, QStringLiteral("/w/api")));
    EXPECT_TRUE(activity.live.isEmpty());

    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow, QStringLiteral("/w/api")));
    // A phase-less event with a folder renames the session but does not move its update time.
    activity.apply(activityEvent("s", std::nullopt, kNow + 30, QStringLiteral("/w/web")));
    EXPECT_EQ(activity.live["s"].title, QStringLiteral("web"));
    EXPECT_EQ(activity.live["s"].workingDirectory, QStringLiteral("/w/web"));
    EXPECT_EQ(activity.live["s"].updatedAtEpochSeconds, kNow);
    EXPECT_EQ(activity.live["s"].phase, CodexTaskPhase::thinking);

    // One second older than the last update: ignored.
    activity.apply(activityEvent("s", CodexTaskPhase::error, kNow - 1, QStringLiteral("/w/old")));
    // Neither the phase nor the title of the late event gets through, although its folder would
    // have given "old".
    EXPECT_EQ(activity.live["s"].phase, CodexTaskPhase::thinking);
    EXPECT_EQ(activity.live["s"].title, QStringLiteral("web"));

    // An event without a folder keeps title and folder.
    activity.apply(activityEvent("s", CodexTaskPhase::complete, kNow + 40));
    // The event itself carried the title "Claude session"; the missing folder is what tells apply
    // to leave "web" alone.
    EXPECT_EQ(activity.live["s"].title, QStringLiteral("web"));
    EXPECT_EQ(activity.live["s"].phase, CodexTaskPhase::complete);
}

TEST(ClaudeSessionActivityTest, EndAndResume)
{
    ClaudeSessionActivity activity;
    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow, QStringLiteral("/w/api")));
    // The end takes the session out of live and keeps its time, kNow + 10, under the same
    // identifier in ended.
    activity.apply(ending("s", kNow + 10));
    EXPECT_FALSE(activity.live.contains("s"));
    EXPECT_EQ(activity.ended.value("s"), kNow + 10);

    // A phase-less event does not bring it back; one with a phase does, and clears the end.
    activity.apply(activityEvent("s", std::nullopt, kNow + 20, QStringLiteral("/w/api")));
    EXPECT_FALSE(activity.live.contains("s"));
    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow + 30));
    EXPECT_TRUE(activity.live.contains("s"));
    EXPECT_FALSE(activity.ended.contains("s"));
    // A new record starts idle-titled from the event that made it.
    EXPECT_EQ(activity.live["s"].title, QStringLiteral("Claude session"));
}

// What an ended session leaves: finished work when it had worked (complete when its turn had
// ended, in error when it ended in the middle of one or after a failure), nothing when it never
// left idle or ended out of sight.
TEST(ClaudeSessionActivityTest, AnEndedSessionThatWorkedStaysFinished)
{
    struct Case {
        const char* name;
        // An empty list means that the end is the first event seen for the session.
        std::vector<std::optional<CodexTaskPhase>> before; // phases of the events before the end
        std::optional<CodexTaskPhase> outcome;             // none: nothing finished is left
    };
    // The last phase alone cannot decide the outcome: "opened and closed" and "ended after its
    // answer" both end on idle, yet only the second leaves finished work. The activity has to
    // remember that the session once left idle.
    const std::vector<Case> cases{
        {"prompt, answer, end (claude -p)", {CodexTaskPhase::idle, CodexTaskPhase::thinking, CodexTaskPhase::idle}, CodexTaskPhase::complete},
        {"ended while working (killed before it answered)", {CodexTaskPhase::thinking}, CodexTaskPhase::error},
        {"ended waiting for input", {CodexTaskPhase::requiresInput}, CodexTaskPhase::error},
        {"ended after its answer", {CodexTaskPhase::thinking, CodexTaskPhase::idle}, CodexTaskPhase::complete},
        {"ended after a failure", {CodexTaskPhase::thinking, CodexTaskPhase::error}, CodexTaskPhase::error},
        {"opened and closed", {CodexTaskPhase::idle}, std::nullopt},
        {"ended out of sight", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeSessionActivity activity;
        // The events come one second apart, at most at kNow, kNow + 1 and kNow + 2, so the end at
        // kNow + 30 is newer than all of them and is not dropped as late.
        std::int64_t at = kNow;
        for (const auto& phase : c.before)
            activity.apply(activityEvent("s", phase, at++, QStringLiteral("/w/api"), std::optional<std::int64_t>(kNow)));
        activity.apply(ending("s", kNow + 30));
        EXPECT_FALSE(activity.live.contains("s"));
        // The end is recorded in every case, also when no finished work is left, so ended may hold
        // more sessions than finishedSnapshots returns.
        EXPECT_TRUE(activity.ended.contains("s"));
        const QList<CodexTaskSnapshot> finished = activity.finishedSnapshots();
        if (!c.outcome) {
            EXPECT_TRUE(finished.isEmpty());
            continue;
        }
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished[0].id, QStringLiteral("claude:s"));
        EXPECT_EQ(finished[0].title, QStringLiteral("api"));
        EXPECT_EQ(finished[0].workingDirectory, QStringLiteral("/w/api"));
        EXPECT_EQ(finished[0].phase, *c.outcome);
        // The time is that of the end, not of the last working event.
        EXPECT_EQ(finished[0].updatedAtEpochSeconds, kNow + 30);
        // The earlier events gave a start of kNow; a finished session no longer shows one.
        EXPECT_EQ(finished[0].startedAtEpochSeconds, std::nullopt);
        // No observation: its status stays known long after the end.
        EXPECT_EQ(finished[0].observation, std::nullopt);
        // This asks 2970 seconds after the end. A live snapshot's observation runs for only 60
        // seconds, so carrying one over would not do here.
        EXPECT_FALSE(finished[0].isStatusUnknown(kNow + 3000));
    }

    // A session that resumes is live again and no longer finished; one an hour past its end goes.
    ClaudeSessionActivity activity;
    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow));
    activity.apply(ending("s", kNow + 10));
    ASSERT_EQ(activity.finishedSnapshots().size(), 1);
    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow + 20));
    EXPECT_TRUE(activity.finishedSnapshots().isEmpty());
    activity.apply(ending("s", kNow + 30));
    // The hour counts from the second end, at kNow + 30: 3599 seconds later the session stays, at
    // 3600 it goes. Counted from the first end, at kNow + 10, it would already be 3619 seconds old
    // here and gone.
    activity.prune(kNow + 30 + 3599);
    EXPECT_EQ(activity.finishedSnapshots().size(), 1);
    activity.prune(kNow + 30 + 3600);
    EXPECT_TRUE(activity.finishedSnapshots().isEmpty());
    // The end time leaves together with the finished snapshot.
    EXPECT_FALSE(activity.ended.contains("s"));
}

TEST(ClaudeSessionActivityTest, PruningByAgeAndCount)
{
    ClaudeSessionActivity activity;
    // The sessions are written straight into the map, so their ages are exact: 3600 seconds for
    // "old", which is dropped, 3599 for "edge", which is kept. "future" has a negative age and
    // must not count as old.
    for (const auto& [name, at] : {std::pair{"old", kNow - 3600}, {"edge", kNow - 3599}, {"future", kNow + 5000}}) {
        ClaudeObservedSession session;
        session.sessionID = QString::fromLatin1(name);
        session.updatedAtEpochSeconds = at;
        activity.live.insert(session.sessionID, session);
    }
    activity.ended.insert("gone", kNow - 3600);
    activity.ended.insert("kept", kNow - 3599);
    activity.prune(kNow);
    EXPECT_FALSE(activity.live.contains("old"));
    EXPECT_TRUE(activity.live.contains("edge"));
    EXPECT_TRUE(activity.live.contains("future"));
    EXPECT_FALSE(activity.ended.contains("gone"));
    EXPECT_TRUE(activity.ended.contains("kept"));

    // At most 200 each: the newest, and among equal times the identifiers that sort first.
    ClaudeSessionActivity crowded;
    // Each map is offered 201 entries, one at kNow + 1 and 200 at kNow. Nothing here calls prune,
    // so apply itself has to hold the limit.
    crowded.apply(activityEvent("newest", CodexTaskPhase::thinking, kNow + 1));
    crowded.apply(ending("ended-newest", kNow + 1));
    for (int i = 0; i < 200; ++i) {
        // Three digits with leading zeros make the text order equal the number order: "s002" sorts
        // before "s010".
        crowded.apply(activityEvent(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), CodexTaskPhase::thinking, kNow));
        crowded.apply(ending(QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')), kNow));
    }
    ASSERT_EQ(crowded.live.size(), 200);
    ASSERT_EQ(crowded.ended.size(), 200);
    EXPECT_TRUE(crowded.live.contains("newest"));
    EXPECT_TRUE(crowded.live.contains("s198"));
    // "s199" arrived last and is still the one dropped: among equal times the identifier decides,
    // not the order of arrival. With "newest" kept, 199 places remain, for "s000" to "s198".
    EXPECT_FALSE(crowded.live.contains("s199"));
    EXPECT_TRUE(crowded.ended.contains("ended-newest"));
    EXPECT_FALSE(crowded.ended.contains("e199"));
}

TEST(ClaudeSessionActivityTest, LiveSnapshots)
{
    ClaudeSessionActivity activity;
    activity.apply(activityEvent("s", CodexTaskPhase::thinking, kNow, QStringLiteral("/w/api"), kNow - 3));
    activity.apply(activityEvent("z", CodexTaskPhase::idle, kNow, std::nullopt, 0));
    QList<CodexTaskSnapshot> snapshots = activity.liveSnapshots();
    // Sorted here so that the checks by index do not depend on the order in which liveSnapshots
    // returns the sessions.
    std::sort(snapshots.begin(), snapshots.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    ASSERT_EQ(snapshots.size(), 2);
    const CodexTaskSnapshot& s = snapshots[0];
    EXPECT_EQ(s.id, QStringLiteral("claude:s"));
    EXPECT_EQ(s.title, QStringLiteral("api"));
    EXPECT_EQ(s.phase, CodexTaskPhase::thinking);
    EXPECT_EQ(s.provider, AgentProvider::claude);
    // The observation starts at the last update and ends 60 seconds later.
    EXPECT_EQ(s.observation, (AgentTaskObservation{kNow, kNow + 60}));
    EXPECT_EQ(s.startedAtEpochSeconds, kNow - 3);
    EXPECT_EQ(s.workingDirectory, QStringLiteral("/w/api"));
    EXPECT_FALSE(s.replyPreview);
    // A start time of 0 is none.
    EXPECT_FALSE(snapshots[1].startedAtEpochSeconds);
}

TEST(ClaudeSessionActivityTest, MergeKeepsTranscriptTitlesAndLivePhases)
{
    CodexTaskSnapshot transcript = task("claude:s1", "Refactor parser", kNow - 100);
    transcript.workingDirectory = QStringLiteral("/w/from-transcript");
    CodexTaskSnapshot other = task("claude:s2", "docs", kNow - 50);

    ClaudeSessionActivity activity;
    // This event has no folder, so the merged task must keep the one from the transcript. Its
    // time, kNow, is newer than the transcript's kNow - 100.
    activity.apply(activityEvent("s1", CodexTaskPhase::thinking, kNow, std::nullopt, kNow - 2));
    // No transcript exists for this session; it must appear in the merged list from its hook
    // events alone.
    activity.apply(activityEvent("s3", CodexTaskPhase::complete, kNow - 50, QStringLiteral("/w/zeta")));

    // The transcripts bring s1 and s2, the hooks s1 and s3. s1 is joined by identifier into one
    // task, which leaves three.
    const QList<CodexTaskSnapshot> merged = mergeClaudeSessions({transcript, other}, activity.liveSnapshots());
    ASSERT_EQ(merged.size(), 3);
    // By its transcript time s1 would be the oldest; the live time of kNow puts it first, because
    // the list is sorted by the merged times, newest first.
    EXPECT_EQ(merged[0].id, QStringLiteral("claude:s1"));
    EXPECT_EQ(merged[0].title, QStringLiteral("Refactor parser"));
    EXPECT_EQ(merged[0].phase, CodexTaskPhase::thinking);
    EXPECT_EQ(merged[0].updatedAtEpochSeconds, kNow);
    EXPECT_EQ(merged[0].observation, (AgentTaskObservation{kNow, kNow + 60}));
    EXPECT_EQ(merged[0].workingDirectory, QStringLiteral("/w/from-transcript"));
    EXPECT_EQ(merged[0].startedAtEpochSeconds, kNow - 2);
    // Equal times: identifiers ascending.
    EXPECT_EQ(merged[1].id, QStringLiteral("claude:s2"));
    // Without a transcript the title comes from the folder, "/w/zeta".
    EXPECT_EQ(merged[2].id, QStringLiteral("claude:s3"));
    EXPECT_EQ(merged[2].title, QStringLiteral("zeta"));
}

TEST(ClaudeSessionActivityTest, DuplicateTitlesGetTheSessionPrefix)
{
    // The suffix is at most four characters of the identifier after "claude:", so "1a2b3c" gives
    // "1a2b". "x:" gives just "x", and ":::" leaves nothing usable, so that title stays as it is.
    // "web" occurs once and gets no suffix.
    const QList<CodexTaskSnapshot> tasks = {
        task("claude:1a2b3c", "api", kNow), task("claude:9f8e7d", "api", kNow - 1), task("claude:55aa", "web", kNow - 2),
        task("claude:x:", "dup", kNow - 3), task(":::", "dup", kNow - 4)};
    EXPECT_EQ(titles(disambiguateClaudeTitles(tasks)),
              (QStringList{"api · 1a2b", "api · 9f8e", "web", "dup · x", "dup"}));
    // Only titles within the given list count: with the second "api" left out, the first needs no
    // suffix.
    EXPECT_EQ(titles(disambiguateClaudeTitles({tasks[0], tasks[2]})), (QStringList{"api", "web"}));
}

} // namespace
} // namespace velmora
