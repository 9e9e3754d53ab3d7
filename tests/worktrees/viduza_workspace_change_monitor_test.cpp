/*
 * Checks how changed paths turn into refresh requests and how a monitor delivers such paths from
 * real folders. A change scope maps paths to repositories and builds a request, a batch merges
 * requests until they are taken, and metrics count the finished ones. The monitor tests change a
 * temporary tree and run the event loop until the expected delivery has arrived. Deliveries are
 * collected under a lock, so the receiver may run on another thread than the checks.
 */
#include "VelmoraRelay/worktrees/viduza_workspace_change_monitor.h"

#include "storage_test_tree.h"

#include "support/event_loop_wait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace velmora {
namespace {

using Request = ViduzaInventoryRefreshRequest;

QSet<QString> ids(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}

TEST(ChangeScopeTest, MapsPathsToTheLongestFolder)
{
    ViduzaInventoryChangeScope scope;
    // A and B share /src/r/a, which lies inside R's folder. A path goes to every repository of the
    // longest matching folder, so /src/r/a/file.c reaches A and B but not R.
    scope.pathsByRepository = {{QStringLiteral("R"), {QStringLiteral("/src/r")}},
                               {QStringLiteral("A"), {QStringLiteral("/src/r/a")}},
                               {QStringLiteral("B"), {QStringLiteral("/src/r/a"), QStringLiteral("/other/b")}}};
    // refresh holds the repositories to read again, sizes those whose disk figures may have
    // changed. A new ref under .git refreshes R without touching its sizes; FETCH_HEAD and its
    // lock file count for neither.
    const struct {
        const char* path;
        QSet<QString> refresh;
        QSet<QString> sizes;
    } cases[] = {
        {"/src/r/a/file.c", ids({"A", "B"}), ids({"A", "B"})},
        {"/src/r/main.c", ids({"R"}), ids({"R"})},
        {"/src/r", ids({"R"}), ids({"R"})},
        {"/src/rx/file", ids({}), ids({})},
        {"/src/r/x/../a/y", ids({"A", "B"}), ids({"A", "B"})},
        {"/src/r//./main.c", ids({"R"}), ids({"R"})},
        {"/src/r/.git/FETCH_HEAD", ids({}), ids({})},
        {"/src/r/.git/FETCH_HEAD.lock", ids({}), ids({})},
        {"/src/r/.git/refs/heads/main", ids({"R"}), ids({})},
        {"/src/r/.git", ids({"R"}), ids({})},
        {"/elsewhere", ids({}), ids({})},
    };
    // Matching goes by whole path components after . and .. steps and doubled slashes are
    // resolved: /src/rx/file is not inside /src/r, while /src/r/x/../a/y belongs to A and B.
    for (const auto& c : cases) {
        EXPECT_EQ(scope.repositoryIDs({QString::fromLatin1(c.path)}), c.refresh) << c.path;
        EXPECT_EQ(scope.sizeAffectedRepositoryIDs({QString::fromLatin1(c.path)}), c.sizes) << c.path;
    }
    // A rescan gives a request even when no path matches, and it is the default one. With neither
    // a rescan nor a match there is no request at all.
    EXPECT_EQ(scope.refreshRequest({QStringLiteral("/elsewhere")}, true), Request{});
    EXPECT_FALSE(scope.refreshRequest({QStringLiteral("/elsewhere")}, false).has_value());
    EXPECT_EQ(scope.refreshRequest({QStringLiteral("/src/r/main.c")}, false), (Request{ids({"R"}), false, false}));
}

TEST(RefreshBatchTest, MergesIntoOneRequest)
{
    ViduzaInventoryRefreshBatch batch;
    batch.add({ids({"A"}), false, false});
    batch.add({ids({"B"}), true, false});
    // Repository sets are united and a flag stays set once any request has set it.
    EXPECT_EQ(batch.pending, (Request{ids({"A", "B"}), true, false}));
    // A request without a repository set is not limited to named ones, so it absorbs A and B, and
    // adding C afterwards must not narrow it again.
    batch.add({std::nullopt, false, true});
    batch.add({ids({"C"}), false, false});
    EXPECT_EQ(batch.pending, (Request{std::nullopt, true, true}));
    EXPECT_TRUE(batch.take().has_value());
    EXPECT_FALSE(batch.pending.has_value());
    using std::chrono::milliseconds;
    // Both points fit 5000 ms minus the given time with a floor of 750 ms: 1000 leaves 4000, while
    // 4800 would leave 200 and is raised to 750.
    EXPECT_EQ(ViduzaInventoryRefreshBatch::debounceDelay(milliseconds(1000)), milliseconds(4000));
    EXPECT_EQ(ViduzaInventoryRefreshBatch::debounceDelay(milliseconds(4800)), milliseconds(750));

    ViduzaInventoryRefreshMetrics metrics;
    metrics.recordCompleted({std::nullopt, true, false}, 2.5);
    metrics.recordCompleted({ids({"A"}), false, false}, -1);
    // The last figure follows the latest call, whose -1 is raised to 0; it is neither the earlier
    // 2.5 nor a sum.
    EXPECT_EQ(metrics, (ViduzaInventoryRefreshMetrics{1, 1, 1, 0}));
}

// The receiver keeps a pointer to this object, so the monitor has to be stopped before the object
// goes away.
struct Deliveries {
    std::mutex mutex;
    QList<std::pair<QStringList, bool>> items;
    ViduzaWorkspaceChangeMonitor::Receive receiver()
    {
        return [this](const QStringList& paths, bool rescan) {
            std::lock_guard lock(mutex);
            items.append({paths, rescan});
        };
    }
    // Searches everything received so far, since the path may have come in an earlier delivery
    // than the latest.
    bool sawPath(const QString& path)
    {
        std::lock_guard lock(mutex);
        for (const auto& [paths, rescan] : items) {
            if (paths.contains(path))
                return true;
        }
        return false;
    }
    bool sawRescan()
    {
        std::lock_guard lock(mutex);
        for (const auto& item : items) {
            if (item.second)
                return true;
        }
        return false;
    }
};

TEST(ChangeMonitorTest, ReportsChangesAlsoInFoldersMadeAfterTheStart)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/repo/src"));
    ViduzaWorkspaceChangeMonitor::Options options;
    options.latency = std::chrono::milliseconds(50);
    ViduzaWorkspaceChangeMonitor monitor(options);
    EXPECT_TRUE(monitor.queueLabel().endsWith(QLatin1String(".viduza.changes")));
    Deliveries deliveries;
    ASSERT_TRUE(monitor.start({dir.path() + QStringLiteral("/repo")}, deliveries.receiver()));
    // One watch for each folder: repo and repo/src.
    EXPECT_EQ(monitor.watchCount(), 2);
    testing::writeBytes(dir.path() + QStringLiteral("/repo/src/a.c"), "int a;");
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return deliveries.sawPath(dir.path() + QStringLiteral("/repo/src/a.c")); }));

    QDir().mkpath(dir.path() + QStringLiteral("/repo/new"));
    // The third watch shows that the new folder is covered. A file written before that could go
    // unreported under its own path.
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return monitor.watchCount() == 3; }));
    testing::writeBytes(dir.path() + QStringLiteral("/repo/new/b.c"), "int b;");
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return deliveries.sawPath(dir.path() + QStringLiteral("/repo/new/b.c")); }));
    EXPECT_FALSE(deliveries.sawRescan());
    EXPECT_FALSE(monitor.isPolling());

    // A watched root that goes away asks for a full rescan.
    QDir(dir.path() + QStringLiteral("/repo")).removeRecursively();
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return deliveries.sawRescan(); }));

    // Starting with no roots fails and also ends the watching that was running before.
    EXPECT_FALSE(monitor.start({}, deliveries.receiver()));
    EXPECT_FALSE(monitor.isRunning());
}

TEST(ChangeMonitorTest, PastTheWatchLimitItFallsBackToPeriodicRescans)
{
    QTemporaryDir dir;
    // Five subfolders and repo itself make six folders, more than the limit of three, so the
    // watches run out during the start.
    for (int i = 0; i < 5; ++i)
        QDir().mkpath(dir.path() + QStringLiteral("/repo/d%1").arg(i));
    ViduzaWorkspaceChangeMonitor::Options options;
    options.latency = std::chrono::milliseconds(50);
    options.watchLimit = 3;
    options.fallbackRescanInterval = std::chrono::milliseconds(100);
    ViduzaWorkspaceChangeMonitor monitor(options);
    Deliveries deliveries;
    // Running out of watches is no failure: start succeeds, keeps the three it has and turns to
    // polling.
    ASSERT_TRUE(monitor.start({dir.path() + QStringLiteral("/repo")}, deliveries.receiver()));
    EXPECT_TRUE(monitor.isPolling());
    EXPECT_EQ(monitor.watchCount(), 3);
    // The test changes nothing in the tree after the start, so this rescan does not need a file
    // event.
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return deliveries.sawRescan(); }));
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

} // namespace
} // namespace velmora
