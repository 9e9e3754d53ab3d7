/*
 * Words the number of chats and the age of the latest change among them; the age is found first,
 * then cut to the largest unit that fits.
 */
#include "VelmoraRelay/widgets/velmora_chat_recency_widget.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <limits>

namespace velmora::velmora_chat_recency {

QString countLabel(qsizetype count)
{
    return count == 1 ? localizedText(u"tracked chat") : localizedText(u"tracked chats");
}

QString footerText(const QList<CodexTaskSnapshot>& presentedTasks, std::int64_t now)
{
    if (presentedTasks.isEmpty())
        return localizedText(u"No chat activity");
    // The lowest value loses to each real time, even one before 1970; the list is not empty here.
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (const CodexTaskSnapshot& task : presentedTasks)
        latest = std::max(latest, task.updatedAtEpochSeconds);
    // A difference beyond 64 bits is the farthest past (or future) there is.
    std::int64_t age = 0;
    // The sign is chosen from the operands because the wrapped difference cannot be trusted: a far
    // future update still reads as now, a far past one in weeks.
    if (__builtin_sub_overflow(now, latest, &age))
        age = now < latest ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const auto count = [](std::int64_t value) { return QString::number(value); };
    // Negative ages end here too. Further down the division drops the rest: 7199 s is 7199 / 3600
    // = 1, "Updated 1h ago".
    if (age <= 59)
        return localizedText(u"Updated now");
    if (age < 3600)
        return localizedFormat(u"Updated %@m ago", {count(age / 60)});
    if (age < 86400)
        return localizedFormat(u"Updated %@h ago", {count(age / 3600)});
    if (age < 604800)
        return localizedFormat(u"Updated %@d ago", {count(age / 86400)});
    return localizedFormat(u"Updated %@w ago", {count(age / 604800)});
}

} // namespace velmora::velmora_chat_recency
