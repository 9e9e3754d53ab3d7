// The client against the real Codex app-server (npm package @openai/codex), offline: its model
// provider is a loopback server of this test that answers the Responses API with a fixed reply.

#include "VelmoraRelay/codex/codex_app_server_access.h"
#include "VelmoraRelay/codex/codex_app_server_client.h"
#include "VelmoraRelay/codex/codex_session_state_reader.h"
#include "VelmoraRelay/codex/thread_status_tracker.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "codex_test_paths.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/process_state.h"

#include <boost/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <vector>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::runEventLoopUntil;

using testing::AppServerTestConnection;
using testing::FakeResponsesServer;
using testing::FakeChatGptBackend;
using testing::ensureCodexInstalled;

const QString kPeerDir = testing::codexPeerDirectory();
const QString kCodexBinary = testing::codexPeerBinary();
constexpr const char* kReply = testing::kFakeModelReply;

// The error side of the result is a variant. A ClientError is tried first, and the std::get at the
// end then takes for granted that what remains is a PlatformError. A third alternative would make
// std::get throw std::bad_variant_access, so a new error type needs a branch here.
std::string detail(const CodexAppServerClient::ConnectResult& result)
{
    if (result.has_value())
        return "ok";
    if (const auto* e = std::get_if<CodexAppServerClient::ClientError>(&result.error()))
        return (e->errorDescription() + QStringLiteral(": ") + e->message()).toStdString();
    return std::get<PlatformError>(result.error()).message.toStdString();
}

bool verbose() { return testing::codexPeerVerbose(); }

// A Codex home in a scratch folder whose turns go to a loopback model provider, and a project
// folder to run them in.
struct OfflineCodexHome {
    // Members are initialised in the order of their declaration, so by the time this body runs the
    // scratch folder exists, both paths are built and the provider has its port, which the home's
    // configuration needs. Keep `scratch` first: the two paths derive from it, and as the last
    // member destroyed it removes the folder after the provider is gone.
    OfflineCodexHome()
    {
        QDir().mkpath(project);
        // The outcome is stored instead of asserted because the fatal ASSERT macros return from
        // the function they stand in and cannot be used in a constructor. The tests assert
        // `written` as their first step.
        written = testing::writeFakeModelHome(home, provider.port());
    }
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("codex-home"));
    // canonicalPath resolves symbolic links in the temporary folder's path. The test later
    // compares the thread's reported working directory with this string for equality, which would
    // fail if one side named a link and the other its target. It returns an empty string for a
    // path that does not exist, so the scratch folder has to be there first.
    const QString project = QDir(scratch.path()).canonicalPath() + QStringLiteral("/project");
    FakeResponsesServer provider;
    bool written = false;
};

TEST(RealCodexAppServer, LaunchAttachListReadAndSessionState)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();

    OfflineCodexHome offline;
    ASSERT_TRUE(offline.written);
    const QString& home = offline.home;
    const QString& project = offline.project;
    FakeResponsesServer& provider = offline.provider;
    const int port = testing::unusedLoopbackPort();

    // Real time: the readiness budget is for a real program starting up.
    Clock& clock = SystemClock::shared();
    Scheduler& scheduler = SystemScheduler::shared();
    // Guards the lists below, which the client's callbacks fill and the test body reads. The mutex
    // and the lists are declared before the client because the callbacks hold references to them:
    // locals are destroyed in reverse order, so they outlive the client even when an assertion
    // leaves the test early.
    std::mutex mutex;
    QList<QList<CodexRuntimeThread>> threadLists;
    QStringList usageErrors;
    QList<CodexUsageSnapshot> usage;
    QList<CodexResetCreditsSnapshot> resetCredits;
    QList<CodexAppServerClient::ConnectResult> completions;
    // Held by pointer so that the test can destroy the client at a chosen moment near its end and
    // then look at what became of the server.
    auto client = std::make_unique<CodexAppServerClient>(clock, scheduler);
    client->setOnThreads([&](const QList<CodexRuntimeThread>& t) {
        std::lock_guard lock(mutex);
        threadLists.append(t);
    });
    client->setOnUsageError([&](const QString& m) {
        std::lock_guard lock(mutex);
        usageErrors.append(m);
    });
    client->setOnUsage([&](const CodexUsageSnapshot& u) {
        std::lock_guard lock(mutex);
        usage.append(u);
    });
    client->setOnResetCredits([&](const CodexResetCreditsSnapshot& r) {
        std::lock_guard lock(mutex);
        resetCredits.append(r);
    });
    // Runs `f` under the mutex and returns its result by value, so what the caller gets is a copy
    // that later callbacks cannot change. The mutex is not recursive: an `f` that itself calls
    // `locked`, or takes the mutex, would deadlock.
    auto locked = [&](auto f) {
        std::lock_guard lock(mutex);
        return f();
    };

    // Launch.
    QElapsedTimer timer;
    timer.start();
    client->connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) {
        std::lock_guard lock(mutex);
        completions.append(r);
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !completions.isEmpty(); }); }, 60s));
    const auto launched = locked([&] { return completions.first(); });
    ASSERT_TRUE(launched.has_value()) << detail(launched);
    // restart returns the milliseconds so far and begins again at zero, so the three figures
    // printed at the end cover separate stretches: launch and handshake, the thread with its turn,
    // and the rest.
    const qint64 launchMs = timer.restart();

    // A real thread with one completed turn, through a connection of our own.
    AppServerTestConnection test(port);
    // A new connection starts with the initialize request and then the initialized notification;
    // the thread requests follow only after both.
    ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    test.notify("initialized");
    const auto started = test.request("thread/start", {{"cwd", project.toStdString()}});
    ASSERT_TRUE(started && started->contains("result")) << (started ? boost::json::serialize(*started) : "no answer");
    const std::string threadID(started->at("result").at("thread").at("id").as_string());
    const auto turn = test.request("turn/start", {{"threadId", threadID},
                                                  {"input", boost::json::array{{{"type", "text"}, {"text", "Say something."}}}}});
    ASSERT_TRUE(turn && turn->contains("result")) << (turn ? boost::json::serialize(*turn) : "no answer");
    // The answer to turn/start says that the turn was accepted, not that it is over. The checks
    // further down need a finished turn: a status other than active, a final answer in the rollout
    // and no active task in the project. Without this wait they would race with the server.
    ASSERT_TRUE(test.waitForNotification("turn/completed")) << "the turn did not complete";
    // At least one request at the loopback provider shows that the turn used this test's model and
    // not some other one. The number is left open upward, so additional model requests do not fail
    // the test.
    EXPECT_GE(provider.responses, 1);
    const qint64 turnMs = timer.restart();

    // List and read it with the client.
    client->refreshThreads();
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !threadLists.isEmpty(); }); }, 20s));
    // The list is copied into a local of its own because `found` is an iterator into it. An
    // iterator into the shared list could be invalidated by the next callback that appends.
    const QList<CodexRuntimeThread> listedThreads = locked([&] { return threadLists.last(); });
    const auto found = std::find_if(listedThreads.cbegin(), listedThreads.cend(),
                                    [&](const CodexRuntimeThread& t) { return t.id == QString::fromStdString(threadID); });
    ASSERT_NE(found, listedThreads.cend()) << "thread/list did not list the new thread";
    const CodexRuntimeThread listed = *found;
    EXPECT_EQ(listed.workingDirectory, project);
    EXPECT_FALSE(listed.title.isEmpty());

    client->readThreads({listed});
    // Reading threads reports through the same callback as listing them, so the answer is
    // recognised by the number of lists: one is there from the refresh, and the wait ends when
    // there are two. The last one then holds just the single thread that was asked for.
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return threadLists.size() >= 2; }); }, 20s));
    const QList<CodexRuntimeThread> read = locked([&] { return threadLists.last(); });
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, listed.id);
    EXPECT_EQ(read[0].updatedAtEpochSeconds, listed.updatedAtEpochSeconds);
    EXPECT_NE(read[0].statusType, "active");

    // This home has no sign-in: the server answers both usage reads with "authentication required",
    // and the user is asked to sign in.
    client->refreshUsage();
    // One refresh leads to three separate callbacks, in no order the test relies on, so the wait
    // lasts until each of them has delivered something.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return locked([&] { return !usageErrors.isEmpty() && !usage.isEmpty() && !resetCredits.isEmpty(); }); }, 20s));
    const QString signIn = CodexAppServerClient::signInRequiredText();
    // The comparison is with a list of exactly one text: two reads fail, but the user is to be
    // told once. A second identical message would make the lists differ.
    EXPECT_EQ(locked([&] { return usageErrors; }), QStringList{signIn});
    const CodexUsageSnapshot signedOutUsage = locked([&] { return usage.last(); });
    EXPECT_EQ(signedOutUsage.availability, CodexUsageAvailability::error);
    EXPECT_EQ(signedOutUsage.message, signIn);
    const CodexResetCreditsSnapshot signedOutCredits = locked([&] { return resetCredits.last(); });
    EXPECT_EQ(signedOutCredits.availability, CodexResetCreditsAvailability::error);
    EXPECT_EQ(signedOutCredits.message, signIn);

    // Attach a second client to the running server.
    {
        QList<CodexAppServerClient::ConnectResult> attached;
        QList<QList<CodexRuntimeThread>> attachedLists;
        // The block ends this client's life before the connection check that follows it. Its
        // result lists are declared ahead of it, so its callbacks have valid targets until it is
        // destroyed. It gets the same port and home as the first client, which is still connected.
        CodexAppServerClient second(clock, scheduler);
        second.setOnThreads([&](const QList<CodexRuntimeThread>& t) {
            std::lock_guard lock(mutex);
            attachedLists.append(t);
        });
        second.connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) {
            std::lock_guard lock(mutex);
            attached.append(r);
        });
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !attached.isEmpty(); }); }, 30s));
        ASSERT_TRUE(locked([&] { return attached.first().has_value(); }));
        second.refreshThreads();
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !attachedLists.isEmpty(); }); }, 20s));
        // Both clients look at one server and no thread was started in between, so the second
        // client's first list must be as long as the one the first client got.
        EXPECT_EQ(locked([&] { return attachedLists.first().size(); }), listedThreads.size());
    } // torn down: the attached client leaves the server running
    QTcpSocket still;
    still.connectToHost(QHostAddress::LocalHost, quint16(port));
    EXPECT_TRUE(still.waitForConnected(2000)) << "the attached client's tear-down stopped the server";
    still.close();

    // The real session state database and rollout file.
    CodexSessionStateReader reader(home);
    ASSERT_TRUE(QFileInfo::exists(reader.stateDatabasePath()));
    const auto paths = reader.rolloutPaths({listed.id});
    ASSERT_TRUE(paths.contains(listed.id)) << "no rollout path in state_5.sqlite";
    EXPECT_TRUE(QFileInfo(paths.value(listed.id)).isFile());
    // The copy poses as a thread the server has not loaded, whatever status the list gave it, so
    // that the reader has to consult the session files. For a finished turn the status is expected
    // back unchanged, and the cursor looked up afterwards must call the rollout inactive.
    CodexRuntimeThread notLoaded = listed;
    notLoaded.statusType = QStringLiteral("notLoaded");
    const auto states = reader.lifecycleStates({notLoaded});
    EXPECT_EQ(states.value(0).statusType, "notLoaded"); // its turn completed
    ASSERT_TRUE(reader.lifecycleCursors().contains(listed.id));
    EXPECT_EQ(reader.lifecycleCursors().value(listed.id).lifecycle, CodexRolloutLifecycle::inactive);
    const auto answers = reader.finalResponses({listed.id}, 2'097'152, false);
    // The start of the rollout is printed before the assertion that may end the test, because the
    // scratch folder is deleted when the test returns and the file could not be inspected
    // afterwards.
    if (verbose() || !answers.contains(listed.id)) {
        QFile rollout(paths.value(listed.id));
        rollout.open(QIODevice::ReadOnly);
        std::cerr << "[rollout] " << rollout.readAll().left(6000).toStdString() << std::endl;
    }
    ASSERT_TRUE(answers.contains(listed.id));
    EXPECT_EQ(answers.value(listed.id).text, kReply);
    const auto titles = reader.threadTitles({project});
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->value(project).count, 1);
    EXPECT_EQ(titles->value(project).activeTaskCount, 0);
    EXPECT_TRUE(reader.pinnedThreads(16).isEmpty()); // no global state file

    // The tracker turns the thread with its answer into a completed task once it has been running.
    ThreadStatusTracker tracker;
    // The tracker gets two observations of the same thread id: first active and without an answer,
    // then the state read from the server, which is not active, with the final answer attached.
    // From this pair it must report the phase complete and show the model's fixed reply as the
    // preview.
    CodexRuntimeThread running = listed;
    running.statusType = QStringLiteral("active");
    tracker.update({running}, clock.nowEpochSeconds());
    CodexRuntimeThread withAnswer = read[0];
    withAnswer.latestFinalResponse = answers.value(listed.id);
    const auto tasks = tracker.update({withAnswer}, clock.nowEpochSeconds());
    EXPECT_EQ(tasks.value(0).phase, CodexTaskPhase::complete);
    ASSERT_TRUE(tasks.value(0).replyPreview);
    EXPECT_EQ(tasks.value(0).replyPreview->text, kReply);

    // Destroying the launching client stops the server it started.
    client.reset();
    QTcpSocket gone;
    gone.connectToHost(QHostAddress::LocalHost, quint16(port));
    EXPECT_FALSE(gone.waitForConnected(1000));
    std::cout << "[ codex    ] real app-server: launch and handshake " << launchMs << " ms, thread with one turn " << turnMs
              << " ms, the rest " << timer.elapsed() << " ms" << std::endl;
}

// A turn run by `codex exec` is finished work of the user's as much as an editor's turn: the
// recent list holds both the exec run and a thread of an app-server client in the same home, and
// the exec run, which the server never loaded, is complete once its rollout's final answer is read.
TEST(RealCodexAppServer, TheRecentListHoldsCodexExecRunsAsFinished)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();

    OfflineCodexHome offline;
    ASSERT_TRUE(offline.written);

    {
        // The run is confined to this block and has ended before the client launches a server. The
        // server can therefore know of it only through what the run left in the home.
        ChildProcess::Options options;
        options.executable = kCodexBinary;
        options.arguments = {QStringLiteral("exec"), QStringLiteral("--skip-git-repo-check"), QStringLiteral("--cd"), offline.project,
                             QStringLiteral("Run the nightly script")};
        // The list names the scratch home, the scratch folder as HOME and this process's own PATH.
        options.environment = {QStringLiteral("CODEX_HOME=") + offline.home, QStringLiteral("HOME=") + offline.scratch.path(),
                               QStringLiteral("PATH=") + qEnvironmentVariable("PATH")};
        options.nullInput = true;
        QFile log(offline.scratch.filePath(QStringLiteral("codex-exec.log")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // Output goes to a file instead of a pipe. The wait below reads nothing, and a pipe that
        // nobody empties would block the child once it is full. `log` has to stay open until the
        // child is spawned, because handle() is only the number of its descriptor.
        options.outputDescriptor = log.handle();
        auto exec = ChildProcess::spawn(options);
        ASSERT_TRUE(exec) << "codex exec did not start";
        // This waits by running the event loop and not by blocking in waitForExit, so the Qt
        // objects of this process keep receiving events while the turn runs.
        ASSERT_TRUE(runEventLoopUntil([&] { return !(*exec)->isRunning(); }, 120s)) << "the exec turn did not end";
        // The exit status is an optional. An empty one does not compare equal to zero, so an end
        // without an exit status fails here as well.
        ASSERT_EQ((*exec)->exitStatus(), 0);
        ASSERT_GE(offline.provider.responses, 1);
    }

    Clock& clock = SystemClock::shared();
    Scheduler& scheduler = SystemScheduler::shared();
    std::mutex mutex;
    QList<QList<CodexRuntimeThread>> threadLists;
    std::optional<CodexAppServerClient::ConnectResult> launched;
    CodexAppServerClient client(clock, scheduler);
    client.setOnThreads([&](const QList<CodexRuntimeThread>& t) {
        std::lock_guard lock(mutex);
        threadLists.append(t);
    });
    const int port = testing::unusedLoopbackPort();
    client.connect(kCodexBinary, port, offline.home, [&](const CodexAppServerClient::ConnectResult& r) {
        std::lock_guard lock(mutex);
        launched = r;
    });
    auto locked = [&](auto f) {
        std::lock_guard lock(mutex);
        return f();
    };
    // `launched` has two levels: the outer optional says that the callback has come, the inner
    // has_value that the connection succeeded. The wait looks at the first and the assertion after
    // it at the second, so a refused launch fails at once with its reason instead of running into
    // the timeout.
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return launched.has_value(); }); }, 60s));
    ASSERT_TRUE(locked([&] { return launched->has_value(); })) << detail(*launched);

    AppServerTestConnection test(port);
    ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    test.notify("initialized");
    // Asking the server directly for threads of the exec kind separates two possible failures: a
    // server that does not hold the run, which shows here, and a client that leaves it out of its
    // list, which shows further down. It also yields the run's id, taken with the client's own
    // parser so that both ids have the same form.
    const auto byExec = test.request("thread/list", {{"sourceKinds", boost::json::array{"exec"}}});
    ASSERT_TRUE(byExec && byExec->contains("result")) << (byExec ? boost::json::serialize(*byExec) : "no answer");
    const QList<CodexRuntimeThread> execThreads = CodexAppServerClient::threads(*byExec, clock.nowEpochSeconds());
    ASSERT_EQ(execThreads.size(), 1) << "the server does not hold the exec run";
    const QString execID = execThreads[0].id;

    const auto started = test.request("thread/start", {{"cwd", offline.project.toStdString()}});
    ASSERT_TRUE(started && started->contains("result")) << (started ? boost::json::serialize(*started) : "no answer");
    const QString threadID = QString::fromStdString(std::string(started->at("result").at("thread").at("id").as_string()));
    const auto turn = test.request("turn/start", {{"threadId", threadID.toStdString()},
                                                  {"input", boost::json::array{{{"type", "text"}, {"text", "Fix the login test."}}}}});
    ASSERT_TRUE(turn && turn->contains("result")) << (turn ? boost::json::serialize(*turn) : "no answer");
    ASSERT_TRUE(test.waitForNotification("turn/completed")) << "the turn did not complete";

    client.refreshThreads();
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !threadLists.isEmpty(); }); }, 20s));
    QStringList listed;
    // `locked` returns the list by value, and the range-for keeps that temporary alive for the
    // whole loop. The mutex is already released while the ids are collected.
    for (const CodexRuntimeThread& thread : locked([&] { return threadLists.last(); }))
        listed << thread.id;
    EXPECT_TRUE(listed.contains(threadID)) << listed.join(u", ").toStdString();
    ASSERT_TRUE(listed.contains(execID)) << "the exec run is not listed: " << listed.join(u", ").toStdString();

    // As the coordinator hands the list on: rollout lifecycles, final answers, then the tracker.
    CodexSessionStateReader reader(offline.home);
    QList<CodexRuntimeThread> threads = reader.lifecycleStates(locked([&] { return threadLists.last(); }));
    const QHash<QString, CodexFinalResponse> answers = reader.finalResponses({execID}, 2 * 1024 * 1024, false);
    ASSERT_TRUE(answers.contains(execID)) << "the exec run's rollout holds no final answer";
    // Only the exec run gets its answer attached. The tracker then sees this run for the first
    // time together with its answer, without an earlier update in which it was active, and must
    // still call it complete.
    for (CodexRuntimeThread& thread : threads) {
        if (thread.id == execID)
            thread.latestFinalResponse = answers.value(execID);
    }
    ThreadStatusTracker tracker;
    for (const CodexTaskSnapshot& task : tracker.update(threads, clock.nowEpochSeconds())) {
        if (task.id == execID) {
            EXPECT_EQ(task.phase, CodexTaskPhase::complete);
            // No title was set for the run, so the prompt given on the command line is expected to
            // serve as one.
            EXPECT_EQ(task.title, QStringLiteral("Run the nightly script"));
        }
    }
}

// ---- the app-server's life and who may talk to it

// The app-server processes (not yet ended) that listen on the port.
QList<pid_t> serversOnPort(int port)
{
    const QByteArray listen = QStringLiteral("ws://127.0.0.1:%1").arg(port).toUtf8();
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // For an entry such as "1234" the id is 1234 and `numeric` is true; a name that is no
        // number gives 0 and false and is skipped. A process may also end between the listing and
        // the open, in which case the open fails and the entry is skipped too.
        const pid_t pid = pid_t(entry.toInt(&numeric));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!numeric || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments in cmdline with zero bytes, so splitting there
        // restores the argument list even when an argument contains spaces.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.contains("app-server") && arguments.contains(listen) && !testing::hasEnded(pid))
            found.append(pid);
    }
    return found;
}

// The stat line has the form "pid (name) state parent ...", and the name may itself contain spaces
// and parentheses. Counting therefore starts after the last closing one: in "42 (a) b) S 7 42" the
// rest is "S 7 42", whose field 1 is 7. If the process no longer exists, the result is -1, which
// matches no real process id.
pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    return pid_t(text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt());
}

// Reads the child's output until a line starts with `prefix`; the rest of that line.
std::optional<QByteArray> awaitLine(ChildProcess& child, const QByteArray& prefix, std::chrono::milliseconds timeout)
{
    // Output is collected across reads, and the whole buffer is searched again each round because
    // a line can arrive in pieces. A line counts only once its newline is there: after "server 12"
    // nothing is returned, and when "34" and a newline follow, the result is "1234" and not a
    // truncated id.
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const QByteArray& line : output.split('\n')) {
            if (!line.isEmpty() && line.startsWith(prefix) && output.contains(line + '\n'))
                return line.mid(prefix.size());
        }
        // This check stands after the search so that whatever the last read brought in is still
        // examined when the output has closed or the time is up.
        if (child.outputFd() < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        // Waiting in slices of 100 ms lets the loop get back to the deadline even if the child
        // stays silent.
        pollfd descriptor{child.outputFd(), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
        child.readOutput(output, 1 << 20);
    }
    if (verbose())
        std::cerr << output.toStdString() << std::endl;
    return std::nullopt;
}

// Connects the client with the real CLI and waits for the completion (an error when none came).
CodexAppServerClient::ConnectResult connectAndWait(CodexAppServerClient& client, int port, const QString& home)
{
    // The callback and the wait share this state through a shared_ptr. After a timeout the
    // function returns while the caller's client lives on, and a completion arriving later must
    // find valid memory; a reference to a local would dangle by then.
    auto result = std::make_shared<std::pair<std::mutex, std::optional<CodexAppServerClient::ConnectResult>>>();
    client.connect(kCodexBinary, port, home, [result](const CodexAppServerClient::ConnectResult& r) {
        std::lock_guard lock(result->first);
        result->second = r;
    });
    const auto done = [result] {
        std::lock_guard lock(result->first);
        return result->second.has_value();
    };
    // A timeout is turned into an ordinary connect error, so callers need a single check of
    // has_value, and `detail` can print the reason like that of any other failure.
    if (!runEventLoopUntil(done, 90s))
        return unexpected(CodexAppServerClient::ConnectError(CodexAppServerClient::ClientError(
            CodexAppServerClient::ClientError::Kind::invalidResponse, QStringLiteral("no completion within 90 s"))));
    std::lock_guard lock(result->first);
    return *result->second;
}

// Starts the command in a session of its own under a parent that is gone at once, as a program
// left behind by an earlier run is; its process id.
pid_t startDetached(const QStringList& command, const QStringList& environment)
{
    // `storage` owns the bytes and the two vectors only point into it, so it is filled completely
    // before the first pointer is taken and must not change after that. All of this happens before
    // the fork, because in the child of a multithreaded process only async-signal-safe calls are
    // permitted, and allocating memory is not one of them.
    std::vector<QByteArray> storage;
    for (const QString& text : command + environment)
        storage.push_back(QFile::encodeName(text));
    std::vector<char*> argv;
    std::vector<char*> envp;
    // The first command.size() strings go to the arguments and the rest to the environment: with 3
    // command words and 40 variables, indices 0 to 2 become argv and 3 to 42 become envp.
    for (qsizetype i = 0; i < qsizetype(storage.size()); ++i)
        (i < command.size() ? argv : envp).push_back(storage[size_t(i)].data());
    // execve finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int report[2];
    if (::pipe(report) != 0)
        return -1;
    // Empties the stdio buffers first, so that the forked processes do not inherit copies of
    // output that is still waiting to be written.
    std::fflush(nullptr);
    // Two forks are needed. The middle process opens a new session, starts the real program and
    // exits at once, which leaves that program without its parent. Only the middle process learns
    // the program's id, so it sends the id back through the pipe.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t detached = ::fork();
        if (detached == 0) {
            // The standard streams are pointed at /dev/null so that the program does not hold on
            // to this test's terminal or pipes for as long as it lives.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(report[1]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ssize_t ignored = ::write(report[1], &detached, sizeof detached);
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    // The write end was closed in this process just above. If it were still open, the read below
    // would wait forever when the middle process ends without writing, instead of seeing the end
    // of the pipe.
    pid_t detached = -1;
    // A failed first fork, a failed pipe read or a short one gives -1, and a failed second fork
    // delivers its own -1 through the pipe. A failed execve is not seen here: the id is returned
    // and the process ends with status 127, so a caller has to check that the program really
    // works.
    if (middle < 0 || ::read(report[0], &detached, sizeof detached) != ssize_t(sizeof detached))
        detached = -1;
    ::close(report[0]);
    // Reaps the middle process, which would otherwise stay behind as a zombie. The detached
    // program is no child of this process and cannot be waited for in this way.
    if (middle > 0)
        ::waitpid(middle, nullptr, 0);
    return detached;
}

bool acceptsConnections(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(500);
}

// Started by the test below as a process of its own: connects a client (which launches the
// app-server), prints the server's process id and waits to be killed.
TEST(RealCodexAppServerParent, ConnectsAndWaits)
{
    // An unset variable reads as 0, so in an ordinary run of the whole suite this test skips
    // itself.
    const int port = qEnvironmentVariableIntValue("VELMORA_TEST_APP_SERVER_PORT");
    if (port == 0)
        GTEST_SKIP() << "started by RealCodexAppServer.ItsServerEndsWithItsParentAndALeftoverOfOursIsStoppedAtTheNextStart";
    CodexAppServerClient client(SystemClock::shared(), SystemScheduler::shared());
    const CodexAppServerClient::ConnectResult connected = connectAndWait(client, port, qEnvironmentVariable("VELMORA_TEST_CODEX_HOME"));
    ASSERT_TRUE(connected.has_value()) << detail(connected);
    const QList<pid_t> servers = serversOnPort(port);
    ASSERT_EQ(servers.size(), 1);
    // The id is announced only after it is clear that the port has exactly one server and that
    // this process is its parent. The other test kills this process and judges by that id whether
    // the server went with it.
    ASSERT_EQ(parentOf(servers.first()), ::getpid());
    // The flush of std::endl matters: standard output going to a pipe is buffered, and without it
    // the line could stay in this process while the other test waits for it. The prefix "server "
    // is what that test looks for.
    std::cout << "server " << servers.first() << std::endl;
    // The condition is never true, so the client and its server stay up until the kill. The limit
    // of 120 s lets this process end by itself if nobody kills it.
    runEventLoopUntil([] { return false; }, 120s);
}

TEST(RealCodexAppServer, ItsServerEndsWithItsParentAndALeftoverOfOursIsStoppedAtTheNextStart)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("codex-home"));
    FakeResponsesServer provider;
    ASSERT_TRUE(testing::writeFakeModelHome(home, provider.port()));
    const int port = testing::unusedLoopbackPort();

    // A program of ours launches the server and is killed without a chance to stop it.
    ChildProcess::Options options;
    // The test program starts itself again, with a filter that selects only the parent test above.
    // The port and the home reach it through two variables added to a full copy of the current
    // environment.
    options.executable = QCoreApplication::applicationFilePath();
    options.arguments = {QStringLiteral("--gtest_filter=RealCodexAppServerParent.ConnectsAndWaits")};
    QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    environment << QStringLiteral("VELMORA_TEST_APP_SERVER_PORT=%1").arg(port) << QStringLiteral("VELMORA_TEST_CODEX_HOME=") + home;
    options.environment = environment;
    options.nullInput = true;
    auto parent = ChildProcess::spawn(options);
    ASSERT_TRUE(parent) << parent.error().message.toStdString();
    const std::optional<QByteArray> announced = awaitLine(**parent, "server ", 120s);
    ASSERT_TRUE(announced) << "the parent did not connect";
    const pid_t server = pid_t(announced->trimmed().toInt());
    // Text that is no number would give 0, and kill with 0 signals the caller's whole process
    // group; 1 is the init process. Both are ruled out before the id is used for a kill.
    ASSERT_GT(server, 1);
    // SIGKILL cannot be caught, so the client's destructor does not run in that process. The
    // server has to end without being told to by the client.
    ASSERT_EQ(::kill((*parent)->pid(), SIGKILL), 0);
    ASSERT_TRUE((*parent)->waitForExit(10s));
    const bool ended = runEventLoopUntil([&] { return testing::hasEnded(server); }, 1s);
    // `ended` is already fixed at this point, so the kill does not influence the verdict. It
    // clears the port for the second half, which goes on even when the check below fails.
    if (!ended)
        ::kill(server, SIGKILL);
    EXPECT_TRUE(ended) << "the app-server outlived the program that launched it";

    // A server left by an earlier run of ours (our command line, with our token file), which
    // belongs to no program of ours any more (a session of its own, its shell gone).
    ASSERT_TRUE(CodexAppServerAccess::writeFreshToken(port));
    QStringList command{kCodexBinary};
    command << CodexAppServerAccess::launchArguments(port, CodexAppServerAccess::tokenFilePath(port));
    const pid_t leftover = startDetached(
        command, QProcessEnvironment::systemEnvironment().toStringList() << QStringLiteral("CODEX_HOME=") + home);
    ASSERT_GT(leftover, 1);
    // Ends the leftover on every way out of the test, including failed assertions. If the client
    // has already stopped it, as expected, no signal is sent.
    const auto killLeftover = qScopeGuard([&] {
        if (!testing::hasEnded(leftover))
            ::kill(leftover, SIGKILL);
    });
    // Only when the leftover is listening does the next start really meet an occupied port. Going
    // on earlier would let the new server win the port without having to stop anything.
    ASSERT_TRUE(runEventLoopUntil([&] { return acceptsConnections(port); }, 60s)) << "the leftover server did not listen";

    // The next start stops it and runs a server of its own.
    CodexAppServerClient client(SystemClock::shared(), SystemScheduler::shared());
    const CodexAppServerClient::ConnectResult connected = connectAndWait(client, port, home);
    ASSERT_TRUE(connected.has_value()) << detail(connected);
    // A successful connection alone proves little, since the client might have attached to the
    // leftover. The four checks together rule this out: the old process has ended, one server
    // listens on the port, its id is a different one, and its parent is this process.
    EXPECT_TRUE(testing::hasEnded(leftover)) << "the leftover server is still running";
    const QList<pid_t> servers = serversOnPort(port);
    ASSERT_EQ(servers.size(), 1);
    EXPECT_NE(servers.first(), leftover);
    EXPECT_EQ(parentOf(servers.first()), ::getpid());
}

// Tries the WebSocket handshake and "initialize" as whoever runs it, presenting the token file's
// content when it can read it; prints what happened.
constexpr char kForeignClientScript[] = R"PY(
import base64, json, os, socket, sys
port, token_path = int(sys.argv[1]), sys.argv[2]
extra = ""
try:
    extra = "Authorization: Bearer " + open(token_path).read().strip() + "\r\n"
    print("token readable")
except OSError:
    print("token unreadable")
s = socket.create_connection(("127.0.0.1", port), timeout=15)
key = base64.b64encode(os.urandom(16)).decode()
s.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n%s\r\n" % (port, key, extra)).encode())
answer = b""
while b"\r\n\r\n" not in answer:
    chunk = s.recv(4096)
    if not chunk:
        break
    answer += chunk
print("status", answer.split(b"\r\n")[0].decode(errors="replace"))
if not answer.startswith(b"HTTP/1.1 101"):
    sys.exit(0)
body = json.dumps({"method": "initialize", "id": 1, "params": {"clientInfo": {"name": "x", "title": "x", "version": "0"}}}).encode()
mask = os.urandom(4)
head = bytes([0x81, 0x80 | 126]) + len(body).to_bytes(2, "big") if len(body) >= 126 else bytes([0x81, 0x80 | len(body)])
s.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(body)))
data = answer.split(b"\r\n\r\n", 1)[1]
while True:
    while len(data) < 4:
        chunk = s.recv(65536)
        if not chunk:
            sys.exit(0)
        data += chunk
    length, start = data[1] & 0x7F, 2
    if length == 126:
        length, start = int.from_bytes(data[2:4], "big"), 4
    elif length == 127:
        while len(data) < 10:
            data += s.recv(65536)
        length, start = int.from_bytes(data[2:10], "big"), 10
    while len(data) < start + length:
        chunk = s.recv(65536)
        if not chunk:
            sys.exit(0)
        data += chunk
    payload, data = data[start:start + length], data[start + length:]
    if b'"id":1' in payload.replace(b" ", b""):
        print("initialized" if b'"result"' in payload else "initialize refused")
        sys.exit(0)
)PY";

// Runs a program to its end and returns its exit status. The result is -1 when it could not be
// started, did not exit in time or has no exit status, so callers that compare with 0 cover these
// cases too.
int runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    ChildProcess::Options options;
    options.executable = program;
    options.arguments = arguments;
    options.nullInput = true;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return -1;
    QByteArray collected;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The output is drained before the exit is awaited; a child blocked on a full pipe would never
    // exit. A negative descriptor marks the end of the output, and the deadline covers a program
    // that keeps it open.
    while ((*child)->outputFd() >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{(*child)->outputFd(), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
        (*child)->readOutput(collected, 1 << 20);
    }
    if (output)
        *output = collected;
    return (*child)->waitForExit(10s) ? (*child)->exitStatus().value_or(-1) : -1;
}

TEST(RealCodexAppServer, AnotherLocalUserCannotTalkToTheServerWeLaunch)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();
    const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"));
    const QString userdel = QStandardPaths::findExecutable(QStringLiteral("userdel"));
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    const QString python = QStringLiteral("/usr/bin/python3");
    if (::geteuid() != 0 || useradd.isEmpty() || userdel.isEmpty() || runuser.isEmpty() || !QFileInfo(python).isExecutable())
        GTEST_SKIP() << "needs root, useradd, runuser and /usr/bin/python3 for a second local user";

    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("codex-home"));
    FakeResponsesServer provider;
    ASSERT_TRUE(testing::writeFakeModelHome(home, provider.port()));
    const int port = testing::unusedLoopbackPort();
    CodexAppServerClient client(SystemClock::shared(), SystemScheduler::shared());
    const CodexAppServerClient::ConnectResult connected = connectAndWait(client, port, home);
    ASSERT_TRUE(connected.has_value()) << detail(connected);

    // We get in, with the token.
    {
        // The counterpart to the probe below: a server that turned everybody away would pass the
        // checks on the other user just as well. The block closes this connection before the probe
        // starts.
        AppServerTestConnection ours(port);
        EXPECT_TRUE(ours.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    }

    // Another local user does not.
    const QString tokenFile = CodexAppServerAccess::tokenFilePath(port);
    // The process id in the name keeps simultaneous runs of this test from creating the same
    // account.
    const QString user = QStringLiteral("velmora-probe-%1").arg(::getpid());
    ASSERT_EQ(runTool(useradd, {QStringLiteral("-M"), QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), user}), 0);
    // Registered only after the account was created, so the removal runs for an account that
    // exists, and it also runs when a later assertion ends the test.
    const auto removeUser = qScopeGuard([&] { runTool(userdel, {user}); });
    QByteArray said;
    // The double dash ends runuser's own options, so that -c reaches Python. The script then sees
    // the port as its first argument and the path of the token file as its second.
    const int status = runTool(runuser, {QStringLiteral("-u"), user, QStringLiteral("--"), python, QStringLiteral("-c"),
                                         QString::fromLatin1(kForeignClientScript), QString::number(port), tokenFile},
                               &said);
    // The script also exits with 0 when the handshake is refused, so this status only shows that
    // it ran through. The verdict is in its output: it could not read the token, sent the
    // handshake without one and got a 401. The word "initialized" is printed only after a
    // successful initialize; "initialize refused" does not contain it.
    EXPECT_EQ(status, 0) << said.toStdString();
    EXPECT_TRUE(said.contains("token unreadable")) << said.toStdString();
    EXPECT_TRUE(said.contains("status HTTP/1.1 401")) << said.toStdString();
    EXPECT_FALSE(said.contains("initialized")) << said.toStdString();

    // The token file: ours alone, in a folder of ours alone.
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(tokenFile).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(tokenFile).path()).constData(), &folder), 0);
    // The mask removes the file type from the mode: a regular file with 0100600 gives 0600, and a
    // folder with 040700 gives 0700. Comparing for equality, not testing single bits, makes any
    // extra permission for group or others fail.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The usage and reset credits of a signed-in account, read by the client's own builders (no
// parsers are given): an account whose backend names no reset credits, and one with two credits,
// whose count and rows the real app-server hands on in its own shape.
TEST(RealCodexAppServer, UsageAndResetCreditsOfASignedInAccountAreCurrent)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();

    Clock& clock = SystemClock::shared();
    Scheduler& scheduler = SystemScheduler::shared();
    // Taken once and used for the backend's data as well as for the expected values, so the
    // comparisons can be exact however long the launch takes.
    const std::int64_t now = clock.nowEpochSeconds();
    struct Case {
        const char* name;
        QList<std::int64_t> creditExpiries;
        CodexResetCreditsAvailability availability;
        std::optional<std::int64_t> availableCount;
    };
    // An account without credits must come out as unsupported with no count at all, which is
    // different from a count of 0. In the second case the credits expire after 2 and 5 days of
    // 86'400 seconds, that is at now + 172'800 and now + 432'000.
    const Case cases[] = {
        {"no reset credits", {}, CodexResetCreditsAvailability::unsupported, std::nullopt},
        {"two reset credits", {now + 2 * 86'400, now + 5 * 86'400}, CodexResetCreditsAvailability::current, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own backend, home, port and client, so nothing from the first account
        // can reach the second. The backend's values are set before the home is written and the
        // server is launched, so the first read already finds them.
        FakeChatGptBackend backend;
        backend.resetsAt = now + 3600;
        backend.resetCreditExpiries = c.creditExpiries;
        backend.resetCreditsGrantedAt = now - 86'400;
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("codex-home"));
        ASSERT_TRUE(testing::writeSignedInCodexHome(home, backend, now));
        const int port = testing::unusedLoopbackPort();

        std::mutex mutex;
        QList<CodexUsageSnapshot> usage;
        QList<CodexResetCreditsSnapshot> resetCredits;
        QStringList usageErrors;
        std::optional<CodexAppServerClient::ConnectResult> connected;
        // Also used inside the callbacks below, where the lambda returns nothing; the deduced
        // return type is then void. The callbacks must not be invoked while the mutex is held,
        // since they lock it themselves.
        auto locked = [&](auto f) {
            std::lock_guard lock(mutex);
            return f();
        };
        CodexAppServerClient client(clock, scheduler);
        client.setOnUsage([&](const CodexUsageSnapshot& u) { locked([&] { usage.append(u); }); });
        client.setOnResetCredits([&](const CodexResetCreditsSnapshot& r) { locked([&] { resetCredits.append(r); }); });
        client.setOnUsageError([&](const QString& m) { locked([&] { usageErrors.append(m); }); });
        client.connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) { locked([&] { connected = r; }); });
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return connected.has_value(); }); }, 60s));
        ASSERT_TRUE(connected->has_value()) << detail(*connected);

        client.refreshUsage();
        // If the wait runs out, the message lists the requests that reached the backend, which
        // shows how far the server got.
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !usage.isEmpty() && !resetCredits.isEmpty(); }); }, 20s))
            << backend.requests.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(locked([&] { return usageErrors; }).isEmpty()) << locked([&] { return usageErrors; }).join(", ").toStdString();
        const CodexUsageSnapshot current = locked([&] { return usage.last(); });
        EXPECT_EQ(current.availability, CodexUsageAvailability::current);
        // Fatal, because the lines after it index both windows. Use is held as a fraction of one,
        // so 0.25 means that a quarter of the five-hour window is spent.
        ASSERT_EQ(current.windows.size(), 2);
        EXPECT_EQ(current.windows[0].horizon, CodexUsageHorizon::fiveHour);
        EXPECT_DOUBLE_EQ(current.windows[0].usedFraction, 0.25);
        EXPECT_EQ(current.windows[0].resetAtEpochSeconds, now + 3600);
        EXPECT_EQ(current.windows[1].horizon, CodexUsageHorizon::week);
        EXPECT_DOUBLE_EQ(current.windows[1].usedFraction, 0.40);

        const CodexResetCreditsSnapshot credits = locked([&] { return resetCredits.last(); });
        EXPECT_EQ(credits.availability, c.availability) << credits.message.value_or(QString()).toStdString();
        EXPECT_EQ(credits.availableCount, c.availableCount);
        QList<std::int64_t> expiries;
        // An account without credits may have no list at all, which is treated as an empty one and
        // then equals the empty expectation of the first case.
        for (const CodexResetCredit& credit : credits.credits.value_or(QList<CodexResetCredit>())) {
            EXPECT_EQ(credit.grantedAtEpochSeconds, now - 86'400);
            // A credit without an expiry is entered as -1, which equals none of the expected
            // times, so it fails the comparison below instead of dropping out of it. That
            // comparison covers the number of credits and their order as well.
            expiries << credit.expiresAtEpochSeconds.value_or(-1);
        }
        EXPECT_EQ(expiries, c.creditExpiries);
    }
}

} // namespace
} // namespace velmora
