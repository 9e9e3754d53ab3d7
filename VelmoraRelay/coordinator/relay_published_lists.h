#pragma once

// The coordinator's published task list and board worked out from the providers' task lists. Each
// provider's list is sorted into the shared task order once when it changes and the sorted lists
// are merged; a list or board whose inputs did not change since the last time is not worked out
// again. Worktree identifiers of task folders are kept per folder.

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class RelayPublishedLists {
public:
    // The shared task order: newest update first, then provider order, then id.
    using Order = bool (*)(const CodexTaskSnapshot&, const CodexTaskSnapshot&);

    struct TaskInputs {
        // In the order the pinned threads were pinned in when `pinned`.
        QList<CodexTaskSnapshot> codex;
        QList<CodexTaskSnapshot> grok;
        QList<CodexTaskSnapshot> claude;
        QList<CodexTaskSnapshot> activity;
        bool pinned = false;
        friend bool operator==(const TaskInputs&, const TaskInputs&) = default;
    };

    struct BoardInputs {
        QList<CodexTaskSnapshot> codex;
        QList<CodexTaskSnapshot> grok;
        QList<CodexTaskSnapshot> claude;
        QList<CodexTaskSnapshot> activity;
        bool codexTruncated = false;
        VelmoraWorktreeInventory inventory;
        QHash<QString, std::int64_t> doneRevisions;
        QHash<QString, std::int64_t> acknowledgedCompletions;
        friend bool operator==(const BoardInputs&, const BoardInputs&) = default;
    };

    explicit RelayPublishedLists(Order order) : m_order(order) { }

    // Every provider's tasks in the shared order (pinned Codex threads first, in their own order),
    // at most `limit` of them.
    const QList<CodexTaskSnapshot>& tasks(const TaskInputs& inputs, qsizetype limit);
    // The same merge of the legacy-roster providers' tasks alone (the inputs' activity tasks left
    // out), as the last `tasks` call worked it out: the list older readers see beside the roster.
    const QList<CodexTaskSnapshot>& legacyTasks() const { return m_legacyTasks; }

    // The board of the inputs generated at `now`: the tasks in the shared order, at most the card
    // limit, truncated when Codex's listing was or more tasks were given, with the done revisions
    // and acknowledged completions applied. None when the inputs are those of the last board.
    std::optional<VelmoraBoardSnapshot> board(const BoardInputs& inputs, std::int64_t nowEpochSeconds);

    // The worktree identifier of a task folder, worked out by `identify` once per folder.
    std::optional<QString> worktreeID(const QString& folder,
                                      const std::function<std::optional<QString>(const QString&)>& identify);

private:
    // One provider's list in the shared order, sorted again only when the list changes.
    struct Sorted {
        QList<CodexTaskSnapshot> source;
        QList<CodexTaskSnapshot> sorted;
        bool isSet = false;
    };
    const QList<CodexTaskSnapshot>& sorted(Sorted& slot, const QList<CodexTaskSnapshot>& list) const;
    // The sorted lists merged stably (a tie goes to the earlier list), at most `limit` tasks.
    QList<CodexTaskSnapshot> merged(std::initializer_list<const QList<CodexTaskSnapshot>*> lists, qsizetype limit) const;

    Order m_order;
    std::optional<TaskInputs> m_taskInputs;
    qsizetype m_taskLimit = 0;
    QList<CodexTaskSnapshot> m_tasks;
    QList<CodexTaskSnapshot> m_legacyTasks;
    std::optional<BoardInputs> m_boardInputs;
    // Codex's thread list, Codex's board listing, Grok, Claude and activity tasks.
    std::array<Sorted, 5> m_slots;
    QHash<QString, std::optional<QString>> m_worktreeIDs;
};

} // namespace velmora
