#include "VelmoraRelay/platform/child_process.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace velmora {

int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#else
    errno = ENOSYS;
#endif
    return -1;
}

bool processHasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

namespace {

PlatformError spawnError(const QString& what, int code)
{
    return PlatformError{QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code};
}

// Owns the C strings handed to execve.
struct CStringList {
    explicit CStringList(const QStringList& texts)
    {
        storage.reserve(texts.size());
        for (const QString& text : texts)
            storage.push_back(QFile::encodeName(text));
        for (QByteArray& bytes : storage)
            pointers.push_back(bytes.data());
        pointers.push_back(nullptr);
    }
    char* const* data() { return pointers.data(); }

    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

// Pipes made for a spawn, closed unless handed on.
struct SpawnPipes {
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    int input[2] = {-1, -1};

    ~SpawnPipes()
    {
        for (int* fds : {output, error, input})
            for (int i = 0; i < 2; ++i)
                close(fds[i]);
    }
    static void close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    static int take(int& fd) { return std::exchange(fd, -1); }
};

void setNonBlocking(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// The event-loop side of watch(): the notifiers live on the watching thread.
struct ChildProcess::Watch {
    Handlers handlers;
    std::unique_ptr<QSocketNotifier> output;
    std::unique_ptr<QSocketNotifier> error;
    std::unique_ptr<QSocketNotifier> exit;
    std::unique_ptr<QTimer> exitPoll;
};

ChildProcess::ChildProcess() = default;

namespace {

// What the child does between fork and exec, prepared by the parent: the child itself only makes
// system calls that are safe after a fork in a threaded process (no allocation, no locks).
struct ChildSetup {
    pid_t parent = -1;
    // Descriptor moved onto standard input, -1 to keep the inherited one; `inputPath` opens a file
    // there instead.
    int input = -1;
    const char* inputPath = nullptr;
    int output = -1;
    // Standard error: a descriptor, or a path opened for writing (the null device).
    int error = -1;
    const char* errorPath = nullptr;
    // Where the child reports why it could not start (close-on-exec, above standard error).
    int report = -1;
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
};

[[noreturn]] void failInChild(int report)
{
    const int code = errno;
    ssize_t ignored = ::write(report, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

// Makes `fd` the descriptor `target`, inherited across exec.
bool moveDescriptor(int fd, int target)
{
    if (fd == target)
        return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

bool openOnto(const char* path, int flags, int target)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool moved = moveDescriptor(fd, target);
    if (fd != target)
        ::close(fd);
    return moved;
}

void closeRange(unsigned first, unsigned last)
{
    if (first > last)
        return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, last, 0) == 0)
        return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const unsigned end = std::min<unsigned long>(last, limit > 0 ? (unsigned long)(limit - 1) : 65535UL);
    for (unsigned fd = first; fd <= end; ++fd)
        ::close(int(fd));
}

[[noreturn]] void runChild(const ChildSetup& setup)
{
    // The child dies with the parent. The parent may already be gone (the signal is then never
    // sent), so its process id is checked once the request is in place.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failInChild(setup.report);
    if (::getppid() != setup.parent)
        ::_exit(127);
    if (::setpgid(0, 0) != 0)
        failInChild(setup.report);
    // Every signal back to its default action; the mask is emptied just before exec.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &standard, nullptr);
    }
    if (setup.input >= 0 && !moveDescriptor(setup.input, STDIN_FILENO))
        failInChild(setup.report);
    if (setup.inputPath && !openOnto(setup.inputPath, O_RDONLY, STDIN_FILENO))
        failInChild(setup.report);
    if (!moveDescriptor(setup.output, STDOUT_FILENO))
        failInChild(setup.report);
    if (setup.error >= 0 && !moveDescriptor(setup.error, STDERR_FILENO))
        failInChild(setup.report);
    if (setup.errorPath && !openOnto(setup.errorPath, O_WRONLY, STDERR_FILENO))
        failInChild(setup.report);
    // Nothing else is inherited; the report descriptor closes itself at exec.
    closeRange(3, unsigned(setup.report) - 1);
    closeRange(unsigned(setup.report) + 1, ~0U);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.path, setup.argv, setup.envp);
    failInChild(setup.report);
}

} // namespace

Expected<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const Options& options)
{
    SpawnPipes pipes;
    if ((options.outputDescriptor < 0 && ::pipe2(pipes.output, O_CLOEXEC) != 0))
        return unexpected(spawnError(QStringLiteral("Cannot create the output pipe"), errno));
    if (options.errorOutput == ErrorOutput::separate && ::pipe2(pipes.error, O_CLOEXEC) != 0)
        return unexpected(spawnError(QStringLiteral("Cannot create the error pipe"), errno));
    if (options.pipeInput) {
        static const bool sigpipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
        (void)sigpipeIgnored;
        if (::pipe2(pipes.input, O_CLOEXEC) != 0)
            return unexpected(spawnError(QStringLiteral("Cannot create the input pipe"), errno));
    }
    if (options.errorOutput == ErrorOutput::descriptor && options.errorDescriptor < 0)
        return unexpected(spawnError(QStringLiteral("Cannot set up the child's descriptors"), EBADF));

    // The child tells why it could not start through this pipe; its writing end lies above the
    // standard descriptors, so that none of them replaces it.
    int reportPipe[2] = {-1, -1};
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
        return unexpected(spawnError(QStringLiteral("Cannot create the start-up pipe"), errno));
    int reportWriter = ::fcntl(reportPipe[1], F_DUPFD_CLOEXEC, 3);
    ::close(reportPipe[1]);
    if (reportWriter < 0) {
        const int code = errno;
        ::close(reportPipe[0]);
        return unexpected(spawnError(QStringLiteral("Cannot create the start-up pipe"), code));
    }

    // Standard input is inherited, the input pipe or the null device; standard output goes to the
    // output pipe (or the given descriptor) and standard error where the options say.
    ChildSetup setup;
    setup.parent = ::getpid();
    if (pipes.input[0] >= 0)
        setup.input = pipes.input[0];
    else if (options.nullInput)
        setup.inputPath = "/dev/null";
    setup.output = options.outputDescriptor >= 0 ? options.outputDescriptor : pipes.output[1];
    switch (options.errorOutput) {
    case ErrorOutput::merged:
        setup.error = setup.output;
        break;
    case ErrorOutput::descriptor:
        setup.error = options.errorDescriptor;
        break;
    case ErrorOutput::discarded:
        setup.errorPath = "/dev/null";
        break;
    case ErrorOutput::separate:
        setup.error = pipes.error[1];
        break;
    }
    setup.report = reportWriter;

    QStringList argv = options.arguments;
    argv.prepend(options.executable);
    CStringList arguments(argv);
    std::optional<CStringList> environment;
    if (options.environment)
        environment.emplace(*options.environment);
    const QByteArray path = QFile::encodeName(options.executable);
    setup.path = path.constData();
    setup.argv = arguments.data();
    setup.envp = environment ? environment->data() : ::environ;

    // No signal handler of ours may run in the child before its dispositions are reset.
    sigset_t allSignals;
    sigset_t previousMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &previousMask);
    const pid_t pid = ::fork();
    if (pid == 0)
        runChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::close(reportWriter);
    if (pid < 0) {
        ::close(reportPipe[0]);
        return unexpected(spawnError(QStringLiteral("Cannot start %1").arg(options.executable), forkError));
    }

    // Either the exec closes the pipe (nothing to read) or the child wrote its error and exited.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(reportPipe[0]);
    if (got == ssize_t(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return unexpected(spawnError(QStringLiteral("Cannot start %1").arg(options.executable), childError));
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->m_pid = pid;
    child->m_pidfd = openProcessDescriptor(pid);
    child->m_outputFd = SpawnPipes::take(pipes.output[0]);
    child->m_errorFd = SpawnPipes::take(pipes.error[0]);
    child->m_inputFd = SpawnPipes::take(pipes.input[1]);
    setNonBlocking(child->m_outputFd);
    setNonBlocking(child->m_errorFd);
    return child;
}

ChildProcess::~ChildProcess()
{
    stop();
}

ChildProcess::OutputRead ChildProcess::readOutput(QByteArray& output, qsizetype limit)
{
    char buffer[65536];
    while (m_outputFd >= 0) {
        const ssize_t n = ::read(m_outputFd, buffer, sizeof buffer);
        if (n > 0) {
            if (output.size() + n > limit)
                return OutputRead::overLimit;
            output.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return OutputRead::drained;
        break;
    }
    closeOutput();
    return OutputRead::ended;
}

void ChildProcess::closeOutput()
{
    if (m_watch)
        m_watch->output.reset();
    SpawnPipes::close(m_outputFd);
}

Expected<void> ChildProcess::writeInput(const QByteArray& bytes)
{
    if (m_inputFd < 0)
        return unexpected(spawnError(QStringLiteral("Cannot write to the child"), EBADF));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_inputFd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unexpected(spawnError(QStringLiteral("Cannot write to the child"), errno));
        written += n;
    }
    return {};
}

void ChildProcess::closeInput()
{
    SpawnPipes::close(m_inputFd);
}

namespace {

// Reads a non-blocking pipe until it would block; closes it at its end.
void drainPipe(int& fd, std::unique_ptr<QSocketNotifier>& notifier, const std::function<void(const QByteArray&)>& handler)
{
    if (fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (handler)
                handler(QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file (or a broken pipe): no more output. The notifier may be the one calling.
        if (notifier)
            notifier->setEnabled(false);
        SpawnPipes::close(fd);
        return;
    }
}

} // namespace

void ChildProcess::readWatchedPipes()
{
    if (!m_watch)
        return;
    drainPipe(m_errorFd, m_watch->error, m_watch->handlers.onErrorOutput);
    if (m_watch)
        drainPipe(m_outputFd, m_watch->output, m_watch->handlers.onOutput);
}

void ChildProcess::watch(Handlers handlers)
{
    Q_ASSERT(!m_watch);
    m_watch = std::make_unique<Watch>();
    m_watch->handlers = std::move(handlers);
    Watch& watched = *m_watch;
    const auto notify = [this](int fd, std::unique_ptr<QSocketNotifier>& notifier) {
        if (fd < 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { readWatchedPipes(); });
    };
    notify(m_outputFd, watched.output);
    notify(m_errorFd, watched.error);

    const auto exited = [this] {
        if (!m_watch || !checkExited())
            return;
        // Reported once: nothing looks for the exit any more.
        QObject* context = m_watch->exit ? static_cast<QObject*>(m_watch->exit.get()) : m_watch->exitPoll.get();
        if (m_watch->exit)
            m_watch->exit->setEnabled(false);
        if (m_watch->exitPoll)
            m_watch->exitPoll->stop();
        // Whatever the child wrote before it ended is delivered first.
        readWatchedPipes();
        // From a fresh turn of the event loop: the handler may stop and delete us. Stopping first
        // destroys the context, and the report with it.
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (m_watch && m_watch->handlers.onExit && m_exitStatus)
                    m_watch->handlers.onExit(*m_exitStatus);
            },
            Qt::QueuedConnection);
    };
    if (m_pidfd >= 0) {
        watched.exit = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        QObject::connect(watched.exit.get(), &QSocketNotifier::activated, watched.exit.get(), exited);
    } else {
        // No process descriptors on this kernel: look every 50 ms.
        watched.exitPoll = std::make_unique<QTimer>();
        watched.exitPoll->setInterval(50);
        QObject::connect(watched.exitPoll.get(), &QTimer::timeout, watched.exitPoll.get(), exited);
        watched.exitPoll->start();
    }
}

void ChildProcess::removeHandlers()
{
    if (m_watch)
        m_watch->handlers = {};
}

void ChildProcess::closeDescriptors()
{
    m_watch.reset();
    closeInput();
    closeOutput();
    SpawnPipes::close(m_errorFd);
    SpawnPipes::close(m_pidfd);
}

Expected<bool> ChildProcess::observeExit()
{
    if (m_exitStatus)
        return true;
    if (m_pid <= 0 || m_reaped)
        return unexpected(spawnError(QStringLiteral("Cannot observe the child"), ECHILD));
    siginfo_t info;
    for (;;) {
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            break;
        if (errno == EINTR)
            continue;
        const int error = errno;
        // Reaped elsewhere (SIGCHLD ignored): there is nothing left to reap.
        if (error == ECHILD)
            m_reaped = true;
        return unexpected(spawnError(QStringLiteral("Cannot observe the child"), error));
    }
    if (info.si_pid != m_pid)
        return false;
    m_exitStatus = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

bool ChildProcess::checkExited()
{
    if (m_exitStatus)
        return true;
    const Expected<bool> observed = observeExit();
    if (observed)
        return *observed;
    if (m_reaped) {
        // Gone, with no status to tell.
        m_exitStatus = -1;
        return true;
    }
    return false;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (checkExited())
        return true;
    const bool unbounded = timeout < std::chrono::milliseconds::zero();
    if (m_pidfd >= 0) {
        pollfd descriptor{m_pidfd, POLLIN, 0};
        const int ms = unbounded ? -1 : int(timeout.count());
        int ready = 0;
        do {
            ready = ::poll(&descriptor, 1, ms);
        } while (ready < 0 && errno == EINTR);
        return checkExited();
    }
    for (std::chrono::milliseconds waited{0}; unbounded || waited < timeout; waited += std::chrono::milliseconds(10)) {
        if (checkExited())
            return true;
        ::usleep(10'000);
    }
    return checkExited();
}

void ChildProcess::signalGroup(int signal) const
{
    // The child leads its own group (its id is the group's). Never signal group 0, 1 or ours.
    if (m_pid > 1 && m_pid != ::getpgrp() && m_pid != ::getpid())
        ::kill(-m_pid, signal);
    if (m_pid > 1 && !m_reaped)
        ::kill(m_pid, signal);
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0 || m_reaped) {
        closeDescriptors();
        return;
    }
    // Nothing is reported from here on, and no notifier outlives its descriptor.
    m_watch.reset();
    if (!checkExited()) {
        signalGroup(SIGTERM);
        if (!waitForExit(grace)) {
            signalGroup(SIGKILL);
            waitForExit(std::chrono::milliseconds(-1));
        }
    }
    // The child is a zombie now, so its id still names its group: whatever it left behind goes too.
    signalGroup(SIGKILL);
    if (!m_reaped) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    closeDescriptors();
}

} // namespace velmora
