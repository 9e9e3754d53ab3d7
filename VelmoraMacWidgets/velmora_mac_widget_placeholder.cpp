/*
 * Builds the sample state from a fixed table of tasks and the built-in usage sample. All times
 * derive from the one moment passed in, so the tasks keep the same ages whenever the sample is
 * made.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_placeholder.h"

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"

namespace velmora::velmora_mac_widget_placeholder {

VelmoraContentState widgetPlaceholder(std::int64_t now)
{
    struct Sample {
        const char* id;
        const char16_t* title;
        CodexTaskPhase phase;
        std::int64_t age;
    };
    // The last column is an age in seconds, subtracted from now: with now at 100000, "atlas" is
    // updated at 99910 and "idle" at 13600. The ids stay fixed, while the titles go through
    // localizedText() on each call.
    static constexpr Sample kSamples[] = {
        {"atlas", u"Atlas", CodexTaskPhase::complete, 90},
        {"exports", u"Find exports by month", CodexTaskPhase::complete, 240},
        {"monitoring", u"Check monitoring", CodexTaskPhase::thinking, 420},
        {"micro", u"Codex Micro state access", CodexTaskPhase::thinking, 900},
        {"approval", u"Review release", CodexTaskPhase::requiresInput, 3600},
        {"idle", u"Plan next task", CodexTaskPhase::idle, 86400},
    };
    QList<CodexTaskSnapshot> tasks;
    for (const Sample& sample : kSamples) {
        CodexTaskSnapshot task;
        task.id = QString::fromLatin1(sample.id);
        task.title = localizedText(sample.title);
        task.phase = sample.phase;
        task.updatedAtEpochSeconds = now - sample.age;
        task.provider = AgentProvider::codex;
        task.isCompletionRead = false;
        tasks.append(task);
    }
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = now;
    details.usage = codex_usage_snapshot::sample(now);
    // The same six tasks are passed for both task lists.
    return VelmoraContentState(tasks, tasks, details);
}

} // namespace velmora::velmora_mac_widget_placeholder
