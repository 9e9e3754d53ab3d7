#pragma once

// The texts of the chat recency widget: how many chats are tracked and how long ago the most
// recent of them changed, from the presented roster at the drawn moment.

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace velmora::velmora_chat_recency {

// "tracked chat" for one, else "tracked chats" (looked up).
QString countLabel(qsizetype count);

// "No chat activity" without tasks; otherwise from the latest `updatedAtEpochSeconds` to `now`:
// "Updated now" up to 59 s (and for a latest update after `now`), then "Updated %@m ago",
// "Updated %@h ago", "Updated %@d ago" and "Updated %@w ago", the remainder dropped.
QString footerText(const QList<CodexTaskSnapshot>& presentedTasks, std::int64_t nowEpochSeconds);

} // namespace velmora::velmora_chat_recency
