#pragma once

#include "VelmoraRelay/platform/child_process.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>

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

// The files a process has mapped that `wanted` picks, each once in the order first mapped; a
// single line saying so when its maps cannot be read, so that a check for none fails.
inline QStringList mappedFiles(pid_t pid, const std::function<bool(const QString& path)>& wanted)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(the maps of the program cannot be read)")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains('/'))
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (!files.contains(path) && wanted(path))
            files << path;
    }
    return files;
}

} // namespace velmora::testing
