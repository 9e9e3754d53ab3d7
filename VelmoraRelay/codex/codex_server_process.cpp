#include "VelmoraRelay/codex/codex_server_process.h"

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

} // namespace

Expected<std::unique_ptr<CodexServerProcess>> CodexServerProcess::launch(Options options)
{
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return unexpected(spawnError(QStringLiteral("Cannot create the output pipe"), errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard input stays; standard output and error go to the pipe; nothing else is inherited.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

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
    ::close(pipeFds[1]);
    if (result != 0) {
        ::close(pipeFds[0]);
        return unexpected(spawnError(QStringLiteral("Cannot start %1").arg(options.executable), result));
    }

    std::unique_ptr<CodexServerProcess> process(new CodexServerProcess);
    process->m_options = std::move(options);
    process->m_pid = pid;
    process->m_pidfd = openPidfd(pid);
    process->m_outputFd = pipeFds[0];
    ::fcntl(process->m_outputFd, F_SETFL, ::fcntl(process->m_outputFd, F_GETFL) | O_NONBLOCK);
    process->watch();
    return process;
}

CodexServerProcess::~CodexServerProcess()
{
    stop();
}

void CodexServerProcess::watch()
{
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_outputFd, QSocketNotifier::Read);
    QObject::connect(m_outputNotifier.get(), &QSocketNotifier::activated, m_outputNotifier.get(), [this] { readOutput(); });

    auto exited = [this] {
        if (!checkExited())
            return;
        if (m_exitNotifier)
            m_exitNotifier->setEnabled(false);
        if (m_exitPoll)
            m_exitPoll->stop();
        // Whatever the child wrote before it ended is delivered first.
        readOutput();
        if (m_options.onExit) {
            // Reported from a fresh turn of the event loop: the handler may stop and delete us.
            QObject* context = m_exitNotifier ? static_cast<QObject*>(m_exitNotifier.get())
                                              : static_cast<QObject*>(m_exitPoll.get());
            QMetaObject::invokeMethod(
                context,
                [this] {
                    if (m_options.onExit && m_exitStatus)
                        m_options.onExit(*m_exitStatus);
                },
                Qt::QueuedConnection);
        }
    };
    if (m_pidfd >= 0) {
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(), exited);
    } else {
        // No process descriptors on this kernel: look every 50 ms.
        m_exitPoll = std::make_unique<QTimer>();
        m_exitPoll->setInterval(50);
        QObject::connect(m_exitPoll.get(), &QTimer::timeout, m_exitPoll.get(), exited);
        m_exitPoll->start();
    }
}

void CodexServerProcess::readOutput()
{
    if (m_outputFd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_outputFd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_options.onOutput)
                m_options.onOutput(QByteArray(buffer, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file (or a broken pipe): no more output.
        if (m_outputNotifier)
            m_outputNotifier->setEnabled(false);
        ::close(m_outputFd);
        m_outputFd = -1;
        return;
    }
}

bool CodexServerProcess::checkExited()
{
    if (m_exitStatus)
        return true;
    if (m_pid <= 0)
        return false;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) {
            // Reaped elsewhere (SIGCHLD ignored): gone, with no status to tell.
            m_exitStatus = -1;
            m_reaped = true;
            return true;
        }
        return false;
    }
    if (info.si_pid != m_pid)
        return false;
    m_exitStatus = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

bool CodexServerProcess::isRunning() const
{
    return !const_cast<CodexServerProcess*>(this)->checkExited();
}

void CodexServerProcess::removeHandlers()
{
    m_options.onExit = nullptr;
    m_options.onOutput = nullptr;
}

bool CodexServerProcess::waitForExit(std::chrono::milliseconds timeout)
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

void CodexServerProcess::signalGroup(int signal) const
{
    // The child leads its own group (its id is the group's). Never signal group 0, 1 or ours.
    if (m_pid > 1 && m_pid != ::getpgrp() && m_pid != ::getpid())
        ::kill(-m_pid, signal);
    if (m_pid > 1 && !m_reaped)
        ::kill(m_pid, signal);
}

void CodexServerProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0 || m_reaped) {
        m_exitNotifier.reset();
        m_exitPoll.reset();
        m_outputNotifier.reset();
        if (m_outputFd >= 0) {
            ::close(m_outputFd);
            m_outputFd = -1;
        }
        if (m_pidfd >= 0) {
            ::close(m_pidfd);
            m_pidfd = -1;
        }
        return;
    }
    removeHandlers();
    m_exitNotifier.reset();
    m_exitPoll.reset();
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
    m_outputNotifier.reset();
    if (m_outputFd >= 0) {
        ::close(m_outputFd);
        m_outputFd = -1;
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
}

} // namespace velmora
