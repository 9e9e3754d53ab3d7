#pragma once

#include "VelmoraRelay/platform/child_process.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>

#include <pthread.h>
#include <sys/types.h>

namespace velmora::testing {

// Whether the process is gone or has ended and waits only to be reaped (a zombie).
inline bool hasEnded(pid_t pid)
{
    return processHasEnded(pid);
}

// Blocks one signal in the calling thread while it lives (what a child started then must not inherit).
class BlockedSignal {
public:
    explicit BlockedSignal(int signal)
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_previous);
    }
    ~BlockedSignal() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    BlockedSignal(const BlockedSignal&) = delete;
    BlockedSignal& operator=(const BlockedSignal&) = delete;

private:
    sigset_t m_previous;
};

// The bits of signals 1 to 31 in a signal line of /proc/PID/status ("SigBlk:\t0000000000004000");
// all bits set when the line cannot be read. The C library's own real-time signals (32 and 33) are
// left out: it keeps them ignored in a child even when asked to reset every disposition.
inline qulonglong standardSignalBits(const QString& statusLine)
{
    bool ok = false;
    const qulonglong bits = statusLine.section(u'\t', 1).toULongLong(&ok, 16);
    return ok ? (bits & 0x7fffffffULL) : ~0ULL;
}

} // namespace velmora::testing
