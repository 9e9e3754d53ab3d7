/*
 * Writes transcripts, process records, links and folders below a temporary Claude home and checks
 * which sessions ClaudeTranscriptSessionReader reports and in what state. The record builders
 * return single JSON lines; the fixture's write joins them into a file and sets its modification
 * time, and a scan turns the files into task snapshots. Two clocks matter: file times choose which
 * transcripts are read, while record timestamps date a session and order the results. Table tests
 * reuse one home, so a case has to overwrite or remove what the case before it left. The text
 * helpers for identifiers and titles are also called directly at the end.
 */
#include "VelmoraRelay/claude/claude_session_text.h"
#include "VelmoraRelay/claude/claude_transcript_session_reader.h"

#include "support/claude_process_records.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace velmora {
namespace {

constexpr std::int64_t kBase = 1'772'359'200; // 2026-03-01T10:00:00Z

// Zero milliseconds selects the form without a fraction, so the builders between them feed the
// reader both spellings of a timestamp.
QByteArray isoTime(std::int64_t epochSeconds, int milliseconds = 0)
{
    QDateTime time = QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC).addMSecs(milliseconds);
    return time.toString(milliseconds ? "yyyy-MM-ddTHH:mm:ss.zzzZ" : "yyyy-MM-ddTHH:mm:ssZ").toUtf8();
}

// A record as Claude Code writes it: the conversation message with its metadata.
QByteArray messageRecord(const QByteArray& session, const QByteArray& cwd, std::int64_t at, const QByteArray& text = "Fix the parser")
{
    // The text goes into the JSON unescaped, so a caller has to pass it already escaped. The 250
    // ms in the timestamp must not show in results, which are whole seconds.
    return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":")" + cwd + R"(","sessionId":")" + session
        + R"(","version":"2.1.3","gitBranch":"main","type":"user","message":{"role":"user","content":")" + text
        + R"("},"uuid":"5b0c","timestamp":")" + isoTime(at, 250) + R"("})";
}

// Such a record carries neither session identifier, folder nor timestamp, so whatever it
// contributes has to be tied to a session by the file it stands in.
QByteArray summaryRecord(const QByteArray& summary)
{
    return R"({"type":"summary","summary":")" + summary + R"(","leafUuid":"77a1"})";
}

// Names its session but has no timestamp: a file holding nothing else has no record time to offer.
// The title is pasted in unescaped, so "\\n" in a C++ literal arrives as a JSON escape.
QByteArray customTitleRecord(const QByteArray& session, const QByteArray& title)
{
    return R"({"type":"custom-title","customTitle":")" + title + R"(","sessionId":")" + session + R"("})";
}

// Gives every test its own temporary home with an empty "projects" folder in it. GoogleTest builds
// a new fixture object per test, so files never carry over between tests, though they do between
// the cases of one test's loop.
class ClaudeTranscriptReaderTest : public ::testing::Test {
protected:
    ClaudeTranscriptReaderTest()
    {
        QDir().mkpath(projects());
    }

    QString claudeHome() const { return home.filePath(".claude"); }
    QString projects() const { return claudeHome() + "/projects"; }

    // Returns a new reader on each call, with no folder listings remembered from an earlier scan.
    // A test about that memory has to keep one reader and scan with it repeatedly.
    ClaudeTranscriptSessionReader reader(QSet<QString> excluded = {}) const
    {
        return ClaudeTranscriptSessionReader(QUrl::fromLocalFile(claudeHome()), std::move(excluded));
    }

    // Writes a transcript below "projects" and sets its modification time.
    QString write(const QString& relative, const QList<QByteArray>& lines, std::int64_t modifiedAt = kBase,
                  bool finalNewline = true)
    {
        // The path is relative to "projects", and missing parent folders are created, so a test
        // may remove the whole tree and simply write again. An existing file of that name is
        // replaced.
        const QString path = projects() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bytes = lines.join('\n');
        // An empty list of lines gives a file of zero bytes, not one holding a lone line feed.
        if (finalNewline && !bytes.isEmpty())
            bytes += '\n';
        file.write(bytes);
        file.close();
        // Has to come after the close: closing flushes buffered bytes, and that write would set
        // the modification time to the present again.
        setModified(path, modifiedAt);
        return path;
    }

    static void setModified(const QString& path, std::int64_t at)
    {
        // Sets access and modification time alike, to a whole second. It works on folders too, and
        // on a link it changes the link itself and not its target.
        const timespec times[2] = {{at, 0}, {at, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }

    // Scans with a new reader and returns the single task, or none. More than one task is recorded
    // as a failure, so a leftover file from an earlier case does not pass unnoticed.
    std::optional<CodexTaskSnapshot> only()
    {
        const QList<CodexTaskSnapshot> tasks = reader().recentSessions();
        EXPECT_LE(tasks.size(), 1);
        return tasks.isEmpty() ? std::nullopt : std::optional(tasks.first());
    }

    testing::TempHome home;
};

// All cases write the same file, each replacing the last. Custom titles beat summaries wherever
// they stand, and within a kind the last record wins. A title blank after cleaning counts as
// missing, so "   " lets the summary "Sum" through. The folder name comes next, except for the
// home folder, and a title of 100 characters is cut to 72.
TEST_F(ClaudeTranscriptReaderTest, TitlesComeFromTheNewestCustomTitleThenSummaryThenFolder)
{
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QString title;
    };
    const QByteArray s = "7f1c2d3e-aaaa-bbbb-cccc-000000000001";
    // Taken from Qt at run time, so the home folder cases hold for any user. With "/./work/.."
    // appended the path still means the home folder, which shows that it is normalized before the
    // comparison.
    const QByteArray homePath = QDir::homePath().toUtf8();
    const Case cases[] = {
        {"custom title over a later summary",
         {messageRecord(s, "/Users/me/src/api", kBase), customTitleRecord(s, "Old name"), customTitleRecord(s, "Refactor parser"),
          summaryRecord("Parser work")},
         "Refactor parser"},
        {"newest summary", {summaryRecord("First"), messageRecord(s, "/Users/me/src/api", kBase), summaryRecord("Second")}, "Second"},
        {"folder", {messageRecord(s, "/Users/me/src/api", kBase)}, "api"},
        {"home folder", {messageRecord(s, homePath, kBase)}, "Claude session"},
        {"home folder spelled with dots", {messageRecord(s, homePath + "/./work/..", kBase)}, "Claude session"},
        {"no folder", {R"({"sessionId":")" + s + R"(","type":"user"})"}, "Claude session"},
        {"messy custom title", {messageRecord(s, "/w/api", kBase), customTitleRecord(s, "  Fix\\n\\tlogin   flow ")}, "Fix login flow"},
        {"blank custom title", {messageRecord(s, "/w/api", kBase), customTitleRecord(s, "   "), summaryRecord("Sum")}, "Sum"},
        {"long title", {customTitleRecord(s, QByteArray(100, 'x'))}, QString(72, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("-Users-me-src-api/" + QString::fromLatin1(s) + ".jsonl", c.lines);
        const auto task = only();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->title, c.title);
        EXPECT_EQ(task->id, "claude:" + QString::fromLatin1(s));
    }
}

TEST_F(ClaudeTranscriptReaderTest, TaskFields)
{
    // The two records differ in folder and time, so the checks below show that the later one
    // supplies both.
    write("p/s1.jsonl", {messageRecord("s1", "/w/api", kBase - 30), messageRecord("s1", "/w/api/./sub", kBase)});
    const auto task = only();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->phase, CodexTaskPhase::idle);
    EXPECT_EQ(task->provider, AgentProvider::claude);
    EXPECT_EQ(task->updatedAtEpochSeconds, kBase);
    // The observation covers the 60 seconds up to the last activity. The extra parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(task->observation, (AgentTaskObservation{kBase - 60, kBase}));
    // The working folder exactly as found.
    EXPECT_EQ(task->workingDirectory, QStringLiteral("/w/api/./sub"));
    EXPECT_FALSE(task->startedAtEpochSeconds);
    EXPECT_FALSE(task->isCompletionRead);
    EXPECT_FALSE(task->replyPreview);
}

// Claude's answer as Claude Code writes it, with the reason it stopped.
QByteArray answerRecord(const QByteArray& session, std::int64_t at, const QByteArray& stopReason)
{
    // The session's type is the outer "assistant"; the inner "type" is "message" and belongs to
    // the answer itself. Half a second in the timestamp shows that fractions are cut and not
    // rounded up, since the tests expect the whole second given here.
    return R"({"parentUuid":"5b0c","isSidechain":false,"message":{"id":"msg_1","type":"message","role":"assistant",)"
           R"("content":[{"type":"text","text":"Done."}],"stop_reason":")" + stopReason + R"("},"type":"assistant",)"
           R"("uuid":"6c1d","timestamp":")" + isoTime(at, 500) + R"(","cwd":"/w/api","sessionId":")" + session + R"("})";
}

// What Claude Code records of a command the user ran in the session (its output too), and the
// note it adds before them.
QByteArray commandRecord(const QByteArray& content, std::int64_t at)
{
    // Has the type and role of an ordinary prompt, so its content is what tells a command from a
    // new turn. The session is fixed to s1.
    return R"({"parentUuid":"6c1d","isSidechain":false,"type":"user","message":{"role":"user","content":")" + content
        + R"("},"uuid":"7d2e","timestamp":")" + isoTime(at) + R"(","cwd":"/w/api","sessionId":"s1"})";
}

QByteArray commandCaveat(std::int64_t at)
{
    return R"({"type":"user","isMeta":true,"message":{"role":"user","content":"<local-command-caveat>Caveat: the messages below were generated by the user while running local commands.</local-command-caveat>"},"timestamp":")"
        + isoTime(at) + R"(","cwd":"/w/api","sessionId":"s1"})";
}

// A transcript whose newest conversation record is Claude's answer that ended the turn is finished
// work, known as complete with no observation to run out; a turn under way, cut off or followed
// by a new prompt keeps the session's status unknown past its last activity.
TEST_F(ClaudeTranscriptReaderTest, ATranscriptWhoseLastTurnEndedIsComplete)
{
    // A system record: it moves the session's last activity on by two seconds, but says nothing
    // about whether the turn ended.
    const QByteArray bookkeeping = R"({"type":"system","subtype":"stop_hook_summary","sessionId":"s1","timestamp":")"
                                   + isoTime(kBase + 2) + R"("})";
    // Here "message" is a string instead of an object, so no stop reason can be read from it. Its
    // timestamp still counts.
    const QByteArray otherShape = R"({"type":"assistant","sessionId":"s1","message":"text","timestamp":")" + isoTime(kBase + 1) + R"("})";
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        bool finished;
        std::int64_t updatedAt;
    };
    // Two things are decided separately. Every record's timestamp can move the activity time,
    // while prompts and answers alone decide whether the turn ended. After /exit the session is
    // therefore still complete, but dated kBase + 3 by the command's output. A /cost during a turn
    // does not end that turn either.
    const std::vector<Case> cases{
        {"answered, then the stop hook's summary (claude -p)",
         {messageRecord("s1", "/w/api", kBase - 5), answerRecord("s1", kBase, "end_turn"), bookkeeping}, true, kBase + 2},
        {"answered", {messageRecord("s1", "/w/api", kBase - 5), answerRecord("s1", kBase, "end_turn")}, true, kBase},
        {"a tool call under way", {messageRecord("s1", "/w/api", kBase - 5), answerRecord("s1", kBase, "tool_use")}, false, kBase},
        {"a new prompt after the answer",
         {answerRecord("s1", kBase - 5, "end_turn"), messageRecord("s1", "/w/api", kBase)}, false, kBase},
        {"only a prompt (killed before the answer)", {messageRecord("s1", "/w/api", kBase)}, false, kBase},
        {"an answer of another shape", {messageRecord("s1", "/w/api", kBase - 5), otherShape}, false, kBase + 1},
        {"answered, then closed with /exit",
         {messageRecord("s1", "/w/api", kBase - 5), answerRecord("s1", kBase, "end_turn"), commandCaveat(kBase + 1),
          commandRecord("<command-name>/exit</command-name>\\n<command-message>exit</command-message>\\n<command-args></command-args>", kBase + 2),
          commandRecord("<local-command-stdout>Bye!</local-command-stdout>", kBase + 3)},
         true, kBase + 3},
        {"a command while the turn is under way",
         {messageRecord("s1", "/w/api", kBase - 5), commandRecord("<command-name>/cost</command-name>", kBase)}, false, kBase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No "sessions" folder is written in this test, so the reader has no process records to
        // judge by and an unfinished turn stays idle instead of becoming an error.
        write("p/s1.jsonl", c.lines);
        const auto task = only();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->updatedAtEpochSeconds, c.updatedAt);
        if (c.finished) {
            EXPECT_EQ(task->phase, CodexTaskPhase::complete);
            EXPECT_EQ(task->observation, std::nullopt);
            // Still known 3,000 seconds later, long after a 60-second observation would have run
            // out.
            EXPECT_FALSE(task->isStatusUnknown(c.updatedAt + 3000));
        } else {
            EXPECT_EQ(task->phase, CodexTaskPhase::idle);
            EXPECT_EQ(task->observation, (AgentTaskObservation{c.updatedAt - 60, c.updatedAt}));
            // The status is already unknown at the very second the observation ends, so no time
            // has to pass first.
            EXPECT_TRUE(task->isStatusUnknown(c.updatedAt));
        }
    }
}

// Claude Code keeps a record of each of its running processes in the Claude folder's "sessions"
// and leaves it behind when the process is killed. A session whose last turn did not end with
// Claude's answer and which no running process holds was cut off: in error, known, never open.
// One that ended before any prompt leaves nothing. A session whose process runs, or one this
// program cannot see, keeps its status open; so does every session when the records cannot tell.
TEST_F(ClaudeTranscriptReaderTest, ASessionNoRunningProcessHoldsEndsAsItsLastTurnStands)
{
    // How Claude Code's process record for session s1 is left.
    enum class Record { noFolder, none, running, exited, reused, foreign, unreadableButRunning };
    struct Case {
        const char* name;
        Record record;
        QList<QByteArray> lines;
        std::optional<CodexTaskPhase> phase; // none: no task; `idle` with its status open
    };
    const QByteArray prompt = messageRecord("s1", "/w/api", kBase);
    const QByteArray answered = answerRecord("s1", kBase + 5, "end_turn");
    // A session that has begun but has no prompt. Its folder, identifier and time are all usable,
    // so what decides whether it gives a task is whether its process still runs.
    const QByteArray started = R"({"type":"system","subtype":"init","cwd":"/w/api","sessionId":"s1","timestamp":")" + isoTime(kBase) + R"("})";
    const std::vector<Case> cases{
        {"killed before the answer", Record::exited, {prompt}, CodexTaskPhase::error},
        {"killed in a tool call", Record::exited, {prompt, answerRecord("s1", kBase + 5, "tool_use")}, CodexTaskPhase::error},
        {"killed after the answer", Record::exited, {prompt, answered}, CodexTaskPhase::complete},
        {"exited normally after the answer", Record::none, {prompt, answered}, CodexTaskPhase::complete},
        {"exited normally before the answer", Record::none, {prompt}, CodexTaskPhase::error},
        {"a later process under the killed one's identifier", Record::reused, {prompt}, CodexTaskPhase::error},
        {"ended before any prompt", Record::none, {started}, std::nullopt},
        {"still running its turn", Record::running, {prompt}, CodexTaskPhase::idle},
        {"running, no prompt yet", Record::running, {started}, CodexTaskPhase::idle},
        {"a process this program cannot see", Record::foreign, {prompt}, CodexTaskPhase::idle},
        {"a running process whose record cannot be read", Record::unreadableButRunning, {prompt}, CodexTaskPhase::idle},
        {"no process records at all", Record::noFolder, {prompt}, CodexTaskPhase::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sessions = claudeHome() + "/sessions";
        // Clears the process records of the case before; a leftover record for s1 would decide
        // this case too.
        QDir(sessions).removeRecursively();
        if (c.record != Record::noFolder)
            ASSERT_TRUE(QDir().mkpath(sessions));
        switch (c.record) {
        case Record::noFolder:
        case Record::none: break;
        // The test's own process stands in for a running Claude Code: its identifier is alive and
        // the recorded start time matches.
        case Record::running: ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), ::getpid(), "s1", testing::ownProcessStartTime())); break;
        case Record::exited: ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), testing::exitedProcessID(), "s1", "12345")); break;
        // The identifier is alive but the recorded start time is not this process's, so the record
        // is taken to describe an earlier process that has ended.
        case Record::reused: ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), ::getpid(), "s1", "1")); break;
        case Record::foreign:
            // Same identifier and start time as the exited case; the last argument alone differs.
            // An identifier from another machine cannot be looked up here, so its absence proves
            // nothing and the status stays open.
            ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), testing::exitedProcessID(), "s1", "12345",
                                                 "linux:another-machine:pid:[4026531836]"));
            break;
        // The text breaks off in the middle of the JSON, so the session it belongs to cannot be
        // read. With the process alive, s1 might be the one it holds, and the reader must not call
        // it cut off.
        case Record::unreadableButRunning: ASSERT_TRUE(testing::writeClaudeProcessRecordText(claudeHome(), ::getpid(), "{\"pid\":")); break;
        }
        write("p/s1.jsonl", c.lines);
        const auto task = only();
        if (!c.phase) {
            EXPECT_FALSE(task);
            continue;
        }
        ASSERT_TRUE(task);
        EXPECT_EQ(task->phase, *c.phase);
        // An open status shows as idle plus unknown. The settled phases, complete and error, carry
        // no observation and stay known as time passes.
        if (*c.phase == CodexTaskPhase::idle) {
            EXPECT_TRUE(task->isStatusUnknown(task->updatedAtEpochSeconds));
        } else {
            EXPECT_EQ(task->observation, std::nullopt);
            EXPECT_FALSE(task->isStatusUnknown(task->updatedAtEpochSeconds + 3000));
        }
    }
}

// The identifier comes from the records, stripped of characters that are not allowed, and from the
// file name when the records give none. "abc/def:1" becomes "abcdef1", and the file "x y" becomes
// "xy". Falling back to the file name still needs some usable content: records with no identifier,
// folder or title give no task.
TEST_F(ClaudeTranscriptReaderTest, SessionIdentifiers)
{
    struct Case {
        const char* name;
        QString file;
        QList<QByteArray> lines;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"cleaned identifier", "p/a.jsonl", {messageRecord("abc/def:1", "/w/api", kBase)}, "claude:abcdef1"},
        {"file name without a record identifier", "p/x y.jsonl", {R"({"cwd":"/w/api","type":"user"})"}, "claude:xy"},
        {"nothing usable", "p/q.jsonl", {R"({"type":"assistant","message":{}})", R"({"uuid":"1"})"}, std::nullopt},
        {"identifier that cleans to nothing falls back to the file name", "p/f-1.jsonl",
         {messageRecord("///", "/w/api", kBase)}, "claude:f-1"},
        {"a title record alone names the file's session", "p/t.jsonl", {summaryRecord("Only a summary")}, "claude:t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File names differ between the cases, so the earlier transcript has to go or the scan
        // would find two.
        QDir(projects()).removeRecursively();
        write(c.file, c.lines);
        const auto task = only();
        // Comparing optionals covers both outcomes at once: a missing task and a wrong identifier
        // each fail here.
        EXPECT_EQ(task ? std::optional(task->id) : std::nullopt, c.id);
    }
}

TEST_F(ClaudeTranscriptReaderTest, TheNewestSessionOfAFileWins)
{
    // A resumed session B copied A's records to the front of its file.
    write("p/b.jsonl", {messageRecord("A", "/w/alpha", kBase - 500), customTitleRecord("A", "Alpha title"),
                        messageRecord("B", "/w/beta", kBase - 10), messageRecord("B", "/w/beta", kBase)});
    // The custom title belongs to A, so B must not inherit it and is named after its own folder,
    // "beta".
    const auto task = only();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->id, QStringLiteral("claude:B"));
    EXPECT_EQ(task->title, QStringLiteral("beta"));
    EXPECT_EQ(task->workingDirectory, QStringLiteral("/w/beta"));
    EXPECT_EQ(task->updatedAtEpochSeconds, kBase);
}

// Each doubtful line follows a good record and mostly carries its own folder and a later time, so
// reading it by mistake would change the result. A line is judged by itself: a bad one is passed
// over, and what earlier lines gave is kept.
TEST_F(ClaudeTranscriptReaderTest, DamagedLinesAreSkipped)
{
    const QByteArray s = "s";
    QByteArray huge = messageRecord(s, "/w/huge", kBase + 900, QByteArray(40'000, 'h'));
    // Exactly 32,768 bytes is still read.
    QByteArray limit = messageRecord(s, "/w/limit", kBase + 100, "");
    // Built twice: the empty version measures the fixed part of the record, and the padding fills
    // the rest, giving exactly 32,768 bytes without the line feed.
    limit = messageRecord(s, "/w/limit", kBase + 100, QByteArray(32'768 - limit.size(), 'l'));
    ASSERT_EQ(limit.size(), 32'768);
    // A lone 0xE9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8. The whole line is
    // refused, so its later time is not used either.
    QByteArray latin1 = messageRecord(s, "/w/caf\xe9", kBase + 800);
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        bool finalNewline;
        QString folder;
        std::int64_t time;
    };
    // The partial record is cut at 80 bytes, just after its complete "cwd" member. That folder
    // must still not be taken, because the line as a whole is not valid JSON.
    const Case cases[] = {
        {"partial last line", {messageRecord(s, "/w/ok", kBase), messageRecord(s, "/w/partial", kBase + 999).left(80)}, false,
         "/w/ok", kBase},
        {"line over 32 KiB", {messageRecord(s, "/w/ok", kBase), huge}, true, "/w/ok", kBase},
        {"line of exactly 32 KiB", {messageRecord(s, "/w/ok", kBase), limit}, true, "/w/limit", kBase + 100},
        {"bytes that are not UTF-8", {messageRecord(s, "/w/ok", kBase), latin1}, true, "/w/ok", kBase},
        {"member of another type", {messageRecord(s, "/w/ok", kBase), R"({"sessionId":"s","cwd":5,"timestamp":"x"})"}, true,
         "/w/ok", kBase},
        {"blank and garbage lines", {messageRecord(s, "/w/ok", kBase), "", "   ", "not json", "[]", "\"s\""}, true, "/w/ok", kBase},
        {"nulls are absent members",
         {messageRecord(s, "/w/ok", kBase), R"({"sessionId":"s","cwd":null,"timestamp":null,"type":null})"}, true, "/w/ok", kBase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file time lies 5,000 seconds before the good record, so falling back to it because
        // of a bad line would show as a wrong activity time.
        write("p/s.jsonl", c.lines, kBase - 5000, c.finalNewline);
        const auto task = only();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->workingDirectory, c.folder);
        EXPECT_EQ(task->updatedAtEpochSeconds, c.time);
    }
}

TEST_F(ClaudeTranscriptReaderTest, Timestamps)
{
    // Two hours before the time in the records, so a result shows at once which of the two clocks
    // it came from.
    const std::int64_t modified = kBase - 7'200;
    struct Case {
        const char* name;
        QByteArray timestamp;
        std::int64_t time;
    };
    // A time without an offset is not guessed to be UTC or local; it is treated like no time at
    // all. With an offset, 11:00+01:00 equals 10:00Z. A time before 1970 is reported as 0 and
    // never as a negative number.
    const Case cases[] = {
        {"fractional seconds", "2026-03-01T10:00:00.250Z", kBase},
        {"whole seconds", "2026-03-01T10:00:00Z", kBase},
        {"offset", "2026-03-01T11:00:00+01:00", kBase},
        {"no offset: the file time", "2026-03-01T10:00:00", modified},
        {"not a time: the file time", "yesterday", modified},
        {"before 1970", "1969-12-31T23:59:59.500Z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("p/t.jsonl", {R"({"sessionId":"t","cwd":"/w/x","timestamp":")" + c.timestamp + R"("})"}, modified);
        const auto task = only();
        ASSERT_TRUE(task);
        EXPECT_EQ(task->updatedAtEpochSeconds, c.time);
    }
    // An activity time before the first minute keeps the observation inside the first minute.
    write("p/t.jsonl", {R"({"sessionId":"t","timestamp":"1970-01-01T00:00:30Z"})"});
    // Activity at second 30 would give an observation from -30 to 30. The start is raised to 0 and
    // the end to 60, which keeps the length at a full minute.
    EXPECT_EQ(only()->observation, (AgentTaskObservation{0, 60}));
}

TEST_F(ClaudeTranscriptReaderTest, LargeFilesAreReadAtTheirEnds)
{
    // 300,000 bytes: a custom title in the middle is never seen; the newest record at the end is.
    QList<QByteArray> lines = {messageRecord("big", "/w/first", kBase - 100)};
    QByteArray filler = messageRecord("big", "/w/middle", kBase - 50, QByteArray(900, 'm'));
    qsizetype size = lines[0].size() + 1;
    // The title has to land beyond the first 131,072 bytes and before the last 131,072, which in a
    // file of about 300,000 bytes start near 169,000. Placing it just past 150,000 puts it in that
    // gap. The added 1 per record counts its line feed.
    while (size < 150'000) {
        lines << filler;
        size += filler.size() + 1;
    }
    lines << customTitleRecord("big", "Hidden in the middle");
    size += lines.last().size() + 1;
    while (size < 300'000 - 400) {
        lines << filler;
        size += filler.size() + 1;
    }
    lines << messageRecord("big", "/w/last", kBase);
    const QString path = write("p/big.jsonl", lines);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // The two ends together cover 262,144 bytes. In a file no larger than that they would meet,
    // the hidden title would be read, and the test would prove nothing.
    ASSERT_GT(all.size(), 290'000);

    const auto task = only();
    ASSERT_TRUE(task);
    // The folder name of the newest record is used, since the one custom title lies in the part
    // that is not read.
    EXPECT_EQ(task->title, QStringLiteral("last"));
    EXPECT_EQ(task->updatedAtEpochSeconds, kBase);

    // The tail starts after the first line feed of the last 131,072 bytes.
    const auto tail = ClaudeTranscriptSessionReader::readTail(path);
    ASSERT_TRUE(tail);
    // The cut normally falls inside a record, so the rest of that line is dropped and the tail
    // begins with a whole one.
    const qsizetype cut = all.indexOf('\n', all.size() - 131'072) + 1;
    EXPECT_EQ(*tail, all.mid(cut));
    // A small file's tail is all of it.
    const QString small = write("p/small.jsonl", {messageRecord("s", "/w/s", kBase)});
    EXPECT_EQ(ClaudeTranscriptSessionReader::readTail(small)->size(), QFileInfo(small).size());
    // Nothing to read.
    const QString empty = write("p/empty.jsonl", {});
    // An empty file and a missing one give the same answer, no tail, so a caller cannot tell them
    // apart by it.
    EXPECT_FALSE(ClaudeTranscriptSessionReader::readTail(empty));
    EXPECT_FALSE(ClaudeTranscriptSessionReader::readTail(projects() + "/p/missing.jsonl"));
}

// Two places count: files directly in "projects" and files directly in a project folder. Every
// other entry here is left out for one reason of its own: depth, suffix, a hidden name, a link or
// the kind of file.
TEST_F(ClaudeTranscriptReaderTest, WhichFilesCount)
{
    write("p/direct.jsonl", {messageRecord("direct", "/w/d", kBase)});
    write("top.jsonl", {messageRecord("top", "/w/t", kBase)});
    write("p/sub/deep.jsonl", {messageRecord("deep", "/w/x", kBase)});
    write("p/notes.json", {messageRecord("json", "/w/x", kBase)});
    write("p/.hidden.jsonl", {messageRecord("hidden", "/w/x", kBase)});
    write(".hidden-project/inside.jsonl", {messageRecord("linked", "/w/x", kBase)});
    // A project folder that links to a folder inside "projects", and a linked transcript.
    ASSERT_EQ(::symlink(".hidden-project", QFile::encodeName(projects() + "/linked-project").constData()), 0);
    ASSERT_EQ(::symlink("../.hidden-project/inside.jsonl", QFile::encodeName(projects() + "/p/link.jsonl").constData()), 0);
    // A folder named like a transcript.
    QDir().mkpath(projects() + "/p/folder.jsonl");
    // A FIFO is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(projects() + "/p/fifo.jsonl").constData(), 0600), 0);

    QStringList ids;
    for (const auto& task : reader().recentSessions())
        ids << task.id;
    // Sorted so that the check is about which sessions are found and not about their order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"claude:direct", "claude:top"}));
}

TEST_F(ClaudeTranscriptReaderTest, ProjectsOutsideTheClaudeFolderAreNotFollowed)
{
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.filePath("p"));
    QFile file(elsewhere.filePath("p/s.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(messageRecord("s", "/w/s", kBase) + "\n");
    file.close();
    // The fixture has already made a real "projects" folder, and symlink fails when the name is
    // taken.
    QDir(projects()).removeRecursively();
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(projects()).constData()), 0);
    EXPECT_TRUE(reader().recentSessions().isEmpty());

    // A Claude folder that is itself a link is fine.
    ::unlink(QFile::encodeName(projects()).constData());
    // The link was unlinked, not its target, so this write creates "projects" afresh as a real
    // folder within the Claude folder.
    write("p/s.jsonl", {messageRecord("s", "/w/s", kBase)});
    const QString link = home.filePath("claude-link");
    ASSERT_EQ(::symlink(QFile::encodeName(claudeHome()).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(ClaudeTranscriptSessionReader(QUrl::fromLocalFile(link), {}).recentSessions().size(), 1);
    // No Claude folder at all.
    EXPECT_TRUE(ClaudeTranscriptSessionReader(QUrl::fromLocalFile(home.filePath("none")), {}).recentSessions().isEmpty());
}

TEST_F(ClaudeTranscriptReaderTest, TheMostRecentlyModifiedAreReadInOrder)
{
    // Thirty files spread over three project folders. File i is modified at kBase + i but its
    // record dates from kBase - 10 * i, so the newest files hold the oldest activity.
    for (int i = 0; i < 30; ++i) {
        // The record times run against the file times, so the result order is the records'.
        write(QStringLiteral("p%1/s%2.jsonl").arg(i % 3).arg(i, 2, 10, QLatin1Char('0')),
              {messageRecord(QByteArray("s") + QByteArray::number(i), "/w/x", kBase - i * 10)}, kBase + i);
    }
    const QList<CodexTaskSnapshot> tasks = reader().recentSessions();
    // File times pick 24 of the 30 files, and record times then order them: s6 at kBase - 60 comes
    // first and s29 at kBase - 290 last.
    ASSERT_EQ(tasks.size(), 24);
    // Files 6 to 29 are the newest; their records are newest for 6.
    EXPECT_EQ(tasks.first().id, QStringLiteral("claude:s6"));
    EXPECT_EQ(tasks.last().id, QStringLiteral("claude:s29"));
    for (qsizetype i = 1; i < tasks.size(); ++i)
        EXPECT_GT(tasks[i - 1].updatedAtEpochSeconds, tasks[i].updatedAtEpochSeconds);
}

// The budget of entries goes to the newest ones, however the names sort: in a folder of 300
// transcripts the one modified last is found, whether its name sorts first or last, and in a
// folder of its own or with the others.
TEST_F(ClaudeTranscriptReaderTest, TheBudgetGoesToTheNewestEntries)
{
    struct Case {
        const char* name;
        QString newest;
    };
    const Case cases[] = {
        {"a name that sorts last", QStringLiteral("p/zz-newest.jsonl")},
        {"a name that sorts first", QStringLiteral("p/00-newest.jsonl")},
        {"in a later project folder", QStringLiteral("zz-project/newest.jsonl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The newest file's name changes from case to case, so without this the previous one would
        // still be there with the same time.
        QDir(projects()).removeRecursively();
        // The names m-000 to m-299 sort between "00-newest" and "zz-newest", and their file times
        // rise with the number.
        for (int i = 0; i < 300; ++i) {
            const QByteArray session = "old-" + QByteArray::number(i);
            write(QStringLiteral("p/m-%1.jsonl").arg(i, 3, 10, QLatin1Char('0')), {messageRecord(session, "/w/x", kBase + i)},
                  kBase + i);
        }
        write(c.newest, {messageRecord("newest", "/w/new", kBase + 1000)}, kBase + 1000);
        const QList<CodexTaskSnapshot> tasks = reader().recentSessions();
        ASSERT_EQ(tasks.size(), 24);
        EXPECT_EQ(tasks.first().id, QStringLiteral("claude:newest"));
        // Then the newest of the others, in order.
        EXPECT_EQ(tasks[1].id, QStringLiteral("claude:old-299"));
        // 24 results are the new session and 23 old ones, 299 down to 277.
        EXPECT_EQ(tasks.last().id, QStringLiteral("claude:old-277"));
    }
}

// A reader lists a folder again only when an entry was added, renamed or removed; the files
// themselves are looked at on every scan, so a session that was written to moves up at once.
TEST_F(ClaudeTranscriptReaderTest, UnchangedFoldersAreNotListedAgain)
{
    write("p/a.jsonl", {messageRecord("a", "/w/x", kBase)}, kBase);
    write("p/b.jsonl", {messageRecord("b", "/w/x", kBase + 10)}, kBase + 10);
    // Folders changed long ago (a folder changed just now is listed on every scan until its clock
    // has moved on).
    setModified(projects() + "/p", kBase);
    setModified(projects(), kBase);
    // One reader serves every scan in this test, because the remembered listings and the count of
    // folder reads belong to it.
    const ClaudeTranscriptSessionReader scanner = reader();

    ASSERT_EQ(scanner.recentSessions().size(), 2);
    // The two listings are "projects" itself and its folder "p".
    EXPECT_EQ(scanner.folderReads(), 2);
    EXPECT_EQ(scanner.recentSessions().first().id, QStringLiteral("claude:b"));
    EXPECT_EQ(scanner.folderReads(), 2);

    // Written to: found first without a new listing.
    write("p/a.jsonl", {messageRecord("a", "/w/x", kBase + 20)}, kBase + 20);
    EXPECT_EQ(scanner.recentSessions().first().id, QStringLiteral("claude:a"));
    EXPECT_EQ(scanner.folderReads(), 2);

    // A new transcript: its folder is listed again, the others are not.
    write("p/c.jsonl", {messageRecord("c", "/w/x", kBase + 30)}, kBase + 30);
    // The folder gets a time that differs from the remembered kBase but still lies well in the
    // past. So it is listed once more, 2 + 1 = 3, and then counts as unchanged for the next scan.
    setModified(projects() + "/p", kBase + 30);
    const QList<CodexTaskSnapshot> tasks = scanner.recentSessions();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks.first().id, QStringLiteral("claude:c"));
    EXPECT_EQ(scanner.folderReads(), 3);
    EXPECT_EQ(scanner.recentSessions().size(), 3);
    EXPECT_EQ(scanner.folderReads(), 3);

    // A removed one is gone at the next scan.
    ASSERT_TRUE(QFile::remove(projects() + "/p/b.jsonl"));
    // Removing the file set the folder's time to the present, and such a folder may be listed on
    // every scan, so the result is checked here and the count is not.
    EXPECT_EQ(scanner.recentSessions().size(), 2);
}

TEST_F(ClaudeTranscriptReaderTest, ExcludedWorkingFolder)
{
    write("p/probe.jsonl", {messageRecord("probe", "/data/usage-probe-home/workspace", kBase)});
    write("p/real.jsonl", {messageRecord("real", "/w/real", kBase)});
    // The excluded text equals the session's working folder in full; the location of the
    // transcript itself plays no part.
    const QList<CodexTaskSnapshot> tasks = reader({QStringLiteral("/data/usage-probe-home/workspace")}).recentSessions();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].id, QStringLiteral("claude:real"));
}

TEST_F(ClaudeTranscriptReaderTest, EqualTimesOrderByIdentifier)
{
    // Written in the opposite order to the one expected, with equal file and record times, so the
    // identifier is all that is left to order by.
    write("p/b.jsonl", {messageRecord("b", "/w/x", kBase)});
    write("p/a.jsonl", {messageRecord("a", "/w/x", kBase)});
    const QList<CodexTaskSnapshot> tasks = reader().recentSessions();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].id, QStringLiteral("claude:a"));
}

// Whatever a transcript's size, a scan reads at most 256 KiB of each of at most 24 files.
TEST_F(ClaudeTranscriptReaderTest, ThroughputOnLargeTranscripts)
{
    // A long session: 100 MB of records of a few KiB, with now and then a huge tool result.
    const QString path = projects() + "/-w-big/long.jsonl";
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 400; ++i) {
            // Every fiftieth text is 60,000 bytes, which makes a line over the 32 KiB limit that
            // the reader skips. The others run from 1,500 to 4,499 bytes.
            const QByteArray text = QByteArray(i % 50 == 0 ? 60'000 : 1'500 + (i * 37) % 3'000, 'a' + i % 26);
            block += messageRecord("long", "/w/big", kBase - 1'000 + i, text) + '\n';
        }
        while (file.size() < 100'000'000)
            file.write(block);
        // Blocks repeat, so their times start over again and again. This closing record is the
        // latest of all and must be found at the very end of the file.
        file.write(messageRecord("long", "/w/big", kBase) + '\n');
    }
    const qint64 size = QFileInfo(path).size();
    // 23 more transcripts of 2 MB each.
    {
        QByteArray block;
        for (int i = 0; i < 500; ++i)
            block += messageRecord("x", "/w/other", kBase - 2'000 + i, QByteArray(4'000, 'b')) + '\n';
        for (int n = 0; n < 23; ++n) {
            QFile file(projects() + QStringLiteral("/-w-other/s%1.jsonl").arg(n));
            QDir().mkpath(QFileInfo(file).path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The replacement works on a copy, because block is needed unchanged for the next
            // file. Searching for "x" with its quotes hits the session identifier and nothing else
            // in a record, giving every file its own session.
            file.write(QByteArray(block).replace("\"x\"", "\"s" + QByteArray::number(n) + "\""));
        }
    }

    QElapsedTimer timer;
    timer.start();
    const auto task = reader().readSession(path, kBase);
    const qint64 oneFileNs = timer.nsecsElapsed();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->updatedAtEpochSeconds, kBase);

    constexpr int kRounds = 5;
    timer.restart();
    qsizetype found = 0;
    // A new reader per round means no round profits from remembered listings, so the time covers a
    // full scan.
    for (int i = 0; i < kRounds; ++i)
        found = reader().recentSessions().size();
    const double scanMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    EXPECT_EQ(found, 24);
    // Two chunks for each of 24 files, 24 * 262,144 = 6,291,456 bytes. All the files are larger
    // than their two chunks, so the limit is what counts and not the file size.
    const double bytesPerScan = 24.0 * 2 * ClaudeTranscriptSessionReader::kChunkBytes;
    std::cout << "[ throughput ] one transcript of " << size / 1'000'000 << " MB read in " << double(oneFileNs) / 1e6
              << " ms; a scan of 24 transcripts (" << bytesPerScan / 1e6 << " MB read) in " << scanMs << " ms, "
              << bytesPerScan / 1e6 / (scanMs / 1000) << " MB/s decoded" << std::endl;
    RecordProperty("scan_ms", QString::number(scanMs, 'f', 2).toStdString());
    // Generous for a loaded machine: the work is bounded, not proportional to the file size.
    EXPECT_LT(double(oneFileNs) / 1e6, 1'000.0);
    EXPECT_LT(scanMs, 3'000.0);
}

// Identifiers keep letters of any script, digits and "_", "-" and "."; the rest is removed. Titles
// are cleaned differently: runs of white space become one space and the ends are trimmed. When
// nothing is left, both give no value instead of an empty string.
TEST(ClaudeSessionTextTest, Rules)
{
    EXPECT_EQ(sanitizedClaudeSessionID(u"abc/def:1"), QStringLiteral("abcdef1"));
    EXPECT_EQ(sanitizedClaudeSessionID(u"Été_2-x.y"), QStringLiteral("Été_2-x.y"));
    EXPECT_EQ(sanitizedClaudeSessionID(u"/:!"), std::nullopt);
    // Letters outside the Basic Multilingual Plane stay whole; symbols, emoji and lone surrogates go.
    EXPECT_EQ(sanitizedClaudeSessionID(QString::fromUtf8("a\xF0\x9D\x92\x9C-\xF0\x9F\x9A\x80" "b")),
              QString::fromUtf8("a\xF0\x9D\x92\x9C-b"));
    EXPECT_EQ(sanitizedClaudeSessionID(QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00)),
              QStringLiteral("xy"));
    EXPECT_EQ(sanitizedClaudeSessionID(u"\u00a0 \t\u200b"), std::nullopt);
    // An identifier is cut at 121 characters. With the 7 characters of "claude:" in front, a task
    // identifier then has at most 128.
    EXPECT_EQ(sanitizedClaudeSessionID(QString(130, u'a')), QString(121, u'a'));
    EXPECT_EQ(cleanedClaudeTitle(QStringLiteral("  Fix\n\tlogin   flow ")), QStringLiteral("Fix login flow"));
    EXPECT_EQ(cleanedClaudeTitle(QStringLiteral("   ")), std::nullopt);
    // A zero-width space and a control character vanish without a gap, whereas the line feed and
    // tab above turn into a space.
    EXPECT_EQ(cleanedClaudeTitle(QStringLiteral("a\u200Bb\u0007c")), QStringLiteral("abc"));
    EXPECT_EQ(cleanedClaudeTitle(std::nullopt), std::nullopt);
    EXPECT_EQ(claudeProjectTitle(QStringLiteral("/Users/me/src/api")), QStringLiteral("api"));
    EXPECT_EQ(claudeProjectTitle(QStringLiteral("/Users/me/src/api/")), QStringLiteral("api"));
    EXPECT_EQ(claudeProjectTitle(QString()), QStringLiteral("Claude session"));
    EXPECT_EQ(claudeProjectTitle(std::nullopt), QStringLiteral("Claude session"));
}

} // namespace
} // namespace velmora
