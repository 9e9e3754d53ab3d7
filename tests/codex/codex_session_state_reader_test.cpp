/*
 * Runs the reader of a Codex home against real files in a temporary directory: a SQLite state
 * database, rollout logs and a global state JSON. A test lays out rows and files through the
 * shared fixture, asks a CodexSessionStateReader for an answer, and often changes a file and asks
 * again. The order of calls within a test matters, because lifecycleStates carries cursors and
 * knowledge of server turns from one call to the next. Later tests hand that knowledge from reader
 * to reader through a file, and put damaged, absent or non-regular files where the reader looks.
 */
#include "VelmoraRelay/codex/codex_session_state_reader.h"

#include "codex_test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

using testing::execSql;
using testing::finalAnswerLine;
using testing::taskEventLine;
using testing::writeBytes;

constexpr const char* kSchema = testing::kThreadsTableSchema;

// GoogleTest builds a new fixture object per test, so the home directory and what is written there
// are not shared between tests. No database is created here: a test that wants one runs kSchema
// itself, which lets the missing-database test start without one.
class SessionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // invalid home path.
        ASSERT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath(QStringLiteral("sessions"));
        QDir(m_home.path()).mkpath(QStringLiteral("work/repo"));
        // This is a path and not yet a file; the first execSql on it creates the database.
        db = m_home.filePath(QStringLiteral("state_5.sqlite"));
    }

    // The rollout_path column and the log files the tests write both take their path from here, so
    // they agree. A thread whose rollout is missing is made by adding the row and leaving out the
    // writeBytes.
    QString rollout(const QString& id) const { return m_home.filePath(QStringLiteral("sessions/rollout-%1.jsonl").arg(id)); }
    // Canonical, so the path stays the same when links above the temporary directory are resolved;
    // the tests compare it as a string with working directories and with the keys of threadTitles.
    QString repo() const { return QDir(m_home.path()).canonicalPath() + QStringLiteral("/work/repo"); }

    // A null name is stored as SQL NULL, whereas "" is stored as an empty string; tests use both.
    // The row is written whether or not a rollout file exists.
    void addThread(const QString& id, const QString& cwd, const QString& title, const QString& name = {},
                   int archived = 0, const QString& source = QStringLiteral("cli"), qint64 updatedAt = 1'700'000'000,
                   const QString& preview = {})
    {
        // Each arg call fills the lowest-numbered markers still left, so the calls must follow the
        // marker order. Values go into the statement as they are, so test data must not contain
        // single quotes or text such as %7.
        const QString sql = QStringLiteral("INSERT INTO threads (id, rollout_path, updated_at, source, cwd, title, archived, "
                                           "preview, name) VALUES ('%1', '%2', %3, '%4', '%5', '%6', %7, '%8', %9);")
                                .arg(id, rollout(id))
                                .arg(updatedAt)
                                .arg(source, cwd, title)
                                .arg(archived)
                                .arg(preview, name.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(name));
        execSql(db, sql.toUtf8());
    }

    void writeGlobalState(const QByteArray& json) { writeBytes(m_home.filePath(QStringLiteral(".codex-global-state.json")), json); }

    // The fixed times 5 and 3 are there to be recognised: a start time of 3 in an answer shows
    // that the reader left the thread alone, and an absent one that it applied the rollout.
    CodexRuntimeThread thread(const QString& id, const QString& status) const
    {
        CodexRuntimeThread t;
        t.id = id;
        t.title = id;
        t.statusType = status;
        t.updatedAtEpochSeconds = 5;
        t.startedAtEpochSeconds = 3;
        return t;
    }

    QTemporaryDir m_home;
    QString db;
};

TEST_F(SessionStateTest, RolloutPathsAndFinalResponses)
{
    execSql(db, kSchema);
    addThread("t1", repo(), "One");
    addThread("t2", repo(), "Two");
    addThread("t3", repo(), "Three"); // its rollout file is missing
    // Two final answers in one log, in file order; the expectations below show that the last one,
    // a2, is the answer given.
    writeBytes(rollout("t1"), finalAnswerLine("a1", "First answer") + '\n' + finalAnswerLine("a2", "Second answer") + '\n');
    writeBytes(rollout("t2"), taskEventLine("task_started") + '\n');

    CodexSessionStateReader reader(m_home.path());
    // Two paths for three ids: t3 counts although its file is missing, because the path comes from
    // the database row, while "unknown" has no row.
    const auto paths = reader.rolloutPaths({"t1", "t3", "unknown"});
    EXPECT_EQ(paths.size(), 2);
    EXPECT_EQ(paths.value("t1"), rollout("t1"));
    EXPECT_FALSE(paths.contains("unknown"));

    // Only t1 can answer: t2's log holds a task start but no final answer, and t3 has no log.
    const auto answers = reader.finalResponses({"t1", "t2", "t3"}, 2'097'152, false);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.value("t1").id, "a2");
    EXPECT_EQ(answers.value("t1").text, "Second answer");

    int asked = 0;
    EXPECT_TRUE(reader.finalResponses({"t1", "t2"}, 0, true, [&] { return ++asked >= 1; }).isEmpty());
}

TEST_F(SessionStateTest, LifecycleStatesCorrectNotLoadedThreadsFromTheirRollouts)
{
    execSql(db, kSchema);
    // "gone" gets a row but no rollout file; "nopath", in the input below, does not even get a
    // row.
    for (const char* id : {"idle", "running", "loaded", "gone"})
        addThread(id, repo(), id);
    writeBytes(rollout("idle"), taskEventLine("task_started") + '\n' + taskEventLine("task_complete") + '\n');
    writeBytes(rollout("running"), taskEventLine("task_started") + '\n');
    writeBytes(rollout("loaded"), taskEventLine("task_complete") + '\n');

    CodexSessionStateReader reader(m_home.path());
    const QList<CodexRuntimeThread> input{thread("idle", "notLoaded"), thread("running", "notLoaded"),
                                          thread("loaded", "active"), thread("gone", "notLoaded"),
                                          thread("nopath", "notLoaded")};
    // "idle" ends with task_complete and stays notLoaded, while "running" ends with task_started
    // and becomes active. Both lose the start time of 3 that went in, which shows that the rollout
    // was consulted even where the status did not change.
    QList<CodexRuntimeThread> out = reader.lifecycleStates(input);
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out[0].statusType, "notLoaded");
    EXPECT_EQ(out[0].startedAtEpochSeconds, std::nullopt);
    EXPECT_EQ(out[1].statusType, "active");
    EXPECT_EQ(out[1].startedAtEpochSeconds, std::nullopt);
    EXPECT_EQ(out[2], input[2]); // loaded in the app-server: never changed
    EXPECT_EQ(out[3], input[3]); // rollout missing: unchanged, no cursor
    EXPECT_EQ(out[4], input[4]);
    // The two cursors belong to "idle" and "running". "loaded" was not notLoaded, so its log was
    // not followed, and the other two had no log to read.
    EXPECT_EQ(reader.lifecycleCursors().keys().size(), 2);
    EXPECT_FALSE(reader.lifecycleCursors().contains("gone"));

    // The running turn ends: only the appended line is read.
    writeBytes(rollout("running"), taskEventLine("task_complete") + '\n', true);
    out = reader.lifecycleStates(input);
    EXPECT_EQ(out[1].statusType, "notLoaded");

    // An empty list keeps the cursors; a list without a thread drops its cursor.
    reader.lifecycleStates({});
    EXPECT_EQ(reader.lifecycleCursors().size(), 2);
    reader.lifecycleStates({thread("idle", "notLoaded")});
    EXPECT_EQ(reader.lifecycleCursors().keys(), QList<QString>{"idle"});

    // Copies keep their own cursors.
    CodexSessionStateReader copy = reader;
    copy.lifecycleStates({thread("running", "notLoaded")});
    EXPECT_TRUE(copy.lifecycleCursors().contains("running"));
    EXPECT_FALSE(reader.lifecycleCursors().contains("running"));

    // Cancelled: threads pass unchanged, cursors already advanced stay.
    const auto cancelled = reader.lifecycleStates({thread("running", "notLoaded")}, [] { return true; });
    EXPECT_EQ(cancelled[0].statusType, "notLoaded");
    // The status alone would prove nothing, since this turn has completed and reads as notLoaded
    // anyway. The start time does: an uncancelled pass would have cleared it, as it did for out[1]
    // above.
    EXPECT_EQ(cancelled[0].startedAtEpochSeconds, 3);
}

// A log that ends with task_started normally means a running turn. The exception checked here is a
// thread the reader has seen loaded in a server and later sees as notLoaded: its turn counts as
// ended although the log never says so.
TEST_F(SessionStateTest, ATurnThatEndedWithItsServerIsNotTakenForRunningByItsRollout)
{
    execSql(db, kSchema);
    for (const char* id : {"lost", "elsewhere", "resumed"})
        addThread(id, repo(), id);
    // Each rollout ends with the start of a turn that never wrote its end.
    for (const char* id : {"lost", "elsewhere", "resumed"})
        writeBytes(rollout(id), taskEventLine("task_started") + '\n');

    // The first server runs "lost" and "resumed"; "elsewhere" runs in a Codex of its own.
    CodexSessionStateReader reader(m_home.path());
    // The result is ignored; the call is made for what the reader learns from it. It notes "lost"
    // and "resumed" as run by the server, but not "elsewhere", which comes in as notLoaded.
    reader.lifecycleStates({thread("lost", "active"), thread("resumed", "active"), thread("elsewhere", "notLoaded")});

    // The server is gone; the next one has not loaded any of them.
    const QList<CodexRuntimeThread> notLoaded{thread("lost", "notLoaded"), thread("resumed", "notLoaded"),
                                              thread("elsewhere", "notLoaded")};
    QList<CodexRuntimeThread> out = reader.lifecycleStates(notLoaded);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].statusType, "notLoaded") << "a turn that ended with its server shows as running";
    EXPECT_EQ(out[1].statusType, "notLoaded");
    EXPECT_EQ(out[2].statusType, "active") << "a turn run by another Codex is still read from its rollout";
    EXPECT_EQ(reader.endedTurnThreads(), (QSet<QString>{"lost", "resumed"}));

    // Later listings and a listing without the thread keep it ended; a turn started since counts.
    writeBytes(rollout("resumed"), taskEventLine("task_complete") + '\n' + taskEventLine("task_started") + '\n', true);
    // This listing leaves out "lost" and "resumed". Cursors are dropped in such a case, but the
    // note that a turn ended must survive, or "lost" would read as active again in the next call.
    reader.lifecycleStates({thread("elsewhere", "notLoaded")});
    out = reader.lifecycleStates(notLoaded);
    EXPECT_EQ(out[0].statusType, "notLoaded");
    // "resumed" has a task_started written after the point where its turn was taken as ended, so
    // the log is believed again and the thread leaves the ended set.
    EXPECT_EQ(out[1].statusType, "active");
    EXPECT_EQ(reader.endedTurnThreads(), QSet<QString>{"lost"});

    // The reader of the next connection to the same home takes this over (a fresh one knows
    // nothing of the server that ran the turn); one of another home does not.
    EXPECT_EQ(CodexSessionStateReader(m_home.path()).lifecycleStates({thread("lost", "notLoaded")}).value(0).statusType, "active");
    CodexSessionStateReader next(m_home.path());
    // Has to come before the first listing: without it, a new reader takes the unfinished log at
    // its word and answers active, as the line above this block shows.
    next.carryServerTurns(reader);
    EXPECT_EQ(next.lifecycleStates({thread("lost", "notLoaded")}).value(0).statusType, "notLoaded");
    QTemporaryDir otherHome;
    CodexSessionStateReader foreign(otherHome.path());
    foreign.carryServerTurns(reader);
    EXPECT_TRUE(foreign.endedTurnThreads().isEmpty());

    // A server that runs the thread again makes it an ordinary one.
    next.lifecycleStates({thread("lost", "active")});
    // Seeing the thread loaded is enough to clear its ended mark; the log has not changed.
    EXPECT_TRUE(next.endedTurnThreads().isEmpty());
}

// The same rule as in the test before, but across runs of the program, with the knowledge kept in
// a file. The blocks build on each other: each reads what earlier ones left in the memory file and
// in the rollouts, so they cannot be reordered.
TEST_F(SessionStateTest, ATurnRunningWhenTheProgramWasKilledHasEndedInTheNextRun)
{
    execSql(db, kSchema);
    for (const char* id : {"lost", "cut", "resumed", "elsewhere"})
        addThread(id, repo(), id);
    for (const char* id : {"lost", "cut", "resumed", "elsewhere"})
        writeBytes(rollout(id), taskEventLine("task_started") + '\n');
    QTemporaryDir support;
    // The "velmora" folder does not exist yet, so saving has to create it as well as the file; the
    // stat below fails if it does not.
    const QString memoryPath = support.filePath(QStringLiteral("velmora/codex-server-turns.json"));
    // Each run of the program has a memory of its own over the same file.
    const auto run = [&] {
        // Reader and memory are both built anew on each call, so nothing passes from one run to
        // the next except through the file.
        CodexSessionStateReader reader(m_home.path());
        reader.rememberServerTurnsIn(std::make_shared<CodexServerTurnMemory>(memoryPath));
        return reader;
    };
    // Joins the threads into one string such as "lost=notLoaded cut=active", so a single failed
    // expectation shows the state of the whole list.
    const auto statuses = [](const QList<CodexRuntimeThread>& threads) {
        QStringList answer;
        for (const CodexRuntimeThread& t : threads)
            answer << t.id + QLatin1Char('=') + t.statusType;
        return answer.join(u' ').toStdString();
    };

    // The first run's server runs three of them; the program is killed with it (nothing is shut down).
    {
        CodexSessionStateReader first = run();
        first.lifecycleStates({thread("lost", "active"), thread("cut", "active"), thread("resumed", "active"),
                               thread("elsewhere", "notLoaded")});
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(memoryPath).constData(), &st), 0) << "nothing was kept";
    // The mask drops the file type and keeps the permission and special bits, so 0600 means read
    // and write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The next run's server has loaded none of them; their rollouts still end with the start.
    const QList<CodexRuntimeThread> notLoaded{thread("lost", "notLoaded"), thread("cut", "notLoaded"),
                                              thread("resumed", "notLoaded"), thread("elsewhere", "notLoaded")};
    {
        CodexSessionStateReader second = run();
        // "elsewhere" has the same log as the others, but the first server did not run it, so its
        // open turn still counts as running.
        EXPECT_EQ(statuses(second.lifecycleStates(notLoaded)),
                  "lost=notLoaded cut=notLoaded resumed=notLoaded elsewhere=active");
        // Meanwhile a turn of "resumed" starts, and one of "cut" is half written.
        writeBytes(rollout("resumed"), taskEventLine("task_complete") + '\n' + taskEventLine("task_started") + '\n', true);
        // The first 40 bytes end just after the timestamp's comma, before the event type, and
        // there is no newline. Such an unfinished line must not count as a new turn, so "cut"
        // stays notLoaded.
        writeBytes(rollout("cut"), taskEventLine("task_started").left(40), true);
        EXPECT_EQ(statuses(second.lifecycleStates(notLoaded)),
                  "lost=notLoaded cut=notLoaded resumed=active elsewhere=active");
    }

    // A run after that still knows the lost turn ended; the line written since counts whole.
    writeBytes(rollout("cut"), taskEventLine("task_started").mid(40) + '\n', true);
    {
        // The rest of the line was added between the runs. This run has to read it from its
        // beginning: had the kept position moved past the first half, the remainder alone would
        // not be a valid event and "cut" would stay notLoaded.
        CodexSessionStateReader third = run();
        EXPECT_EQ(statuses(third.lifecycleStates(notLoaded)), "lost=notLoaded cut=active resumed=active elsewhere=active");
        // A server that runs "lost" again makes it an ordinary thread.
        third.lifecycleStates({thread("lost", "idle")});
    }
    EXPECT_EQ(statuses(run().lifecycleStates({thread("lost", "notLoaded")})), "lost=active");

    // What one Codex home's reader keeps is not another's, and does not take the first one's away.
    QTemporaryDir otherHome;
    // Both homes share one memory file and a thread id. Entries are told apart by the path of the
    // state database, so saving for one home must leave the other's entry in place.
    CodexSessionStateReader foreign(otherHome.path());
    foreign.rememberServerTurnsIn(std::make_shared<CodexServerTurnMemory>(memoryPath));
    foreign.lifecycleStates({thread("lost", "active")});
    CodexSessionStateReader fourth = run();
    fourth.lifecycleStates({thread("cut", "active")});
    EXPECT_EQ(statuses(run().lifecycleStates({thread("cut", "notLoaded")})), "cut=notLoaded");
    // Reads the file afresh after the reader of the first home has saved, so it shows what is on
    // disk and not what the foreign reader still holds.
    CodexServerTurnMemory reread(memoryPath);
    EXPECT_EQ(reread.turns(foreign.stateDatabasePath()).running, QSet<QString>{"lost"});
}

// With nothing usable remembered, the unfinished log decides and the answer is active. A notLoaded
// answer would mean that damaged content was believed.
TEST_F(SessionStateTest, AServerTurnMemoryThatCannotBeReadCountsAsEmpty)
{
    execSql(db, kSchema);
    addThread("t", repo(), "t");
    writeBytes(rollout("t"), taskEventLine("task_started") + '\n');
    QTemporaryDir support;
    const QString memoryPath = support.filePath(QStringLiteral("codex-server-turns.json"));
    // Taken from a reader so that the last case names this very home. That entry is therefore
    // looked up, and it is its contents that must be rejected: a number and an empty id under
    // "running", and an offset of -1 for "t".
    const QByteArray stateDatabase = QFile::encodeName(CodexSessionStateReader(m_home.path()).stateDatabasePath());
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        R"({"databases":{"x":1}})",
        R"({"databases":[{"stateDatabase":")" + stateDatabase + R"(","running":[7,""],"ended":[{"thread":"t","offset":-1}]}]})",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        writeBytes(memoryPath, bytes);
        CodexSessionStateReader reader(m_home.path());
        reader.rememberServerTurnsIn(std::make_shared<CodexServerTurnMemory>(memoryPath));
        EXPECT_EQ(reader.lifecycleStates({thread("t", "notLoaded")}).value(0).statusType, "active");
    }
    // A folder where the file should be is refused; nothing is kept, nothing fails.
    QFile::remove(memoryPath);
    // Puts a directory at the file's path, so the memory can be neither read nor written there.
    ASSERT_TRUE(QDir().mkpath(memoryPath));
    CodexSessionStateReader reader(m_home.path());
    reader.rememberServerTurnsIn(std::make_shared<CodexServerTurnMemory>(memoryPath));
    reader.lifecycleStates({thread("t", "active")});
    // The reader still knows within its own lifetime that it saw "t" active, so the turn counts as
    // ended even though nothing could be saved.
    EXPECT_EQ(reader.lifecycleStates({thread("t", "notLoaded")}).value(0).statusType, "notLoaded");
}

TEST_F(SessionStateTest, PinnedThreadOrderFromTheGlobalState)
{
    // Pinned a, b, c; local id x stands for c; the sidebar lists x and a, and b without the prefix.
    writeGlobalState(R"({
        "pinned-thread-ids": ["a", "b", "c", "a"],
        "electron-persisted-atom-state": {
            "thread-client-id-v1:local%3Ax": "c",
            "thread-client-id-v1:local%zz": "b",
            "thread-client-id-v1:remote:y": "b",
            "unified-sidebar-pinned-order-v1": ["codex:thread:local:x", "codex:thread:local:a", "b"]
        }
    })");
    CodexSessionStateReader reader(m_home.path());
    // "local%3Ax" decodes to "local:x", which maps to c, so the sidebar's x, a, b become c, a, b.
    // The sidebar order wins over the pinned list, and the second "a" in that list adds nothing.
    EXPECT_EQ(reader.pinnedThreadIDs(), QStringList({"c", "a", "b"}));

    writeGlobalState(R"({"pinned-thread-ids": ["b", "a", "b"]})");
    // Without a sidebar order the pinned list's own order stands, and the repeated "b" keeps its
    // first place.
    EXPECT_EQ(reader.pinnedThreadIDs(), QStringList({"b", "a"}));
    writeGlobalState(R"({"pinned-thread-ids": ["a", 3]})");
    // One entry that is not a string makes the whole answer absent instead of shortening it, so a
    // caller can tell an unreadable list from an empty one.
    EXPECT_EQ(reader.pinnedThreadIDs(), std::nullopt);
    writeGlobalState(R"(["a"])");
    EXPECT_EQ(reader.pinnedThreadIDs(), std::nullopt);
    writeGlobalState("{not json");
    EXPECT_EQ(reader.pinnedThreadIDs(), std::nullopt);
}

TEST_F(SessionStateTest, PinnedThreadsSkipArchivedAndForeignSources)
{
    execSql(db, kSchema);
    addThread("p1", repo(), "Title one", "Named one");
    addThread("p2", repo(), "Archived", {}, 1);
    addThread("p3", repo(), "From exec", {}, 0, "exec");
    addThread("p3s", repo(), "From a sub-agent", {}, 0, "subAgent");
    addThread("p4", repo(), "", "", 0, "vscode", 1'700'000'444);
    addThread("p5", repo(), "", {}, 0, "appServer", 1'700'000'555, "  preview text ");
    QStringList ids{"p1", "p2", "missing", "p3", "p3s", "p4", "p5"};
    // More threads than the limit of 16, each with a title of 100 characters, to reach both the
    // cut of the list and the cut of the title.
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        addThread(id, repo(), QString(100, QLatin1Char('x')));
        ids.append(id);
    }
    QStringList quoted;
    for (const QString& id : ids)
        quoted.append(QLatin1Char('"') + id + QLatin1Char('"'));
    writeGlobalState(QStringLiteral("{\"pinned-thread-ids\": [%1]}").arg(quoted.join(',')).toUtf8());

    CodexSessionStateReader reader(m_home.path());
    // p2 is archived, "missing" has no row and p3s belongs to a sub-agent. That leaves p1, p3, p4
    // and p5 plus m00 to m11, which makes 16: skipped ids do not use up the limit.
    const QList<CodexRuntimeThread> pinned = reader.pinnedThreads(16);
    ASSERT_EQ(pinned.size(), 16);
    EXPECT_EQ(pinned[0].id, "p1");
    // A name goes before the title. p4 has an empty name, title and preview and falls back to a
    // fixed text; p5 has only a preview, which is then used.
    EXPECT_EQ(pinned[0].title, "Named one");
    EXPECT_EQ(pinned[0].statusType, "notLoaded");
    EXPECT_EQ(pinned[0].workingDirectory, repo());
    // A `codex exec` run is listed like an interactive thread; a sub-agent's thread is not.
    EXPECT_EQ(pinned[1].id, "p3");
    EXPECT_EQ(pinned[1].title, "From exec");
    EXPECT_EQ(pinned[2].id, "p4");
    EXPECT_EQ(pinned[2].title, "Codex task");
    EXPECT_EQ(pinned[2].updatedAtEpochSeconds, 1'700'000'444);
    EXPECT_EQ(pinned[3].title, "  preview text "); // the database's text, cut only
    EXPECT_EQ(pinned[4].id, "m00");
    EXPECT_EQ(pinned[4].title.size(), 72);
    EXPECT_EQ(pinned[15].id, "m11");
    EXPECT_TRUE(reader.pinnedThreads(0).isEmpty());

    // Without "cwd" the working directory is absent; without "source" the statement fails.
    QFile::remove(db);
    execSql(db, "CREATE TABLE threads (id TEXT, rollout_path TEXT, updated_at INTEGER, source TEXT, title TEXT, "
                "archived INTEGER, preview TEXT, name TEXT);"
                "INSERT INTO threads VALUES ('p1', '/x', 9, 'cli', 'T', 0, '', NULL);");
    // The same reader answers from the replaced file, so it must not hold on to the database it
    // opened earlier. The pinned list is unchanged, but only p1 has a row now.
    ASSERT_EQ(reader.pinnedThreads(16).size(), 1);
    EXPECT_EQ(reader.pinnedThreads(16)[0].workingDirectory, std::nullopt);
    QFile::remove(db);
    execSql(db, "CREATE TABLE threads (id TEXT, rollout_path TEXT, updated_at INTEGER, cwd TEXT, title TEXT, "
                "archived INTEGER, preview TEXT, name TEXT);");
    // Without the source column, sub-agent threads could not be told apart, and the answer is
    // empty rather than unfiltered.
    EXPECT_TRUE(reader.pinnedThreads(16).isEmpty());
}

TEST_F(SessionStateTest, ThreadTitlesPerWorktree)
{
    execSql(db, kSchema);
    const QString linked = m_home.filePath(QStringLiteral("link-to-repo"));
    // The link gives the repository a second path. a01, a02 with its trailing slash and a03
    // through the link must all be counted under repo().
    ASSERT_EQ(::symlink(QFile::encodeName(repo()).constData(), QFile::encodeName(linked).constData()), 0);
    addThread("a01", repo(), "Title A", "Name A");
    addThread("a02", repo() + QStringLiteral("/"), "", "");
    addThread("a03", linked, "  Through the link  ");
    for (int i = 4; i <= 10; ++i)
        addThread(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')), repo(), QStringLiteral("T%1").arg(i), {}, i == 10 ? 1 : 0);
    addThread("b01", QStringLiteral("relative/repo"), "Relative");
    addThread("c01", m_home.filePath(QStringLiteral("work")), "Not requested");
    writeBytes(rollout("a01"), taskEventLine("task_started") + '\n');
    writeBytes(rollout("a03"), taskEventLine("task_started") + '\n' + taskEventLine("task_complete") + '\n');
    writeBytes(rollout("a10"), taskEventLine("task_started") + '\n'); // archived: not counted

    CodexSessionStateReader reader(m_home.path());
    const QString missing = m_home.filePath(QStringLiteral("nowhere"));
    // One entry for two requests: "nowhere" does not exist and gets none. The relative path of b01
    // and the parent folder of c01 do not count towards the repository.
    const auto titles = reader.threadTitles({repo(), missing});
    ASSERT_TRUE(titles);
    ASSERT_EQ(titles->size(), 1);
    const auto& repoTitles = titles->value(repo());
    // a01 to a03 plus a04 to a10 make ten. The archived a10 is in this count, though not in the
    // count of running tasks.
    EXPECT_EQ(repoTitles.count, 10);
    // Eight titles for ten threads, so T9 and T10 are cut. Unlike pinnedThreads, this trims the
    // spaces around a title.
    EXPECT_EQ(repoTitles.titles,
              QStringList({"Name A", "Untitled Codex task", "Through the link", "T4", "T5", "T6", "T7", "T8"}));
    // Only a01 has an open turn: a03's log ends with task_complete and a10 is archived.
    EXPECT_EQ(repoTitles.activeTaskCount, 1);

    // An empty request is answered with an empty map; nullopt is kept for no answer at all, as on
    // cancelling or on a table that lacks a needed column.
    EXPECT_EQ(reader.threadTitles({}), (QMap<QString, CodexSessionStateReader::WorktreeTitles>()));
    EXPECT_EQ(reader.threadTitles({repo()}, [] { return true; }), std::nullopt);

    // Without "rollout_path" the running counts are absent; without "title" there is no answer.
    QFile::remove(db);
    execSql(db, QStringLiteral("CREATE TABLE threads (id TEXT, cwd TEXT, title TEXT, archived INTEGER);"
                               "INSERT INTO threads VALUES ('x', '%1', 'Only', 0);")
                    .arg(repo())
                    .toUtf8());
    const auto reduced = reader.threadTitles({repo()});
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->value(repo()).activeTaskCount, std::nullopt);
    EXPECT_EQ(reduced->value(repo()).titles, QStringList{"Only"});
    QFile::remove(db);
    execSql(db, "CREATE TABLE threads (id TEXT, cwd TEXT, name TEXT);");
    EXPECT_EQ(reader.threadTitles({repo()}), std::nullopt);
}

TEST_F(SessionStateTest, MissingDatabaseNarrowsEveryAnswer)
{
    CodexSessionStateReader reader(m_home.path());
    writeGlobalState(R"({"pinned-thread-ids": ["a"]})");
    EXPECT_EQ(reader.openDatabase(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(db)); // opening read-only never creates it
    EXPECT_TRUE(reader.rolloutPaths({"a"}).isEmpty());
    EXPECT_TRUE(reader.pinnedThreads(16).isEmpty());
    EXPECT_EQ(reader.threadTitles({repo()}), std::nullopt);
    const QList<CodexRuntimeThread> input{thread("a", "notLoaded")};
    // Without a path to a rollout the threads come back as they went in, start time included.
    EXPECT_EQ(reader.lifecycleStates(input), input);
    EXPECT_TRUE(reader.finalResponses({"a"}, 2'097'152, false).isEmpty());

    // Now the file exists but is not SQLite. SQLite reads the header when a statement first needs
    // it, so this can fail later than the open does, and must lead to the same answers.
    writeBytes(db, "this is not a database");
    EXPECT_TRUE(reader.rolloutPaths({"a"}).isEmpty());
    EXPECT_EQ(reader.threadTitles({repo()}), std::nullopt);
}

// Opens the FIFO for writing whenever someone has it open for reading: a reader that blocked in its
// open comes free at once (and then reads an empty file), and the watch tells that it happened.
class FifoWatch {
public:
    explicit FifoWatch(const QString& fifo)
        : m_path(QFile::encodeName(fifo))
        , m_thread([this] {
            while (!m_stop.load()) {
                // A non-blocking open for writing fails while no one has the FIFO open for
                // reading, so a descriptor here means that a reader is there.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Set before the close: a reader waiting for data sees the end of the file
                    // only after it, so the flag is already up when that reader gets on.
                    m_opened.store(true);
                    ::close(fd);
                }
                std::this_thread::yield();
            }
        })
    {
    }
    ~FifoWatch()
    {
        // The loop ends only on this flag, so it must be set before the join. The join in turn
        // must come before the members the thread uses are destroyed.
        m_stop.store(true);
        m_thread.join();
    }
    bool readerOpenedIt() const { return m_opened.load(); }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    // Declared last on purpose: members are initialised in order of declaration, and the thread
    // uses the path and both flags as soon as it starts.
    std::thread m_thread;
};

TEST_F(SessionStateTest, StateDatabaseThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    // A database of Codex's in WAL mode, with one thread.
    QTemporaryDir sourceDir;
    const QString source = sourceDir.filePath(QStringLiteral("state_5.sqlite"));
    // WAL mode is recorded in the database file itself, so copies of it are also opened with a
    // "-wal" and a "-shm" file in mind. Closing the only connection folds the log back in, so the
    // main file can be copied alone.
    execSql(source, QByteArray("PRAGMA journal_mode=WAL;") + kSchema
                        + "INSERT INTO threads (id, rollout_path, updated_at, source, cwd, title) "
                          "VALUES ('a', '/r.jsonl', 1, 'cli', '/w', 'A');");

    struct Case {
        const char* what;
        // Lays the home out and gives the FIFO in it, if any.
        std::function<QString(const QString& home)> make;
    };
    // Uses EXPECT because ASSERT returns without a value, which a lambda that returns a path
    // cannot do.
    auto fifo = [](const QString& path) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        return path;
    };
    const Case cases[] = {
        {"a FIFO as the database", [&](const QString& home) { return fifo(home + "/state_5.sqlite"); }},
        {"a FIFO as its write-ahead log",
         [&](const QString& home) {
             // The database itself is a good copy, so a refusal can only come from the FIFO beside
             // it.
             QFile::copy(source, home + "/state_5.sqlite");
             return fifo(home + "/state_5.sqlite-wal");
         }},
        {"a FIFO as its shared-memory file",
         [&](const QString& home) {
             QFile::copy(source, home + "/state_5.sqlite");
             return fifo(home + "/state_5.sqlite-shm");
         }},
        {"a link to the database",
         [&](const QString& home) {
             // The link leads to a valid database, so it is the link that must be refused and not
             // what it points to.
             EXPECT_EQ(::symlink(QFile::encodeName(source).constData(), QFile::encodeName(home + "/state_5.sqlite").constData()), 0);
             return QString();
         }},
        {"a folder", [&](const QString& home) {
             QDir(home).mkdir("state_5.sqlite");
             return QString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString fifoPath = c.make(home.path());
        // Started before the reader is built, so that even an open in the constructor would be
        // noticed. It is declared after the home, so its thread has ended by the time the
        // directory is removed.
        std::optional<FifoWatch> watch;
        if (!fifoPath.isEmpty())
            watch.emplace(fifoPath);
        CodexSessionStateReader reader(home.path());
        EXPECT_EQ(reader.openDatabase(), nullptr);
        EXPECT_TRUE(reader.rolloutPaths({"a"}).isEmpty());
        EXPECT_EQ(reader.threadTitles({QStringLiteral("/w")}), std::nullopt);
        if (watch) {
            // The watch frees a reader that blocks on the FIFO, so a regression shows up as a
            // failure here instead of a test that hangs.
            EXPECT_FALSE(watch->readerOpenedIt()) << "the FIFO was opened for reading";
        }
    }

    // The same database as a regular file is read.
    QTemporaryDir home;
    // The counterpart to the cases above: the same bytes as a regular file give an answer, so the
    // refusals were due to the kind of file and not to its contents.
    QFile::copy(source, home.filePath("state_5.sqlite"));
    EXPECT_EQ(CodexSessionStateReader(home.path()).rolloutPaths({"a"}).value("a"), "/r.jsonl");
}

} // namespace
} // namespace velmora
