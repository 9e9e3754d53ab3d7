/*
 * Tests the lock that lets one scan run at a time. acquireLock runs the given work while it holds
 * a lock file, or returns an error and leaves the work undone when the wait is cancelled or the
 * file cannot be used. Threads act as competing scans, and promises hold the first one inside its
 * work until the test lets it go, so the order does not depend on timing.
 */
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/viduza_scan_coordinator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace velmora {
namespace {

using Coordinator = ViduzaScanCoordinator;

// The error is either a Failure or a PlatformError. The kind is checked first because std::get
// throws when the variant holds the other one.
bool isFailure(const Expected<void, Coordinator::Error>& result, Coordinator::Failure failure)
{
    return !result && std::holds_alternative<Coordinator::Failure>(result.error())
        && std::get<Coordinator::Failure>(result.error()) == failure;
}

TEST(ScanCoordinatorTest, RunsTheWorkAndASecondScanWaitsForTheFirst)
{
    QTemporaryDir dir;
    const auto coordinator = Coordinator::inFolder(dir.path());
    std::promise<void> firstInside;
    std::promise<void> releaseFirst;
    // Each piece of work takes the next number, so 1 and 2 record who came first. The plain ints
    // are read after both joins, so they need no lock.
    std::atomic<int> order{0};
    int firstEnded = 0;
    int secondStarted = 0;
    std::thread first([&] {
        // acquireLock also takes a callable in this place, so the cast picks the pointer form.
        // Null means that this wait cannot be cancelled.
        coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [&] {
            firstInside.set_value();
            releaseFirst.get_future().wait();
            firstEnded = ++order;
        });
    });
    // Without this wait the second thread could get the lock first and the numbers would be
    // swapped.
    firstInside.get_future().wait();
    std::thread second([&] {
        EXPECT_TRUE(coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [&] { secondStarted = ++order; }));
    });
    // The second thread may or may not have reached the lock by now. Either way it cannot start
    // its work until the first has taken its number.
    releaseFirst.set_value();
    first.join();
    second.join();
    EXPECT_EQ(firstEnded, 1);
    EXPECT_EQ(secondStarted, 2);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(coordinator.lockPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/viduza-scan-v1")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ScanCoordinatorTest, CancelledWhileWaitingNeverRunsTheWork)
{
    QTemporaryDir dir;
    const auto coordinator = Coordinator::inFolder(dir.path());
    std::promise<void> inside;
    std::promise<void> release;
    std::thread holder([&] {
        coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [&] {
            inside.set_value();
            release.get_future().wait();
        });
    });
    inside.get_future().wait();
    Cancellation cancellation;
    bool ran = false;
    std::atomic<int> attempts{0};
    auto waiting = std::async(std::launch::async, [&] {
        // The callable is asked again on every poll. Calls one and two answer false; the third
        // cancels and answers true, which ends the wait.
        return coordinator.acquireLock([&] {
            // Cancel after a few polls while the lock is held elsewhere.
            if (++attempts == 3)
                cancellation.cancel();
            return cancellation.isCancelled();
        }, [&] { ran = true; });
    });
    // The result is collected before the holder is released. The other way round, the waiter could
    // get the lock and run its work.
    const auto result = waiting.get();
    release.set_value();
    holder.join();
    EXPECT_TRUE(isFailure(result, Coordinator::Failure::cancelled));
    EXPECT_FALSE(ran);
    // The lock is free again afterwards.
    EXPECT_TRUE(coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [] {}));
}

TEST(ScanCoordinatorTest, CancelledBeforehandTouchesNothing)
{
    QTemporaryDir dir;
    const auto coordinator = Coordinator::inFolder(dir.path() + QStringLiteral("/base"));
    TidewardenScanCancellation cancellation;
    cancellation.cancel();
    EXPECT_TRUE(isFailure(coordinator.acquireLock(&cancellation, [] { FAIL(); }), Coordinator::Failure::cancelled));
    // The base folder did not exist before, so its absence shows that cancellation is checked
    // before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/base")));
}

TEST(ScanCoordinatorTest, ForeignOrWrongLockFileIsUnavailable)
{
    QTemporaryDir dir;
    const auto coordinator = Coordinator::inFolder(dir.path());
    // mkpath also makes the folder around the lock. The rmdir below removes just the last part, so
    // the later cases can put their own entries there.
    QDir().mkpath(coordinator.lockPath); // a folder in its place
    EXPECT_TRUE(isFailure(coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [] { FAIL(); }),
                          Coordinator::Failure::unavailable));
    QDir().rmdir(coordinator.lockPath);
    QFile(coordinator.lockPath).open(QIODevice::WriteOnly);
    // Giving a file to another user takes root rights, so other users skip this case.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(coordinator.lockPath).constData(), 65534, 65534), 0);
        EXPECT_TRUE(isFailure(coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [] { FAIL(); }),
                              Coordinator::Failure::unavailable));
    }
    // symlink fails if the name is taken, so the earlier file has to go first.
    QFile::remove(coordinator.lockPath);
    QFile(dir.path() + QStringLiteral("/target")).open(QIODevice::WriteOnly);
    // The target is an ordinary file of the same user, so the link itself is what gets refused.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + QStringLiteral("/target")).constData(), QFile::encodeName(coordinator.lockPath).constData()), 0);
    EXPECT_TRUE(isFailure(coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [] { FAIL(); }),
                          Coordinator::Failure::unavailable));
}

TEST(ScanCoordinatorTest, MissingContainerFailsWhileMakingTheFolder)
{
    // /dev/null is not a folder, so nothing can be created below it, even by root.
    const auto coordinator = Coordinator::inFolder(QStringLiteral("/dev/null"));
    const auto result = coordinator.acquireLock(static_cast<const Cancellation*>(nullptr), [] { FAIL(); });
    ASSERT_FALSE(result);
    // Trouble in making the folder comes back as the platform's error, not as the unavailable
    // failure used for a bad lock file.
    EXPECT_TRUE(std::holds_alternative<PlatformError>(result.error()));
}

} // namespace
} // namespace velmora
