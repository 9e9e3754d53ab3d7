// The board's session state resolver and the overlay of resolved threads, on real state databases
// and rollout logs.

#include "VelmoraRelay/coordinator/board_session_state_resolver.h"

#include "codex/codex_test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::execSql;
using testing::finalAnswerLine;
using testing::taskEventLine;
using testing::writeBytes;

constexpr const char* kSchema = testing::kThreadsTableSchema;

// Each test gets a temporary home of its own with a sessions folder and a state database whose
// threads table starts empty. A thread the resolver can look up needs two things, a row in that
// table and the rollout log the row points to; addThread() writes both.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs against a
        // home that could not be created.
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("sessions"));
        execSql(home.filePath(QStringLiteral("state_5.sqlite")), kSchema);
    }
    QString rollout(const QString& id) const { return home.filePath(QStringLiteral("sessions/rollout-%1.jsonl").arg(id)); }
    void addThread(const QString& id, const QByteArray& log)
    {
        // The row's updated_at of 5 equals the default in thread(), so a listed thread and its row
        // agree unless a test passes another time. The id goes into the SQL text as it is and must
        // not hold a single quote.
        execSql(home.filePath(QStringLiteral("state_5.sqlite")),
                QStringLiteral("INSERT INTO threads (id, rollout_path, updated_at, source, cwd, title) "
                               "VALUES ('%1', '%2', 5, 'cli', '/work', '%1');")
                    .arg(id, rollout(id))
                    .toUtf8());
        writeBytes(rollout(id), log);
    }
    static CodexRuntimeThread thread(const QString& id, const QString& status, std::int64_t updatedAt = 5)
    {
        CodexRuntimeThread t;
        t.id = id;
        t.title = id;
        t.statusType = status;
        t.updatedAtEpochSeconds = updatedAt;
        // A start time is set on purpose: tests check that the resolver clears it once the rollout
        // has told the thread's lifecycle.
        t.startedAtEpochSeconds = 3;
        return t;
    }

    QTemporaryDir home;
};

// Three rollouts cover the outcomes: started without an end turns a "notLoaded" thread "active", a
// completed one keeps its status and gains the logged answer, and a completed one without an
// answer keeps what the listing gave.
TEST_F(ResolverTest, RunningRolloutsBecomeActiveAndFinishedOnesGetTheirAnswer)
{
    addThread("running", taskEventLine("task_started") + '\n');
    addThread("done", taskEventLine("task_started") + '\n' + finalAnswerLine("a1", "All done") + '\n'
                          + taskEventLine("task_complete") + '\n');
    addThread("silent", taskEventLine("task_started") + '\n' + taskEventLine("task_complete") + '\n');

    CodexRuntimeThread listedAnswer = thread("silent", "notLoaded");
    listedAnswer.latestFinalResponse = CodexFinalResponse{"listed", "From the listing", 4};
    BoardSessionStateResolver resolver{CodexSessionStateReader(home.path())};
    const QList<CodexRuntimeThread> out = resolver.resolve({thread("running", "notLoaded"), thread("done", "notLoaded"), listedAnswer});

    // Must stop the test when it fails, since the checks below index the list. They also rely on
    // the results coming back in the order of the request.
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].id, "running");
    EXPECT_EQ(out[0].statusType, "active");
    EXPECT_FALSE(out[0].latestFinalResponse);
    EXPECT_FALSE(resolver.finalResponseCache().entries.contains("running")); // active: never read

    EXPECT_EQ(out[1].statusType, "notLoaded");
    ASSERT_TRUE(out[1].latestFinalResponse);
    EXPECT_EQ(out[1].latestFinalResponse->text, "All done");
    EXPECT_FALSE(out[1].startedAtEpochSeconds);

    // A rollout without an answer is cached as read-and-empty; the listed answer is kept.
    CodexRuntimeThread expected = listedAnswer;
    expected.startedAtEpochSeconds.reset(); // the rollout gave its lifecycle
    EXPECT_EQ(out[2], expected);
    // value() gives a default entry for an id that is absent, so the presence check has to come
    // first for the empty response below to mean "read, nothing found".
    ASSERT_TRUE(resolver.finalResponseCache().entries.contains("silent"));
    EXPECT_FALSE(resolver.finalResponseCache().entries.value("silent").response);
}

// The cached answer is tied to the update time of the thread passed in, not to the file's content.
// The database row stays at 5 throughout; passing 6 is enough to cause a second read.
TEST_F(ResolverTest, ReadsARolloutOncePerUpdateTime)
{
    addThread("t", finalAnswerLine("a1", "First") + '\n');
    BoardSessionStateResolver resolver{CodexSessionStateReader(home.path())};
    EXPECT_EQ(resolver.resolve({thread("t", "idle")})[0].latestFinalResponse->text, "First");

    // The rollout changes, the update time does not: the cached answer stands.
    writeBytes(rollout("t"), finalAnswerLine("a2", "Second") + '\n', true);
    EXPECT_EQ(resolver.resolve({thread("t", "idle")})[0].latestFinalResponse->text, "First");
    // A new update time reads it again.
    EXPECT_EQ(resolver.resolve({thread("t", "idle", 6)})[0].latestFinalResponse->text, "Second");
    EXPECT_EQ(resolver.finalResponseCache().entries.value("t").updatedAtEpochSeconds, 6);

    // Every call keeps only the threads it was asked about.
    EXPECT_TRUE(resolver.resolve({}).isEmpty());
    // An empty request therefore clears the cache, so a thread that leaves the listing does not
    // keep its entry.
    EXPECT_TRUE(resolver.finalResponseCache().entries.isEmpty());
}

TEST_F(ResolverTest, CancellationReturnsNothingAndAddsNoEntries)
{
    addThread("t", finalAnswerLine("a1", "First") + '\n');
    // Stop at each of the checks in turn; once stopped, the answer is empty and nothing was cached.
    for (int stopAt = 1; stopAt <= 12; ++stopAt) {
        // A new resolver for each round starts with an empty cache; an entry left by an earlier
        // round would hide whether this one added any.
        BoardSessionStateResolver resolver{CodexSessionStateReader(home.path())};
        int asked = 0;
        // Answers false until call number stopAt and true from then on. With stopAt 3 the answers
        // are false, false, true, which cancels at the third check.
        const auto out = resolver.resolve({thread("t", "idle")}, [&] { return ++asked >= stopAt; });
        // Tells whether the cancellation was reached at all. When the resolver asks fewer than
        // stopAt times, the run finishes normally and must give the full answer, so 12 need not
        // match the exact number of checks.
        if (asked >= stopAt) {
            EXPECT_TRUE(out.isEmpty()) << stopAt;
            EXPECT_TRUE(resolver.finalResponseCache().entries.isEmpty()) << stopAt;
        } else {
            ASSERT_EQ(out.size(), 1) << stopAt;
            EXPECT_EQ(out[0].latestFinalResponse->text, "First");
        }
    }
}

TEST(BoardResolvedThreadOverlay, LaysTheResolvedStateOverUnchangedThreads)
{
    const auto make = [](const QString& id, const QString& status, std::int64_t updatedAt) {
        CodexRuntimeThread t;
        t.id = id;
        t.title = id + QStringLiteral(" listed");
        t.statusType = status;
        t.updatedAtEpochSeconds = updatedAt;
        t.startedAtEpochSeconds = 1;
        t.workingDirectory = QStringLiteral("/listed");
        return t;
    };
    // Differs from the listed thread in title, flags and answer, so the checks can tell which side
    // each field came from.
    CodexRuntimeThread resolved = make("a", "active", 5);
    resolved.title = "resolved title";
    resolved.activeFlags = {"waitingOnApproval"};
    resolved.latestFinalResponse = CodexFinalResponse{"r", "Resolved answer", 5};
    // One resolved thread stands under four keys; the ids are then set to match, since a cached
    // thread carries its own id as well. "e" is left out to cover a thread without a resolution.
    QHash<QString, CodexRuntimeThread> cache{{"a", resolved}, {"b", resolved}, {"c", resolved}, {"d", resolved}};
    cache["b"].id = "b";
    cache["c"].id = "c";
    cache["d"].id = "d";

    CodexRuntimeThread withAnswer = make("d", "idle", 5);
    withAnswer.latestFinalResponse = CodexFinalResponse{"l", "Listed answer", 5};
    // Each thread tests one condition against a cache resolved at time 5: "a" takes the overlay,
    // "b" is already active, "c" has moved on to 6, "d" is idle with its own answer, and "e" has
    // no cached state.
    const QList<CodexRuntimeThread> listed{make("a", "notLoaded", 5), make("b", "active", 5), make("c", "notLoaded", 6),
                                           withAnswer, make("e", "notLoaded", 5)};
    const QList<CodexRuntimeThread> out = BoardSessionStateResolver::overlay(listed, cache);
    ASSERT_EQ(out.size(), 5);
    // Not loaded and unchanged: status, flags and answer from the resolution, the rest as listed.
    EXPECT_EQ(out[0].statusType, "active");
    EXPECT_EQ(out[0].activeFlags, QSet<QString>{"waitingOnApproval"});
    EXPECT_EQ(out[0].title, "a listed");
    EXPECT_EQ(out[0].workingDirectory, "/listed");
    EXPECT_EQ(out[0].latestFinalResponse->text, "Resolved answer");
    // Both sides carry a start time of 1, so an empty value here shows that the overlay clears it
    // instead of copying either one.
    EXPECT_FALSE(out[0].startedAtEpochSeconds);
    EXPECT_EQ(out[1], listed[1]); // listed active
    EXPECT_EQ(out[2], listed[2]); // updated since
    EXPECT_EQ(out[3].statusType, "idle");
    EXPECT_EQ(out[3].latestFinalResponse->text, "Listed answer"); // the listing's own answer wins
    EXPECT_EQ(out[4], listed[4]); // never resolved
}

} // namespace
} // namespace velmora
