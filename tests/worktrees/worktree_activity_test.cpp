#include "VelmoraRelay/worktrees/worktree_activity.h"

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::worktree_activity;
using Status = VelmoraWorktreeActivityStatus;

namespace {

const WorktreeActivityEvidence inactive{Status::inactive, 0};
const WorktreeActivityEvidence unavailable{};
WorktreeActivityEvidence active(std::int64_t count)
{
    return {Status::active, count};
}

// A child that works in `directory` (and keeps `openFile` open, when given) until it is killed.
// It reports through a pipe once it is in place, so no timing is involved.
pid_t startWorker(const QString& directory, const QString& openFile = {})
{
    const QByteArray directoryName = QFile::encodeName(directory);
    const QByteArray fileName = QFile::encodeName(openFile);
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (::chdir(directoryName.constData()) != 0)
            ::_exit(2);
        if (!fileName.isEmpty() && ::open(fileName.constData(), O_RDONLY) < 0)
            ::_exit(3);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
}

void stopWorker(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace

TEST(WorktreeActivity, ParsesTheFieldListing)
{
    const QSet<QString> worktrees{QStringLiteral("/Users/a/repo"), QStringLiteral("/Users/a/repo/wt"), QStringLiteral("/Users/a/other")};
    const QString listing = QStringLiteral(
        "p123\nfcwd\nn/Users/a/repo/wt/src\r\n"
        "p124\nn/Users/a/other\nn/Users/a/other/x\n"
        "p124\nn/Users/a/other/y\n"
        "pabc\nn/Users/a/repo\n"
        "p99999999999\nn/Users/a/repo\n"
        "p77\nnrelative/path\nn/Users/a/repository\n"
        "p42\nn/Users/a/repo\n");
    const auto evidence = parseWorkingDirectories(listing, worktrees, 42);
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/repo/wt")), active(1)) << "the deeper worktree takes the process";
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/other")), active(1)) << "one process counts once";
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/repo")), inactive) << "bad ids, other folders and our own process never count";
    EXPECT_EQ(evidence.size(), 3);

    EXPECT_EQ(parseWorkingDirectories(QStringLiteral("p+5\nn/anything"), {QStringLiteral("/")}, 1).value(QStringLiteral("/")), active(1));
}

TEST(WorktreeActivity, FailuresLeaveEveryPathUnavailable)
{
    const QSet<QString> paths{QStringLiteral("/src/a"), QStringLiteral("/src/b")};
    int listed = 0;
    EXPECT_TRUE(activityEvidence({}, nullptr, [&] { ++listed; return QByteArray(); }).isEmpty());
    EXPECT_EQ(listed, 0);

    const auto failed = activityEvidence(paths, nullptr, [] { return std::optional<QByteArray>(); });
    EXPECT_EQ(failed.value(QStringLiteral("/src/a")), unavailable);
    EXPECT_EQ(failed.size(), 2);
    const auto oversized = activityEvidence(paths, nullptr, [] { return QByteArray(maxListingBytes + 1, 'x'); });
    EXPECT_EQ(oversized.value(QStringLiteral("/src/b")), unavailable);

    TidewardenScanCancellation cancellation;
    cancellation.cancel();
    EXPECT_EQ(activityEvidence(paths, &cancellation, [] { return QByteArray("p1\nn/src/a\n"); }).value(QStringLiteral("/src/a")), unavailable);
    EXPECT_EQ(activityEvidence(paths, nullptr, [] { return QByteArray(); }).value(QStringLiteral("/src/a")), inactive);
}

TEST(WorktreeActivity, RealProcessesWorkingInWorktrees)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    const QString busy = base + QStringLiteral("/busy");
    const QString reading = base + QStringLiteral("/reading");
    const QString idle = base + QStringLiteral("/idle");
    for (const QString& path : {busy + QStringLiteral("/src"), reading, idle})
        QDir().mkpath(path);
    QFile file(reading + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::symlink("busy/src", QFile::encodeName(base + QStringLiteral("/shortcut")).constData()), 0);

    // One worker entered through a link, one in the same folder directly, one with a file open.
    const pid_t first = startWorker(base + QStringLiteral("/shortcut"));
    const pid_t second = startWorker(busy);
    const pid_t third = startWorker(base, reading + QStringLiteral("/notes.txt"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, 0);
    // This process works in "idle" too, but never counts.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(idle));

    const auto evidence = activityEvidence({busy, reading, idle}, nullptr);
    QDir::setCurrent(previous);
    stopWorker(first);
    stopWorker(second);
    stopWorker(third);

    EXPECT_EQ(evidence.value(busy), active(2));
    EXPECT_EQ(evidence.value(reading), active(1));
    EXPECT_EQ(evidence.value(idle), inactive);
}
