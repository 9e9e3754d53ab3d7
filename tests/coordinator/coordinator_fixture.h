/*
 * Builds a coordinator in a temporary home and replaces its surroundings with doubles that record
 * calls and leave the replies to the test. A test sets the harness fields, calls make(), and then
 * drives the coordinator through the callbacks the scripted clients have stored. Replies are sent
 * with fromWorker() and take effect on the main thread once deliverQueued() has run the event
 * loop. The manual clock and scheduler are shared by the coordinator and its activity store. The
 * harness owns the doubles it lends by pointer, while the coordinator owns the scripted clients,
 * so the client pointers are valid just as long as that coordinator keeps them.
 */
#pragma once

// What the coordinator scenario tests share: scripted provider clients that record what the
// coordinator asks of them and deliver their callbacks from a worker thread, recorders for the
// collaborators of later parts of the coordinator, and a temporary home with a coordinator over it.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/system_sleep_monitor.h"
#include "VelmoraRelay/relay/velmora_product_event.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include <memory>
#include <sys/types.h>
#include <thread>

namespace velmora::testing {

// Runs `work` on a thread of its own, as a provider's worker queue would, then lets the main
// thread apply what it queued.
inline void fromWorker(const std::function<void()>& work)
{
    // The join makes it fine for `work` to capture the caller's locals by reference. It also
    // blocks the main thread, so `work` must not wait for anything the main thread has to do, or
    // both would hang.
    std::thread worker(work);
    worker.join();
}

inline void deliverQueued()
{
    // Several passes let events run that were queued by the handlers of an earlier pass. The count
    // is fixed and nothing here waits, so work that has not been posted yet, such as a network
    // reply, needs a real wait loop.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Does nothing by itself: setters keep the coordinator's callbacks, requests are counted or
// stored, and a connection stays pending until the test calls the stored completion. A test can
// thus look at the state between the request and its result.
struct ScriptedCodex final : RelayCodexClient {
    struct Connect {
        QString path;
        int port = 0;
        std::optional<QString> home;
        // Kept so the test decides when and how the attempt ends; several attempts can be pending
        // at once, each with its own completion.
        std::function<void(const ConnectResult&)> completion;
    };
    std::function<void(const QList<CodexRuntimeThread>&)> onThreads;
    std::function<void(const QList<CodexRuntimeThread>&, bool)> onBoardThreads;
    std::function<void(const CodexUsageSnapshot&)> onUsage;
    std::function<void(const CodexResetCreditsSnapshot&)> onResetCredits;
    std::function<void(const QString&)> onDisconnect;
    QList<Connect> connects;
    int disconnects = 0;
    int immediateDisconnects = 0;
    int threadRequests = 0;
    // Holds one list per readThreads() call, so a test sees both how often threads were read and
    // which ones went together.
    QList<QList<CodexRuntimeThread>> threadReads;
    int boardRequests = 0;
    int usageRequests = 0;

    void setOnThreads(std::function<void(const QList<CodexRuntimeThread>&)> c) override { onThreads = std::move(c); }
    void setOnBoardThreads(std::function<void(const QList<CodexRuntimeThread>&, bool)> c) override { onBoardThreads = std::move(c); }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)> c) override { onUsage = std::move(c); }
    void setOnResetCredits(std::function<void(const CodexResetCreditsSnapshot&)> c) override { onResetCredits = std::move(c); }
    void setOnDisconnect(std::function<void(const QString&)> c) override { onDisconnect = std::move(c); }
    void connect(const QString& path, int port, const std::optional<QString>& home,
                 std::function<void(const ConnectResult&)> completion) override
    {
        connects.append({path, port, home, std::move(completion)});
    }
    void disconnect() override { ++disconnects; }
    // Counted apart from disconnect(), so a test can tell an immediate shutdown from an ordinary
    // one.
    void disconnectNow() override { ++immediateDisconnects; }
    void refreshThreads() override { ++threadRequests; }
    void readThreads(const QList<CodexRuntimeThread>& threads) override { threadReads.append(threads); }
    void refreshBoardThreads() override { ++boardRequests; }
    void refreshUsage() override { ++usageRequests; }
};

// Works like the Codex double, with separate callbacks for a failed usage read, a general error
// and a disconnect.
struct ScriptedGrok final : RelayGrokClient {
    struct Connect {
        QString path;
        std::optional<QString> home;
        std::function<void(const ConnectResult&)> completion;
    };
    std::function<void(const QList<GrokRuntimeSession>&)> onSessions;
    std::function<void(const CodexUsageSnapshot&)> onUsage;
    std::function<void(const QString&)> onUsageError;
    std::function<void(const QString&)> onError;
    std::function<void(const QString&)> onDisconnect;
    QList<Connect> connects;
    int stops = 0;

    void setOnSessions(std::function<void(const QList<GrokRuntimeSession>&)> c) override { onSessions = std::move(c); }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)> c) override { onUsage = std::move(c); }
    void setOnUsageError(std::function<void(const QString&)> c) override { onUsageError = std::move(c); }
    void setOnError(std::function<void(const QString&)> c) override { onError = std::move(c); }
    void setOnDisconnect(std::function<void(const QString&)> c) override { onDisconnect = std::move(c); }
    void connect(const QString& path, const std::optional<QString>& home,
                 std::function<void(const ConnectResult&)> completion) override
    {
        connects.append({path, home, std::move(completion)});
    }
    void refreshSessions() override { ++sessionRequests; }
    // Leaves no record; a test that needs usage calls onUsage or onUsageError directly.
    void refreshUsage() override { }
    void stop() override { ++stops; }
    void stopNow() override { ++immediateStops; }
    int sessionRequests = 0;
    int immediateStops = 0;
};

// Takes a start request instead of a connection; as with the other clients, the request stays open
// until its stored completion is called.
struct ScriptedClaude final : RelayClaudeClient {
    struct Start {
        QUrl home;
        QSet<QString> excluded;
        QString token;
        std::function<void(const StartResult&)> completion;
    };
    std::function<void(const QList<CodexTaskSnapshot>&)> onSessions;
    std::function<void(const ClaudeStatusLineUsage&)> onUsage;
    std::function<void(const QString&)> onError;
    QList<Start> starts;
    int stops = 0;

    void setOnSessions(std::function<void(const QList<CodexTaskSnapshot>&)> c) override { onSessions = std::move(c); }
    void setOnUsage(std::function<void(const ClaudeStatusLineUsage&)> c) override { onUsage = std::move(c); }
    void setOnError(std::function<void(const QString&)> c) override { onError = std::move(c); }
    void start(const QUrl& home, const QSet<QString>& excluded, const RedactedString& token,
               std::function<void(const StartResult&)> completion) override
    {
        // The token is unwrapped here and kept as plain text so that tests can compare it with the
        // expected value.
        starts.append({home, excluded, token.reveal(), std::move(completion)});
    }
    void refreshTranscriptSessions() override { }
    void stop() override { ++stops; }
};

// Takes the place of the coordinator's reconnect and publication loops when recordsLoops is true.
// It notes each request and carries none out, so no timer starts and nothing is published from
// here.
struct RecordingLoops final : RelayCoordinatorLoops {
    QStringList reconnects;
    QList<std::optional<std::chrono::milliseconds>> reconnectDelays;
    int reconnectCancels = 0;
    QList<bool> publications;
    QList<bool> cancellations;
    std::function<void(RelayViewModel&, std::optional<std::chrono::milliseconds>)> onScheduleReconnect;

    void scheduleReconnect(RelayViewModel& c, const QString& message, std::optional<std::chrono::milliseconds> delay) override
    {
        // Message and delay are appended together, so the same index in both lists belongs to the
        // same request. The hook runs last and already finds its own request in them.
        reconnects.append(message);
        reconnectDelays.append(delay);
        if (onScheduleReconnect)
            onScheduleReconnect(c, delay);
    }
    void cancelReconnect(RelayViewModel&) override { ++reconnectCancels; }
    void publishState(RelayViewModel&, bool force) override { publications.append(force); }
    void cancelPublication(RelayViewModel&, bool keepingScope) override { cancellations.append(keepingScope); }
};

struct RecordingLifecycle final : RelayLifecycleControl {
    QStringList disconnects;
    void disconnect(const QString& message) override { disconnects.append(message); }
};

// Keeps the history apart from the result: switching one provider on twice leaves two entries in
// `switches` and one in `enabled`. setEnabled() does not call onChange, so a test that wants the
// notification has to call it.
struct RecordingAdditionalUsage final : RelayAdditionalUsage {
    QSet<QString> enabled;
    QList<std::pair<QString, bool>> switches;
    std::function<void()> onChange;
    QSet<QString> enabledProviders() const override { return enabled; }
    void setEnabled(bool on, const QString& provider) override
    {
        switches.append({provider, on});
        if (on)
            enabled.insert(provider);
        else
            enabled.remove(provider);
    }
    CodexUsageSnapshot usageSnapshot(const QString& provider) const override
    {
        // The message names its source and the provider, so a snapshot that reaches the
        // coordinator's state can be traced to this double; asking for "x" gives "from the usage
        // store: x".
        return CodexUsageSnapshot::unavailable(QStringLiteral("from the usage store: ") + provider, 7);
    }
    void setOnChange(std::function<void()> handler) override { onChange = std::move(handler); }
};

// Scan roots change when the coordinator asks for a resolution, not when a test sets nextRoots.
// That makes it visible whether the coordinator resolved again or went on with the old roots.
struct RecordingScanRoots final : RelayWorktreeScanRoots {
    QList<Directory> saved;
    QList<QUrl> roots;
    QList<QUrl> nextRoots;
    int resolutions = 0;
    QList<bool> changes;
    QList<Directory> restoreDirectories() override { return saved; }
    void resolveProviderHomes(RelayViewModel&) override
    {
        ++resolutions;
        // Copied rather than moved, so a repeated resolution gives the same roots until the test
        // sets others.
        roots = nextRoots;
    }
    QList<QUrl> effectiveScanRoots() const override { return roots; }
    void worktreeDirectoriesDidChange(RelayViewModel&, bool resolvesAgain) override { changes.append(resolvesAgain); }
    void stopForTermination() override { ++terminationStops; }
    int terminationStops = 0;
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    // The owner's execute bit is needed for files that stand in for programs, such as bin/codex,
    // to pass as executables. Other files written here get it too.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A temporary home with a coordinator over it; the coordinator is built by make().
class CoordinatorHarness {
public:
    // The scheduler runs on the harness's clock, which is why `clock` is declared before it:
    // members are built in declaration order.
    CoordinatorHarness() : scheduler(clock)
    {
        defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        defaults->set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.example.test"));
        // A placeholder for the Codex executable, in the folder make() searches by default.
        writeFile(home.filePath(QStringLiteral("bin/codex")), "#!/bin/sh\n");
    }

    QString path(const QString& relative) const { return home.filePath(relative); }
    QString codexHome() const { return home.filePath(QStringLiteral(".codex")); }
    QString claudeHome() const { return home.filePath(QStringLiteral(".claude")); }
    QString grokHome() const { return home.filePath(QStringLiteral(".grok")); }

    // The two optional layers differ: the default is an outer value holding no configuration,
    // while passing std::nullopt leaves the outer one empty. The argument is handed on as it is,
    // so the coordinator can tell the two apart.
    RelayViewModel& make(std::optional<std::optional<VelmoraQAConfiguration>> qa = std::optional<VelmoraQAConfiguration>())
    {
        auto codexClient = std::make_unique<ScriptedCodex>();
        auto grokClient = std::make_unique<ScriptedGrok>();
        auto claudeClient = std::make_unique<ScriptedClaude>();
        // Taken before ownership moves to the coordinator. Moving a unique_ptr leaves the object
        // where it is, so these pointers go on naming the clients in use; a second make() points
        // them at new ones.
        codex = codexClient.get();
        grok = grokClient.get();
        claude = claudeClient.get();
        RelayViewModel::Dependencies d;
        d.defaults = defaults;
        d.clock = &clock;
        d.scheduler = &scheduler;
        if (makeClients) {
            d.clients = makeClients();
            // The scripted clients built above are not handed over in this case and die when
            // make() returns, so the pointers must not keep their addresses.
            codex = nullptr;
            grok = nullptr;
            claude = nullptr;
        } else {
            d.clients.codex = std::move(codexClient);
            d.clients.grok = std::move(grokClient);
            d.clients.claude = std::move(claudeClient);
        }
        d.qa = qa;
        // A copy that the lambdas below capture by value, as they are called after make() has
        // returned.
        const QString homePath = home.path();
        AgentHomeFolderAccess::Dependencies folders = AgentHomeFolderAccess::Dependencies::standard();
        folders.homeDirectory = [homePath] { return homePath; };
        d.homeFolderAccess = folders;
        CodexHomeResolverDependencies codexDependencies = CodexHomeResolverDependencies::standard();
        const QString codexPath = codexHome();
        // Points the standard Codex home into the temporary home, so the tests do not depend on
        // the home of whoever runs them.
        codexDependencies.standardCodexHome = [codexPath] { return QUrl::fromLocalFile(codexPath); };
        d.codexHome = codexDependencies;
        // Captures the harness for its clock and scheduler, so the activity store keeps time with
        // the coordinator; the harness has to outlive whatever the factory makes.
        d.makeAgentActivity = [this, homePath](std::shared_ptr<DefaultsStore> store) {
            AgentActivityStore::Dependencies activity = claudeActivityDependencies(AgentHookEnvironment::current());
            activity.homeDirectory = [homePath] { return homePath; };
            return std::make_unique<AgentActivityStore>(std::move(store), false, std::move(activity), clock, scheduler);
        };
        d.executableSearchPath = executableSearchPath.value_or(home.filePath(QStringLiteral("bin")));
        // Left unset when recordsLoops is false; the lifecycle recorder below follows the same
        // switch, so the two are replaced together or not at all.
        if (recordsLoops)
            d.loops = &loops;
        d.relayAuthority = relayAuthority;
        d.bridgeServices = bridgeServices;
        d.funnelMeasurement = funnelMeasurement.get();
        d.sleepMonitor = sleepMonitor;
        d.additionalUsage = &additionalUsage;
        d.worktreeScanRoots = scanRootsHook ? scanRootsHook : &scanRoots;
        d.resetSignalFeed = resetSignalFeed;
        d.speechUploads = speechUploads;
        d.completionReceipts = completionReceipts;
        d.syncDiagnostics = syncDiagnostics;
        d.cloudSync = cloudSync;
        d.tidewardenProbe = tidewardenProbe;
        // On a second call the new coordinator is built before the assignment destroys the old
        // one, so for a moment both exist over the same defaults and home.
        coordinator = std::make_unique<RelayViewModel>(std::move(d));
        if (recordsLoops)
            coordinator->setRelayLifecycle(&lifecycle);
        return *coordinator;
    }

    // Declared first and so destroyed last: the defaults files and the coordinator's folders lie
    // inside it.
    TempHome home;
    ManualClock clock;
    ManualScheduler scheduler;
    std::shared_ptr<DefaultsStore> defaults;
    RecordingLoops loops;
    RecordingLifecycle lifecycle;
    RecordingAdditionalUsage additionalUsage;
    RecordingScanRoots scanRoots;
    // Set before make(): the worktree scan roots hook used instead of `scanRoots`.
    RelayWorktreeScanRoots* scanRootsHook = nullptr;
    // Set before make(): the coordinator's reset signal feed.
    CodexResetSignalFeed* resetSignalFeed = nullptr;
    // Set before make() to give the coordinator a speech upload controller.
    RelaySpeechUploads* speechUploads = nullptr;
    // Set before make(): the synced completion acknowledgements.
    RelayCompletionReceipts* completionReceipts = nullptr;
    // Set before make(): the cloud document listener the cloud update listener follows.
    VelmoraFirestoreSync* cloudSync = nullptr;
    // Set before make(): the worktree probe whose key names the worktrees of task folders.
    std::shared_ptr<const GitTidewardenProbe> tidewardenProbe;
    // Set before make() for other provider clients than the scripted ones (then the scripted
    // pointers stay null), and the folder the Codex executable is looked up in.
    std::function<RelayProviderClients()> makeClients;
    // When unset, make() searches the home's own bin folder, where the constructor put the codex
    // placeholder.
    std::optional<QString> executableSearchPath;
    // Set false before make(): the coordinator reconnects and publishes by itself instead of
    // asking the recorders, and no recording lifecycle is set.
    bool recordsLoops = true;
    // The relay authority and bridge services; by default a separate authority holding nothing.
    std::shared_ptr<VelmoraRelayAuthority> relayAuthority = VelmoraRelayAuthority::make(std::nullopt);
    std::optional<BridgePublisher::Services> bridgeServices;
    std::shared_ptr<DefaultsStore> funnelDefaults =
        std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/funnel.json")));
    // Its sink returns true for each event and sends nothing on. The counts live in a defaults
    // file separate from the coordinator's settings.
    std::unique_ptr<VelmoraFunnelMeasurement> funnelMeasurement = std::make_unique<VelmoraFunnelMeasurement>(
        funnelDefaults, [](VelmoraProductEvent) { return true; }, QStringLiteral("velmora-funnel-v1."));
    // Set before make(): the sync trace the coordinator records into (by default its own).
    VelmoraSyncDiagnostics ownSyncDiagnostics{clock};
    // A pointer, so a derived harness can put in its own trace before make(), as the delivery
    // harness does.
    VelmoraSyncDiagnostics* syncDiagnostics = &ownSyncDiagnostics;
    // By default a monitor on a bus that is not connected: it never fires.
    SystemSleepMonitor idleSleepMonitor{QDBusConnection(QStringLiteral("velmora-no-bus"))};
    SystemSleepMonitor* sleepMonitor = &idleSleepMonitor;
    ScriptedCodex* codex = nullptr;
    ScriptedGrok* grok = nullptr;
    ScriptedClaude* claude = nullptr;
    // Declared last so that it is destroyed first, while the clock, scheduler, recorders and
    // monitor it points to still exist.
    std::unique_ptr<RelayViewModel> coordinator;
};

// A coordinator over the harness whose providers started and whose Codex connection succeeded.
inline RelayViewModel& connectedCoordinator(CoordinatorHarness& h)
{
    QDir().mkpath(h.codexHome());
    // Has to be stored before the providers start, as the connection attempt checked below depends
    // on Codex being enabled.
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.startProviders();
    EXPECT_EQ(h.codex->connects.size(), 1);
    // A default result stands for success. It arrives from a worker thread, so the coordinator
    // counts as connected after the queued events have run, not when the completion returns.
    fromWorker([&] { h.codex->connects.last().completion({}); });
    deliverQueued();
    EXPECT_TRUE(c.isConnected());
    return c;
}

// The processes serving the app-server on `port` (the CLI's launcher and the server it runs).
inline QList<pid_t> appServerProcesses(int port)
{
    const QByteArray listen = QStringLiteral("ws://127.0.0.1:%1").arg(port).toUtf8();
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // /proc also lists names that are not processes, such as "self" or "sys"; these fail the
        // number conversion and are skipped.
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process can end between the listing and this open; it is then passed over, not treated
        // as an error.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Linux separates the arguments in cmdline with NUL bytes. Comparing whole arguments keeps
        // port 450 from matching a server on 4500, which a search in the joined text would do.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.contains("app-server") && arguments.contains(listen))
            found.append(pid);
    }
    return found;
}

inline CodexRuntimeThread thread(const QString& id, std::int64_t updatedAt, const QString& status = QStringLiteral("idle"))
{
    CodexRuntimeThread t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.statusType = status;
    t.updatedAtEpochSeconds = updatedAt;
    // Always ten seconds before the update, so an update at 100 gives a start at 90 and the thread
    // has a plausible order of times.
    t.startedAtEpochSeconds = updatedAt - 10;
    return t;
}

} // namespace velmora::testing
