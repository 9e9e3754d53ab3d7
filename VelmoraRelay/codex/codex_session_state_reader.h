#pragma once

#include "VelmoraRelay/codex/codex_rollout_lifecycle.h"
#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/codex/codex_server_turn_memory.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;

namespace velmora {

// Reads the Codex home's session state: the SQLite database "state_5.sqlite" (table `threads`),
// the global state file ".codex-global-state.json" (pinned threads) and the rollout files the
// database names. Never writes them and reports no errors: whatever cannot be read narrows the
// answer. A value: every copy keeps its own rollout cursors. Every call blocks while it reads and
// opens (and closes) its own read-only database handle.
class CodexSessionStateReader {
public:
    struct WorktreeTitles {
        // Titles of the worktree's threads (archived ones included) in id order, at most 8.
        QStringList titles;
        // Number of the worktree's threads, archived ones included.
        int count = 0;
        // Non-archived threads whose rollout's latest task event started a turn; absent when the
        // database lacks the columns to tell.
        std::optional<int> activeTaskCount;

        bool operator==(const WorktreeTitles&) const = default;
    };

    // Largest global state file that is read.
    static constexpr qint64 kGlobalStateByteLimit = 32 * 1024 * 1024;

    // `codexHome` is the folder's path; the two file paths are joined to it.
    explicit CodexSessionStateReader(const QString& codexHome);

    QString stateDatabasePath() const { return m_stateDatabasePath; }
    QString globalStatePath() const { return m_globalStatePath; }
    const QHash<QString, CodexRolloutLifecycleCursor>& lifecycleCursors() const { return m_lifecycleCursors; }

    // For each requested worktree (absolute, links resolved, standardized): titles, thread count and
    // running count. None when the database cannot answer, stepping fails, or `isCancelled` (asked
    // before each row) says stop.
    std::optional<QMap<QString, WorktreeTitles>> threadTitles(const QSet<QString>& worktreePaths,
                                                              const CancellationCheck& isCancelled = {}) const;

    // The pinned threads in pinned order, at most `limit`, skipping archived ones and those of
    // another source than "cli", "vscode" or "appServer".
    QList<CodexRuntimeThread> pinnedThreads(int limit) const;

    // The pinned thread ids in display order; none when the global state gives no pinned list.
    std::optional<QStringList> pinnedThreadIDs() const;

    // The given threads, same order, with not-loaded threads that run according to their rollout
    // file marked "active". Advances (and prunes) this reader's cursors.
    //
    // A thread the app-server reported running ("active") that a later listing gives as not loaded
    // lost its turn with the server that ran it (a server that is running a turn keeps the thread
    // loaded): the turn's start in its rollout no longer counts, only a task event written after
    // that listing does.
    QList<CodexRuntimeThread> lifecycleStates(const QList<CodexRuntimeThread>& threads,
                                              const CancellationCheck& isCancelled = {});

    // Takes over what `earlier` (a reader of an earlier connection to the same Codex home) knows
    // of the turns its app-server ran, so that a turn that ended with that server is not taken for
    // running by its rollout under the next one.
    void carryServerTurns(const CodexSessionStateReader& earlier);
    // Keeps what this reader knows of the app-server's turns in `memory` as it changes, and starts
    // from what an earlier run of the program left there (at the first `lifecycleStates`): a turn
    // that was running when the program and its app-server were killed has ended with them.
    void rememberServerTurnsIn(std::shared_ptr<CodexServerTurnMemory> memory);
    // Threads the app-server reported running, and threads whose turn ended with their server.
    const QSet<QString>& serverRunThreads() const { return m_serverRunThreads; }
    const QSet<QString>& endedTurnThreads() const { return m_endedTurnThreads; }

    // The newest final answer of each thread that has one, from its rollout file.
    QHash<QString, CodexFinalResponse> finalResponses(const QStringList& threadIDs, std::uint64_t tailByteBudget,
                                                      bool readsWholeFile,
                                                      const CancellationCheck& isCancelled = {}) const;

    // Rollout file path of each thread that has one.
    QHash<QString, QString> rolloutPaths(const QStringList& threadIDs) const;

    // Opens the state database read-only for one operation; null when it cannot be opened, or when
    // it (or a log file of SQLite's next to it) is not a regular file: a FIFO, a folder or a link
    // there is refused without blocking. The caller closes it with sqlite3_close.
    sqlite3* openDatabase() const;
    static bool threadsTableHasCwdColumn(sqlite3* database);

private:
    void restoreServerTurns();
    void saveServerTurns(const QSet<QString>& listed) const;

    QString m_stateDatabasePath;
    QString m_globalStatePath;
    QHash<QString, CodexRolloutLifecycleCursor> m_lifecycleCursors;
    QSet<QString> m_serverRunThreads;
    // Their cursors are kept while they are not listed.
    QSet<QString> m_endedTurnThreads;
    std::shared_ptr<CodexServerTurnMemory> m_serverTurnMemory;
    bool m_restoredServerTurns = false;
};

} // namespace velmora
