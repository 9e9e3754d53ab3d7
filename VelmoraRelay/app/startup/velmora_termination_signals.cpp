/*
 * Carries SIGTERM and SIGINT from the signal handler into Qt's event loop. The handler writes the
 * signal number as one byte to a socket pair, and a notifier on the other end drains the bytes and
 * emits a signal for each. The write end sits in a process-wide atomic, because a plain handler
 * function has no object to reach.
 */
#include "VelmoraRelay/app/startup/velmora_termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

namespace {

std::atomic<int> g_writeFd{-1};

void handleSignal(int signalNumber)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

VelmoraTerminationSignals::VelmoraTerminationSignals(QObject* parent) : QObject(parent)
{
    // A second instance stops here without a notifier, so its destructor leaves the first one's
    // handlers alone.
    if (g_writeFd.load() >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    // Published before the handlers go in, so the first signal already finds a descriptor.
    g_writeFd.store(m_fds[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &VelmoraTerminationSignals::readSignals);
    setHandler(SIGTERM, handleSignal);
    setHandler(SIGINT, handleSignal);
}

VelmoraTerminationSignals::~VelmoraTerminationSignals()
{
    if (!m_notifier)
        return;
    // Default actions return first, then the descriptor is withdrawn, and the notifier goes before
    // its socket is closed.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
    g_writeFd.store(-1);
    m_notifier.reset();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void VelmoraTerminationSignals::readSignals()
{
    unsigned char bytes[16];
    while (true) {
        const ssize_t count = ::read(m_fds[0], bytes, sizeof bytes);
        // The socket does not block, so an empty one gives -1 and ends the loop: 20 waiting bytes
        // take reads of 16, 4 and -1.
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit terminationRequested(bytes[i]);
    }
}

} // namespace velmora

#include "moc_velmora_termination_signals.cpp"
