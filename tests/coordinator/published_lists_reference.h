#pragma once

// The published task list and board worked out the plain way: every provider list concatenated,
// sorted stably in the shared task order and cut, each card built and then the done revisions and
// acknowledged completions applied to copies. What the coordinator publishes must equal it.

#include "VelmoraRelay/coordinator/relay_published_lists.h"
#include "VelmoraRelay/board/velmora_board_snapshot.h"

#include <algorithm>

namespace velmora::testing {

inline QList<CodexTaskSnapshot> referenceTasks(const RelayPublishedLists::TaskInputs& in, qsizetype limit)
{
    QList<CodexTaskSnapshot> merged;
    if (in.pinned) {
        QList<CodexTaskSnapshot> others = in.grok + in.claude + in.activity;
        std::stable_sort(others.begin(), others.end(), &boardTaskPrecedes);
        merged = in.codex + others;
    } else {
        merged = in.codex + in.grok + in.claude + in.activity;
        std::stable_sort(merged.begin(), merged.end(), &boardTaskPrecedes);
    }
    if (merged.size() > limit)
        merged.resize(limit);
    return merged;
}

inline VelmoraBoardSnapshot referenceBoard(const RelayPublishedLists::BoardInputs& in, std::int64_t now)
{
    QList<CodexTaskSnapshot> board = in.codex + in.grok + in.claude + in.activity;
    std::stable_sort(board.begin(), board.end(), &boardTaskPrecedes);
    const bool truncated = in.codexTruncated || board.size() > VelmoraBoardSnapshot::cardLimit;
    if (board.size() > VelmoraBoardSnapshot::cardLimit)
        board.resize(VelmoraBoardSnapshot::cardLimit);
    QList<VelmoraBoardTask> cards;
    for (const CodexTaskSnapshot& t : std::as_const(board))
        cards.append(VelmoraBoardTask{t, false, std::nullopt});
    const VelmoraBoardSnapshot built(cards, now, truncated, in.inventory);
    const VelmoraBoardSnapshot done = built.applyingDoneRevisions(in.doneRevisions);
    return done.applyingAcknowledgedCompletions(in.acknowledgedCompletions);
}

} // namespace velmora::testing
