// The real OpenCode CLI runs one offline session ("opencode run") against a loopback
// OpenAI-compatible model endpoint, with the plug-in our installer writes into its plugins folder.
// Once the run has exited, the store must show the session as ended, not still thinking; removal
// then takes our plug-in and credential away. Skipped when the CLI cannot be installed from the
// npm registry.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"
#include "support/temp_home.h"
#include "support/test_paths.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

#include <pwd.h>
#include <unistd.h>

namespace velmora {
namespace {

using testing::LoopbackHttpsServer;
using testing::RecordedRequest;
using testing::ScriptedReply;
using I = AgentActivityIntegration;

QString peerDirectory()
{
    const passwd* entry = ::getpwuid(::getuid());
    const QString home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QDir::homePath();
    return home + QStringLiteral("/.cache/velmora-peers/opencode");
}

QString openCodeBinary()
{
    return peerDirectory() + QStringLiteral("/node_modules/.bin/opencode");
}

// Installs the pinned CLI once per machine (the script keeps the version); true when it is there.
bool ensureOpenCodeCli()
{
    QProcess install;
    install.start(QStringLiteral("bash"), {velmora::test::sourceDirectory() + QStringLiteral("/tests/support/install_npm_peer.sh"),
                                           QStringLiteral("opencode"), peerDirectory()});
    install.waitForFinished(660'000);
    return QFileInfo(openCodeBinary()).isExecutable();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A chat-completions endpoint that answers every request with one short assistant text, streamed
// when the request asks for it.
ScriptedReply modelReply(const RecordedRequest& request)
{
    if (request.method != "POST" || !request.path.endsWith("/chat/completions"))
        return ScriptedReply::json(404, R"({"error":{"message":"not here"}})");
    const QByteArray usage = R"("usage":{"prompt_tokens":5,"completion_tokens":1,"total_tokens":6})";
    if (!request.body.contains("\"stream\":true")) {
        return ScriptedReply::json(200, R"({"id":"c1","object":"chat.completion","created":1,"model":"echo",)"
                                        R"("choices":[{"index":0,"message":{"role":"assistant","content":"Done."},)"
                                        R"("finish_reason":"stop"}],)" + usage + "}");
    }
    ScriptedReply reply;
    reply.headers.append(testing::HttpHeader("Content-Type", "text/event-stream"));
    reply.body = R"(data: {"id":"c1","object":"chat.completion.chunk","created":1,"model":"echo","choices":[{"index":0,"delta":{"role":"assistant","content":"Done."},"finish_reason":null}]})"
                 "\n\n"
                 R"(data: {"id":"c1","object":"chat.completion.chunk","created":1,"model":"echo","choices":[{"index":0,"delta":{},"finish_reason":"stop"}],)" + usage + "}"
                 "\n\n"
                 "data: [DONE]\n\n";
    return reply;
}

std::string phaseNames(const QList<CodexTaskPhase>& phases)
{
    std::string names;
    for (CodexTaskPhase phase : phases)
        names += rawValue(phase).toStdString() + ' ';
    return names;
}

TEST(OpenCodeRealCliTest, TheSessionEndsInTheStoreWhenTheRunExits)
{
    if (!ensureOpenCodeCli())
        GTEST_SKIP() << "the OpenCode CLI (npm package opencode-ai) could not be installed into "
                     << peerDirectory().toStdString();

    testing::TempHome home;
    LoopbackHttpsServer model(LoopbackHttpsServer::Options{LoopbackHttpsServer::Transport::PlainHttp});
    ASSERT_TRUE(model.isListening()) << model.errorString().toStdString();
    model.setHandler(modelReply);

    // OpenCode's own configuration: one custom OpenAI-compatible provider on the loopback endpoint.
    writeFile(home.filePath(QStringLiteral(".config/opencode/opencode.json")),
              R"({
  "autoupdate": false,
  "share": "disabled",
  "model": "loopback/echo",
  "provider": {
    "loopback": {
      "npm": "@ai-sdk/openai-compatible",
      "name": "Loopback",
      "options": { "baseURL": ")" + model.url(u"/v1").toEncoded() + R"(", "apiKey": "test" },
      "models": { "echo": { "name": "Echo" } }
    }
  }
}
)");

    ManualClock clock;
    ManualScheduler scheduler(clock);
    AgentHookEnvironment environment = AgentHookEnvironment::forConfiguration(std::nullopt);
    environment.agentHookPort = velmora::testing::unusedLoopbackPort();
    auto defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
    AgentActivityStore store(defaults, true, AgentActivityStore::Dependencies::standard(environment), clock, scheduler);
    // The store publishes the events it accepted at the end of a turn, through the scheduler:
    // every wait below ends each of its turns that way.
    const auto settled = [&](bool condition) {
        scheduler.runDue();
        if (store.hasPendingPublication())
            clock.advance(AgentActivityStore::kPublicationInterval);
        return condition;
    };
    QList<CodexTaskPhase> phases;
    QObject::connect(&store, &AgentActivityStore::tasksChanged, [&] {
        for (const CodexTaskSnapshot& task : store.tasks())
            phases.append(task.phase);
    });

    const QString plugins = home.filePath(QStringLiteral(".config/opencode/plugins"));
    QDir().mkpath(plugins);
    const auto installed = store.installHooks(plugins, I::opencode);
    ASSERT_TRUE(installed) << installed.error().message.toStdString();
    const QString plugin = plugins + QStringLiteral("/velmora.js");
    ASSERT_TRUE(QFileInfo(plugin).size() > 0);

    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    env.insert(QStringLiteral("OPENCODE_DISABLE_MODELS_FETCH"), QStringLiteral("1"));
    env.insert(QStringLiteral("OPENCODE_DISABLE_AUTOUPDATE"), QStringLiteral("1"));
    QProcess version;
    version.start(openCodeBinary(), {QStringLiteral("--version")});
    version.waitForFinished(60'000);
    std::cout << "opencode " << version.readAllStandardOutput().trimmed().toStdString() << std::endl;

    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(project);
    run.start(openCodeBinary(), {QStringLiteral("run"), QStringLiteral("Say done.")});
    ASSERT_TRUE(run.waitForStarted(10'000));
    // "opencode run" reads a prompt from standard input when that is not a terminal.
    run.closeWriteChannel();
    struct Ending {
        QProcess& process;
        ~Ending()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10'000);
            }
        }
    } ending{run};
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return settled(run.state() == QProcess::NotRunning); },
                                           std::chrono::minutes(5)))
        << "opencode run did not end";
    const QByteArray output = run.readAllStandardOutput() + run.readAllStandardError();
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
    int completions = 0;
    for (const RecordedRequest& request : model.requests())
        completions += request.path.endsWith("/chat/completions") ? 1 : 0;
    ASSERT_GE(completions, 1) << "the session never reached the model:\n" << output.toStdString();

    // Everything the plug-in posted before OpenCode exited reaches the store; the last of it ends
    // the session.
    const auto ended = [&] {
        return settled(true) && store.tasks().size() == 1 && store.tasks().first().phase != CodexTaskPhase::thinking;
    };
    EXPECT_TRUE(testing::runEventLoopUntil(ended)) << "phases seen: " << phaseNames(phases);
    EXPECT_TRUE(phases.contains(CodexTaskPhase::thinking)) << "phases seen: " << phaseNames(phases);
    ASSERT_EQ(store.tasks().size(), 1);
    EXPECT_EQ(store.tasks().first().phase, CodexTaskPhase::idle) << "phases seen: " << phaseNames(phases);

    // Removal empties our plug-in file and leaves no credential behind.
    store.removeHooks(I::opencode);
    EXPECT_TRUE(store.installations().isEmpty());
    EXPECT_EQ(QFileInfo(plugin).size(), 0);
    EXPECT_TRUE(QDir(environment.credentialDirectory).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace velmora
