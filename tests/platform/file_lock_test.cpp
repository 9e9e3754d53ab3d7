/*
 * Checks FileLock against real files and real processes: an exclusive hold shuts others out, while
 * shared holds get along. Each test works in its own temporary folder. Wait::Try makes a refused
 * acquire come back with a busy error at once, so one thread can play both holders, and a child
 * process plays the second one where the lock must hold across processes. The blocking test ties
 * parent and child together with a pipe and a marker file, and depends on the order of those
 * steps.
 */
#include "VelmoraRelay/platform/file_lock.h"

#include "VelmoraRelay/platform/app_paths.h"

#include "child_process.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using Mode = FileLock::Mode;
using Wait = FileLock::Wait;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString lockPath() const { return m_dir.filePath("transaction.lock"); }

    QTemporaryDir m_dir;
};

TEST_F(FileLockTest, CreatesAnOwnerOnlyLockFileAndKeepsIt)
{
    {
        auto lock = FileLock::acquire(lockPath());
        ASSERT_TRUE(lock) << lock.error().message.toStdString();
        EXPECT_TRUE(lock->isLocked());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lockPath()).constData(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode
        // has to be exactly 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // The lock has been destroyed here, yet its file must stay. If a release removed it, one
    // process could still hold the old file while another locked a newly created one.
    EXPECT_TRUE(QFileInfo::exists(lockPath()));
}

struct ExclusionCase {
    const char* name;
    Mode held;
    Mode wanted;
    bool granted;
};

class FileLockExclusion : public FileLockTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(FileLockExclusion, WithinOneProcess)
{
    const ExclusionCase& c = GetParam();
    auto held = FileLock::acquire(lockPath(), c.held);
    ASSERT_TRUE(held);
    // A blocking acquire would wait for `held`, which this same thread owns, and so would not
    // return.
    auto second = FileLock::acquire(lockPath(), c.wanted, Wait::Try);
    EXPECT_EQ(bool(second), c.granted);
    if (!second) {
        EXPECT_TRUE(FileLock::isBusy(second.error())) << second.error().message.toStdString();
    }
}

TEST_P(FileLockExclusion, BetweenProcesses)
{
    const ExclusionCase& c = GetParam();
    auto held = FileLock::acquire(lockPath(), c.held);
    ASSERT_TRUE(held);
    // The child answers 0 for granted, 1 for busy and 2 for another error, so a child that fails
    // for some other reason cannot pass for a refusal.
    const int status = testing::runInChild([&] {
        auto lock = FileLock::acquire(lockPath(), c.wanted, Wait::Try);
        if (lock)
            return 0;
        return FileLock::isBusy(lock.error()) ? 1 : 2;
    });
    EXPECT_EQ(status, c.granted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileLockExclusion,
                         ::testing::Values(ExclusionCase{"exclusive_blocks_exclusive", Mode::Exclusive, Mode::Exclusive, false},
                                           ExclusionCase{"exclusive_blocks_shared", Mode::Exclusive, Mode::Shared, false},
                                           ExclusionCase{"shared_blocks_exclusive", Mode::Shared, Mode::Exclusive, false},
                                           ExclusionCase{"shared_admits_shared", Mode::Shared, Mode::Shared, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileLockTest, ReleasingLetsTheNextHolderIn)
{
    auto first = FileLock::acquire(lockPath());
    ASSERT_TRUE(first);
    first->unlock();
    EXPECT_FALSE(first->isLocked());
    // This temporary lock is released at the end of the statement, which leaves the file free for
    // the acquire below.
    EXPECT_TRUE(FileLock::acquire(lockPath(), Mode::Exclusive, Wait::Try));

    // Moving a lock keeps it held; destroying the moved-to object releases it.
    {
        auto moved = FileLock::acquire(lockPath());
        ASSERT_TRUE(moved);
        FileLock owner = std::move(moved).value();
        EXPECT_FALSE(FileLock::acquire(lockPath(), Mode::Exclusive, Wait::Try));
    }
    EXPECT_TRUE(FileLock::acquire(lockPath(), Mode::Exclusive, Wait::Try));
}

TEST_F(FileLockTest, ABlockingAcquireWaitsForTheHolderInAnotherProcess)
{
    auto held = FileLock::acquire(lockPath());
    ASSERT_TRUE(held);
    const QString marker = m_dir.filePath("released");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    // The child reports that it is about to block, then checks that it got the lock only after the
    // parent had written the marker that precedes the release.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A forked child shares the parent's open lock file (and so its lock) until it closes it.
        ::alarm(20); // never outlive a broken test
        (void)!::write(ready[1], "r", 1);
        ::close_range(3, ~0u, 0);
        // The descriptors from 3 up, the inherited lock file among them, are closed by now, so
        // this opens the file afresh and competes with the parent. Leaving through _exit skips the
        // destructors, so the child does not remove the temporary folder.
        auto lock = FileLock::acquire(lockPath(), Mode::Exclusive, Wait::Block);
        ::_exit(lock && QFileInfo::exists(marker) ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that dies before writing gives a read of
    // 0 instead of a wait without end.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // Give the child the chance to get the lock if exclusion were broken.
    testing::runEventLoopFor(std::chrono::milliseconds(100));
    // The marker must exist before the unlock. The other way round, the child could get the lock
    // first, miss the marker and report a failure.
    QFile(marker).open(QIODevice::WriteOnly);
    held->unlock();

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by its alarm has not exited normally and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileLockTest, TheAppGroupTransactionLockLivesInTheContainer)
{
    testing::TempHome home;
    auto lock = FileLock::appGroupTransaction();
    ASSERT_TRUE(lock) << lock.error().message.toStdString();
    EXPECT_EQ(lock->path(), AppPaths::appGroupContainerDirectory() + "/transaction.lock");
    EXPECT_TRUE(QFileInfo::exists(lock->path()));
    // Even a shared taker is refused, so the call without arguments took the lock exclusively.
    EXPECT_TRUE(FileLock::isBusy(FileLock::appGroupTransaction(Mode::Shared, Wait::Try).error()));
}

TEST_F(FileLockTest, AMissingFolderIsAnError)
{
    auto lock = FileLock::acquire(m_dir.filePath("missing/transaction.lock"));
    ASSERT_FALSE(lock);
    EXPECT_FALSE(FileLock::isBusy(lock.error()));
    EXPECT_EQ(lock.error().code, ENOENT);
}

TEST_F(FileLockTest, ALockFileThatIsNoRegularFileOfOursIsRefused)
{
    // A FIFO under the name: refused at once, without hanging in the open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0600), 0);
    auto fifo = FileLock::acquire(lockPath());
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().code, EINVAL);
    ASSERT_TRUE(QFile::remove(lockPath()));

    // A link to a lock file is not followed.
    const QString target = m_dir.filePath("elsewhere.lock");
    // Creates the target as a proper lock file and lets it go, so that the refusal below can only
    // come from the link.
    ASSERT_TRUE(FileLock::acquire(target));
    ASSERT_TRUE(QFile::link(target, lockPath()));
    EXPECT_FALSE(FileLock::acquire(lockPath()));
    ASSERT_TRUE(QFile::remove(lockPath()));

    // Another user's lock file (only root can make one here).
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's file needs root";
    ASSERT_TRUE(FileLock::acquire(lockPath()));
    ASSERT_EQ(::chown(QFile::encodeName(lockPath()).constData(), 65534, 65534), 0);
    // Root may open the file whatever its owner and mode, so this refusal comes from a look at the
    // owner.
    auto foreign = FileLock::acquire(lockPath());
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, EPERM);
}

} // namespace
} // namespace velmora
