/*
 * Builds board tasks, worktrees and inventories from a few arguments, filling the rest with fixed
 * text, and measures how far two rendered images differ. The builders share no state, so a test
 * can call them in any order.
 */
#pragma once

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace velmora::board_views_test {

inline VelmoraBoardTask boardTask(const QString& id, CodexTaskPhase phase, std::int64_t updatedAt,
                                  AgentProvider provider = AgentProvider::codex, const QString& title = {},
                                  std::optional<AgentTaskObservation> observation = std::nullopt, bool isDone = false)
{
    VelmoraBoardTask task;
    task.task.id = id;
    // A null or empty title falls back to one made from the id: "idle one" becomes "Task idle
    // one".
    task.task.title = title.isEmpty() ? QStringLiteral("Task ") + id : title;
    task.task.phase = phase;
    task.task.updatedAtEpochSeconds = updatedAt;
    task.task.provider = provider;
    task.task.observation = observation;
    task.isDone = isDone;
    return task;
}

// The second time is the first plus the product's own freshness window, so it follows that
// constant if it changes.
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
    // Without a bucket the evidence keeps its default; the label and note are set only along with
    // one.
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
    // The total is not counted from the list: it stays 0 unless the caller passes it.
    fields.totalWorktreeCount = total;
    return VelmoraWorktreeInventory::make(fields);
}

struct Difference {
    int differing = 0;
    int largest = 0;
};

// Pixels whose colour differs by more than `tolerance` in a channel, and the largest difference.
inline Difference compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference difference;
    // One shared format lets images stored differently be compared channel by channel.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    // Only the overlapping area is compared, and a null image gives no differences, so callers
    // check for null and equal sizes first.
    for (int y = 0; y < std::min(left.height(), right.height()); ++y) {
        for (int x = 0; x < std::min(left.width(), right.width()); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // Recorded even within the tolerance: channel gaps of 2, 1, 0 and 0 at tolerance 2
            // give largest 2 and differing 0.
            difference.largest = std::max(difference.largest, channel);
            if (channel > tolerance)
                ++difference.differing;
        }
    }
    return difference;
}

} // namespace velmora::board_views_test
