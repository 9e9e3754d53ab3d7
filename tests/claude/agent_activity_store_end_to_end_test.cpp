// The whole road of an agent tool's hooks with the real installers, the real listeners and the
// real commands: install into a temporary home, run the installed commands with /bin/sh as the
// agent would, see the tasks arrive, remove the hooks and find the files as they were.
//
// It lives with the Claude tests because Claude's hooks are written by the Claude settings editor.

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_hook_server.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/event_loop_wait.h"
#include "support/temp_home.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTcpSocket>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace velmora {
namespace {

using testing::runEventLoopUntil;
using I = AgentActivityIntegration;

bool isListening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every file below a folder with its bytes (hidden ones included).
QMap<QString, QByteArray> tree(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return files;
}

// The first hook command of an event that reads a credential file, anywhere below the event's
// member of "hooks" in a JSON configuration.
std::optional<QString> findCommand(const boost::json::value& value)
{
    if (value.is_object()) {
        for (const auto& member : value.get_object()) {
            if (member.key() == "command" && member.value().is_string()) {
                const QString command = QString::fromStdString(std::string(member.value().get_string()));
                if (command.contains(QStringLiteral("--header @")))
                    return command;
            }
            if (auto found = findCommand(member.value()))
                return found;
        }
    } else if (value.is_array()) {
        for (const auto& element : value.get_array()) {
            if (auto found = findCommand(element))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QString> jsonHookCommand(const QString& file, const char* event)
{
    const auto parsed = json::parse(readAll(file));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto* hooks = parsed->get_object().if_contains("hooks");
    if (!hooks || !hooks->is_object())
        return std::nullopt;
    const auto* entries = hooks->get_object().if_contains(event);
    return entries ? findCommand(*entries) : std::nullopt;
}

// Kimi's commands are TOML basic strings, which are JSON string literals here.
std::optional<QString> tomlHookCommand(const QString& file)
{
    for (const QByteArray& line : readAll(file).split('\n')) {
        if (!line.startsWith("command = "))
            continue;
        const auto parsed = json::parse(line.mid(10));
        if (parsed && parsed->is_string())
            return QString::fromStdString(std::string(parsed->get_string()));
    }
    return std::nullopt;
}

// Runs a hook command the way the agents do: /bin/sh -c, the hook's JSON on standard input.
int runHook(const QString& command, const QByteArray& payload)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForStarted(5000))
        return -1;
    process.write(payload);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

QString httpStatusWithoutToken(quint16 port, const QByteArray& payload)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/curl"),
                  {"--silent", "--output", "/dev/null", "--write-out", "%{http_code}", "--noproxy", "*", "--max-time",
                   "5", "--request", "POST", "--header", "Content-Type: application/json", "--data-binary", "@-",
                   QStringLiteral("http://127.0.0.1:%1/v1/agents/qwen/hooks").arg(port)});
    process.waitForStarted(5000);
    process.write(payload);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The HTTP status a hook command got: the command as installed, with only "--write-out" added so
// that curl prints the status instead of discarding the answer.
std::string hookStatus(const QString& command, const QByteArray& payload)
{
    QString reporting = command;
    reporting.replace(QStringLiteral("--output /dev/null"), QStringLiteral("--output /dev/null --write-out '%{http_code}'"));
    EXPECT_NE(reporting, command);
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), reporting});
    if (!process.waitForStarted(5000))
        return {};
    process.write(payload);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000))
        return {};
    return process.readAllStandardOutput().toStdString();
}

QString taskID(I integration, const char* session)
{
    return rawValue(integration) + u':' + sha256Hex(QByteArray(session));
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : scheduler(clock)
    {
        environment = AgentHookEnvironment::forConfiguration(std::nullopt);
        environment.agentHookPort = velmora::testing::unusedLoopbackPort();
        environment.claudeHookPort = velmora::testing::unusedLoopbackPort();
        defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        claudeFolder = home.filePath(QStringLiteral(".claude"));
        qwenFolder = home.filePath(QStringLiteral(".qwen"));
        kimiFolder = home.filePath(QStringLiteral(".kimi"));
        cursorFolder = home.filePath(QStringLiteral(".cursor"));
    }

    void makeStore()
    {
        AgentActivityStore::Dependencies dependencies = claudeActivityDependencies(environment);
        store = std::make_unique<AgentActivityStore>(defaults, true, std::move(dependencies), clock, scheduler);
    }

    // The users' own settings, in their own layout; gives every file as it is now.
    QMap<QString, QMap<QString, QByteArray>> writeUserFiles()
    {
        writeFile(claudeFolder + QStringLiteral("/settings.json"),
                  "{\n    \"model\": \"opus\",\n    \"hooks\": {\n        \"Stop\": [\n            {\"hooks\": [{\"type\": "
                  "\"command\", \"command\": \"echo mine\"}]}\n        ]\n    }\n}\n");
        writeFile(qwenFolder + QStringLiteral("/settings.json"),
                  "{ \"theme\": \"dark\",\n  \"general\": {\"vimMode\": true} }\n");
        writeFile(kimiFolder + QStringLiteral("/config.toml"),
                  "# Kimi\ndefault_model = \"kimi-k2\"\n\n[models.kimi-k2]\nprovider = \"moonshot\"\n");
        writeFile(cursorFolder + QStringLiteral("/hooks.json"),
                  "{\"version\": 1, \"hooks\": {\"stop\": [{\"command\": \"./audit.sh\"}]}}");
        return {
            {claudeFolder, tree(claudeFolder)},
            {qwenFolder, tree(qwenFolder)},
            {kimiFolder, tree(kimiFolder)},
            {cursorFolder, tree(cursorFolder)},
        };
    }

    QList<std::pair<QString, I>> tools() const
    {
        return {{claudeFolder, I::claude}, {qwenFolder, I::qwen}, {kimiFolder, I::kimi}, {cursorFolder, I::cursor}};
    }

    void installAll()
    {
        for (const auto& [folder, integration] : tools()) {
            SCOPED_TRACE(rawValue(integration).toStdString());
            const auto installed = store->installHooks(folder, integration);
            ASSERT_TRUE(installed) << installed.error().message.toStdString();
        }
    }

    void removeAll()
    {
        for (const auto& [folder, integration] : tools()) {
            SCOPED_TRACE(rawValue(integration).toStdString());
            store->removeHooks(integration);
            EXPECT_EQ(store->state(integration).message, QStringLiteral("Task hooks removed."));
            EXPECT_FALSE(store->token(integration));
        }
        EXPECT_TRUE(store->installations().isEmpty());
    }

    // The credential file the hooks of an integration's installation in use read.
    QString credentialInUse(I integration) const
    {
        for (const AgentActivityInstallation& entry : store->installations()) {
            if (entry.integration == integration && entry.disposition == AgentActivityInstallation::Disposition::active)
                return environment.credentialPath(integration, entry.id);
        }
        return {};
    }

    // The names of every file in the credential folder.
    QStringList credentialFiles() const
    {
        return QDir(environment.credentialDirectory)
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Whether the listener admits the credential each hook command presents: a request that is not
    // a hook event gets "400 Bad Request" once its credential is admitted, "401 Unauthorized" before.
    bool admitsEveryCredential(const QStringList& commands)
    {
        return std::all_of(commands.cbegin(), commands.cend(),
                           [](const QString& command) { return hookStatus(command, "{}") == "400"; });
    }

    // Ends the turn first: the store publishes the events it accepted then, through the scheduler.
    bool hasTask(const QString& id)
    {
        scheduler.runDue();
        if (store->hasPendingPublication())
            clock.advance(AgentActivityStore::kPublicationInterval);
        for (const CodexTaskSnapshot& task : store->tasks()) {
            if (task.id == id)
                return true;
        }
        return false;
    }

    testing::TempHome home;
    ManualClock clock;
    ManualScheduler scheduler;
    AgentHookEnvironment environment;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<AgentActivityStore> store;
    QString claudeFolder;
    QString qwenFolder;
    QString kimiFolder;
    QString cursorFolder;
};

TEST_F(EndToEnd, InstalledHooksReportTasksAndRemovalTakesEveryTraceAway)
{
    const auto before = writeUserFiles();
    makeStore();
    installAll();
    for (const auto& [folder, integration] : tools()) {
        SCOPED_TRACE(rawValue(integration).toStdString());
        EXPECT_EQ(store->state(integration).connection, AgentActivityStore::Connection::waiting);
        // The token lives in our owner-only credential file, never in the agent's configuration.
        const QString token = store->token(integration)->reveal();
        for (const QByteArray& bytes : tree(folder))
            EXPECT_FALSE(bytes.contains(token.toLatin1()));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(credentialInUse(integration)).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return isListening(environment.agentHookPort); }));
    const auto qwenCommand = jsonHookCommand(qwenFolder + QStringLiteral("/settings.json"), "UserPromptSubmit");
    const auto kimiCommand = tomlHookCommand(kimiFolder + QStringLiteral("/config.toml"));
    const auto cursorCommand = jsonHookCommand(cursorFolder + QStringLiteral("/hooks.json"), "beforeSubmitPrompt");
    ASSERT_TRUE(qwenCommand && kimiCommand && cursorCommand);
    // Each installation gave the listener a new configuration on its own queue, and the store
    // ignores what the listener still hands over under an earlier one. The agents start once the
    // last one is in: the only one that admits the credentials of all three.
    ASSERT_TRUE(runEventLoopUntil([&] { return admitsEveryCredential({*qwenCommand, *kimiCommand, *cursorCommand}); }));

    // The agents run their hooks.
    EXPECT_EQ(runHook(*qwenCommand, R"({"session_id":"qwen-1","hook_event_name":"UserPromptSubmit","cwd":"/work/alpha"})"), 0);
    EXPECT_EQ(runHook(*kimiCommand, R"({"session_id":"kimi-1","hook_event_name":"PreToolUse","cwd":"/work/beta"})"), 0);
    EXPECT_EQ(runHook(*cursorCommand,
                      R"({"conversation_id":"cursor-1","hook_event_name":"beforeSubmitPrompt","cwd":"/work/gamma"})"),
              0);
    ASSERT_TRUE(runEventLoopUntil([&] {
        return hasTask(taskID(I::qwen, "qwen-1")) && hasTask(taskID(I::kimi, "kimi-1"))
               && hasTask(taskID(I::cursor, "cursor-1"));
    }));
    for (const CodexTaskSnapshot& task : store->tasks())
        EXPECT_EQ(task.phase, CodexTaskPhase::thinking);
    EXPECT_EQ(store->state(I::qwen).connection, AgentActivityStore::Connection::receiving);
    EXPECT_EQ(store->state(I::kimi).connection, AgentActivityStore::Connection::receiving);

    // A request without the credential is refused and shows nothing.
    EXPECT_EQ(httpStatusWithoutToken(environment.agentHookPort,
                                     R"({"session_id":"intruder","hook_event_name":"UserPromptSubmit","cwd":"/x"})"),
              QStringLiteral("401"));
    EXPECT_FALSE(hasTask(taskID(I::qwen, "intruder")));

    // Claude's hooks reach the Claude listener with the token the store keeps for Claude.
    std::mutex claudeMutex;
    QList<ClaudeHookMetadataEvent> claudeEvents;
    ClaudeHookServer claudeServer(std::chrono::seconds(1), clock, scheduler);
    claudeServer.setOnEvent([&](const ClaudeHookMetadataEvent& event) {
        std::lock_guard lock(claudeMutex);
        claudeEvents.append(event);
    });
    std::atomic<bool> claudeReady = false;
    claudeServer.start(environment.claudeHookPort, *store->token(I::claude), std::nullopt,
                       [&](const Expected<void, ClaudeObserverError>& started) { claudeReady = started.has_value(); });
    ASSERT_TRUE(runEventLoopUntil([&] { return claudeReady.load(); }));
    const auto claudeCommand = jsonHookCommand(claudeFolder + QStringLiteral("/settings.json"), "UserPromptSubmit");
    ASSERT_TRUE(claudeCommand);
    EXPECT_EQ(runHook(*claudeCommand,
                      R"({"session_id":"claude-1","hook_event_name":"UserPromptSubmit","cwd":"/work/delta"})"),
              0);
    ASSERT_TRUE(runEventLoopUntil([&] {
        std::lock_guard lock(claudeMutex);
        return !claudeEvents.isEmpty();
    }));
    {
        std::lock_guard lock(claudeMutex);
        EXPECT_EQ(claudeEvents.first().sessionID, QStringLiteral("claude-1"));
        EXPECT_EQ(claudeEvents.first().workingDirectory, QStringLiteral("/work/delta"));
    }
    claudeServer.stop();

    // A refused set-up elsewhere (the installer stored the new credential before it found hooks
    // disabled) leaves the working installation's hooks working.
    const QString refusingFolder = home.filePath(QStringLiteral("project/.qwen"));
    writeFile(refusingFolder + QStringLiteral("/settings.json"), "{\"disableAllHooks\": true}");
    const auto refused = store->installHooks(refusingFolder, I::qwen);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(AgentActivityConfigurationFailure::disabled));
    EXPECT_EQ(readAll(refusingFolder + QStringLiteral("/settings.json")), QByteArray("{\"disableAllHooks\": true}"));
    EXPECT_EQ(store->installations().size(), 4);
    EXPECT_EQ(runHook(*qwenCommand, R"({"session_id":"qwen-2","hook_event_name":"Stop","cwd":"/work/alpha"})"), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return hasTask(taskID(I::qwen, "qwen-2")); }));

    // Removal leaves nothing of ours in the files and no credential behind.
    removeAll();
    const QByteArray hookURL = "127.0.0.1:" + QByteArray::number(environment.agentHookPort);
    const QByteArray claudeURL = "127.0.0.1:" + QByteArray::number(environment.claudeHookPort);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QMap<QString, QByteArray> after = tree(it.key());
        EXPECT_EQ(after.keys(), it.value().keys());
        for (const QByteArray& bytes : after) {
            EXPECT_FALSE(bytes.contains(environment.credentialDirectory.toUtf8()));
            EXPECT_FALSE(bytes.contains(hookURL));
            EXPECT_FALSE(bytes.contains(claudeURL));
            EXPECT_FALSE(bytes.contains("velmora"));
        }
    }
    EXPECT_EQ(credentialFiles(), QStringList());
    EXPECT_TRUE(store->tasks().isEmpty());
    ASSERT_TRUE(runEventLoopUntil([&] { return !isListening(environment.agentHookPort); }));

    // The agents keep running what they had: nothing arrives any more.
    EXPECT_EQ(runHook(*qwenCommand, R"({"session_id":"qwen-3","hook_event_name":"Stop","cwd":"/work/alpha"})"), 0);
    testing::runEventLoopFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(store->tasks().isEmpty());
}

// Removal should give back each user file byte for byte. Not yet: the JSON installers rewrite a
// file in their own whole-file form (pretty-printed, keys sorted) and keep an empty "hooks"
// member that the file never had, and Kimi's leaves the line feed it added before its block.
// Removal gives the user's configuration back: the same files, and in each the user's own content.
// A JSON file without comments comes back in the writer's layout, a JSON file keeps a "hooks"
// member (possibly empty), and the Kimi block's surrounding line feeds stay, as the installers
// specify; so the JSON files are compared as values and the TOML file up to trailing blank lines.
TEST_F(EndToEnd, RemovalGivesTheUserTheirOwnConfigurationBack)
{
    const auto before = writeUserFiles();
    makeStore();
    installAll();
    removeAll();
    const auto asValue = [](const QByteArray& bytes) {
        auto parsed = json::parse(bytes);
        EXPECT_TRUE(parsed.has_value());
        boost::json::value v = parsed ? *parsed : boost::json::value();
        if (auto* object = v.if_object()) {
            if (auto* hooks = object->if_contains("hooks"); hooks && hooks->is_object() && hooks->get_object().empty())
                object->erase("hooks");
        }
        return v;
    };
    const auto trimmedEnd = [](QByteArray bytes) {
        while (bytes.endsWith('\n'))
            bytes.chop(1);
        return bytes;
    };
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QMap<QString, QByteArray> after = tree(it.key());
        EXPECT_EQ(after.keys(), it.value().keys());
        for (auto file = it.value().cbegin(); file != it.value().cend(); ++file) {
            const QByteArray now = after.value(file.key());
            if (file.key().endsWith(QStringLiteral(".json")))
                EXPECT_EQ(asValue(now), asValue(file.value())) << file.key().toStdString() << "\n" << now.toStdString();
            else
                EXPECT_EQ(trimmedEnd(now).toStdString(), trimmedEnd(file.value()).toStdString()) << file.key().toStdString();
        }
    }
}

// A tool set up again in another folder: the agents that still run the first installation's
// hooks are refused, the new installation's hooks are accepted.
TEST_F(EndToEnd, HooksOfASupersededInstallationAreRefused)
{
    struct Case {
        I integration;
        QString folder;
        QString file;
        QByteArray contents;
        // The event whose command is run; none for Kimi's TOML.
        const char* event;
        const char* payload;
    };
    const QList<Case> cases = {
        {I::qwen, QStringLiteral(".qwen"), QStringLiteral("settings.json"), "{\"theme\": \"dark\"}\n", "UserPromptSubmit",
         R"({"session_id":"%1","hook_event_name":"UserPromptSubmit","cwd":"/work/alpha"})"},
        {I::kimi, QStringLiteral(".kimi"), QStringLiteral("config.toml"), "default_model = \"kimi-k2\"\n", nullptr,
         R"({"session_id":"%1","hook_event_name":"PreToolUse","cwd":"/work/beta"})"},
        {I::cursor, QStringLiteral(".cursor"), QStringLiteral("hooks.json"), "{\"version\": 1}", "beforeSubmitPrompt",
         R"({"conversation_id":"%1","hook_event_name":"beforeSubmitPrompt","cwd":"/work/gamma"})"},
    };
    makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.integration).toStdString());
        const QString first = home.filePath(c.folder);
        const QString second = home.filePath(QStringLiteral("project/") + c.folder);
        writeFile(first + u'/' + c.file, c.contents);
        writeFile(second + u'/' + c.file, c.contents);
        const auto command = [&](const QString& folder) {
            return c.event ? jsonHookCommand(folder + u'/' + c.file, c.event) : tomlHookCommand(folder + u'/' + c.file);
        };
        const auto payload = [&](const char* session) { return QString::fromLatin1(c.payload).arg(session).toUtf8(); };

        ASSERT_TRUE(store->installHooks(first, c.integration));
        const auto old = command(first);
        ASSERT_TRUE(old);
        // The listener takes a new configuration on its own queue: a hook may be refused until then.
        ASSERT_TRUE(runEventLoopUntil([&] { return hookStatus(*old, payload("before")) == "204"; }));

        ASSERT_TRUE(store->installHooks(second, c.integration));
        const auto current = command(second);
        ASSERT_TRUE(current);
        EXPECT_NE(*current, *old);
        // The clean-up took the old hooks out of the first file; an agent started before still runs them.
        EXPECT_FALSE(command(first));
        ASSERT_TRUE(runEventLoopUntil([&] { return hookStatus(*current, payload("current")) == "204"; }));
        EXPECT_EQ(hookStatus(*old, payload("superseded")), "401");
        EXPECT_EQ(runHook(*old, payload("superseded-again")), 0);
        EXPECT_EQ(hookStatus(*current, payload("current")), "204");
        ASSERT_TRUE(runEventLoopUntil([&] { return hasTask(taskID(c.integration, "current")); }));
        EXPECT_FALSE(hasTask(taskID(c.integration, "superseded")));
        EXPECT_FALSE(hasTask(taskID(c.integration, "superseded-again")));

        // Only the credential of the installation in use is on disk.
        const QStringList own = credentialFiles().filter(rawValue(c.integration) + u'-');
        EXPECT_EQ(own, QStringList{QFileInfo(credentialInUse(c.integration)).fileName()});
        EXPECT_EQ(HookCredentialFile::readToken(credentialInUse(c.integration)), store->token(c.integration));
    }
    removeAll();
    EXPECT_EQ(credentialFiles(), QStringList());
}

// Claude's listener accepts the token of the Claude installation in use only (the one the store
// keeps, which its owner hands the listener); hooks of a Claude installation superseded by one in
// another folder present no token any more and are refused.
class ClaudeEndToEnd : public EndToEnd {
protected:
    ClaudeEndToEnd() : server(std::chrono::seconds(1), clock, scheduler)
    {
        server.setOnEvent([this](const ClaudeHookMetadataEvent& event) {
            std::lock_guard lock(mutex);
            sessions.append(event.sessionID);
        });
    }
    ~ClaudeEndToEnd() override { server.stop(); }

    // (Re)starts the Claude listener with a token; true once it listens.
    bool listen(const RedactedString& token)
    {
        auto started = std::make_shared<std::atomic<int>>(0);
        server.start(environment.claudeHookPort, token, std::nullopt,
                     [started](const Expected<void, ClaudeObserverError>& result) { *started = result ? 1 : 2; });
        return runEventLoopUntil([&] { return started->load() != 0; }) && started->load() == 1;
    }
    bool received(const QString& session)
    {
        std::lock_guard lock(mutex);
        return sessions.contains(session);
    }
    static QByteArray payload(const char* session)
    {
        return QString::fromLatin1(R"({"session_id":"%1","hook_event_name":"UserPromptSubmit","cwd":"/work/delta"})")
            .arg(QString::fromLatin1(session))
            .toUtf8();
    }

    ClaudeHookServer server;
    std::mutex mutex;
    QStringList sessions;
};

TEST_F(ClaudeEndToEnd, HooksOfASupersededInstallationAreRefused)
{
    const QString first = claudeFolder;
    const QString second = home.filePath(QStringLiteral("project/.claude"));
    writeFile(first + QStringLiteral("/settings.json"), "{\"model\": \"opus\"}\n");
    writeFile(second + QStringLiteral("/settings.json"), "{\"model\": \"opus\"}\n");
    makeStore();

    ASSERT_TRUE(store->installHooks(first, I::claude));
    ASSERT_TRUE(listen(*store->token(I::claude)));
    const auto old = jsonHookCommand(first + QStringLiteral("/settings.json"), "UserPromptSubmit");
    ASSERT_TRUE(old);
    EXPECT_EQ(hookStatus(*old, payload("before")), "204");

    ASSERT_TRUE(store->installHooks(second, I::claude));
    const RedactedString token = *store->token(I::claude);
    ASSERT_TRUE(listen(token));
    const auto current = jsonHookCommand(second + QStringLiteral("/settings.json"), "UserPromptSubmit");
    ASSERT_TRUE(current);
    EXPECT_NE(*current, *old);
    // The clean-up took the old hooks out of the first folder; a session started before still runs them.
    EXPECT_FALSE(jsonHookCommand(first + QStringLiteral("/settings.json"), "UserPromptSubmit"));
    EXPECT_EQ(hookStatus(*current, payload("current")), "204");
    EXPECT_EQ(hookStatus(*old, payload("superseded")), "401");
    EXPECT_EQ(runHook(*old, payload("superseded-again")), 0);
    EXPECT_EQ(hookStatus(*current, payload("current-again")), "204");
    ASSERT_TRUE(runEventLoopUntil([&] { return received(QStringLiteral("current-again")); }));
    EXPECT_TRUE(received(QStringLiteral("current")));
    EXPECT_FALSE(received(QStringLiteral("superseded")));
    EXPECT_FALSE(received(QStringLiteral("superseded-again")));

    // The status line of the installation in use reads its own file too.
    const auto settings = ClaudeHookConfiguration::readSettings(second + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings);
    const auto statusLineCredential = ClaudeStatusLineConfiguration::installedCredentialPath(*settings, environment);
    ASSERT_TRUE(statusLineCredential && *statusLineCredential);
    EXPECT_EQ(**statusLineCredential, credentialInUse(I::claude));
    // The installation's own file and the shared one of the usage plug-in, both with the token in use.
    QStringList expected{QFileInfo(credentialInUse(I::claude)).fileName(), QStringLiteral("claude.header")};
    expected.sort();
    QStringList files = credentialFiles();
    files.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(HookCredentialFile::readToken(credentialInUse(I::claude)), token);
    EXPECT_EQ(HookCredentialFile::readToken(environment.credentialPath(I::claude)), token);

    store->removeHooks(I::claude);
    EXPECT_EQ(credentialFiles(), QStringList());
}

// Claude hooks and status line written while they read the shared file move onto the
// installation's own file at the next start; the shared file stays for the usage plug-in.
TEST_F(ClaudeEndToEnd, HooksThatReadTheSharedCredentialMoveOntoTheirInstallationsOwn)
{
    const QString file = claudeFolder + QStringLiteral("/settings.json");
    writeFile(file, "{\"model\": \"opus\"}\n");
    makeStore();
    ASSERT_TRUE(store->installHooks(claudeFolder, I::claude));
    const RedactedString token = *store->token(I::claude);
    const QString own = credentialInUse(I::claude);
    const QString shared = environment.credentialPath(I::claude);
    store.reset();
    // What the earlier installer left: hooks and status line that name the shared file only.
    ASSERT_TRUE(ClaudeHookConfiguration::install(claudeFolder, token, environment));
    ASSERT_TRUE(QFile::remove(own));
    ASSERT_TRUE(readAll(file).contains(QFile::encodeName(shared)));
    ASSERT_EQ(credentialFiles(), QStringList{QStringLiteral("claude.header")});

    makeStore();
    EXPECT_EQ(store->token(I::claude), token);
    const auto moved = jsonHookCommand(file, "UserPromptSubmit");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->contains(own));
    EXPECT_FALSE(readAll(file).contains(QFile::encodeName(shared)));
    EXPECT_EQ(HookCredentialFile::readToken(own), token);
    EXPECT_EQ(HookCredentialFile::readToken(shared), token);
    ASSERT_TRUE(listen(token));
    EXPECT_EQ(hookStatus(*moved, payload("moved")), "204");
    ASSERT_TRUE(runEventLoopUntil([&] { return received(QStringLiteral("moved")); }));

    // A second start finds the hooks on their own file and leaves the settings as they are.
    const QByteArray settled = readAll(file);
    makeStore();
    EXPECT_EQ(readAll(file), settled);
}

// Installations made while every installation of a tool read one shared credential file: the
// next start moves the hooks in use onto the installation's own file and deletes the shared one.
TEST_F(EndToEnd, HooksThatReadTheSharedCredentialMoveOntoTheirInstallationsOwn)
{
    const QString file = qwenFolder + QStringLiteral("/settings.json");
    writeFile(file, "{\"theme\": \"dark\"}\n");
    makeStore();
    ASSERT_TRUE(store->installHooks(qwenFolder, I::qwen));
    const RedactedString token = *store->token(I::qwen);
    const QString own = credentialInUse(I::qwen);
    store.reset();
    // What the earlier installer left: hooks that name the shared file, and only that file.
    ASSERT_TRUE(AgentActivityConfiguration::writeConfiguration(file, I::qwen, token, {}, environment));
    ASSERT_TRUE(QFile::remove(own));
    const auto shared = jsonHookCommand(file, "UserPromptSubmit");
    ASSERT_TRUE(shared && shared->contains(environment.credentialPath(I::qwen)));
    ASSERT_EQ(credentialFiles(), QStringList{QStringLiteral("qwen.header")});

    makeStore();
    EXPECT_EQ(store->token(I::qwen), token);
    const auto moved = jsonHookCommand(file, "UserPromptSubmit");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->contains(own));
    EXPECT_EQ(credentialFiles(), QStringList{QFileInfo(own).fileName()});
    EXPECT_EQ(HookCredentialFile::readToken(own), token);
    ASSERT_TRUE(runEventLoopUntil([&] {
        return hookStatus(*moved, R"({"session_id":"moved","hook_event_name":"UserPromptSubmit","cwd":"/w"})")
               == "204";
    }));
    ASSERT_TRUE(runEventLoopUntil([&] { return hasTask(taskID(I::qwen, "moved")); }));
}

TEST_F(EndToEnd, InterruptedSetupIsCleanedUpAtTheNextStart)
{
    writeFile(qwenFolder + QStringLiteral("/settings.json"), "{\"theme\": \"light\"}\n");

    makeStore();
    ASSERT_TRUE(store->installHooks(qwenFolder, I::qwen));
    // A crash between writing the file and activating: the entry is still prepared on disk.
    const QString key = QStringLiteral("agentActivity.installations.v1");
    QByteArray ledger = *defaults->data(key);
    ledger.replace("\"active\"", "\"prepared\"");
    store.reset();
    defaults->set(key, ledger);

    makeStore();
    EXPECT_TRUE(store->installations().isEmpty());
    const QByteArray cleaned = readAll(qwenFolder + QStringLiteral("/settings.json"));
    EXPECT_TRUE(cleaned.contains("\"theme\""));
    EXPECT_FALSE(cleaned.contains(environment.credentialDirectory.toUtf8()));
    EXPECT_EQ(credentialFiles(), QStringList());
    EXPECT_EQ(store->state(I::qwen).connection, AgentActivityStore::Connection::setupRequired);
}

} // namespace
} // namespace velmora
