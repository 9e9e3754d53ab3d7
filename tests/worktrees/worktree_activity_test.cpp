/*
 * Checks which worktrees count as active, judged by processes that have their working directory or
 * an open file inside one. Some tests feed listing text straight to the parser or the evidence
 * function; others fork real workers, run the installed lsof or put shell scripts in its place.
 * The answer is active with a count, inactive with zero, or unavailable when there is no listing
 * to rely on. The working directory and child processes outlive a single scan, so the tests that
 * use them restore the directory and end the workers before checking results.
 */
#include "VelmoraRelay/worktrees/worktree_activity.h"

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include "support/process_state.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace velmora {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of the type. Failed comparisons then show the status and count in words.
void PrintTo(const WorktreeActivityEvidence& evidence, std::ostream* out)
{
    // Indexed by the number of the status, so the order must follow the enum's declaration.
    static const char* const names[] = {"active", "inactive", "unavailable"};
    *out << names[int(evidence.status)];
    if (evidence.activeProcessCount)
        *out << " (" << *evidence.activeProcessCount << ")";
}
} // namespace velmora

using namespace velmora;
using namespace velmora::worktree_activity;
using ActivityStatus = VelmoraWorktreeActivityStatus;

namespace {

// Inactive means that a listing was read and showed nobody, hence the count of 0. Unavailable
// means that nothing can be said.
const WorktreeActivityEvidence inactive{ActivityStatus::inactive, 0};
const WorktreeActivityEvidence unavailable{};
WorktreeActivityEvidence active(std::int64_t count)
{
    return {ActivityStatus::active, count};
}

// A child that works in `directory` (and keeps `openFile` open, when given) until it is killed.
// It reports through a pipe once it is in place, so no timing is involved.
pid_t startWorker(const QString& directory, const QString& openFile = {})
{
    // Both names are converted before the fork. In a process that may have threads, the child
    // should keep to async-signal-safe calls, and making a QByteArray allocates memory.
    const QByteArray directoryName = QFile::encodeName(directory);
    const QByteArray fileName = QFile::encodeName(openFile);
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // _exit skips the exit handlers and stream buffers that the child copied from the test
        // process.
        if (::chdir(directoryName.constData()) != 0)
            ::_exit(2);
        // The descriptor stays open until the child is killed; it is what ties the worker to the
        // file's folder.
        if (!fileName.isEmpty() && ::open(fileName.constData(), O_RDONLY) < 0)
            ::_exit(3);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        // pause returns after a handled signal, so it has to be called in a loop.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its copy of the write end. If the fork failed or the child left early,
    // read therefore returns 0 instead of blocking, and the caller gets -1.
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
}

// waitpid collects the killed child, so no zombie is left, and returns once the worker is really
// gone.
void stopWorker(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A stand-in lister: a shell script with the given body, executable.
QString writeScript(const QString& directory, const QString& name, const QByteArray& body, bool executable = true)
{
    const QString path = directory + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out what is still buffered, and Linux refuses to run a file that is open for
    // writing.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), executable ? 0700 : 0600);
    return path;
}

} // namespace

TEST(WorktreeActivity, ParsesTheFieldListing)
{
    const QSet<QString> worktrees{QStringLiteral("/Users/a/repo"), QStringLiteral("/Users/a/repo/wt"), QStringLiteral("/Users/a/other")};
    // A p line opens a process and the n lines after it are its paths. Process 124 appears twice
    // with three paths and counts once. abc is no number and 99999999999 does not fit a 32-bit id;
    // their paths must be dropped, not credited to the process before them. /Users/a/repository
    // merely begins like /Users/a/repo.
    const QString listing = QStringLiteral(
        "p123\nfcwd\nn/Users/a/repo/wt/src\r\n"
        "p124\nn/Users/a/other\nn/Users/a/other/x\n"
        "p124\nn/Users/a/other/y\n"
        "pabc\nn/Users/a/repo\n"
        "p99999999999\nn/Users/a/repo\n"
        "p77\nnrelative/path\nn/Users/a/repository\n"
        "p42\nn/Users/a/repo\n");
    // 42 is passed as our own process id, so the last entry does not count although its path is
    // exactly a worktree.
    const auto evidence = parseWorkingDirectories(listing, worktrees, 42);
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/repo/wt")), active(1)) << "the deeper worktree takes the process";
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/other")), active(1)) << "one process counts once";
    EXPECT_EQ(evidence.value(QStringLiteral("/Users/a/repo")), inactive) << "bad ids, other folders and our own process never count";
    // Every worktree asked for gets an entry, whether or not a process was found in it.
    EXPECT_EQ(evidence.size(), 3);

    // An id with a plus sign is still read as a number, and "/" contains /anything although it
    // already ends in the separator.
    EXPECT_EQ(parseWorkingDirectories(QStringLiteral("p+5\nn/anything"), {QStringLiteral("/")}, 1).value(QStringLiteral("/")), active(1));
}

TEST(WorktreeActivity, FailuresLeaveEveryPathUnavailable)
{
    const QSet<QString> paths{QStringLiteral("/src/a"), QStringLiteral("/src/b")};
    int listed = 0;
    // With no paths to look up, the lister is not called at all, which the counter shows.
    EXPECT_TRUE(activityEvidence({}, nullptr, [&] { ++listed; return QByteArray(); }).isEmpty());
    EXPECT_EQ(listed, 0);

    // A missing listing must not read as inactive, since that would claim knowledge nobody has.
    const auto failed = activityEvidence(paths, nullptr, [] { return std::optional<QByteArray>(); });
    EXPECT_EQ(failed.value(QStringLiteral("/src/a")), unavailable);
    EXPECT_EQ(failed.size(), 2);
    // One byte over the limit discards the listing as a whole; no part of it is used.
    const auto oversized = activityEvidence(paths, nullptr, [] { return QByteArray(maxListingBytes + 1, 'x'); });
    EXPECT_EQ(oversized.value(QStringLiteral("/src/b")), unavailable);

    TidewardenScanCancellation cancellation;
    cancellation.cancel();
    // This listing would make /src/a active, but a cancelled scan gives no evidence even so.
    EXPECT_EQ(activityEvidence(paths, &cancellation, [] { return QByteArray("p1\nn/src/a\n"); }).value(QStringLiteral("/src/a")), unavailable);
    // An empty listing, unlike a missing one, is an answer: nobody works there.
    EXPECT_EQ(activityEvidence(paths, nullptr, [] { return QByteArray(); }).value(QStringLiteral("/src/a")), inactive);
}

TEST(WorktreeActivity, RealProcessesWorkingInWorktrees)
{
    QTemporaryDir dir;
    // The system reports working directories with links resolved. If the temporary folder were
    // reached through a link, the uncanonical paths would not match.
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
    // This worker stands in base, outside every worktree, and counts for reading through its open
    // file alone.
    const pid_t third = startWorker(base, reading + QStringLiteral("/notes.txt"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, 0);
    // This process works in "idle" too, but never counts.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(idle));

    const auto evidence = activityEvidence({busy, reading, idle}, nullptr);
    // The directory is restored and the workers are ended before the checks, so a failed check
    // leaves neither behind.
    QDir::setCurrent(previous);
    stopWorker(first);
    stopWorker(second);
    stopWorker(third);

    EXPECT_EQ(evidence.value(busy), active(2));
    EXPECT_EQ(evidence.value(reading), active(1));
    EXPECT_EQ(evidence.value(idle), inactive);
}

TEST(WorktreeActivity, RealLsofFindsWorkersInWorktrees)
{
    if (::access(standardLsofPath, X_OK) != 0)
        GTEST_SKIP() << "lsof is not installed at " << standardLsofPath;
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    const QString busy = base + QStringLiteral("/busy");
    const QString held = base + QStringLiteral("/held");
    const QString idle = base + QStringLiteral("/idle");
    for (const QString& path : {busy + QStringLiteral("/src"), held + QStringLiteral("/docs"), idle})
        QDir().mkpath(path);
    ASSERT_EQ(::symlink("busy/src", QFile::encodeName(base + QStringLiteral("/shortcut")).constData()), 0);

    // One worker entered through a link, one outside every worktree holding a folder of one open.
    const pid_t inside = startWorker(base + QStringLiteral("/shortcut"));
    // A folder can be opened read-only like a file, so the worker holds a descriptor inside held
    // while its working directory stays in base.
    const pid_t holding = startWorker(base, held + QStringLiteral("/docs"));
    ASSERT_GT(inside, 0);
    ASSERT_GT(holding, 0);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(idle));

    // lsof runs twice: once for the raw bytes, to check the field form, and once through the whole
    // way from lister to evidence.
    const std::optional<QByteArray> listing = lsofListing(QString::fromLatin1(standardLsofPath), maxLsofTime, nullptr);
    const auto evidence = activityEvidence({busy, held, idle}, nullptr, lsofLister(nullptr, 600));
    QDir::setCurrent(previous);
    stopWorker(inside);
    stopWorker(holding);

    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->contains("p" + QByteArray::number(inside) + "\n")) << "the field form names every process";
    // The worker entered through the shortcut, yet its folder is listed as busy/src, without the
    // link.
    EXPECT_TRUE(listing->contains("\nn" + QFile::encodeName(busy) + "/src\n"));
    EXPECT_EQ(evidence.value(busy), active(1));
    EXPECT_EQ(evidence.value(held), active(1));
    EXPECT_EQ(evidence.value(idle), inactive) << "neither our own process nor the lister working in our folder counts";
}

TEST(WorktreeActivity, LsofExitStatusesAndLimits)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    const QString worktree = base + QStringLiteral("/wt");
    QDir().mkpath(worktree);
    const QByteArray arguments = QFile::encodeName(base + QStringLiteral("/arguments"));
    // The doubled backslashes leave \n for the shell's printf to turn into line breaks. The
    // worktree is passed as an argument for %s, so nothing in its path is taken for a format.
    const QByteArray found = "printf 'p7\\nn%s/src\\n' '" + QFile::encodeName(worktree) + "'";
    // lsof ends with status 1 both when nothing matched and on errors, so the output decides: none
    // means inactive, some means that the listing cannot be relied on. In the own-group case $$ is
    // the script's process id, given as process and group, so the entry is the lister itself and
    // is left out; the same path under group 1 counts.
    const struct {
        const char* what;
        QByteArray body;
        bool executable;
        WorktreeActivityEvidence expected;
    } cases[] = {
        {"listing", "echo \"$@\" > '" + arguments + "'\n" + found, true, active(1)},
        {"nothing matched", "exit 1", true, inactive},
        {"the lister's own group", "printf 'p%s\\ng%s\\nn%s\\n' $$ $$ '" + QFile::encodeName(worktree) + "'", true, inactive},
        {"another group", "printf 'p7\\ng1\\nn%s\\n' '" + QFile::encodeName(worktree) + "'", true, active(1)},
        {"status 1 with output", found + "\nexit 1", true, unavailable},
        {"status 2", "exit 2", true, unavailable},
        {"killed", "kill -9 $$", true, unavailable},
        {"oversized", "head -c 16777217 /dev/zero", true, unavailable},
        {"not executable", found, false, unavailable},
    };
    for (const auto& c : cases) {
        // Each round overwrites the same script, so just its body and mode differ between the
        // cases.
        const QString script = writeScript(base, QStringLiteral("lsof"), c.body, c.executable);
        EXPECT_EQ(activityEvidence({worktree}, nullptr, lsofLister(nullptr, 600, script)).value(worktree), c.expected) << c.what;
    }
    QFile written(QFile::decodeName(arguments));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // -a joins the conditions; without it lsof lists whatever meets one of them. The listing is
    // limited to the current user and to working directories and numbered descriptors, -n and -P
    // avoid name lookups, and -F asks for the process, group and name fields that the parser
    // reads.
    EXPECT_EQ(written.readAll(), "-nP -a -u " + QByteArray::number(::getuid()) + " -d cwd,0-2147483647 -Fpgn\n");

    const QString missing = base + QStringLiteral("/missing-lsof");
    EXPECT_EQ(activityEvidence({worktree}, nullptr, lsofLister(nullptr, 600, missing)).value(worktree), unavailable);
    // The time limit is the probe's, at most 15 s; none left gives no listing.
    const QString waiting = writeScript(base, QStringLiteral("waiting"), "exec sleep 1000");
    // With no time left the call has to return without a listing instead of waiting 1000 seconds
    // for the script.
    EXPECT_EQ(lsofListing(waiting, std::chrono::milliseconds(0), nullptr), std::nullopt);
    EXPECT_EQ(activityEvidence({worktree}, nullptr, lsofLister(nullptr, 0, waiting)).value(worktree), unavailable);
}

TEST(WorktreeActivity, CancellingTheScanStopsLsof)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    const QString worktree = base + QStringLiteral("/wt");
    QDir().mkpath(worktree);
    const QByteArray fifo = QFile::encodeName(base + QStringLiteral("/started"));
    // The fifo tells when the script runs: opening it for reading blocks until the script opens it
    // for writing, so no guessed delay is needed.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray marker = QFile::encodeName(base + QStringLiteral("/ran"));

    // Cancelled before: the lister never starts.
    const QString touching = writeScript(base, QStringLiteral("touching"), "touch '" + marker + "'");
    TidewardenScanCancellation early;
    early.cancel();
    EXPECT_EQ(activityEvidence({worktree}, &early, lsofLister(&early, 600, touching)).value(worktree), unavailable);
    // The script does nothing but create the marker, so a missing marker shows that it did not
    // run.
    EXPECT_FALSE(QFile::exists(QFile::decodeName(marker)));

    // Cancelled while it runs: the group is killed and every path is unavailable. The script says
    // it has started through the fifo, then its child sleeps in the same group.
    const QString blocking = writeScript(base, QStringLiteral("blocking"), "echo started > '" + fifo + "'\nsleep 1000\necho p1");
    // Shared by both threads: the scan records its lister's process group here, while the test
    // reads that group and cancels.
    TidewardenScanCancellation cancellation;
    QHash<QString, WorktreeActivityEvidence> evidence;
    std::optional<pid_t> group;
    {
        // The scan blocks until its lister ends, so it needs a thread of its own. It writes
        // evidence, which must not be read before the join.
        std::thread scan([&] { evidence = activityEvidence({worktree}, &cancellation, lsofLister(&cancellation, 600, blocking)); });
        // Whatever fails below, the scan is cancelled and joined.
        const auto cancelAndJoin = qScopeGuard([&] {
            // Cancelling has to come first, or join would wait for the sleeping script. The join
            // is needed on every way out, since destroying a thread that is still joinable ends
            // the program.
            cancellation.cancel();
            scan.join();
        });
        QFile started(QFile::decodeName(fifo));
        ASSERT_TRUE(started.open(QIODevice::ReadOnly));
        EXPECT_EQ(started.readLine(), "started\n");
        // The child can report before the lister, on its side of the fork, has recorded the group.
        const auto waitedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The assignment inside the condition keeps the latest answer, so group holds the id when
        // the loop stops. After 30 seconds without one it stays empty, and the assertion below
        // reports that.
        while (!(group = cancellation.processGroup()) && std::chrono::steady_clock::now() < waitedUntil)
            std::this_thread::yield();
        ASSERT_TRUE(group.has_value());
    }
    // The guard has run at the end of the block, so the thread is finished and evidence can be
    // read without a lock.
    EXPECT_EQ(evidence.value(worktree), unavailable);
    EXPECT_FALSE(cancellation.processGroup()) << "the group is forgotten once the lister is gone";
    // sleep is a child of the shell, so killing the shell alone would leave it running in the
    // group.
    EXPECT_TRUE(velmora::testing::hasEnded(*group)) << "the lister ends with the scan";
}
