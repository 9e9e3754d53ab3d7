#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace velmora {

// The sessions that running Claude Code processes hold. Each Claude Code process keeps a record of
// itself in the Claude folder's "sessions" ("<pid>.json": its process identifier and start time,
// its session identifier, the process-identifier domain it counts in) and removes it when it
// exits normally; one killed leaves its record behind. A record counts while its process is alive
// with the same start time, or when it belongs to a process-identifier domain this program cannot
// look into (another machine or container).
//
// Only reads; bounded: at most 256 entries and 64 KiB of each record.
class ClaudeRunningSessions {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr qint64 kMaxRecordBytes = 65'536;

    // `claudeHome` in the file system's bytes; `procRoot` is where the process table is mounted.
    static ClaudeRunningSessions read(const QByteArray& claudeHome, const QByteArray& procRoot = "/proc");

    // Whether the records tell: the folder is there, was read whole, and every record of a process
    // that is alive names its session. When they do not, every session counts as possibly held.
    bool isKnown() const { return m_known; }
    // Whether a running process may hold the session (sanitised identifier).
    bool mayHold(const QString& sessionID) const { return !m_known || m_held.contains(sessionID); }
    // Whether the session's process is known to be gone without tidying up: its record is still
    // there, and no running process holds the session.
    bool wasLeftBehind(const QString& sessionID) const { return m_leftBehind.contains(sessionID) && !mayHold(sessionID); }

private:
    bool m_known = false;
    QSet<QString> m_held;
    QSet<QString> m_leftBehind;
};

} // namespace velmora
