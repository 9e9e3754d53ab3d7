// The coordinator's refresh of its published task list and board with 500 board threads, 50 listed
// threads and a 1,000-worktree inventory, 50 of whose worktrees have a Codex task working in them:
// a refresh when nothing changed, and a board listing arriving (the same 500 threads again, as
// every poll brings them, parsed afresh) over 100, 1,000 and 10,000 worktrees. The baseline copies
// the 500 board tasks and sorts them stably by update time.
#include "bench_support.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/system_sleep_monitor.h"
#include "VelmoraRelay/relay/velmora_product_event.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace velmora::bench {
namespace relay_refresh_benchmark {

// The four sizes depend on each other: the waits in Scene compare against kBoardThreads, and the
// listed threads are cut from the front of the board's, so kListedThreads must not exceed it.
constexpr int kBoardThreads = 500;
constexpr int kListedThreads = 50;
constexpr int kWorktrees = 1000;
constexpr int kWorking = 50;
constexpr std::int64_t kNow = 1'800'000'000;

// Both the threads' working directories and the worktree identifiers start from this path, which
// is how a thread and a worktree can be matched. Nothing here creates these folders on disk.
QString folder(int i)
{
    return QStringLiteral("/home/dev/projects/relay-%1").arg(i);
}

// Depends on nothing but its argument, so scenes with the same worktree count get equal threads.
// The count must be above zero, because it is a divisor below.
QList<CodexRuntimeThread> boardThreads(int worktrees)
{
    QList<CodexRuntimeThread> list;
    for (int i = 0; i < kBoardThreads; ++i) {
        CodexRuntimeThread t;
        // The number is padded to twelve decimal digits, so thread 7 ends in 000000000007 and the
        // ids stay unique and equally long.
        t.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i, 12, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Refactor module %1 of the relay").arg(i);
        t.statusType = i < kWorking ? QStringLiteral("active") : QStringLiteral("idle");
        // Update times are scattered over 0 to 2,730 seconds before kNow, so the list does not
        // arrive sorted: thread 1 is 37 * 13 = 481 seconds old, thread 6 is (222 % 211) * 13 =
        // 143. The pattern repeats after 211 threads, so threads 0, 211 and 422 tie, and a stable
        // sort has ties to keep in order.
        t.updatedAtEpochSeconds = kNow - (i * 37 % 211) * 13;
        t.startedAtEpochSeconds = t.updatedAtEpochSeconds - 60;
        // 7 shares no factor with 100, 1,000 or 10,000, so the folders are spread evenly and the
        // 50 active threads get 50 different ones. Over 100 worktrees five threads share each
        // folder (thread 15 lands in 105 % 100 = 5); over 1,000 or more each thread has its own.
        t.workingDirectory = folder(i * 7 % worktrees);
        list << t;
    }
    return list;
}

// Stands in for the Codex connection by keeping the coordinator's callbacks, so that Scene and the
// benchmarks decide when a listing arrives. The refresh calls do nothing, which keeps the
// coordinator's own polling from bringing in data during a measurement.
struct QuietCodex final : RelayCodexClient {
    std::function<void(const QList<CodexRuntimeThread>&)> onThreads;
    std::function<void(const QList<CodexRuntimeThread>&, bool)> onBoardThreads;
    std::function<void(const ConnectResult&)> connected;
    void setOnThreads(std::function<void(const QList<CodexRuntimeThread>&)> c) override { onThreads = std::move(c); }
    void setOnBoardThreads(std::function<void(const QList<CodexRuntimeThread>&, bool)> c) override { onBoardThreads = std::move(c); }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)>) override { }
    void setOnResetCredits(std::function<void(const CodexResetCreditsSnapshot&)>) override { }
    void setOnDisconnect(std::function<void(const QString&)>) override { }
    // The completion is stored and not called, so the connection stays pending until Scene answers
    // it.
    void connect(const QString&, int, const std::optional<QString>&, std::function<void(const ConnectResult&)> c) override
    {
        connected = std::move(c);
    }
    void disconnect() override { }
    void refreshThreads() override { }
    void readThreads(const QList<CodexRuntimeThread>&) override { }
    void refreshBoardThreads() override { }
    void refreshUsage() override { }
};

// Drops its callbacks and never completes a connect, so no Grok sessions or usage reach the
// coordinator and the board holds the Codex threads alone. QuietClaude does the same for its
// provider.
struct QuietGrok final : RelayGrokClient {
    void setOnSessions(std::function<void(const QList<GrokRuntimeSession>&)>) override { }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)>) override { }
    void setOnUsageError(std::function<void(const QString&)>) override { }
    void setOnError(std::function<void(const QString&)>) override { }
    void setOnDisconnect(std::function<void(const QString&)>) override { }
    void connect(const QString&, const std::optional<QString>&, std::function<void(const ConnectResult&)>) override { }
    void refreshSessions() override { }
    void refreshUsage() override { }
    void stop() override { }
};

struct QuietClaude final : RelayClaudeClient {
    void setOnSessions(std::function<void(const QList<CodexTaskSnapshot>&)>) override { }
    void setOnUsage(std::function<void(const ClaudeStatusLineUsage&)>) override { }
    void setOnError(std::function<void(const QString&)>) override { }
    void start(const QUrl&, const QSet<QString>&, const RedactedString&, std::function<void(const StartResult&)>) override { }
    void refreshTranscriptSessions() override { }
    void stop() override { }
};

// With these empty, neither reconnecting nor publishing adds work to the timed refreshes.
struct QuietLoops final : RelayCoordinatorLoops {
    void scheduleReconnect(RelayViewModel&, const QString&, std::optional<std::chrono::milliseconds>) override { }
    void cancelReconnect(RelayViewModel&) override { }
    void publishState(RelayViewModel&, bool) override { }
    void cancelPublication(RelayViewModel&, bool) override { }
};

// Runs the main thread's event loop by hand until the condition holds. The condition is tested
// first, so one that is already true returns without handling any event. After a minute the
// process aborts, since figures from a half-built scene would mean nothing.
void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (timer.elapsed() > 60'000) {
            std::fprintf(stderr, "relay_refresh_benchmark: the coordinator did not settle\n");
            std::abort();
        }
    }
}

// A connected coordinator in a scratch home with the board, the listed threads and the inventory
// delivered and every board enrichment settled.
class Scene {
public:
    // The order matters: environment, files and defaults come first, then the coordinator, its
    // connection, the inventory and last the listings, so that the first board delivery already
    // meets all the worktrees. The D-Bus name belongs to no connection opened here, which leaves
    // the sleep monitor without a bus.
    explicit Scene(int worktreeCount = kWorktrees)
        : threads(boardThreads(worktreeCount)), scheduler(clock), sleepMonitor(QDBusConnection(QStringLiteral("velmora-no-bus")))
    {
        // These are set for the whole process before the coordinator is built, so code that looks
        // up the home or XDG folders finds the scratch ones. A later Scene overwrites them.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
        // The clock takes milliseconds. Nothing in this benchmark moves it afterwards, so the
        // threads' ages stay the same however long a run takes.
        clock.setNowEpochMilliseconds(kNow * 1000);
        QDir().mkpath(home.path() + QStringLiteral("/.codex"));
        // An executable stub for the search path given below; if run, it exits without doing
        // anything.
        writeFile(home.path() + QStringLiteral("/bin/codex"), "#!/bin/sh\n");
        QFile::setPermissions(home.path() + QStringLiteral("/bin/codex"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        defaults = std::make_shared<DefaultsStore>(home.path() + QStringLiteral("/.config/velmora/defaults.json"));
        defaults->set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.example.test"));
        defaults->set(QStringLiteral("codexProviderEnabled"), true);

        auto probe = std::make_shared<GitTidewardenProbe>();
        // One probe with one fixed key serves both the coordinator and the worktree ids made
        // below. Ids made with another key could not be matched to the threads' folders.
        probe->identifierKey = QByteArray(GitTidewardenProbe::identifierKeyBytes, '\x5a');

        RelayViewModel::Dependencies d;
        d.defaults = defaults;
        d.clock = &clock;
        d.scheduler = &scheduler;
        auto client = std::make_unique<QuietCodex>();
        // The raw pointer is taken before ownership moves into the dependencies. It is for
        // delivering callbacks and must not be used once the coordinator is gone.
        codex = client.get();
        d.clients.codex = std::move(client);
        d.clients.grok = std::make_unique<QuietGrok>();
        d.clients.claude = std::make_unique<QuietClaude>();
        d.qa = std::optional<VelmoraQAConfiguration>();
        const QString homePath = home.path();
        AgentHomeFolderAccess::Dependencies folders = AgentHomeFolderAccess::Dependencies::standard();
        folders.homeDirectory = [homePath] { return homePath; };
        d.homeFolderAccess = folders;
        CodexHomeResolverDependencies codexHome = CodexHomeResolverDependencies::standard();
        codexHome.standardCodexHome = [homePath] { return QUrl::fromLocalFile(homePath + QStringLiteral("/.codex")); };
        d.codexHome = codexHome;
        // The path is captured by value, but the clock and scheduler are reached through this, so
        // a Scene has to stay where it was built.
        d.makeAgentActivity = [this, homePath](std::shared_ptr<DefaultsStore> store) {
            AgentActivityStore::Dependencies activity = claudeActivityDependencies(AgentHookEnvironment::current());
            activity.homeDirectory = [homePath] { return homePath; };
            return std::make_unique<AgentActivityStore>(std::move(store), false, std::move(activity), clock, scheduler);
        };
        d.executableSearchPath = homePath + QStringLiteral("/bin");
        d.loops = &loops;
        d.relayAuthority = VelmoraRelayAuthority::make(std::nullopt);
        d.funnelMeasurement = &funnel;
        d.syncDiagnostics = &diagnostics;
        d.sleepMonitor = &sleepMonitor;
        d.tidewardenProbe = probe;
        coordinator = std::make_unique<RelayViewModel>(std::move(d));
        coordinator->startProviders();
        // startProviders must have asked the client to connect before it returned; calling an
        // empty std::function would throw instead.
        if (!codex->connected)
            std::abort();
        codex->connected({});
        spinUntil([this] { return coordinator->isConnected(); });

        QList<VelmoraWorktree> worktrees;
        for (int i = 0; i < worktreeCount; ++i) {
            VelmoraWorktree w;
            w.id = probe->identifier(folder(i));
            w.name = QStringLiteral("relay-%1").arg(i);
            w.repository = QStringLiteral("repo-%1").arg(i % 9);
            w.location = QStringLiteral("projects/relay-%1").arg(i);
            VelmoraWorktreeDetails details;
            // Forty hexadecimal digits, the length of a Git SHA-1: worktree 255 gets 38 zeros
            // followed by ff.
            details.head = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
            details.upstream = QStringLiteral("origin/relay-%1").arg(i);
            details.stagedCount = i % 3;
            w.details = details;
            worktrees << VelmoraWorktree::make(w);
        }
        VelmoraWorktreeInventory fields;
        fields.state = VelmoraWorktreeInventory::State::ready;
        fields.worktrees = worktrees;
        fields.totalWorktreeCount = worktreeCount;
        coordinator->setWorktreeInventory(VelmoraWorktreeInventory::make(std::move(fields)));

        // The first 50 threads are exactly the active ones. The wait below ends when the published
        // list holds kTaskLimit tasks, so listing too few threads would run into the abort in
        // spinUntil.
        QList<CodexRuntimeThread> listed = threads.mid(0, kListedThreads);
        codex->onThreads(listed);
        spinUntil([this] { return coordinator->tasks().size() == int(RelayViewModel::kTaskLimit); });
        deliverBoard();
    }

    // The board listing arrives and its enrichment comes back.
    void deliverBoard()
    {
        codex->onBoardThreads(threads, false);
        // This count shows arrival for the first delivery alone; on a repeat it would already
        // match, and settle would do the waiting.
        spinUntil([this] { return coordinator->boardSnapshot().tasks.size() == kBoardThreads; });
        settle();
    }

    void settle()
    {
        // Once the flag drops, one more pass handles events still queued, so they do not fall into
        // a later measurement.
        spinUntil([this] { return !coordinator->isBoardEnrichmentRunning(); });
        QCoreApplication::processEvents();
    }

    // Declaration order carries weight here: the clock comes before the scheduler and diagnostics
    // built on it, and the home before the funnel's defaults. The coordinator is last, so it is
    // destroyed first, while the objects it was given pointers to still exist.
    const QList<CodexRuntimeThread> threads;
    ScratchFolder home;
    ManualClock clock;
    ManualScheduler scheduler;
    SystemSleepMonitor sleepMonitor;
    std::shared_ptr<DefaultsStore> defaults;
    QuietLoops loops;
    VelmoraSyncDiagnostics diagnostics{clock};
    std::shared_ptr<DefaultsStore> funnelDefaults =
        std::make_shared<DefaultsStore>(home.path() + QStringLiteral("/.config/velmora/funnel.json"));
    VelmoraFunnelMeasurement funnel{funnelDefaults, [](VelmoraProductEvent) { return true; },
                                    QStringLiteral("velmora-funnel-v1.")};
    QuietCodex* codex = nullptr;
    std::unique_ptr<RelayViewModel> coordinator;
};

void BM_RefreshUnchanged(benchmark::State& state)
{
    // The scene is built once, outside the timing. The loop handles no events, so the figure
    // covers what refreshPublishedState does within the call.
    Scene scene;
    for (auto _ : state) {
        scene.coordinator->refreshPublishedState();
        benchmark::DoNotOptimize(scene.coordinator->boardSnapshot());
    }
}

// The same threads as a listing freshly read from the app-server holds them: equal, but sharing no
// list or text with the ones before.
QList<CodexRuntimeThread> parsedAfresh(const QList<CodexRuntimeThread>& threads)
{
    // Building from pointer and length copies the characters. A plain QString assignment would
    // share the buffer, and comparing old with new could then be cheaper than for a listing that
    // was really parsed.
    const auto text = [](const QString& s) { return QString(s.constData(), s.size()); };
    QList<CodexRuntimeThread> out;
    out.reserve(threads.size());
    for (const CodexRuntimeThread& t : threads) {
        CodexRuntimeThread copy;
        copy.startedAtEpochSeconds = t.startedAtEpochSeconds;
        copy.id = text(t.id);
        copy.title = text(t.title);
        copy.statusType = text(t.statusType);
        for (const QString& flag : t.activeFlags)
            copy.activeFlags.insert(text(flag));
        copy.updatedAtEpochSeconds = t.updatedAtEpochSeconds;
        copy.latestFinalResponse = t.latestFinalResponse;
        if (t.workingDirectory)
            copy.workingDirectory = text(*t.workingDirectory);
        out << copy;
    }
    return out;
}

// The listing is handed over the way the client's worker hands it over (a hop to the main thread);
// the enrichment's answer, computed on the session-state queue, is applied on the main thread too,
// and both are timed; the wait for the queue and the making of the listing are not.
void BM_BoardIntake(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    // Kept outside the loop so that replacing the previous listing, and letting go of its strings,
    // happens while timing is paused.
    QList<CodexRuntimeThread> listing;
    for (auto _ : state) {
        state.PauseTiming();
        listing = parsedAfresh(scene.threads);
        state.ResumeTiming();
        scene.codex->onBoardThreads(listing, false);
        // Handles the hop to the main thread inside the timed part; without it the intake would
        // run during the untimed wait below.
        QCoreApplication::processEvents();
        state.PauseTiming();
        spinUntil([&scene] { return !scene.coordinator->isBoardEnrichmentRunning(); });
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
}

// The baseline: a copy of the 500 board tasks sorted stably by update time.
void BM_RefreshTasksCopySort(benchmark::State& state)
{
    Scene scene;
    QList<CodexTaskSnapshot> tasks;
    // The tasks are gathered once, before timing, in the order the board holds them.
    for (const VelmoraBoardTask& card : scene.coordinator->boardSnapshot().tasks)
        tasks << card.task;
    for (auto _ : state) {
        QList<CodexTaskSnapshot> sorted = copySortedByUpdateTime(tasks);
        benchmark::DoNotOptimize(sorted);
    }
}

BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);
// Each argument reaches the benchmark as state.range(0), the worktree count; the thread count
// stays at 500.
BENCHMARK(BM_BoardIntake)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshTasksCopySort)->Unit(benchmark::kMicrosecond);

} // namespace relay_refresh_benchmark
} // namespace velmora::bench
