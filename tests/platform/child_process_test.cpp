// The child-process helper against real child processes.

#include "VelmoraRelay/platform/child_process.h"

#include "support/event_loop_wait.h"
#include "support/process_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

// Loops until outputFd() turns -1, which readOutput() brings about at the end of the output. A
// poll that fails or sees nothing for ten seconds also ends the loop, so a child that goes quiet
// yields the bytes gathered so far and the caller's comparison fails instead of hanging.
QByteArray readAll(ChildProcess& child)
{
    QByteArray out;
    while (child.outputFd() >= 0) {
        pollfd descriptor{child.outputFd(), POLLIN, 0};
        if (::poll(&descriptor, 1, 10'000) <= 0)
            break;
        // The limit counts what is already in `out`, so a script read through this helper has to
        // stay within 1 MiB in total.
        child.readOutput(out, 1 << 20);
    }
    return out;
}

// Runs the script under /bin/sh with the chosen error routing. A failed spawn is recorded as a
// test failure and gives a null pointer, which a caller can check before it uses the child.
std::unique_ptr<ChildProcess> spawnShell(const QString& script, ChildProcess::ErrorOutput errors, bool pipeInput = false)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), script};
    options.errorOutput = errors;
    options.pipeInput = pipeInput;
    auto child = ChildProcess::spawn(options);
    EXPECT_TRUE(child.has_value());
    return child ? std::move(*child) : nullptr;
}

TEST(ChildProcess, ErrorOutputIsMergedOrDiscarded)
{
    // Both echoes write to the same pipe one after the other, so the order "out" then "err" is
    // certain and can be compared exactly.
    auto merged = spawnShell(QStringLiteral("echo out; echo err >&2; exit 4"), ChildProcess::ErrorOutput::merged);
    EXPECT_EQ(readAll(*merged), "out\nerr\n");
    EXPECT_TRUE(merged->waitForExit(std::chrono::milliseconds(-1)));
    EXPECT_EQ(merged->exitStatus(), 4);
    auto discarded = spawnShell(QStringLiteral("echo out; echo err >&2"), ChildProcess::ErrorOutput::discarded);
    EXPECT_EQ(readAll(*discarded), "out\n");
}

TEST(ChildProcess, OutputGoesToGivenDescriptorsWithInputFromTheNullDevice)
{
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("out")));
    QFile err(dir.filePath(QStringLiteral("err")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && err.open(QIODevice::WriteOnly));
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), QStringLiteral("cat; echo out; echo err >&2")};
    // `cat` copies its standard input first. It finishes at once, adding nothing to the file, only
    // because the null device is at end of file; inherited input could block it or put extra bytes
    // before "out".
    options.nullInput = true;
    options.outputDescriptor = out.handle();
    options.errorOutput = ChildProcess::ErrorOutput::descriptor;
    options.errorDescriptor = err.handle();
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child);
    // Output that goes to a given descriptor needs no pipe, so there is nothing for the caller to
    // read from.
    EXPECT_EQ((*child)->outputFd(), -1);
    EXPECT_TRUE((*child)->waitForExit(std::chrono::milliseconds(-1)));
    EXPECT_EQ((*child)->exitStatus(), 0);
    // The files were open for writing only. Closing and reopening them gives readable handles that
    // start at offset 0.
    out.close();
    err.close();
    ASSERT_TRUE(out.open(QIODevice::ReadOnly) && err.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "out\n");
    EXPECT_EQ(err.readAll(), "err\n");

    // The error output mode is still `descriptor`, so -1 leaves it without a target and spawn has
    // to refuse.
    options.errorDescriptor = -1;
    EXPECT_FALSE(ChildProcess::spawn(options));
}

TEST(ChildProcess, ObservingAChildReapedElsewhereIsAnError)
{
    auto child = spawnShell(QStringLiteral("exit 0"), ChildProcess::ErrorOutput::discarded);
    ASSERT_TRUE(child);
    int status = 0;
    // Reaps the child behind the object's back. The kernel then no longer knows the pid as a
    // child, and this is why observeExit() meets ECHILD.
    ASSERT_EQ(::waitpid(child->pid(), &status, 0), child->pid());
    const Expected<bool> observed = child->observeExit();
    ASSERT_FALSE(observed);
    EXPECT_EQ(observed.error().code, ECHILD);
    // stop() has nothing left to reap and returns.
    child->stop(std::chrono::milliseconds(0));
}

TEST(ChildProcess, StopEndsTheWholeGroupEvenWhenTermIsIgnored)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // An ignored signal stays ignored in processes started later, so the background sleep ignores
    // SIGTERM just as the shell does, and only SIGKILL sent to the group can end both. The pid
    // file is written before "ready" is printed, so once output has arrived the file is complete.
    auto child = spawnShell(QStringLiteral("trap '' TERM; sleep 1000 & echo $! > '%1'; echo ready; while :; do sleep 1; done")
                                .arg(pidFile),
                            ChildProcess::ErrorOutput::merged);
    char buffer[16];
    pollfd descriptor{child->outputFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&descriptor, 1, 10'000), 1);
    // Waiting for "ready" is what makes it valid to open the pid file next.
    ASSERT_GT(::read(child->outputFd(), buffer, sizeof buffer), 0);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t grandchild = pid_t(file.readAll().trimmed().toInt());
    // toInt() gives 0 for text that is no number, and neither 0 nor 1 can be the background sleep.
    ASSERT_GT(grandchild, 1);
    const pid_t pid = child->pid();
    // The child leads its own process group. Signalling that group therefore reaches the
    // grandchild but not the test process.
    EXPECT_EQ(::getpgid(pid), pid);
    child->stop(std::chrono::milliseconds(0));
    EXPECT_EQ(child->outputFd(), -1);
    EXPECT_TRUE(child->exitStatus().has_value());
    // Signal 0 sends nothing and only checks that the pid exists. It would still succeed for a
    // zombie, so a failure here shows that stop() also reaped the child.
    EXPECT_NE(::kill(pid, 0), 0);
    // The grandchild was killed with the group (it may linger as a zombie until init reaps it).
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return testing::hasEnded(grandchild); })) << grandchild;
}

// The kernel changes this name on exec, which lets a caller tell the shell from the program that
// replaced it. The file ends in a newline, hence the trim. A process that is gone gives an empty
// array.
QByteArray commandName(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

TEST(ChildProcess, AChildEndsWithTheProcessThatStartedItEvenBeforeStopEscalates)
{
    // A process of the test's own starts a child that ignores SIGTERM and begins to stop it with a
    // long grace; it is killed while it waits, before it could send SIGKILL.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // Text still buffered in stdio would be copied into the forked process and could then be
    // printed twice.
    std::fflush(nullptr);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    // This branch runs in the forked copy of the test program. Each path through it ends in
    // _exit(), so it never returns into the test framework or runs the remaining tests a second
    // time.
    if (parent == 0) {
        ::close(report[0]);
        ::alarm(60);
        ChildProcess::Options options;
        options.executable = QStringLiteral("/bin/sh");
        // `exec` keeps the pid while the shell becomes `sleep`, and the ignored SIGTERM carries
        // over to it.
        options.arguments = {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 600")};
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
        options.nullInput = true;
        auto child = ChildProcess::spawn(options);
        if (!child)
            ::_exit(1);
        const pid_t pid = (*child)->pid();
        // Once the shell has become `sleep`, SIGTERM is ignored for good.
        for (int i = 0; i < 1000 && commandName(pid) != "sleep"; ++i)
            ::usleep(10'000);
        // The pid has to be sent before stop() is called, since stop() is expected to be still
        // waiting when this process is killed. A write this small to a pipe is not split, so the
        // reader gets the whole pid in one read.
        if (::write(report[1], &pid, sizeof pid) != ssize_t(sizeof pid))
            ::_exit(2);
        (*child)->stop(std::chrono::seconds(50));
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t child = -1;
    // Blocks until the pid arrives. The write end was closed on this side first, so if the forked
    // process exits without reporting, the read returns 0 and the size check fails instead of
    // waiting forever.
    const ssize_t got = ::read(report[0], &child, sizeof child);
    ::close(report[0]);
    ASSERT_EQ(got, ssize_t(sizeof child));
    ASSERT_GT(child, 1);
    EXPECT_EQ(commandName(child), "sleep");

    // SIGKILL cannot be caught, so no destructor or other cleanup in the parent gets to run.
    // Whatever ends the child must work without the parent's help.
    ASSERT_EQ(::kill(parent, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    // One second is far below both the 50-second grace and the 600-second sleep, so neither of
    // them running out can pass for the child ending with its parent.
    const bool ended = testing::runEventLoopUntil([&] { return testing::hasEnded(child); }, std::chrono::seconds(1));
    // On failure this keeps a stray sleep from staying behind for ten minutes.
    if (!ended)
        ::kill(child, SIGKILL);
    EXPECT_TRUE(ended) << "the child outlived the process that started it";
}

// What a watched child reported on the event loop.
struct Watched {
    QByteArray output;
    QByteArray errorOutput;
    // Empty until the exit handler has run, so it doubles as the condition the tests wait for.
    std::optional<int> exitStatus;
    // The output as it stood when the exit was reported.
    QByteArray outputAtExit;
};

// The handlers hold a reference to `watched`, which must stay alive for as long as they may be
// called.
ChildProcess::Handlers record(Watched& watched)
{
    ChildProcess::Handlers handlers;
    handlers.onOutput = [&watched](const QByteArray& bytes) { watched.output += bytes; };
    handlers.onErrorOutput = [&watched](const QByteArray& bytes) { watched.errorOutput += bytes; };
    // The output is copied at this moment so that bytes delivered after the exit report would
    // show: they would grow `output` but not the copy.
    handlers.onExit = [&watched](int status) {
        watched.exitStatus = status;
        watched.outputAtExit = watched.output;
    };
    return handlers;
}

TEST(ChildProcess, WatchedPipesCarryInputOutputAndErrorSeparately)
{
    // Standard input read back, standard error on its own pipe, and everything the child wrote
    // delivered before its exit is reported, also a large last write.
    auto child = spawnShell(QStringLiteral("read line; echo \"out:$line\"; echo \"err:$line\" >&2; "
                                           "head -c 200000 /dev/zero | tr '\\0' x; exit 3"),
                            ChildProcess::ErrorOutput::separate, true);
    ASSERT_TRUE(child);
    ASSERT_GE(child->inputFd(), 0);
    ASSERT_GE(child->errorFd(), 0);
    Watched watched;
    child->watch(record(watched));
    // `read line` returns at the newline, so the script can go on before the input is closed.
    ASSERT_TRUE(child->writeInput("hello\n").has_value());
    child->closeInput();
    EXPECT_EQ(child->inputFd(), -1);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return watched.exitStatus.has_value(); }));
    EXPECT_EQ(*watched.exitStatus, 3);
    // The expected size is 10 bytes for "out:hello\n" plus 200000, which is more than a Linux pipe
    // holds by default (64 KiB), so it takes several reads. Comparing the copy made at exit checks
    // that the last of them came before the exit report.
    EXPECT_EQ(watched.outputAtExit, "out:hello\n" + QByteArray(200000, 'x'));
    EXPECT_EQ(watched.errorOutput, "err:hello\n");
}

TEST(ChildProcess, TheExitHandlerMayDeleteTheChildAndStoppingSilencesIt)
{
    std::unique_ptr<ChildProcess> child = spawnShell(QStringLiteral("exit 7"), ChildProcess::ErrorOutput::merged);
    ASSERT_TRUE(child);
    std::optional<int> status;
    ChildProcess::Handlers handlers;
    // Resetting the pointer destroys the child while it is still calling this handler. The status
    // is stored first, because the handler and its captures may be destroyed along with the child.
    handlers.onExit = [&](int exitStatus) {
        status = exitStatus;
        child.reset();
    };
    child->watch(std::move(handlers));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 7);
    EXPECT_FALSE(child);

    // A child stopped by its owner reports nothing, not even an exit already noticed.
    auto stopped = spawnShell(QStringLiteral("echo early; exec sleep 1000"), ChildProcess::ErrorOutput::merged);
    ASSERT_TRUE(stopped);
    Watched watched;
    stopped->watch(record(watched));
    // Seeing the output first proves that watching was active, so the silence checked below is the
    // effect of stop() and not of handlers that never worked.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return watched.output == "early\n"; }));
    stopped->stop(std::chrono::milliseconds(0));
    EXPECT_EQ(stopped->outputFd(), -1);
    // Gives an exit notification that may already be queued its chance to run before the check
    // that none was reported.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(watched.exitStatus.has_value());
}

TEST(ChildProcess, AWriteToAChildThatStoppedReadingIsAnErrorNotASignal)
{
    // The shell closes its standard input before it prints "closed". Once that text has been read,
    // the pipe has no reader left and the write below is certain to fail.
    auto child = spawnShell(QStringLiteral("exec 0<&-; echo closed; exec sleep 1000"), ChildProcess::ErrorOutput::merged, true);
    ASSERT_TRUE(child);
    char buffer[16];
    pollfd descriptor{child->outputFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&descriptor, 1, 10'000), 1);
    ASSERT_GT(::read(child->outputFd(), buffer, sizeof buffer), 0);
    const Expected<void> written = child->writeInput("anything\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, EPIPE);

    // Without an input pipe there is nothing to write to.
    auto inherited = spawnShell(QStringLiteral("exit 0"), ChildProcess::ErrorOutput::merged);
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->inputFd(), -1);
    EXPECT_EQ(inherited->errorFd(), -1);
    EXPECT_EQ(inherited->writeInput("x").error().code, EBADF);
}

TEST(ChildProcess, APipedChildStartsCleanInItsOwnGroup)
{
    // Signals this process blocks or ignores (SIGPIPE is ignored once an input pipe was made) do
    // not reach the child, and of our descriptors it gets only its three pipes.
    std::unique_ptr<ChildProcess> child;
    {
        // A forked child inherits the signal mask, so SIGTERM would stay blocked in it unless
        // spawning clears the mask. The block lasts only for this scope and is gone before the
        // output is read.
        const testing::BlockedSignal blocked(SIGTERM);
        // Prints five lines in a fixed order: blocked signals, ignored signals, number of open
        // descriptors, process group and the shell's own pid. grep reads its own status, which it
        // inherited from the shell.
        child = spawnShell(QStringLiteral("grep -E '^(SigBlk|SigIgn)' /proc/self/status; ls /proc/self/fd | wc -l; "
                                          "ps -o pgid= -p $$; echo $$"),
                           ChildProcess::ErrorOutput::separate, true);
    }
    ASSERT_TRUE(child);
    struct sigaction current{};
    // With a null new action, sigaction() only reports the current one.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    const QStringList lines = QString::fromUtf8(readAll(*child)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SigBlk:")));
    EXPECT_EQ(testing::standardSignalBits(lines[0]), 0u) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("SigIgn:")));
    EXPECT_EQ(testing::standardSignalBits(lines[1]), 0u) << lines[1].toStdString();
    // 0, 1, 2 and the one ls opens for the listing.
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("4"));
    // A group id equal to the pid means that the shell leads its group. ps may pad the number,
    // hence the trim.
    EXPECT_EQ(lines[3].trimmed(), lines[4].trimmed());
}

TEST(ChildProcess, AMissingExecutableFailsWithItsError)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/nonexistent/tool");
    const auto child = ChildProcess::spawn(options);
    // The failed exec is reported by spawn itself, so the caller gets an error and no child object
    // with an odd exit status.
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().code, ENOENT);
}

TEST(ChildProcess, ReadingTheOutputUpToALimit)
{
    auto child = spawnShell(QStringLiteral("printf abcdef; exec sleep 1000"), ChildProcess::ErrorOutput::discarded);
    QByteArray out = "x";
    // The output so far and the limit: six bytes do not fit beside the one already there.
    pollfd descriptor{child->outputFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&descriptor, 1, 10'000), 1);
    // One byte held plus six waiting makes 7, above the limit of 6. The refusal appends nothing,
    // not even the five bytes that would still fit.
    EXPECT_EQ(child->readOutput(out, 6), ChildProcess::OutputRead::overLimit);
    EXPECT_EQ(out, "x");
    child->stop();

    auto small = spawnShell(QStringLiteral("printf abc; exec sleep 1000"), ChildProcess::ErrorOutput::discarded);
    QByteArray read;
    pollfd smallDescriptor{small->outputFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&smallDescriptor, 1, 10'000), 1);
    // Everything there is fits, and the output goes on while the child runs.
    while (read.size() < 3)
        ASSERT_EQ(small->readOutput(read, 3), ChildProcess::OutputRead::drained);
    EXPECT_EQ(read, "abc");
    EXPECT_GE(small->outputFd(), 0);
    // Killing the group closes the last write end of the pipe. poll() then reports the hang-up,
    // and the next read finds the end of the output.
    small->signalGroup(SIGKILL);
    smallDescriptor.fd = small->outputFd();
    ASSERT_EQ(::poll(&smallDescriptor, 1, 10'000), 1);
    // `read` already holds three bytes, exactly the limit. Reaching the end with nothing more to
    // add counts as `ended`, not as over the limit, and closes the descriptor.
    EXPECT_EQ(small->readOutput(read, 3), ChildProcess::OutputRead::ended);
    EXPECT_EQ(small->outputFd(), -1);
}

} // namespace
} // namespace velmora
