#pragma once

// The records Claude Code keeps of its running processes in its folder's "sessions", written as it
// writes them, and the processes they point at: this one, or one that has exited.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

// This process's start time as the process table gives it (its 22nd field).
inline QByteArray ownProcessStartTime()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 1).simplified().split(' ').value(19);
}

// This machine's and process namespace's process-identifier domain, as Claude Code names it.
inline QByteArray ownProcessDomain()
{
    QFile machine(QStringLiteral("/etc/machine-id"));
    if (!machine.open(QIODevice::ReadOnly))
        return {};
    char link[256] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return "linux:" + machine.readAll().trimmed() + ":" + QByteArray(link, n > 0 ? int(n) : 0);
}

// A process identifier that no process has any more: a child's, once it exited and was reaped.
inline pid_t exitedProcessID()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Writes "<pid>.json" into `claudeHome`'s "sessions" with `body` as it stands.
inline bool writeClaudeProcessRecordText(const QString& claudeHome, qint64 pid, const QByteArray& body)
{
    const QString folder = claudeHome + QStringLiteral("/sessions");
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + QString::number(pid) + QStringLiteral(".json"));
    return file.open(QIODevice::WriteOnly) && file.write(body) == body.size();
}

// The record of a process `pid` started at `startTime` that holds `session`.
inline bool writeClaudeProcessRecord(const QString& claudeHome, qint64 pid, const QByteArray& session,
                                     const QByteArray& startTime, const QByteArray& domain = ownProcessDomain())
{
    return writeClaudeProcessRecordText(
        claudeHome, pid,
        R"({"pid":)" + QByteArray::number(pid) + R"(,"sessionId":")" + session + R"(","cwd":"/w/api","procStart":")"
            + startTime + R"(","kind":"interactive","pidDomain":")" + domain + R"(","status":"busy"})");
}

} // namespace velmora::testing
