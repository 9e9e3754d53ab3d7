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
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora {

namespace {

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

PlatformError spawnError(const QString& what, int code)
{
    return PlatformError{QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code};
}

// Owns the C strings handed to posix_spawn.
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

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard input is inherited or the input pipe; standard output goes to the output pipe and
    // standard error where the options say; nothing else is inherited.
    int failed = 0;
    if (pipes.input[0] >= 0)
        failed |= posix_spawn_file_actions_adddup2(&actions, pipes.input[0], STDIN_FILENO);
    else if (options.nullInput)
        failed |= posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int outputTarget = options.outputDescriptor >= 0 ? options.outputDescriptor : pipes.output[1];
    failed |= posix_spawn_file_actions_adddup2(&actions, outputTarget, STDOUT_FILENO);
    switch (options.errorOutput) {
    case ErrorOutput::merged:
        failed |= posix_spawn_file_actions_adddup2(&actions, outputTarget, STDERR_FILENO);
        break;
    case ErrorOutput::descriptor:
        failed |= options.errorDescriptor >= 0 ? posix_spawn_file_actions_adddup2(&actions, options.errorDescriptor, STDERR_FILENO) : EBADF;
        break;
    case ErrorOutput::discarded:
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    case ErrorOutput::separate:
        posix_spawn_file_actions_adddup2(&actions, pipes.error[1], STDERR_FILENO);
        break;
    }
    failed |= posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (failed != 0) {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return unexpected(spawnError(QStringLiteral("Cannot set up the child's descriptors"), EINVAL));
    }

    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    QStringList argv = options.arguments;
    argv.prepend(options.executable);
    CStringList arguments(argv);
    std::optional<CStringList> environment;
    if (options.environment)
        environment.emplace(*options.environment);
    const QByteArray path = QFile::encodeName(options.executable);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments.data(),
                                     environment ? environment->data() : ::environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return unexpected(spawnError(QStringLiteral("Cannot start %1").arg(options.executable), result));

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->m_pid = pid;
    child->m_pidfd = openPidfd(pid);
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
