#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include "support/event_loop_wait.h"
#include "support/held_folder_panels.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace velmora {
namespace {

using OverviewStore = ViduzaStorageOverviewStore;

// A scan runner the test drives: each scan records its scope and waits until the test releases
// it (or it is cancelled).
struct ScriptedScans {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int released = 0;
    QList<std::optional<ViduzaStorageCheckoutScope>> scopes;
    QList<bool> cancelled;
    const Clock* clock = nullptr;

    OverviewStore::ScanRunner runner()
    {
        return [this](const QString&, const std::optional<ViduzaStorageCheckoutScope>& scope,
                      const Cancellation& cancellation) -> std::optional<ViduzaStorageSnapshot> {
            std::unique_lock lock(mutex);
            const int mine = ++started;
            scopes.append(scope);
            changed.notify_all();
            // The cancellation does not signal the condition: look at it every few milliseconds.
            while (!changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return released >= mine || cancellation.isCancelled(); })) {
            }
            cancelled.append(cancellation.isCancelled());
            ViduzaStorageSnapshot s;
            s.scannedAt = ViduzaStorageSnapshot::scannedAtFromEpochMilliseconds(clock->nowEpochMilliseconds());
            s.diskUsedBytes = mine;
            return s;
        };
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    int startedCount()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

class StorageStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString home = dir.path() + QStringLiteral("/home");
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    ManualClock clock;
    ScriptedScans scans;

    void SetUp() override
    {
        QDir().mkpath(home);
        scans.clock = &clock;
    }
    std::unique_ptr<OverviewStore> makeStore()
    {
        OverviewStore::Dependencies d;
        d.clock = &clock;
        d.scan = scans.runner();
        d.ownApplication = QStringLiteral("/usr/bin/velmora");
        return std::make_unique<OverviewStore>(defaults, home, std::move(d));
    }
    void grant(OverviewStore& store)
    {
        store.completeHomeAccess(home);
        ASSERT_TRUE(store.hasHomeAccess());
    }
    bool finishScan(OverviewStore& store)
    {
        scans.release();
        return testing::runEventLoopUntil([&] { return !store.isScanning(); });
    }
    static ViduzaStorageCheckoutScope scope(const QString& root, const QStringList& access = {})
    {
        ViduzaStorageCheckoutScope s;
        s.checkouts = {{root, QStringLiteral("r")}};
        s.accessRoots = access;
        s.runningApplication = QStringLiteral("/usr/bin/velmora");
        return s;
    }
};

TEST_F(StorageStoreTest, WithoutAGrantNothingStartsAndAWrongFolderIsRefused)
{
    auto store = makeStore();
    store->startScan();
    EXPECT_FALSE(store->isScanning());
    EXPECT_FALSE(store->message().has_value());
    store->completeHomeAccess(dir.path());
    EXPECT_EQ(store->message(), QStringLiteral("Viduza needs permission for your Home folder to complete this scan."));
    EXPECT_FALSE(store->hasHomeAccess());
    EXPECT_FALSE(store->isScanning());
}

TEST_F(StorageStoreTest, ScansRotateAndPersistAndTheGrantIsRestored)
{
    auto store = makeStore();
    grant(*store); // starts the first scan
    ASSERT_TRUE(store->isScanning());
    ASSERT_TRUE(finishScan(*store));
    ASSERT_TRUE(store->latest().has_value());
    EXPECT_FALSE(store->previous().has_value());
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(OverviewStore::previousKey)));
    EXPECT_TRUE(defaults->contains(QString::fromLatin1(OverviewStore::latestKey)));
    EXPECT_FALSE(store->latest()->checkoutScopeID.has_value());

    store->startScan();
    ASSERT_TRUE(finishScan(*store));
    EXPECT_EQ(store->previous()->diskUsedBytes, 1);
    EXPECT_EQ(store->latest()->diskUsedBytes, 2);

    // A new store reads both snapshots back and takes the grant from the stored bookmark.
    store.reset();
    auto again = makeStore();
    EXPECT_TRUE(again->hasHomeAccess());
    EXPECT_EQ(again->latest()->diskUsedBytes, 2);
    EXPECT_EQ(again->previous()->diskUsedBytes, 1);
}

TEST_F(StorageStoreTest, RefreshIfNeededFollowsAgeAndScope)
{
    auto store = makeStore();
    grant(*store);
    ASSERT_TRUE(finishScan(*store));
    clock.advance(std::chrono::seconds(1799));
    store->refreshIfNeeded();
    EXPECT_FALSE(store->isScanning());
    clock.advance(std::chrono::seconds(1));
    store->refreshIfNeeded();
    EXPECT_TRUE(store->isScanning());
    ASSERT_TRUE(finishScan(*store));

    // A snapshot from the future is scanned again.
    clock.setNowEpochMilliseconds(clock.nowEpochMilliseconds() - 10'000);
    store->refreshIfNeeded();
    EXPECT_TRUE(store->isScanning());
    ASSERT_TRUE(finishScan(*store));

    // With no page visible a scope change only stores the scope; an equal one changes nothing.
    store->setCheckoutScope(scope(QStringLiteral("/src/a")));
    EXPECT_FALSE(store->isScanning());
    store->refreshIfNeeded(); // the snapshot has no scope identifier, the store has a scope
    EXPECT_TRUE(store->isScanning());
    ASSERT_TRUE(finishScan(*store));
    EXPECT_EQ(store->latest()->checkoutScopeID, scope(QStringLiteral("/src/a")).identifier());
    EXPECT_EQ(store->latest()->checkoutCount, 1);
    store->visibleObservers().insert(QUuid::createUuid());
    store->setCheckoutScope(scope(QStringLiteral("/src/a")));
    EXPECT_FALSE(store->isScanning());
    // Without a scope (and a visible page) a scan starts at once.
    store->setCheckoutScope(std::nullopt);
    EXPECT_TRUE(store->isScanning());
    ASSERT_TRUE(finishScan(*store));
}

TEST_F(StorageStoreTest, ScopeChangeDuringAScanEitherWaitsOrCancels)
{
    auto store = makeStore();
    store->setCheckoutScope(scope(QStringLiteral("/src/a"), {QStringLiteral("/src")}));
    grant(*store);
    ASSERT_TRUE(store->isScanning());
    // Same access roots: the scan finishes and one more follows with the new scope.
    store->setCheckoutScope(scope(QStringLiteral("/src/b"), {QStringLiteral("/src")}));
    scans.release();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return scans.startedCount() == 2; }));
    EXPECT_EQ(store->latest()->diskUsedBytes, 1);
    EXPECT_EQ(scans.scopes[1]->checkouts[0].root, QStringLiteral("/src/b"));
    // Other access roots: the running scan is cancelled, its result dropped, and a new one runs.
    store->setCheckoutScope(scope(QStringLiteral("/src/c"), {QStringLiteral("/elsewhere")}));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return scans.startedCount() == 3; }));
    EXPECT_TRUE(scans.cancelled[1]);
    EXPECT_EQ(store->latest()->diskUsedBytes, 1);
    scans.release();
    scans.release();
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !store->isScanning(); }));
    EXPECT_EQ(store->latest()->diskUsedBytes, 3);
    EXPECT_EQ(store->previous()->diskUsedBytes, 1);
}

TEST_F(StorageStoreTest, UndecodableStoredSnapshotIsLeftAlone)
{
    defaults->set(QString::fromLatin1(OverviewStore::latestKey), QStringLiteral("not a snapshot"));
    auto store = makeStore();
    EXPECT_FALSE(store->latest().has_value());
    EXPECT_EQ(defaults->string(QString::fromLatin1(OverviewStore::latestKey)), QStringLiteral("not a snapshot"));
}

// The grant is of the home as the agent CLIs take it: the chooser opens at $HOME and choosing
// $HOME (by its own path, with a trailing slash, or by the path its link resolves to) grants it;
// any other folder is refused.
TEST(StorageGrantTest, ChooserStartsAtHomeAndTheGrantOfHomeIsAccepted)
{
    testing::TempHome temp;
    const QString real = temp.filePath(QStringLiteral("real-home"));
    const QString linked = temp.filePath(QStringLiteral("linked-home"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(real, linked));
    struct Case {
        QString home;
        QString chosen;
        bool accepted;
    };
    const Case cases[] = {
        {temp.path(), temp.path(), true},
        {temp.path(), temp.path() + QStringLiteral("/"), true},
        {linked, real, true},
        {linked, linked, true},
        {temp.path(), QFileInfo(temp.path()).path(), false},
        {real, real + QStringLiteral("/sub"), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.toStdString() + " chose " + c.chosen.toStdString());
        qputenv("HOME", QFile::encodeName(c.home));
        ASSERT_EQ(OverviewStore::grantedHomePath(), c.home);
        ManualClock clock;
        ScriptedScans scans;
        scans.clock = &clock;
        OverviewStore::Dependencies d;
        d.clock = &clock;
        d.scan = scans.runner();
        auto defaults = std::make_shared<DefaultsStore>(temp.filePath(QStringLiteral("defaults-%1.json").arg(index++)));
        OverviewStore store(defaults, OverviewStore::grantedHomePath(), std::move(d));
        testing::HeldFolderPanelsScope panels;
        store.requestHomeAccess();
        ASSERT_EQ(panels->requests.size(), 1u);
        EXPECT_EQ(panels->requests[0].options.directory, c.home);
        EXPECT_TRUE(panels->requests[0].options.canChooseDirectories);
        EXPECT_FALSE(panels->requests[0].options.canChooseFiles);
        panels->answer({c.chosen});
        EXPECT_EQ(store.hasHomeAccess(), c.accepted);
        EXPECT_EQ(store.isScanning(), c.accepted);
        EXPECT_EQ(store.message().has_value(), !c.accepted);
        if (c.accepted) {
            scans.release();
            ASSERT_TRUE(testing::runEventLoopUntil([&] { return !store.isScanning(); }));
            // The grant is stored as the home's own path and comes back with a new store.
            OverviewStore::Dependencies again;
            again.clock = &clock;
            again.scan = scans.runner();
            OverviewStore restored(defaults, OverviewStore::grantedHomePath(), std::move(again));
            EXPECT_TRUE(restored.hasHomeAccess());
        }
    }
    // Without HOME the password database's entry is the home.
    qunsetenv("HOME");
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir);
    EXPECT_EQ(OverviewStore::grantedHomePath(), QFile::decodeName(entry->pw_dir));
}

} // namespace
} // namespace velmora
