// The application's own object graph (VelmoraRelayApp, as main builds it) on a computer with no
// account and no bridge: Claude Code switched on through the Agents settings model installs its
// hooks, and real offline print-mode sessions of the Claude Code CLI reach the running listener
// through them: each shows among the coordinator's tasks, stays as finished work once it ended, and
// comes back finished (not as an open session of unknown state) after a restart; one killed before
// Claude answered and one interactive session closed with /exit never come back as open either.

#include "VelmoraRelay/app/agent_integrations/agent_integrations_settings_model.h"
#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"

#include "agent_pages_test_support.h"
#include "support/claude_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Skips the test (with the reason in `skip`) when the CLI or the hooks' curl is missing or the
// Claude port is taken.
std::optional<std::string> claudeRunUnavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        return "curl is not installed; the hooks cannot post";
    if (!velmora::testing::ensureClaudeCli())
        return "the Claude Code CLI (npm package @anthropic-ai/claude-code) could not be installed into "
            + velmora::testing::claudePeerDirectory().toStdString();
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, AgentHookEnvironment::current().claudeHookPort))
        return "the Claude port " + std::to_string(AgentHookEnvironment::current().claudeHookPort) + " is in use";
    return std::nullopt;
}

// The application graph on a fresh home whose Claude folder the user granted, with Claude Code
// switched on through the Agents settings (its hooks installed, its listener up), restartable as
// the program is at the end of a session.
class ClaudeSwitchedOn {
public:
    ClaudeSwitchedOn()
        : claudeHome(home.filePath(QStringLiteral(".claude"))),
          project(QDir(home.path()).canonicalPath() + QStringLiteral("/work/velmora-demo"))
    {
    }

    // Sets the home up and switches Claude on; a failed step is a test failure.
    void switchOn()
    {
        ASSERT_TRUE(QDir().mkpath(project));
        ASSERT_TRUE(QDir().mkpath(claudeHome));
        // The folder the user granted in the Agents settings, as the folder panel stores it;
        // nothing of ours is installed in it yet.
        {
            const Expected<QByteArray> bookmark = createBookmark(claudeHome);
            ASSERT_TRUE(bookmark);
            DefaultsStore defaults(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
            ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
            ASSERT_TRUE(defaults.set(QString::fromLatin1(ClaudeHomeAccess::kBookmarkKey), *bookmark));
            ASSERT_TRUE(defaults.flush());
        }
        ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".config/velmora/cloud.json"))));

        start();
        ASSERT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()));
        auto usageDefaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("usage-defaults.json")));
        AdditionalUsageStoreEnvironment usageEnvironment;
        usageEnvironment.homeDirectory = home.path();
        AdditionalUsageStore usage(usageDefaults, std::nullopt, test_support::failingUsageFetch(), std::chrono::seconds(300),
                                   usageEnvironment);
        {
            AgentIntegrationsSettingsModel settings(*model, usage, {});
            // Start-up has run (the providers started) before the user turns the switch on.
            ASSERT_TRUE(velmora::testing::runEventLoopUntil(
                [&] { return model->hasAuthorizedHome(AgentHomeAuthorizationKind::claude); }, 30s));
            // The switch, then its Connect button, as the card offers them.
            settings.setItemEnabled(QStringLiteral("claude"), true);
            settings.runAction(QStringLiteral("claude"));
            ASSERT_TRUE(velmora::testing::runEventLoopUntil(
                [&] { return ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()); },
                30s))
                << model->claudeMessage().toStdString();
        }
        const quint16 port = AgentHookEnvironment::current().claudeHookPort;
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                QTcpServer probe;
                return !probe.listen(QHostAddress::LocalHost, port);
            },
            30s))
            << "nothing listens on the Claude port: " << model->claudeMessage().toStdString();
    }

    // A restart: the program quits as at the end of a session and starts again on the same home.
    void restart()
    {
        model->prepareForTermination();
        app.reset();
        shown.clear();
        start();
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] { return model->hasAuthorizedHome(AgentHomeAuthorizationKind::claude); }, 30s));
    }

    std::optional<CodexTaskSnapshot> task(const QString& id) const
    {
        for (const CodexTaskSnapshot& t : model->claudeTasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }

    // The task's lane on the board.
    std::optional<VelmoraBoardLane> lane(const QString& id) const
    {
        for (const VelmoraBoardSection& section : model->boardSnapshot().laneSections(QDateTime::currentSecsSinceEpoch())) {
            for (const VelmoraBoardTask& card : section.tasks) {
                if (card.task.id == id)
                    return section.lane;
            }
        }
        return std::nullopt;
    }

    // The task's row in the recent tasks, as the surfaces draw it now.
    std::optional<VelmoraRecentTaskRow> row(const QString& id) const
    {
        const std::optional<CodexTaskSnapshot> t = task(id);
        if (!t)
            return std::nullopt;
        VelmoraRecentTaskRowInputs inputs;
        inputs.nowEpochSeconds = QDateTime::currentSecsSinceEpoch();
        return recentTaskRow(*t, inputs);
    }

    // Finished: complete, with its age (never "?" and "Unknown"), among the completed cards.
    bool showsFinished(const QString& id) const
    {
        const std::optional<VelmoraRecentTaskRow> r = row(id);
        return r && task(id)->phase == CodexTaskPhase::complete && r->glyphSymbol == u"checkmark"
            && r->glyphAccessibleName == u"Complete" && r->timeText != u"Unknown" && !r->timeText.isEmpty()
            && lane(id) == VelmoraBoardLane::completedUnread;
    }

    // Listed and open: a row of unknown state ("?", "Unknown") or a card among the open ones.
    bool showsOpen(const QString& id) const
    {
        const std::optional<VelmoraRecentTaskRow> r = row(id);
        return r
            && (r->glyphSymbol == u"questionmark.circle" || r->timeText == u"Unknown"
                || lane(id) == VelmoraBoardLane::openQuiet);
    }

    std::string describe() const
    {
        QStringList out;
        for (const CodexTaskSnapshot& t : model->claudeTasks())
            out << t.id + QStringLiteral(" ") + codex_task_phase::displayName(t.phase)
                       + (t.isStatusUnknown(QDateTime::currentSecsSinceEpoch()) ? QStringLiteral(" (unknown)") : QString());
        return (QStringLiteral("shown so far: ") + shown.join(u", ") + QStringLiteral("; now: ") + out.join(u", "))
            .toStdString();
    }

    velmora::testing::TempHome home;
    const QString claudeHome;
    const QString project;
    std::unique_ptr<VelmoraRelayApp> app;
    RelayViewModel* model = nullptr;
    // Every Claude task the coordinator has shown since the last start.
    QStringList shown;

private:
    void start()
    {
        app = std::make_unique<VelmoraRelayApp>(QStringList{});
        model = &app->model();
        QObject::connect(model, &RelayViewModel::stateChanged, model, [this] {
            for (const CodexTaskSnapshot& t : model->claudeTasks()) {
                if (!shown.contains(t.id))
                    shown << t.id;
            }
        });
    }
};

// The task identifier of the session whose transcript holds `text` in the project's folder, or an
// empty text.
QString sessionTaskIDHolding(const QString& claudeHome, const QByteArray& text)
{
    QDir projects(claudeHome + QStringLiteral("/projects"));
    for (const QString& folder : projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir transcripts(projects.filePath(folder));
        for (const QString& name : transcripts.entryList({QStringLiteral("*.jsonl")}, QDir::Files)) {
            QFile file(transcripts.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return QStringLiteral("claude:") + name.chopped(6);
        }
    }
    return {};
}

// An interactive Claude Code session on a terminal of its own (a pseudo-terminal), typed into as
// a user types.
class InteractiveClaude {
public:
    InteractiveClaude(const QProcessEnvironment& environment, const QString& folder)
    {
        QByteArrayList variables;
        for (const QString& entry : environment.toStringList())
            variables << entry.toLocal8Bit();
        variables << "TERM=xterm-256color";
        std::vector<char*> envp;
        for (QByteArray& entry : variables)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        QByteArray binary = QFile::encodeName(velmora::testing::claudeBinary());
        QByteArray directory = QFile::encodeName(folder);
        char* argv[] = {binary.data(), nullptr};
        winsize size{40, 120, 0, 0};
        m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            if (::chdir(directory.constData()) == 0)
                ::execve(binary.constData(), argv, envp.data());
            ::_exit(127);
        }
        if (m_pid > 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    ~InteractiveClaude()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool started() const { return m_pid > 0; }

    // What the terminal has shown since the last `type`, its escapes left in.
    const QByteArray& screen()
    {
        drain();
        return m_screen;
    }

    void type(const QByteArray& keys)
    {
        drain();
        m_screen.clear();
        if (::write(m_master, keys.constData(), size_t(keys.size())) != keys.size())
            ADD_FAILURE() << "the terminal took fewer keys than typed";
    }

    bool exited()
    {
        drain();
        if (!m_exited && m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_exited = true;
        return m_exited;
    }

private:
    void drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            m_screen.append(buffer, n);
        }
    }

    pid_t m_pid = -1;
    int m_master = -1;
    bool m_exited = false;
    QByteArray m_screen;
};

} // namespace

TEST(LocalFirstClaude, SwitchedOnInTheSettingsTwoPrintRunsShowFinishedAndStayFinishedAfterARestart)
{
    if (const auto reason = claudeRunUnavailable())
        GTEST_SKIP() << *reason;
    ClaudeSwitchedOn claude;
    claude.switchOn();
    if (::testing::Test::HasFatalFailure())
        return;

    // Two print-mode runs, one after the other, each to its end.
    velmora::testing::FakeMessagesEndpoint endpoint;
    QStringList taskIDs;
    for (const char* prompt : {"Say done.", "Say done again."}) {
        const auto session = velmora::testing::runCli(velmora::testing::cliEnvironment(claude.home.path(), endpoint.port()),
                                                      claude.project,
                                                      {QStringLiteral("-p"), QString::fromLatin1(prompt),
                                                       QStringLiteral("--output-format"), QStringLiteral("json")});
        ASSERT_TRUE(session.finished);
        ASSERT_EQ(session.exitCode, 0) << session.standardError.toStdString();
        const auto result = json::parse(session.standardOutput);
        ASSERT_TRUE(result && result->is_object()) << session.standardOutput.toStdString();
        taskIDs << QStringLiteral("claude:") + QString::fromStdString(std::string(result->at("session_id").as_string()));
    }
    EXPECT_GE(endpoint.requests, 2);

    // The hooks' last event, the session's end, leaves each run finished where it was working.
    for (const QString& id : taskIDs)
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return claude.showsFinished(id); }, 30s))
            << id.toStdString() << " " << claude.describe();

    claude.restart();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The ended runs come back finished, never as open sessions of unknown state.
    for (const QString& id : taskIDs)
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return claude.showsFinished(id); }, 60s))
            << id.toStdString() << " " << claude.describe();
    for (const QString& id : taskIDs)
        EXPECT_NE(claude.lane(id), VelmoraBoardLane::openQuiet) << id.toStdString();
    claude.model->prepareForTermination();
}

// Sessions that ended without a finished print run: one killed (SIGKILL, so that no hook tells of
// its end) and one stopped (SIGTERM, whose end the hooks report) while the model had not answered
// yet, and an interactive session the user closed with /exit after Claude's answer. None is left
// open, nor shown finished when it never answered, while the program runs nor after a restart.
TEST(LocalFirstClaude, SessionsKilledBeforeTheAnswerOrClosedWithExitNeverComeBackOpenAfterARestart)
{
    if (const auto reason = claudeRunUnavailable())
        GTEST_SKIP() << *reason;
    ClaudeSwitchedOn claude;
    claude.switchOn();
    if (::testing::Test::HasFatalFailure())
        return;
    // The interactive session first, against a model that answers: the user types a prompt, waits
    // for the answer and types /exit.
    velmora::testing::FakeMessagesEndpoint answering;
    QString exitedID;
    {
        // A user who has been through Claude Code's first-run screens and trusts the project.
        QFile state(claude.home.filePath(QStringLiteral(".claude.json")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write(QByteArrayLiteral("{\"hasCompletedOnboarding\":true,\"projects\":{\"") + QFile::encodeName(claude.project)
                    + QByteArrayLiteral("\":{\"hasTrustDialogAccepted\":true}}}"));
        state.close();
        InteractiveClaude terminal(velmora::testing::cliEnvironment(claude.home.path(), answering.port()), claude.project);
        ASSERT_TRUE(terminal.started());
        // The input line is drawn once the session is ready.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return terminal.screen().contains("\xE2\x9D\xAF"); }, 60s))
            << terminal.screen().toStdString();
        terminal.type("Say done interactively.");
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return terminal.screen().contains("interactively"); }, 30s));
        terminal.type("\r");
        // Claude's answer is in the transcript.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                exitedID = sessionTaskIDHolding(claude.claudeHome, "Say done interactively.");
                return !exitedID.isEmpty()
                    && !sessionTaskIDHolding(claude.claudeHome, "\"stop_reason\":\"end_turn\"").isEmpty();
            },
            60s))
            << claude.describe() << " " << terminal.screen().toStdString();
        terminal.type("/exit");
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return terminal.screen().contains("/exit"); }, 30s));
        terminal.type("\r");
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return terminal.exited(); }, 60s))
            << terminal.screen().toStdString();
    }
    // Closed after its answer: finished.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return claude.showsFinished(exitedID); }, 30s))
        << exitedID.toStdString() << " " << claude.describe();

    // Two print runs against a model that has not answered when their process goes.
    velmora::testing::FakeMessagesEndpoint silent;
    silent.holdsAnswers = true;
    QStringList cutOffIDs;
    for (const auto& [prompt, signal] : {std::pair{"Say killed.", SIGKILL}, std::pair{"Say stopped.", SIGTERM}}) {
        QProcess cli;
        cli.setProcessEnvironment(velmora::testing::cliEnvironment(claude.home.path(), silent.port()));
        cli.setWorkingDirectory(claude.project);
        cli.setStandardInputFile(QProcess::nullDevice());
        cli.start(velmora::testing::claudeBinary(), {QStringLiteral("-p"), QString::fromLatin1(prompt),
                                                     QStringLiteral("--output-format"), QStringLiteral("json")});
        ASSERT_TRUE(cli.waitForStarted());
        // The prompt is with the model, and in the session's transcript.
        QString id;
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                id = sessionTaskIDHolding(claude.claudeHome, prompt);
                return !id.isEmpty()
                    && std::any_of(silent.bodies.begin(), silent.bodies.end(),
                                   [&](const QByteArray& body) { return body.contains(prompt); });
            },
            60s))
            << cli.readAllStandardError().toStdString();
        cutOffIDs << id;
        ::kill(pid_t(cli.processId()), signal);
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return cli.state() == QProcess::NotRunning; }, 60s));
    }

    // Neither is left working or open: the stopped one's end came through the hooks, the killed
    // one's from the record its process left behind. Nor is either shown as finished work, as
    // nothing was answered.
    for (const QString& id : cutOffIDs) {
        EXPECT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                const std::optional<CodexTaskSnapshot> t = claude.task(id);
                return t && t->phase != CodexTaskPhase::thinking && !claude.showsOpen(id);
            },
            60s))
            << id.toStdString() << " " << claude.describe();
        EXPECT_FALSE(claude.task(id) && claude.task(id)->phase == CodexTaskPhase::complete) << id.toStdString() << " "
                                                                                        << claude.describe();
    }

    claude.restart();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The transcripts are read again: the closed session is finished, the cut-off ones are never
    // open rows of unknown state, nor finished.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return claude.showsFinished(exitedID); }, 60s))
        << exitedID.toStdString() << " " << claude.describe();
    // Beyond the minute in which a transcript's last record still counts as recent activity.
    const std::int64_t minuteLater = QDateTime::currentSecsSinceEpoch() + AgentTaskObservation::freshnessWindowSeconds + 1;
    for (const QString& id : cutOffIDs) {
        // Still in the picture: a prompt that went unanswered.
        const std::optional<CodexTaskSnapshot> t = claude.task(id);
        EXPECT_TRUE(t) << id.toStdString() << " " << claude.describe();
        if (!t)
            continue;
        EXPECT_FALSE(claude.showsOpen(id)) << id.toStdString() << " " << claude.describe();
        EXPECT_FALSE(t->isStatusUnknown(minuteLater)) << id.toStdString();
        EXPECT_NE(t->phase, CodexTaskPhase::complete) << id.toStdString();
        EXPECT_NE(t->phase, CodexTaskPhase::idle) << id.toStdString();
    }
    claude.model->prepareForTermination();
}
