#include "VelmoraRelay/claude/claude_code_provider.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "activity_hooks/raw_http_client.h"
#include "support/event_loop_wait.h"
#include "support/claude_process_records.h"
#include "support/temp_home.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace velmora {
namespace {

using testing::exchange;
using testing::postRequest;
using testing::runEventLoopUntil;
using namespace std::chrono_literals;

const QByteArray kProviderToken = "5eed00005eed00005eed00005eed00005eed00005eed00005eed00005eed0000";

QByteArray hook(const QByteArray& session, const QByteArray& name, const QByteArray& cwd = "/work/api")
{
    return R"({"session_id":")" + session + R"(","hook_event_name":")" + name + R"(","cwd":")" + cwd + R"("})";
}

class ClaudeCodeProviderTest : public ::testing::Test {
protected:
    ClaudeCodeProviderTest()
    {
        QDir().mkpath(claudeHome() + "/projects/-work-api");
        provider->setOnSessions([this](const QList<CodexTaskSnapshot>& tasks) {
            std::lock_guard lock(mutex);
            onQueue = onQueue && provider->queue().isCurrent();
            publications.push_back(tasks);
        });
        provider->setOnUsage([this](const ClaudeStatusLineUsage& usage) {
            std::lock_guard lock(mutex);
            usages.push_back(usage);
        });
    }

    ~ClaudeCodeProviderTest() override
    {
        provider.reset();
        scheduler.reset();
    }

    QString claudeHome() const { return home.filePath(".claude"); }

    // A transcript whose last record is `age` seconds old.
    void transcript(const QByteArray& session, std::int64_t age, const QByteArray& customTitle = {})
    {
        const QString time = QDateTime::fromSecsSinceEpoch(clock.nowEpochSeconds() - age, Qt::UTC).toString(Qt::ISODate);
        QByteArray lines = R"({"type":"user","sessionId":")" + session + R"(","cwd":"/work/api","timestamp":")"
            + time.toUtf8() + "\"}\n";
        if (!customTitle.isEmpty())
            lines += R"({"type":"custom-title","sessionId":")" + session + R"(","customTitle":")" + customTitle + "\"}\n";
        QFile file(claudeHome() + "/projects/-work-api/" + session + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }

    std::optional<qsizetype> start()
    {
        std::atomic<bool> done = false;
        std::optional<qsizetype> found;
        provider->start(QUrl::fromLocalFile(claudeHome()), {}, RedactedString(QString::fromLatin1(kProviderToken)),
                        [&](const Expected<qsizetype, ClaudeObserverError>& result) {
                            if (result)
                                found = *result;
                            done = true;
                        });
        if (!runEventLoopUntil([&] { return done.load(); }))
            return std::nullopt;
        return found;
    }

    // Waits until the provider's queue has handled everything queued so far.
    void drain()
    {
        provider->queue().sync([] {});
    }

    std::size_t publicationCount()
    {
        std::lock_guard lock(mutex);
        return publications.size();
    }

    QList<CodexTaskSnapshot> latest()
    {
        std::lock_guard lock(mutex);
        return publications.empty() ? QList<CodexTaskSnapshot>() : publications.back();
    }

    // Posts a hook and waits for the publication it causes.
    void post(const QByteArray& body)
    {
        const std::size_t before = publicationCount();
        ASSERT_EQ(exchange(port, {postRequest("/v1/claude/hooks", kProviderToken, body)}).status(), QByteArray("204 No Content"));
        ASSERT_TRUE(runEventLoopUntil([&] { return publicationCount() > before; }));
    }

    testing::TempHome home;
    ManualClock clock;
    std::unique_ptr<ManualScheduler> scheduler = std::make_unique<ManualScheduler>(clock);
    const quint16 port = velmora::testing::unusedLoopbackPort();
    std::unique_ptr<ClaudeCodeProvider> provider = std::make_unique<ClaudeCodeProvider>(clock, *scheduler, port);
    std::mutex mutex;
    std::vector<QList<CodexTaskSnapshot>> publications;
    std::vector<ClaudeStatusLineUsage> usages;
    bool onQueue = true;
};

TEST_F(ClaudeCodeProviderTest, TranscriptsAndHooksMeetUnderOneTask)
{
    transcript("sess-1", 120, "Refactor parser");
    transcript("sess-2", 60);
    transcript("old", 3'600);
    // The scan found three transcripts; the hour-old one is not published.
    ASSERT_EQ(start(), 3);
    EXPECT_EQ(provider->hookServer().boundPort(), port);
    ASSERT_EQ(latest().size(), 2);
    EXPECT_EQ(latest()[0].id, QStringLiteral("claude:sess-2"));

    // A live prompt on a transcript session: the transcript's title, the live phase.
    post(hook("sess-1", "UserPromptSubmit"));
    QList<CodexTaskSnapshot> tasks = latest();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].id, QStringLiteral("claude:sess-1"));
    EXPECT_EQ(tasks[0].title, QStringLiteral("Refactor parser"));
    EXPECT_EQ(tasks[0].phase, CodexTaskPhase::thinking);
    EXPECT_EQ(tasks[0].updatedAtEpochSeconds, clock.nowEpochSeconds());
    EXPECT_EQ(tasks[0].startedAtEpochSeconds, clock.nowEpochSeconds());
    // "sess-2" is titled after its folder, like a new live session in the same folder.
    post(hook("live-9f8e", "UserPromptSubmit"));
    tasks = latest();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].title, QStringLiteral("api · live"));
    EXPECT_EQ(tasks[1].title, QStringLiteral("Refactor parser"));
    EXPECT_EQ(tasks[2].title, QStringLiteral("api · sess"));

    // An ended session disappears even though its transcript is recent.
    post(hook("sess-2", "SessionEnd"));
    tasks = latest();
    ASSERT_EQ(tasks.size(), 2);
    for (const auto& task : tasks)
        EXPECT_NE(task.id, QStringLiteral("claude:sess-2"));

    // One that worked, answered and then ended stays as finished work: complete at its end under
    // its transcript's title, and still known as complete long after (no observation runs out).
    clock.advance(5s);
    post(hook("sess-1", "Stop"));
    post(hook("sess-1", "SessionEnd"));
    const std::int64_t endedAt = clock.nowEpochSeconds();
    clock.advance(600s);
    provider->refreshTranscriptSessions();
    drain();
    tasks = latest();
    const auto finished = std::find_if(tasks.begin(), tasks.end(), [](const CodexTaskSnapshot& t) { return t.id == u"claude:sess-1"; });
    ASSERT_NE(finished, tasks.end());
    EXPECT_EQ(finished->phase, CodexTaskPhase::complete);
    EXPECT_EQ(finished->title, QStringLiteral("Refactor parser"));
    EXPECT_EQ(finished->updatedAtEpochSeconds, endedAt);
    EXPECT_FALSE(finished->isStatusUnknown(clock.nowEpochSeconds()));
    EXPECT_TRUE(onQueue);
}

// A session killed while it works sends no end. Once Claude Code's record of its process shows the
// process gone, the next scan ends it as its transcript stands: cut off before the answer it is in
// error, answered it is complete; a session whose process runs, or that has no record, stays live.
// A session the hooks ended in the middle of its turn is complete once its transcript shows
// Claude's answer.
TEST_F(ClaudeCodeProviderTest, ALiveSessionWhoseProcessWentEndsAtTheNextScan)
{
    ASSERT_TRUE(QDir().mkpath(claudeHome() + "/sessions"));
    ASSERT_EQ(start(), 0);
    for (const QByteArray session : {"cut", "answered", "running", "quit", "unrecorded"})
        post(hook(session, "UserPromptSubmit"));
    // "quit" ended (the user quit as Claude answered) before the word that its turn was over came.
    post(hook("quit", "SessionEnd"));
    for (const QByteArray session : {"cut", "answered", "running", "quit", "unrecorded"})
        transcript(session, 0);
    for (const QByteArray session : {"answered", "quit"}) {
        QFile file(claudeHome() + "/projects/-work-api/" + session + ".jsonl");
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"type":"assistant","sessionId":")" + session
                   + R"(","cwd":"/work/api","message":{"role":"assistant","stop_reason":"end_turn"}})"
                     "\n");
    }
    ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), testing::exitedProcessID(), "cut", "12345"));
    ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), testing::exitedProcessID(), "answered", "12345"));
    ASSERT_TRUE(testing::writeClaudeProcessRecord(claudeHome(), ::getpid(), "running", testing::ownProcessStartTime()));

    clock.advance(10s);
    provider->refreshTranscriptSessions();
    drain();
    const QList<CodexTaskSnapshot> tasks = latest();
    const auto phase = [&](const QString& id) -> std::optional<CodexTaskPhase> {
        for (const CodexTaskSnapshot& t : tasks) {
            if (t.id == id)
                return t.phase;
        }
        return std::nullopt;
    };
    EXPECT_EQ(phase("claude:cut"), CodexTaskPhase::error);
    EXPECT_EQ(phase("claude:answered"), CodexTaskPhase::complete);
    EXPECT_EQ(phase("claude:running"), CodexTaskPhase::thinking);
    // Without a record of its process, only its hooks speak for a session.
    EXPECT_EQ(phase("claude:unrecorded"), CodexTaskPhase::thinking);
    // The transcript's answer tells the turn of the session the hooks ended as cut off was over.
    EXPECT_EQ(phase("claude:quit"), CodexTaskPhase::complete);
    // Ended, they stay known long after; the running one is still the live session.
    clock.advance(600s);
    provider->refreshTranscriptSessions();
    drain();
    for (const CodexTaskSnapshot& t : latest()) {
        if (t.id != u"claude:running" && t.id != u"claude:unrecorded")
            EXPECT_FALSE(t.isStatusUnknown(clock.nowEpochSeconds())) << t.id.toStdString();
    }
}

TEST_F(ClaudeCodeProviderTest, TranscriptScansAreThrottled)
{
    ASSERT_EQ(start(), 0);
    transcript("later", 5);
    provider->refreshTranscriptSessions();
    drain();
    EXPECT_TRUE(latest().isEmpty());
    clock.advance(9s);
    provider->refreshTranscriptSessions();
    drain();
    EXPECT_TRUE(latest().isEmpty());
    clock.advance(1s);
    provider->refreshTranscriptSessions();
    drain();
    ASSERT_EQ(latest().size(), 1);
    EXPECT_EQ(latest()[0].id, QStringLiteral("claude:later"));

    // Between scans a publication still prunes: an hour after its last activity the task is gone.
    clock.advance(std::chrono::seconds(3'600 - 1 - 5 - 10));
    provider->refreshTranscriptSessions();
    drain();
    EXPECT_EQ(latest().size(), 1);
    QFile::remove(claudeHome() + "/projects/-work-api/later.jsonl");
    clock.advance(1s);
    provider->refreshTranscriptSessions();
    drain();
    EXPECT_TRUE(latest().isEmpty());
}

TEST_F(ClaudeCodeProviderTest, UsageIsHandedOnAndStopForgetsEverything)
{
    transcript("sess-1", 10);
    ASSERT_EQ(start(), 1);
    post(hook("live", "UserPromptSubmit"));
    ASSERT_EQ(latest().size(), 2);

    const QByteArray status = R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":)"
        + QByteArray::number(clock.nowEpochSeconds() + 3'600) + "}}}";
    ASSERT_EQ(exchange(port, {postRequest("/v1/claude/usage", kProviderToken, status)}).status(), QByteArray("204 No Content"));
    ASSERT_TRUE(runEventLoopUntil([&] {
        std::lock_guard lock(mutex);
        return usages.size() == 1;
    }));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(usages[0].windows.size(), 1u);
        EXPECT_EQ(usages[0].windows[0].usedPercent, 13);
    }

    ASSERT_TRUE(testing::listensHere(port));
    provider->stop();
    drain();
    const std::size_t before = publicationCount();
    provider->refreshTranscriptSessions();
    drain();
    ASSERT_EQ(publicationCount(), before + 1);
    EXPECT_TRUE(latest().isEmpty());
    // The listener is gone.
    EXPECT_TRUE(runEventLoopUntil([&] { return !testing::listensHere(port); }, 60s));

    // Starting again begins a new run that scans again; the old live sessions are gone.
    ASSERT_EQ(start(), 1);
    ASSERT_EQ(latest().size(), 1);
    EXPECT_EQ(latest()[0].id, QStringLiteral("claude:sess-1"));
}

TEST_F(ClaudeCodeProviderTest, RestartKeepsLiveSessions)
{
    ASSERT_EQ(start(), 0);
    post(hook("live", "UserPromptSubmit"));
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(latest().size(), 1);
    post(hook("live", "Stop"));
    EXPECT_EQ(latest()[0].phase, CodexTaskPhase::idle);
}

TEST(ClaudeCodeProviderStaticTest, PortsAndSourceIdentifier)
{
    EXPECT_EQ(ClaudeCodeProvider::listenerPort(std::nullopt), 4511);
    VelmoraQAConfiguration qa;
    qa.hookPort = 4600;
    EXPECT_EQ(ClaudeCodeProvider::listenerPort(qa), 4511);
    qa.allowsProviderSetup = true;
    EXPECT_EQ(ClaudeCodeProvider::listenerPort(qa), 45194);

    testing::TempHome home;
    const QString folder = home.filePath(".claude");
    QDir().mkpath(folder);
    const QString link = home.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()), 0);
    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(QFile::encodeName(folder).constData(), resolved));
    const QString expected = sha256Hex(QByteArray(resolved));
    EXPECT_EQ(ClaudeCodeProvider::sourceIdentifier(QUrl::fromLocalFile(folder)), expected);
    EXPECT_EQ(ClaudeCodeProvider::sourceIdentifier(QUrl::fromLocalFile(link + "/")), expected);
    EXPECT_EQ(ClaudeCodeProvider::sourceIdentifier(QUrl::fromLocalFile(folder + "/sub/..")), expected);
    EXPECT_EQ(expected.size(), 64);

    EXPECT_TRUE(ClaudeCodeProvider::usageProbeWorkspacePath().endsWith("/usage-probe-home/workspace"));
}

} // namespace
} // namespace velmora
