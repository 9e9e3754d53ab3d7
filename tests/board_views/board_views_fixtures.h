#pragma once

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora::board_views_test {

inline VelmoraBoardTask boardTask(const QString& id, CodexTaskPhase phase, std::int64_t updatedAt,
                                  AgentProvider provider = AgentProvider::codex, const QString& title = {},
                                  std::optional<AgentTaskObservation> observation = std::nullopt, bool isDone = false)
{
    VelmoraBoardTask task;
    task.task.id = id;
    task.task.title = title.isEmpty() ? QStringLiteral("Task ") + id : title;
    task.task.phase = phase;
    task.task.updatedAtEpochSeconds = updatedAt;
    task.task.provider = provider;
    task.task.observation = observation;
    task.isDone = isDone;
    return task;
}

inline AgentTaskObservation observedAt(std::int64_t at) { return {at, at + AgentTaskObservation::freshnessWindowSeconds}; }

inline VelmoraWorktree worktree(const QString& id, std::optional<VelmoraBoardBucket> bucket = std::nullopt,
                                std::optional<std::int64_t> sizeBytes = std::nullopt)
{
    VelmoraWorktree w;
    w.id = id;
    w.name = id;
    w.repository = QStringLiteral("relay");
    w.branch = QStringLiteral("feature/") + id;
    w.location = QStringLiteral("projects/") + id;
    w.sizeBytes = sizeBytes;
    if (bucket)
        w.evidence = VelmoraTidewardenEvidence{*bucket, QStringLiteral("Scanner label"), QStringLiteral("Scanner note")};
    return w;
}

inline VelmoraWorktreeInventory inventory(QList<VelmoraWorktree> worktrees,
                                          VelmoraWorktreeInventory::State state = VelmoraWorktreeInventory::State::ready,
                                          std::int64_t total = 0)
{
    VelmoraWorktreeInventory fields;
    fields.state = state;
    fields.worktrees = std::move(worktrees);
    fields.totalWorktreeCount = total;
    return VelmoraWorktreeInventory::make(fields);
}

} // namespace velmora::board_views_test
