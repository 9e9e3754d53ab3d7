// The coordinator's worktree machinery over real repositories, scanned through the built launcher
// and the real scanning script, on the injected clock: granting scan folders, the reset when they
// change, the debounced refreshes, the change monitor's events, the watch loop, the removal
// ledger and the clean-up state written in the background.

#include "coordinator_fixture.h"

#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"
#include "VelmoraRelay/worktrees/viduza_workspace_change_monitor.h"

#include "support/event_loop_wait.h"
#include "support/log_capture.h"
#include "support/held_folder_panels.h"
#include "support/home_folder_grants.h"
#include "support/test_paths.h"
#include "worktrees/git_test_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include <QScopeGuard>

#include <condition_variable>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using State = VelmoraWorktreeInventory::State;
using velmora::testing::runEventLoopUntil;
using velmora::testing::runGit;

GitTidewardenProbe realProbe()
{
    GitTidewardenProbe probe;
    probe.executableURL = test::binaryDirectory() + QStringLiteral("/git-tidewarden/git-tidewarden");
    probe.identifierKey = QByteArray(32, 'k');
    probe.timeout = 120;
    return probe;
}

// A repository with one linked worktree beside it: <root>/<name> and <root>/<name>-<branch>.
QString makeRepositoryWithWorktree(const QString& root, const QString& name, const QString& branch)
{
    QDir().mkpath(root);
    const QString primary = root + QLatin1Char('/') + name;
    runGit(root, {"init", "-q", "-b", "main", name});
    runGit(primary, {"commit", "-q", "--allow-empty", "-m", "first"});
    const QString worktree = primary + QLatin1Char('-') + branch;
    runGit(primary, {"worktree", "add", "-q", "-b", branch, worktree});
    return worktree;
}

const VelmoraWorktree* named(const VelmoraWorktreeInventory& inventory, const QString& name)
{
    for (const VelmoraWorktree& worktree : inventory.worktrees) {
        if (worktree.name == name)
            return &worktree;
    }
    return nullptr;
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

class Orchestration : public ::testing::Test {
protected:
    Orchestration()
    {
        base = QDir(h.home.path()).canonicalPath();
        grants.home = base;
    }

    // The orchestrator and, over it, the coordinator.
    RelayWorktreeOrchestrator& make(bool backgroundWork, bool sink = false,
                                    std::shared_ptr<const GitTidewardenProbe> probe = std::make_shared<const GitTidewardenProbe>(realProbe()))
    {
        RelayWorktreeOrchestrator::Dependencies d;
        d.defaults = h.defaults;
        d.folderAccess = grants.dependencies();
        d.probe = std::move(probe);
        d.clock = &h.clock;
        d.scheduler = &h.scheduler;
        d.scanLockFolder = base + QStringLiteral("/group");
        if (sink)
            d.stateSink = [this](const VelmoraViduzaStateSnapshot& snapshot) { captured.append(snapshot); };
        d.statePublisher = VelmoraViduzaStatePublisher{stateFolder()};
        d.runsBackgroundWork = backgroundWork;
        d.changeMonitorOptions.latency = 50ms;
        d.categories = &categories;
        d.runningApplication = QStringLiteral("/opt/velmora/velmora-relay");
        orchestrator = std::make_unique<RelayWorktreeOrchestrator>(std::move(d));
        h.scanRootsHook = orchestrator.get();
        coordinator = &h.make();
        orchestrator->attach(*coordinator);
        return *orchestrator;
    }

    QString stateFolder() const { return base + QStringLiteral("/group/viduza-state-v1"); }
    QString stateFile() const { return stateFolder() + QStringLiteral("/current-state.json"); }

    // The file once every write asked for is done.
    boost::json::object publishedState() const
    {
        orchestrator->waitForViduzaStateWrites();
        QFile file(stateFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        auto parsed = json::parse(file.readAll());
        EXPECT_TRUE(parsed && parsed->is_object());
        return parsed && parsed->is_object() ? parsed->as_object() : boost::json::object();
    }

    // Grants the folders through the scan-directory chooser.
    void grant(const QStringList& folders)
    {
        velmora::testing::HeldFolderPanelsScope panels;
        orchestrator->chooseWorktreeScanDirectories(true);
        EXPECT_EQ(coordinator->tidewardenWorkspaceMessage(), QStringLiteral("Choose worktree scan directories…"));
        panels->answer(folders);
    }

    bool waitForScan() { return runEventLoopUntil([this] { return !orchestrator->isScanRunning(); }, 120s); }

    // One watch check without a change monitor: it asks for a full refresh without sizes, which
    // runs to its end.
    void runFallbackRefresh()
    {
        orchestrator->checkWorktreesIfDue();
        ASSERT_TRUE(orchestrator->refreshBatch().pending);
        EXPECT_FALSE(orchestrator->refreshBatch().pending->repositoryIDs);
        EXPECT_FALSE(orchestrator->refreshBatch().pending->measureSizes);
        h.clock.advance(*h.scheduler.nextDueIn());
        ASSERT_TRUE(waitForScan());
    }

    testing::CoordinatorHarness h;
    QString base;
    velmora::testing::HomeFolderGrants grants;
    VelmoraWorktreeCategoryStore categories{h.defaults};
    QList<VelmoraViduzaStateSnapshot> captured;
    std::unique_ptr<RelayWorktreeOrchestrator> orchestrator;
    RelayViewModel* coordinator = nullptr;
};

TEST_F(Orchestration, GrantedRootsAreScannedWatchedAndPublished)
{
    const QString alpha = base + QStringLiteral("/alpha");
    const QString beta = base + QStringLiteral("/beta");
    const QString feature = makeRepositoryWithWorktree(alpha, QStringLiteral("app"), QStringLiteral("feature"));
    const QString fix = makeRepositoryWithWorktree(beta, QStringLiteral("tool"), QStringLiteral("fix"));
    RelayWorktreeOrchestrator& o = make(true);
    RelayViewModel& c = *coordinator;

    grant({alpha, beta});
    ASSERT_EQ(c.worktreeDirectories().size(), 2);
    EXPECT_TRUE(c.worktreeDirectories()[0].hasAccess && c.worktreeDirectories()[1].hasAccess);
    EXPECT_EQ(c.effectiveWorktreeScanRoots(), (QList<QUrl>{QUrl::fromLocalFile(alpha), QUrl::fromLocalFile(beta)}));
    EXPECT_EQ(o.workspacePath(), alpha + QLatin1Char('\n') + beta);
    EXPECT_FALSE(c.needsTidewardenWorkspaceAuthorization());
    EXPECT_EQ(c.worktreeInventory().state, State::scanning);
    EXPECT_EQ(c.worktreeInventory().rootsCount, 2);
    EXPECT_EQ(c.tidewardenWorkspaceMessage(), QStringLiteral("Waiting to scan the updated worktree directories."));
    // Nothing scans before the machinery is switched on.
    EXPECT_FALSE(o.isScanRunning());
    EXPECT_FALSE(o.refreshBatch().pending);

    // The activation finds no cached inventory: an urgent manual discovery with progress.
    o.activateTidewarden();
    ASSERT_TRUE(o.isScanRunning());
    ASSERT_TRUE(o.scanProgress());
    EXPECT_EQ(*o.scanProgress(), TidewardenScanProgress::preparing(2));
    EXPECT_TRUE(c.tidewardenWorkspaceMessage().startsWith(QStringLiteral("Scanning configured directories with Git Viduza.")));
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(c.worktreeInventory().state, State::ready) << c.worktreeInventory().message.toStdString();
    const VelmoraWorktree* scannedFeature = named(c.worktreeInventory(), QStringLiteral("app-feature"));
    const VelmoraWorktree* scannedFix = named(c.worktreeInventory(), QStringLiteral("tool-fix"));
    ASSERT_TRUE(scannedFeature && scannedFix);
    EXPECT_FALSE(scannedFeature->isDirty);
    const QString featureID = scannedFeature->id;
    const QString appRepository = scannedFeature->repositoryID.value_or(QString());
    EXPECT_FALSE(o.scanProgress());
    EXPECT_TRUE(o.isChangeMonitorRunning());
    EXPECT_TRUE(o.isWatching());
    EXPECT_EQ(o.removalLedger().watched.size(), 2);
    EXPECT_EQ(o.cachedRootPaths(), (QStringList{alpha, beta}));
    EXPECT_TRUE(o.changeScope().pathsByRepository.value(appRepository).contains(feature));

    // The published clean-up state: whole, private, one stage and one category per worktree.
    o.waitForViduzaStateWrites();
    EXPECT_EQ(modeOf(stateFolder()), 0700u);
    EXPECT_EQ(modeOf(stateFile()), 0600u);
    boost::json::object state = publishedState();
    EXPECT_EQ(state.at("schemaVersion").as_int64(), 1);
    EXPECT_FALSE(state.at("pageIsVisible").as_bool());
    EXPECT_EQ(state.at("producerProcessID").as_int64(), ::getpid());
    EXPECT_EQ(state.at("inventory").at("state").as_string(), "ready");
    EXPECT_FALSE(state.contains("scanProgress"));
    EXPECT_FALSE(state.contains("selectedWorktreeID"));
    EXPECT_TRUE(state.at("removedWorktrees").as_array().empty());
    EXPECT_EQ(state.at("bucketByWorktreeID").as_object().size(), c.worktreeInventory().worktrees.size());
    EXPECT_EQ(state.at("categoryByWorktreeID").at(featureID.toStdString()).as_string(), "uncategorized");

    // A change inside a worktree: the change monitor's event asks for a refresh of its repository,
    // which waits for the debounce (5 s after the last scan started).
    categories.setCategory(VelmoraWorktreeCategory::stillWorking, featureID);
    EXPECT_FALSE(o.sizeDirtyIDs().contains(appRepository));
    {
        QFile file(feature + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("work in progress\n");
    }
    // (The scans' own git runs may add refreshes of their own; only what this change asks for is
    // checked.)
    ASSERT_TRUE(runEventLoopUntil([&] { return o.sizeDirtyIDs().contains(appRepository) && o.hasPendingDebounce(); }, 20s));
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_TRUE(!o.refreshBatch().pending->repositoryIDs || o.refreshBatch().pending->repositoryIDs->contains(appRepository));
    EXPECT_FALSE(o.refreshBatch().pending->isManual);
    EXPECT_FALSE(o.refreshBatch().pending->measureSizes);
    // The debounce waits 5 s after the last scan started (the clock has not moved since).
    EXPECT_EQ(h.scheduler.nextDueIn(), std::optional(std::chrono::milliseconds(5000)));
    h.clock.advance(4999ms);
    EXPECT_FALSE(o.isScanRunning());
    h.clock.advance(1ms);
    ASSERT_TRUE(o.isScanRunning());
    // A silent refresh: the previous results stay on screen.
    EXPECT_EQ(c.worktreeInventory().state, State::ready);
    EXPECT_FALSE(o.scanProgress());
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(c.worktreeInventory().state, State::ready) << c.worktreeInventory().message.toStdString();
    scannedFeature = named(c.worktreeInventory(), QStringLiteral("app-feature"));
    ASSERT_TRUE(scannedFeature);
    EXPECT_TRUE(scannedFeature->isDirty);
    ASSERT_TRUE(named(c.worktreeInventory(), QStringLiteral("tool-fix")));
    state = publishedState();
    EXPECT_EQ(state.at("categoryByWorktreeID").at(featureID.toStdString()).as_string(), "stillWorking");
    bool publishedDirty = false;
    for (const auto& worktree : state.at("inventory").at("worktrees").as_array())
        publishedDirty = publishedDirty || (worktree.at("id").as_string() == featureID.toStdString() && worktree.at("isDirty").as_bool());
    EXPECT_TRUE(publishedDirty);

    // The worktree removed with git: the refresh that follows records it in the removal ledger,
    // which the published state and the defaults carry.
    runGit(beta + QStringLiteral("/tool"), {"worktree", "remove", "--force", fix});
    // The change monitor asks for refreshes; each waits for its debounce. A targeted refresh may
    // hand over to a discovery, which the next debounce starts.
    for (int round = 0; round < 8 && o.removedWorktrees().isEmpty(); ++round) {
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return !o.removedWorktrees().isEmpty() || (!o.isScanRunning() && o.hasPendingDebounce()); }, 120s));
        if (o.removedWorktrees().isEmpty())
            h.clock.advance(*h.scheduler.nextDueIn());
    }
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(o.removedWorktrees().size(), 1) << c.worktreeInventory().message.toStdString();
    EXPECT_EQ(o.removedWorktrees()[0].worktree.name, QStringLiteral("tool-fix"));
    EXPECT_FALSE(named(c.worktreeInventory(), QStringLiteral("tool-fix")));
    state = publishedState();
    ASSERT_EQ(state.at("removedWorktrees").as_array().size(), 1u);
    const auto stored = TidewardenRemovalLedger::decodeStored(*h.defaults->data(QString::fromLatin1(TidewardenRemovalLedger::defaultsKey)));
    EXPECT_EQ(stored.removed.size(), 1);

    // A category changed within the minute of the last write is written when the minute is over,
    // by the watch check armed for it.
    const std::optional<qint64> last = o.lastPublicationAt();
    ASSERT_TRUE(last);
    categories.setCategory(VelmoraWorktreeCategory::uncategorized, featureID);
    EXPECT_EQ(o.lastPublicationAt(), last);
    EXPECT_TRUE(o.isWatching());
    h.clock.advance(std::chrono::milliseconds(*last + 60'000 - h.clock.nowEpochMilliseconds()));
    EXPECT_EQ(o.lastPublicationAt(), std::optional<qint64>(*last + 60'000));
    EXPECT_EQ(publishedState().at("categoryByWorktreeID").at(featureID.toStdString()).as_string(), "uncategorized");

    // Ten minutes after the last discovery the watch loop asks for a new one by itself.
    ASSERT_TRUE(waitForScan());
    const std::optional<qint64> discovered = o.lastDiscoveryAt();
    ASSERT_TRUE(discovered);
    // Tick by tick, letting each scan the loop starts (size measurements come due on the way)
    // finish before the next tick.
    for (int tick = 0; tick < 60 && o.lastDiscoveryAt() == discovered; ++tick) {
        h.clock.advance(15s);
        ASSERT_TRUE(waitForScan());
    }
    ASSERT_TRUE(o.lastDiscoveryAt());
    EXPECT_GE(*o.lastDiscoveryAt() - *discovered, 600'000);
    EXPECT_EQ(c.worktreeInventory().state, State::ready);
    EXPECT_TRUE(named(c.worktreeInventory(), QStringLiteral("app-feature")));
}

TEST_F(Orchestration, TheWatchCheckRediscoversAVanishedWorktreeOnceTheGraceHasPassed)
{
    const QString alpha = base + QStringLiteral("/alpha");
    const QString feature = makeRepositoryWithWorktree(alpha, QStringLiteral("app"), QStringLiteral("feature"));
    RelayWorktreeOrchestrator& o = make(false);
    grant({alpha});
    o.activateTidewarden();
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(coordinator->worktreeInventory().state, State::ready);
    ASSERT_EQ(o.removalLedger().watched.size(), 1);

    // Without a running change monitor the first check falls back to a full refresh.
    ASSERT_NO_FATAL_FAILURE(runFallbackRefresh());
    EXPECT_FALSE(o.refreshBatch().pending);

    // The worktree goes away: within 30 s of the last discovery the check leaves it for later.
    runGit(alpha + QStringLiteral("/app"), {"worktree", "remove", "--force", feature});
    h.clock.advance(29s);
    o.checkWorktreesIfDue();
    EXPECT_FALSE(o.refreshBatch().pending);
    h.clock.advance(1s);
    o.checkWorktreesIfDue();
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_FALSE(o.refreshBatch().pending->repositoryIDs);
    h.clock.advance(*h.scheduler.nextDueIn());
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(o.removedWorktrees().size(), 1) << coordinator->worktreeInventory().message.toStdString();
    EXPECT_EQ(o.removedWorktrees()[0].worktree.name, QStringLiteral("app-feature"));
    EXPECT_TRUE(o.removalLedger().watched.isEmpty());
}

TEST_F(Orchestration, ChangedSizesAreMeasuredTwoRepositoriesAtATimeAndAtMostEvery120Seconds)
{
    const QString alpha = base + QStringLiteral("/alpha");
    QStringList worktrees;
    for (const char* name : {"one", "two", "three"})
        worktrees.append(makeRepositoryWithWorktree(alpha, QString::fromLatin1(name), QStringLiteral("wt")));
    RelayWorktreeOrchestrator& o = make(false);
    grant({alpha});
    o.activateTidewarden();
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(coordinator->worktreeInventory().state, State::ready);
    QStringList repositories;
    for (const VelmoraWorktree& worktree : coordinator->worktreeInventory().worktrees)
        repositories.append(worktree.repositoryID.value_or(QString()));
    std::sort(repositories.begin(), repositories.end());
    ASSERT_EQ(repositories.size(), 3);
    // Measured by the first scan.
    EXPECT_TRUE(o.sizeDirtyIDs().isEmpty());
    for (const QString& id : repositories)
        EXPECT_FALSE(o.isSizeMeasurementDue(id));

    // Changes in every worktree mark every size dirty and ask for a refresh of the three.
    QStringList changed;
    for (const QString& worktree : worktrees)
        changed.append(worktree + QStringLiteral("/build/output.bin"));
    // Changes inside git metadata ask for a refresh but leave the sizes alone.
    o.handleWorkspaceChanges({alpha + QStringLiteral("/one/.git/index")}, false);
    EXPECT_TRUE(o.sizeDirtyIDs().isEmpty());
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_EQ(o.refreshBatch().pending->repositoryIDs->size(), 1);
    o.handleWorkspaceChanges(changed, false);
    EXPECT_EQ(o.sizeDirtyIDs(), QSet<QString>(repositories.cbegin(), repositories.cend()));
    EXPECT_EQ(o.refreshBatch().pending->repositoryIDs, QSet<QString>(repositories.cbegin(), repositories.cend()));
    EXPECT_FALSE(o.refreshBatch().pending->measureSizes);
    h.clock.advance(*h.scheduler.nextDueIn());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(o.sizeDirtyIDs().size(), 3);

    // Not due before 120 s; the missing change monitor's fallback refresh comes first.
    h.clock.advance(100s);
    ASSERT_NO_FATAL_FAILURE(runFallbackRefresh());
    h.clock.advance(20s);
    o.checkWorktreesIfDue();
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_EQ(o.refreshBatch().pending->repositoryIDs, (QSet<QString>{repositories[0], repositories[1]}));
    EXPECT_TRUE(o.refreshBatch().pending->measureSizes);
    h.clock.advance(*h.scheduler.nextDueIn());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(o.sizeDirtyIDs(), QSet<QString>{repositories[2]});
    EXPECT_FALSE(o.isSizeMeasurementDue(repositories[0]));
    o.checkWorktreesIfDue();
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_EQ(o.refreshBatch().pending->repositoryIDs, QSet<QString>{repositories[2]});
}

TEST_F(Orchestration, RequestsMergeAndWaitForTheDebounce)
{
    // A probe without its launcher fails at once, so the scans need no repository.
    auto probe = std::make_shared<GitTidewardenProbe>(realProbe());
    probe->executableURL = base + QStringLiteral("/missing/git-tidewarden");
    const QString alpha = base + QStringLiteral("/alpha");
    QDir().mkpath(alpha);
    RelayWorktreeOrchestrator& o = make(false, true, probe);
    grant({alpha});
    o.activateTidewarden();
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(coordinator->worktreeInventory().state, State::failed);
    EXPECT_EQ(coordinator->worktreeInventory().message,
              localizedText(u"The worktree scan failed. Previous results, if shown, are stale. Check the scanner and directory access on the Mac, then retry."));
    // The status line names the tool and the probe's error.
    EXPECT_TRUE(coordinator->tidewardenWorkspaceMessage().startsWith(QStringLiteral("Git Viduza: git-tidewarden could not start")))
        << coordinator->tidewardenWorkspaceMessage().toStdString();
    // Paused: automatic requests go nowhere.
    EXPECT_TRUE(o.isAutomaticRefreshPaused());
    o.scheduleWorktreeRefresh({QSet<QString>{QStringLiteral("a")}, false, false}, false);
    EXPECT_FALSE(o.refreshBatch().pending);
    o.checkWorktreesIfDue();
    EXPECT_FALSE(o.refreshBatch().pending);

    // The refresh action clears the pause. Requests during the scan accumulate.
    o.refreshWorktrees();
    ASSERT_TRUE(o.isScanRunning());
    o.scheduleWorktreeRefresh({QSet<QString>{QStringLiteral("a")}, false, true}, false);
    o.scheduleWorktreeRefresh({QSet<QString>{QStringLiteral("b")}, false, true}, true);
    ASSERT_TRUE(o.refreshBatch().pending);
    EXPECT_EQ(o.refreshBatch().pending->repositoryIDs, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(o.hasPendingDebounce());
    ASSERT_TRUE(waitForScan());
    // The failure emptied the batch; a request 1 s after that scan started waits 4 s.
    EXPECT_FALSE(o.refreshBatch().pending);
    h.clock.advance(1s);
    o.scheduleWorktreeRefresh({QSet<QString>{QStringLiteral("a")}, false, true}, false);
    o.scheduleWorktreeRefresh({std::nullopt, false, true}, false);
    ASSERT_TRUE(o.hasPendingDebounce());
    EXPECT_EQ(h.scheduler.nextDueIn(), std::optional(std::chrono::milliseconds(4000)));
    EXPECT_FALSE(o.refreshBatch().pending->repositoryIDs);
    h.clock.advance(4s);
    ASSERT_TRUE(o.isScanRunning());
    ASSERT_TRUE(waitForScan());
    // Ten seconds after a scan started a request waits 0.75 s.
    h.clock.advance(10s);
    o.scheduleWorktreeRefresh({std::nullopt, false, true}, false);
    EXPECT_EQ(h.scheduler.nextDueIn(), std::optional(std::chrono::milliseconds(750)));
}

// Holds every scanner run until the test lets it go; each run then reports no repositories.
struct HeldScanner {
    std::mutex mutex;
    std::condition_variable released;
    int calls = 0;
    int allowed = 0;

    std::shared_ptr<const GitTidewardenProbe> probe()
    {
        auto held = std::make_shared<GitTidewardenProbe>(realProbe());
        held->reportRunner = [this](const QStringList&) -> Expected<QByteArray, GitTidewardenProbe::ProbeError> {
            std::unique_lock lock(mutex);
            const int call = ++calls;
            released.wait(lock, [&] { return allowed >= call; });
            return QByteArray(R"({"schemaVersion":1,"repos":[]})");
        };
        return held;
    }
    int started()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    void releaseAll()
    {
        std::lock_guard lock(mutex);
        allowed = std::numeric_limits<int>::max();
        released.notify_all();
    }
    void releaseOne()
    {
        std::lock_guard lock(mutex);
        ++allowed;
        released.notify_all();
    }
};

TEST_F(Orchestration, AScanOfReplacedRootsIsDroppedAndTheNewRootsAreScanned)
{
    HeldScanner scanner;
    const QString alpha = base + QStringLiteral("/alpha");
    const QString beta = base + QStringLiteral("/beta");
    QDir().mkpath(alpha);
    QDir().mkpath(beta);
    RelayWorktreeOrchestrator& o = make(false, true, scanner.probe());
    // Whatever happens, no scanner run is left waiting when the orchestrator goes.
    const auto cleanup = qScopeGuard([&] {
        scanner.releaseAll();
        orchestrator.reset();
    });
    grant({alpha});
    o.activateTidewarden();
    ASSERT_TRUE(runEventLoopUntil([&] { return scanner.started() == 1; }));
    const std::int64_t revision = o.rootRevision();

    // A folder added while the scan runs: the scan is cancelled and its result will not count.
    grant({beta});
    EXPECT_GT(o.rootRevision(), revision);
    EXPECT_EQ(coordinator->worktreeInventory().state, State::scanning);
    EXPECT_EQ(coordinator->worktreeInventory().rootsCount, 2);
    EXPECT_EQ(coordinator->tidewardenWorkspaceMessage(), QStringLiteral("Waiting to scan the updated worktree directories."));
    ASSERT_TRUE(o.isScanRunning());
    scanner.releaseOne();
    // The stale result is dropped and a manual discovery of both roots starts at once.
    ASSERT_TRUE(runEventLoopUntil([&] { return scanner.started() == 2; }));
    EXPECT_EQ(o.completedScans(), 1);
    EXPECT_EQ(coordinator->worktreeInventory().state, State::scanning);
    EXPECT_FALSE(o.cachedInventory());
    ASSERT_TRUE(o.scanProgress());
    EXPECT_EQ(*o.scanProgress(), TidewardenScanProgress::preparing(2));
    scanner.releaseOne();
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(coordinator->worktreeInventory().state, State::ready);
    EXPECT_EQ(coordinator->worktreeInventory().rootsCount, 2);
    EXPECT_EQ(o.cachedRootPaths(), (QStringList{alpha, beta}));
    // The cached inventory of these roots now stands in for a stale result.
    EXPECT_TRUE(o.canReuseCachedWorktreeInventory());
    h.clock.advance(600s);
    EXPECT_FALSE(o.canReuseCachedWorktreeInventory());
}

TEST_F(Orchestration, TerminationCancelsTheRunningScanAndStopsTheWatchAndRefreshes)
{
    HeldScanner scanner;
    const QString alpha = base + QStringLiteral("/alpha");
    QDir().mkpath(alpha);
    RelayWorktreeOrchestrator& o = make(false, true, scanner.probe());
    const auto cleanup = qScopeGuard([&] {
        scanner.releaseAll();
        orchestrator.reset();
    });
    grant({alpha});
    o.activateTidewarden();
    ASSERT_TRUE(runEventLoopUntil([&] { return scanner.started() == 1; }));
    const std::int64_t revision = o.rootRevision();
    o.scheduleWorktreeRefresh({std::nullopt, false, true}, false);

    coordinator->prepareForTermination();
    EXPECT_GT(o.rootRevision(), revision);
    EXPECT_FALSE(o.isWatching());
    EXPECT_FALSE(o.hasPendingDebounce());
    EXPECT_FALSE(o.refreshBatch().pending);
    EXPECT_FALSE(o.isChangeMonitorRunning());

    // Nothing starts again.
    h.clock.advance(60s);
    testing::deliverQueued();
    EXPECT_EQ(scanner.started(), 1);
    EXPECT_FALSE(o.cachedInventory());
}

TEST_F(Orchestration, WithoutRootsNothingScansAndAnEqualPlaceholderIsNotRepublished)
{
    RelayWorktreeOrchestrator& o = make(false, true);
    o.activateTidewarden();
    EXPECT_EQ(coordinator->worktreeInventory().state, State::notConfigured);
    const qsizetype published = captured.size();
    EXPECT_GE(published, 1);
    o.runWorktreeScan({std::nullopt, true, true});
    o.runWorktreeScan({std::nullopt, true, true});
    EXPECT_EQ(captured.size(), published);
    EXPECT_EQ(o.completedScans(), 0);
    EXPECT_FALSE(o.isScanRunning());
}

TEST_F(Orchestration, DirectoryChangesShowWhatComesNext)
{
    RelayWorktreeOrchestrator& o = make(false, true);
    RelayViewModel& c = *coordinator;
    o.activateTidewarden();
    EXPECT_EQ(c.worktreeInventory().state, State::notConfigured);
    EXPECT_EQ(c.tidewardenWorkspaceMessage(),
              QStringLiteral("No available provider worktree directory was found. Add another worktree folder to start scanning."));
    EXPECT_TRUE(c.needsTidewardenWorkspaceAuthorization());
    const std::int64_t revision = o.rootRevision();

    // A granted folder that went away stays listed without access.
    const QString gone = base + QStringLiteral("/gone");
    QDir().mkpath(gone);
    grant({gone});
    EXPECT_GT(o.rootRevision(), revision);
    QDir(gone).removeRecursively();
    auto restarted = std::make_unique<TidewardenWorkspaceAccess>(h.defaults, grants.dependencies());
    const auto listed = restarted->restore();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_FALSE(listed[0].hasAccess);

    // A cancelled choice leaves everything as it was.
    {
        velmora::testing::HeldFolderPanelsScope panels;
        const QString before = o.workspacePath();
        o.chooseWorktreeScanDirectories(false);
        panels->answer({});
        EXPECT_EQ(c.tidewardenWorkspaceMessage(), QStringLiteral("Existing worktree scan directories are unchanged."));
        EXPECT_EQ(o.workspacePath(), before);
    }
    o.removeWorktreeDirectory(c.worktreeDirectories().value(0).id);
    EXPECT_TRUE(c.worktreeDirectories().isEmpty());
    o.applyWorktreeDirectoryChoice(unexpected(TidewardenWorkspaceAccess::AccessError::cancelled));
    EXPECT_EQ(c.tidewardenWorkspaceMessage(), QStringLiteral("Add directories where you store worktrees when you’re ready."));
    o.applyWorktreeDirectoryChoice(unexpected(TidewardenWorkspaceAccess::AccessError::accessDenied));
    EXPECT_EQ(c.tidewardenWorkspaceMessage(), TidewardenWorkspaceAccess::description(TidewardenWorkspaceAccess::AccessError::accessDenied));
}

TEST_F(Orchestration, AgentFolderRowsFollowTheHomeResolution)
{
    using Status = VelmoraProviderWorktreeDirectoryStatus;
    // A standard Grok home (with its program) exists but was never granted.
    testing::writeFile(h.grokHome() + QStringLiteral("/bin/grok"), "#!/bin/sh\n");
    RelayWorktreeOrchestrator& o = make(false, true);
    ASSERT_EQ(o.providerWorktreeDirectories().size(), 2);
    // Before the Codex home is resolved a grant is required.
    EXPECT_EQ(o.providerWorktreeDirectories()[0].status, Status::accessRequired);
    EXPECT_EQ(o.providerWorktreeDirectories()[0].path, h.codexHome() + QStringLiteral("/worktrees"));
    EXPECT_EQ(o.providerWorktreeDirectories()[1].status, Status::accessRequired);
    EXPECT_TRUE(coordinator->needsTidewardenWorkspaceAuthorization());
    // No standard Codex home at all.
    coordinator->startProviders();
    EXPECT_EQ(o.providerWorktreeDirectories()[0].status, Status::notFound);
    EXPECT_FALSE(o.providerWorktreeDirectories()[0].isIncludedInScan);

    // A chosen folder that holds the agents' folders covers them.
    QDir().mkpath(h.grokHome() + QStringLiteral("/worktrees"));
    grant({base});
    EXPECT_EQ(coordinator->effectiveWorktreeScanRoots(), QList<QUrl>{QUrl::fromLocalFile(base)});
    EXPECT_EQ(o.providerWorktreeDirectories()[1].status, Status::exists);
    EXPECT_TRUE(o.providerWorktreeDirectories()[1].isIncludedInScan);
    EXPECT_FALSE(coordinator->needsTidewardenWorkspaceAuthorization());
}

TEST_F(Orchestration, TheBackgroundStateIsWrittenWhenItChangesAtMostOnceAMinuteAndNeverWhileThePageShows)
{
    RelayWorktreeOrchestrator& o = make(false, true);
    const qint64 start = h.clock.nowEpochMilliseconds();
    const auto withMessage = [this](const QString& message) {
        VelmoraWorktreeInventory inventory = coordinator->worktreeInventory();
        inventory.message = message;
        coordinator->setWorktreeInventory(inventory);
    };
    o.publishBackgroundViduzaState(false, start);
    EXPECT_EQ(captured.size(), 1);
    // The same state is not written again, however late.
    o.publishBackgroundViduzaState(false, start + 59'000);
    o.publishBackgroundViduzaState(false, start + 600'000);
    EXPECT_EQ(captured.size(), 1);
    // A change after the minute is written at once; one within the minute waits for its end.
    withMessage(QStringLiteral("first change"));
    o.publishBackgroundViduzaState(false, start + 600'000);
    ASSERT_EQ(captured.size(), 2);
    EXPECT_EQ(captured.back().inventory->message, QStringLiteral("first change"));
    withMessage(QStringLiteral("second change"));
    o.publishBackgroundViduzaState(false, start + 659'999);
    EXPECT_EQ(captured.size(), 2);
    o.publishBackgroundViduzaState(false, start + 660'000);
    ASSERT_EQ(captured.size(), 3);
    EXPECT_EQ(captured.back().inventory->message, QStringLiteral("second change"));
    EXPECT_EQ(captured.back().capturedAtEpochSeconds, (start + 660'000) / 1000);
    // Forced: written within the minute and unchanged.
    o.publishBackgroundViduzaState(true, start + 661'000);
    ASSERT_EQ(captured.size(), 4);
    EXPECT_EQ(captured.back().capturedAtEpochSeconds, (start + 661'000) / 1000);
    EXPECT_FALSE(captured.back().pageIsVisible);
    ASSERT_TRUE(captured.back().inventory);
    EXPECT_EQ(*captured.back().inventory, coordinator->worktreeInventory());
    // With a sink nothing goes to the file, and the capture clock still moves.
    EXPECT_FALSE(QFileInfo::exists(stateFile()));
    EXPECT_EQ(o.lastPublicationAt(), std::optional<qint64>(start + 661'000));

    o.setViduzaPageIsVisible(true);
    o.publishBackgroundViduzaState(true, start + 800'000);
    withMessage(QStringLiteral("third change"));
    o.publishBackgroundViduzaState(false, start + 900'000);
    EXPECT_EQ(captured.size(), 4);
    // Leaving the page: the next capture writes again.
    o.setViduzaPageIsVisible(false);
    o.publishBackgroundViduzaState(true, start + 901'000);
    EXPECT_EQ(captured.size(), 5);
}

TEST_F(Orchestration, AQuietProgramArmsNoTimerAndAChangeWithinTheMinuteArmsOneForItsEnd)
{
    // Background work on, nothing granted: the machinery runs as in the program at rest.
    RelayWorktreeOrchestrator& o = make(true, true);
    o.activateTidewarden();
    ASSERT_TRUE(waitForScan());
    ASSERT_TRUE(runEventLoopUntil([&] { return !o.hasPendingDebounce() && !o.refreshBatch().pending; }, 20s));
    EXPECT_TRUE(coordinator->effectiveWorktreeScanRoots().isEmpty());
    const qsizetype written = captured.size();
    ASSERT_GE(written, 1);
    EXPECT_FALSE(o.isWatching());
    EXPECT_EQ(o.nextWatchDelay(), std::nullopt);
    EXPECT_EQ(h.scheduler.nextDueIn(), std::nullopt);
    // An hour later still nothing ran and nothing was written.
    h.clock.advance(3600s);
    EXPECT_EQ(captured.size(), written);
    EXPECT_EQ(h.scheduler.nextDueIn(), std::nullopt);

    // A category changes just after a forced write: the write waits for the minute's end, which
    // one armed check reaches; then nothing is armed again.
    const qint64 forcedAt = h.clock.nowEpochMilliseconds();
    o.publishBackgroundViduzaState(true, forcedAt);
    VelmoraWorktreeInventory inventory = coordinator->worktreeInventory();
    inventory.worktrees.append(VelmoraWorktree{});
    inventory.worktrees.back().id = QStringLiteral("wt-1");
    coordinator->setWorktreeInventory(inventory);
    h.clock.advance(10s);
    categories.setCategory(VelmoraWorktreeCategory::stillWorking, QStringLiteral("wt-1"));
    EXPECT_EQ(captured.size(), written + 1);
    EXPECT_TRUE(o.isWatching());
    EXPECT_EQ(h.scheduler.nextDueIn(), std::optional(std::chrono::milliseconds(50'000)));
    h.clock.advance(50s);
    ASSERT_EQ(captured.size(), written + 2);
    EXPECT_EQ(captured.back().categoryByWorktreeID.value(QStringLiteral("wt-1")), VelmoraWorktreeCategory::stillWorking);
    EXPECT_FALSE(o.isWatching());
    EXPECT_EQ(h.scheduler.nextDueIn(), std::nullopt);
}

TEST_F(Orchestration, AFailedWriteIsLoggedAndCountsAsACapture)
{
    // The state folder's place is taken by a file.
    QDir().mkpath(base + QStringLiteral("/group"));
    QFile blocker(stateFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RelayWorktreeOrchestrator& o = make(false);
    const qint64 at = h.clock.nowEpochMilliseconds();
    velmora::testing::LogCapture logs;
    o.publishBackgroundViduzaState(true, at);
    EXPECT_EQ(o.lastPublicationAt(), std::optional<qint64>(at));
    o.waitForViduzaStateWrites();
    EXPECT_TRUE(QFileInfo(stateFolder()).isFile());
    EXPECT_EQ(logs.text().count(QStringLiteral("Could not publish background Viduza state: ")), 1) << logs.text().toStdString();
}

// The file is written on the state writer's thread: a burst of captures leaves the newest one,
// whole and private, with no temporary file beside it; a storage snapshot of the window asked for
// after a background capture is the one that stays.
TEST_F(Orchestration, TheStateWriterLeavesTheNewestWholeFileInTheOrderAsked)
{
    RelayWorktreeOrchestrator& o = make(false);
    const qint64 start = h.clock.nowEpochMilliseconds();
    for (int i = 0; i < 40; ++i) {
        VelmoraWorktreeInventory inventory = coordinator->worktreeInventory();
        inventory.message = QStringLiteral("capture %1").arg(i);
        coordinator->setWorktreeInventory(inventory);
        o.publishBackgroundViduzaState(true, start + i * 1000);
    }
    boost::json::object state = publishedState();
    EXPECT_EQ(state.at("inventory").at("message").as_string(), "capture 39");
    EXPECT_EQ(state.at("capturedAtEpochSeconds").as_int64(), (start + 39'000) / 1000);
    EXPECT_FALSE(state.at("pageIsVisible").as_bool());
    EXPECT_EQ(modeOf(stateFile()), 0600u);
    EXPECT_EQ(QDir(stateFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("current-state.json")});

    // A background capture, then the window's snapshot of the page it shows: the page's stays.
    o.publishBackgroundViduzaState(true, start + 50'000);
    VelmoraViduzaStateSnapshot shown = VelmoraViduzaStateSnapshot::capture(
        (start + 50'000) / 1000, true, coordinator->worktreeInventory(), {}, std::nullopt, {});
    shown.selectedRepositoryID = QStringLiteral("repo-shown");
    o.writeViduzaState(shown, QStringLiteral("not written: %1"));
    state = publishedState();
    EXPECT_TRUE(state.at("pageIsVisible").as_bool());
    EXPECT_EQ(state.at("selectedRepositoryID").as_string(), "repo-shown");
}

TEST_F(Orchestration, AnUnreadableLedgerIsSetAsideBeforeTheFirstSave)
{
    const QString key = QString::fromLatin1(TidewardenRemovalLedger::defaultsKey);
    // As a newer version might have written it.
    const QByteArray newer = R"({"version":2,"entries":[{"path":"/src/old"}]})";
    ASSERT_TRUE(h.defaults->set(key, newer));
    RelayWorktreeOrchestrator& o = make(false, true);
    EXPECT_TRUE(o.removedWorktrees().isEmpty());
    // Nothing is touched until the ledger is saved.
    EXPECT_EQ(h.defaults->data(key), std::optional<QByteArray>(newer));
    EXPECT_FALSE(h.defaults->contains(QString::fromLatin1(RelayWorktreeOrchestrator::ledgerBackupKey)));

    o.clearRemovedWorktrees();
    EXPECT_EQ(h.defaults->data(QString::fromLatin1(RelayWorktreeOrchestrator::ledgerBackupKey)), std::optional<QByteArray>(newer));
    const auto saved = h.defaults->data(key);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(json::decodeJson<TidewardenRemovalLedger>(*saved));
    // Later saves leave the copy alone.
    o.clearRemovedWorktrees();
    EXPECT_EQ(h.defaults->data(QString::fromLatin1(RelayWorktreeOrchestrator::ledgerBackupKey)), std::optional<QByteArray>(newer));
}

TEST_F(Orchestration, QAConfigurationKeepsTheMachineryInert)
{
    RelayWorktreeOrchestrator::Dependencies d;
    d.defaults = h.defaults;
    d.folderAccess = grants.dependencies();
    d.clock = &h.clock;
    d.scheduler = &h.scheduler;
    d.stateSink = [this](const VelmoraViduzaStateSnapshot& snapshot) { captured.append(snapshot); };
    d.runsBackgroundWork = false;
    d.categories = &categories;
    orchestrator = std::make_unique<RelayWorktreeOrchestrator>(std::move(d));
    h.scanRootsHook = orchestrator.get();
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa-run");
    coordinator = &h.make(std::optional<VelmoraQAConfiguration>(qa));
    orchestrator->attach(*coordinator);
    orchestrator->activateTidewarden();
    EXPECT_TRUE(coordinator->effectiveWorktreeScanRoots().isEmpty());
    EXPECT_FALSE(orchestrator->isScanRunning());
    EXPECT_FALSE(orchestrator->refreshBatch().pending);
    orchestrator->publishBackgroundViduzaState(true, h.clock.nowEpochMilliseconds());
    EXPECT_TRUE(captured.isEmpty());
    velmora::testing::HeldFolderPanelsScope panels;
    const QString message = coordinator->tidewardenWorkspaceMessage();
    orchestrator->chooseWorktreeScanDirectories();
    EXPECT_TRUE(panels->requests.empty());
    EXPECT_EQ(coordinator->tidewardenWorkspaceMessage(), message);
}

TEST(WorktreeScanLock, WaitsForTheHolderAndFailsForALockThatCannotBeTaken)
{
    QTemporaryDir dir;
    const ViduzaScanCoordinator lock = ViduzaScanCoordinator::inFolder(dir.path());
    const auto ready = [] { return RelayWorktreeOrchestrator::InventoryResult(VelmoraWorktreeInventory{}); };
    EXPECT_TRUE(RelayWorktreeOrchestrator::coordinateViduzaScan(lock, nullptr, ready));

    // Held by another: a cancelled wait is the probe's cancelled.
    auto held = FileLock::acquire(lock.lockPath, FileLock::Mode::Exclusive, FileLock::Wait::Try);
    ASSERT_TRUE(held);
    TidewardenScanCancellation cancelled;
    cancelled.cancel();
    const auto waited = RelayWorktreeOrchestrator::coordinateViduzaScan(lock, &cancelled, ready);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().kind, GitTidewardenProbe::ProbeError::Kind::cancelled);

    // A lock path that is a folder cannot be coordinated; the operation's own error passes through.
    const ViduzaScanCoordinator folder{dir.path()};
    const auto refused = RelayWorktreeOrchestrator::coordinateViduzaScan(folder, nullptr, ready);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (GitTidewardenProbe::ProbeError{GitTidewardenProbe::ProbeError::Kind::launchFailed,
                                                               QStringLiteral("Another Viduza scan could not be coordinated.")}));
    QTemporaryDir other;
    const auto own = RelayWorktreeOrchestrator::coordinateViduzaScan(ViduzaScanCoordinator::inFolder(other.path()), nullptr, [] {
        return RelayWorktreeOrchestrator::InventoryResult(unexpected(GitTidewardenProbe::ProbeError{GitTidewardenProbe::ProbeError::Kind::timedOut, {}}));
    });
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().kind, GitTidewardenProbe::ProbeError::Kind::timedOut);
}

TEST(WorktreeStorageCheckouts, AreLabelledWithTheRemoteIdentityOrTheDisplayName)
{
    VelmoraRepositorySummary known{QStringLiteral("r1"), QStringLiteral("app"), QStringLiteral("github.com/acme/app"), std::nullopt};
    VelmoraRepositorySummary unknown{QStringLiteral("r2"), QStringLiteral("tool"), QStringLiteral("Unknown repository"), std::nullopt};
    const auto checkouts = RelayWorktreeOrchestrator::storageCheckouts({QStringLiteral("/src/b"), QStringLiteral("/src/a")}, known);
    ASSERT_EQ(checkouts.size(), 2);
    EXPECT_EQ(checkouts[0], (ViduzaStorageCheckout{QStringLiteral("/src/b"), QStringLiteral("github.com/acme/app")}));
    EXPECT_EQ(checkouts[1].root, QStringLiteral("/src/a"));
    EXPECT_EQ(RelayWorktreeOrchestrator::storageCheckouts({QStringLiteral("/src/t")}, unknown)[0].repository, QStringLiteral("tool"));
    EXPECT_TRUE(RelayWorktreeOrchestrator::storageCheckouts({}, known).isEmpty());
}

TEST_F(Orchestration, TheToolIsViduzaUnlessTidewardenIsChosen)
{
    RelayWorktreeOrchestrator& o = make(false, true);
    const QString key = QStringLiteral("worktreeToolDisplayName");
    EXPECT_TRUE(o.worktreeToolDisplayNameIsViduza());
    for (const auto& [value, viduza] : {std::pair{"tidewarden", false}, {"viduza", true}, {"Tidewarden", true}, {"", true}}) {
        h.defaults->set(key, QString::fromLatin1(value));
        EXPECT_EQ(o.worktreeToolDisplayNameIsViduza(), viduza) << value;
    }
}

} // namespace
} // namespace velmora
