#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora {

// What a session-state reader knows of the turns that ran in the app-server we started, for one
// Codex state database.
struct CodexServerTurns {
    // Threads the server reported running.
    QSet<QString> running;
    // Threads whose turn ended with the server that ran it, each with the rollout byte offset read
    // up to when that was found: only a task event written after it counts.
    QHash<QString, std::uint64_t> ended;

    bool operator==(const CodexServerTurns&) const = default;
};

// Keeps the server turns of each Codex state database in a file of ours across runs of the
// program. The app-server we start never outlives the program (and one left over is stopped before
// the next starts), so a turn it was running when the program was killed has ended, though its
// rollout still ends with the turn's start; the next run reads that here.
//
// Shared by the copies of a reader and the readers of later connections; safe to use from any
// thread. The file is read once, at the first question, and replaced atomically when what it holds
// changes. A file that cannot be read counts as empty; a failed write leaves the old one.
class CodexServerTurnMemory {
public:
    // Largest file that is read.
    static constexpr qint64 kByteLimit = 4 * 1024 * 1024;

    explicit CodexServerTurnMemory(QString path);

    // "codex-server-turns.json" in the program's support folder.
    static QString standardPath();

    const QString& path() const { return m_path; }

    CodexServerTurns turns(const QString& stateDatabasePath);

    // Stores what a reader knows of the threads `listed` (those it was just asked about, and those
    // whose ended turn it keeps while they are not listed); other threads stay as they are.
    void remember(const QString& stateDatabasePath, const QSet<QString>& listed, const CodexServerTurns& turns);

private:
    void loadLocked();
    void saveLocked();

    QString m_path;
    std::mutex m_mutex;
    bool m_loaded = false;
    QHash<QString, CodexServerTurns> m_databases;
};

} // namespace velmora
