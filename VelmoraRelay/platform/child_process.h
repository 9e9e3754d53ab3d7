#pragma once

// The one way the application starts another program: fork and exec with an empty signal mask and
// default signal dispositions, the working folder inherited, standard input inherited, on a pipe or
// from the null device, standard output on a pipe or on a given descriptor, standard error merged
// into the output, discarded, on a pipe of its own or on a given descriptor, every other descriptor
// closed, and the child leading a process group of its own, so that stopping it also stops
// whatever it started. The object owns the child: it is stopped and reaped when the object goes.
//
// The child dies with us: it asks the kernel for SIGKILL when its parent ends (PR_SET_PDEATHSIG,
// set between fork and exec and checked against our process id), so that a crash or a SIGKILL of
// the application leaves no child running. The kernel counts the thread that spawned the child as
// its parent: spawn from a thread that lives at least as long as the child is meant to.
//
// Read the pipes yourself (poll outputFd() and exitFd() on any thread), or let watch() report
// output and exit on the calling thread's event loop.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace velmora {

// A process descriptor (pidfd, close-on-exec) of any process, through which it can be watched and
// signalled without mistaking another process that took over its id; -1 on kernels without one or
// when the process is gone (errno says which).
int openProcessDescriptor(pid_t pid);
// Whether the process has exited (also while it is a zombie nobody reaped) or is gone.
bool processHasEnded(pid_t pid);

class ChildProcess {
public:
    enum class ErrorOutput {
        // Standard error goes into the output pipe beside standard output.
        merged,
        // Standard error goes to the null device.
        discarded,
        // Standard error goes to a pipe of its own, read through errorFd().
        separate,
        // Standard error goes to Options::errorDescriptor.
        descriptor,
    };

    struct Options {
        QString executable;
        QStringList arguments;
        // The complete environment ("NAME=value"); none inherits this process's environment.
        std::optional<QStringList> environment;
        ErrorOutput errorOutput = ErrorOutput::merged;
        // Standard input on a pipe that writeInput() feeds, instead of inherited. The first such
        // spawn ignores SIGPIPE in this process for good, so that writing to a child that stopped
        // reading comes back as EPIPE instead of ending the application.
        bool pipeInput = false;
        // Standard input from the null device instead of inherited (ignored with pipeInput).
        bool nullInput = false;
        // An open descriptor that becomes the child's standard output instead of the output
        // pipe (outputFd() is then -1). The caller keeps it and closes it.
        int outputDescriptor = -1;
        // The descriptor of ErrorOutput::descriptor; the caller keeps it and closes it.
        int errorDescriptor = -1;
    };

    // What watch() reports; a handler that is not set is skipped (its pipe is still drained). The
    // output handlers must not stop or delete the object.
    struct Handlers {
        // Every chunk read from standard output (with standard error when merged).
        std::function<void(const QByteArray&)> onOutput;
        // Every chunk read from the separate standard-error pipe.
        std::function<void(const QByteArray&)> onErrorOutput;
        // Once, when the child has exited, with its exit status, after the output it wrote before.
        // Called from a fresh turn of the event loop: the handler may stop and delete the object.
        std::function<void(int exitStatus)> onExit;
    };

    // Spawns the child with its standard output on a pipe whose reading end (non-blocking,
    // close-on-exec) is outputFd(). Fails with the platform's error (errno in `code`).
    static Expected<std::unique_ptr<ChildProcess>> spawn(const Options& options);

    ~ChildProcess(); // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The reading end of the output pipe; -1 once closed.
    int outputFd() const { return m_outputFd; }
    void closeOutput();
    // What readOutput() found.
    enum class OutputRead {
        // Everything the pipe held for now was appended; more may come.
        drained,
        // The output has ended; the pipe is closed.
        ended,
        // The output would grow past the limit; what is beyond it was not appended.
        overLimit,
    };
    // Appends what the output pipe holds now to `output`, without blocking (for callers that poll
    // outputFd() themselves), as long as `output` stays within `limit` bytes.
    OutputRead readOutput(QByteArray& output, qsizetype limit);
    // The reading end (non-blocking) of the separate standard-error pipe; -1 without one or once closed.
    int errorFd() const { return m_errorFd; }
    // The writing end of the standard-input pipe; -1 without one or once closed.
    int inputFd() const { return m_inputFd; }
    // Writes all bytes to the standard-input pipe (blocking); EBADF without one, EPIPE when the
    // child closed its end.
    Expected<void> writeInput(const QByteArray& bytes);
    void closeInput();

    // Reports output, error output and the exit through the handlers on the calling thread, which
    // must run a Qt event loop; the object is then used on that thread only. Call at most once.
    void watch(Handlers handlers);
    // Drops the handlers: nothing is reported any more (the pipes are still drained).
    void removeHandlers();
    // A descriptor that becomes readable when the child exits; -1 on kernels without pidfd_open
    // (then poll checkExited()).
    int exitFd() const { return m_pidfd; }

    // Notes an exit without reaping, so the process id (and its group id) stays reserved until
    // stop() has signalled the group for the last time.
    bool checkExited();
    // The same look, without waiting, that tells a failed look apart: true once exited, false
    // while running, the platform's error (errno in `code`) when the child cannot be observed,
    // e.g. ECHILD when something else reaped it.
    Expected<bool> observeExit();
    bool isRunning() { return !checkExited(); }
    // The exit status (128 + the signal number when a signal ended it), once exited.
    std::optional<int> exitStatus() const { return m_exitStatus; }
    // Waits up to `timeout` (a negative one waits without bound) for the child to exit.
    bool waitForExit(std::chrono::milliseconds timeout);

    // Sends a signal to the child's group and to the child. Never signals group 0, 1 or ours.
    // Callable from another thread as long as stop() does not run at the same time.
    void signalGroup(int signal) const;

    // Ends the child and its process group: SIGTERM, up to `grace` for the child to exit, then
    // SIGKILL and a wait until it is gone; what is left of the group is killed and the child
    // reaped. Blocks the calling thread. Nothing is reported through the handlers any more. Does
    // nothing when already stopped.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(1));

private:
    struct Watch;

    ChildProcess();
    void closeDescriptors();
    void readWatchedPipes();

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
    int m_inputFd = -1;
    bool m_reaped = false;
    std::optional<int> m_exitStatus;
    std::unique_ptr<Watch> m_watch;
};

} // namespace velmora
