/*
 * Builds made-up usage, tasks, reset news and credits for showing widget colours without real
 * data. Every timestamp is an offset from the caller's `now`, so the functions read no clock and
 * keep no state. The content state combines the task and usage samples, sorting the tasks into the
 * lists a real state carries. Titles and messages are translated on each call and so follow the
 * language in use then.
 */
#include "VelmoraRelay/usage_views/velmora_widget_color_preview.h"

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/checked_math.h"

namespace velmora::velmora_widget_color_preview {

namespace {

const QString kSource = QStringLiteral("Color preview");

// One row of the task table. The title is the untranslated text, looked up when a task is built,
// which lets the table itself be a compile-time constant.
struct SampleTask {
    const char* id;
    const char16_t* title;
    CodexTaskPhase phase;
    // Seconds between the task's last update and `now`; 3600 means updated an hour ago.
    std::int64_t age;
    AgentProvider provider;
};

constexpr SampleTask kTasks[] = {
    {"color-preview-working", u"Working", CodexTaskPhase::thinking, 10, AgentProvider::codex},
    {"color-preview-complete", u"Complete", CodexTaskPhase::complete, 75, AgentProvider::grok},
    {"color-preview-input", u"Needs input", CodexTaskPhase::requiresInput, 300, AgentProvider::codex},
    {"color-preview-claude", u"Working", CodexTaskPhase::thinking, 3600, AgentProvider::claude},
    {"color-preview-idle", u"Idle", CodexTaskPhase::idle, 86400, AgentProvider::codex},
    {"color-preview-error", u"Error", CodexTaskPhase::error, 172800, AgentProvider::grok},
};

// Tells the phases that go to the legacy list from those that make a task an activity candidate.
// Phases not named here, such as requiresInput and error, count as not calm.
bool isCalm(const CodexTaskSnapshot& task)
{
    switch (task.phase) {
    case CodexTaskPhase::idle:
    case CodexTaskPhase::thinking:
    case CodexTaskPhase::complete:
    case CodexTaskPhase::unknown:
        return true;
    default:
        return false;
    }
}

// Starts from the built-in sample for its windows and billing days, then overrides the week so
// that the preview shows fixed shares. The other windows keep the built-in values.
CodexUsageSnapshot sampleUsage(std::int64_t now)
{
    const CodexUsageSnapshot builtIn = codex_usage_snapshot::sample(now);
    CodexUsageSnapshot usage;
    usage.windows = builtIn.windows;
    for (CodexUsageWindow& window : usage.windows) {
        if (window.horizon != CodexUsageHorizon::week)
            continue;
        window.usedFraction = 0.68;
        window.observedElapsedFraction = 0.43;
        // 344735 of the 604800 seconds in 10080 minutes are left, about 57 %, which agrees with
        // the elapsed share of 0.43. Changing one of these three values alone would make the
        // sample contradict itself.
        window.resetAtEpochSeconds = saturatingAdd(now, std::int64_t(344735));
        window.durationMinutes = 10080;
    }
    usage.billingDays = builtIn.billingDays;
    usage.generatedAtEpochSeconds = now;
    usage.isSample = true;
    usage.availability = CodexUsageAvailability::current;
    usage.source = kSource;
    usage.message = localizedText(u"Sample data");
    // Runs after the week was overridden, so its allowance entry also carries 0.68.
    for (const CodexUsageWindow& window : usage.windows)
        usage.allowanceWindows << CodexUsageLimitWindow{window.horizon, window.usedFraction};
    return usage;
}

} // namespace

QColor weeklyBudgetPreviewBackground() { return srgbColor(0.071, 0.082, 0.106); }

QList<CodexTaskSnapshot> sampleTasks(std::int64_t now)
{
    QList<CodexTaskSnapshot> tasks;
    for (const SampleTask& row : kTasks) {
        CodexTaskSnapshot task;
        task.id = QString::fromLatin1(row.id);
        task.title = localizedText(row.title);
        task.phase = row.phase;
        // Saturating arithmetic keeps an extreme `now` from overflowing.
        task.updatedAtEpochSeconds = saturatingSub(now, row.age);
        task.provider = row.provider;
        tasks << task;
    }
    return tasks;
}

VelmoraContentState sampleContentState(std::int64_t now)
{
    const QList<CodexTaskSnapshot> tasks = sampleTasks(now);
    const bool allCalm = std::all_of(tasks.begin(), tasks.end(), isCalm);
    // One task that is not calm is enough to select the activity limit. The table holds two, the
    // input request and the error, so that limit applies to this sample.
    const qsizetype limit = allCalm ? VelmoraContentState::kMaximumRosterTasks
                                    : VelmoraContentState::kMaximumActivityRosterTasks;
    VelmoraContentState state;
    // `first` must not be asked for more than the list holds, hence the minimum.
    state.rosterTasks = tasks.first(std::min(limit, tasks.size()));
    for (const CodexTaskSnapshot& task : state.rosterTasks) {
        if (!isCalm(task))
            state.activityCandidates << task;
    }
    // Filled from the whole task list rather than the cut roster, so a calm task beyond the
    // roster's limit can still appear here. The order of the table is kept.
    for (const CodexTaskSnapshot& task : tasks) {
        if (isCalm(task) && state.legacyTasks.size() < limit)
            state.legacyTasks << task;
    }
    state.agentActivityUnavailable = false;
    state.hasIndependentLegacyRoster = true;
    state.usesCompactTaskEncoding = false;
    state.generatedAtEpochSeconds = now;
    state.usage = sampleUsage(now);
    state.circadianAllowanceEnabled = false;
    return state;
}

CodexResetSignalSnapshot sampleResetSignal(std::int64_t now)
{
    CodexResetAnnouncement announcement;
    announcement.id = QStringLiteral("color-preview");
    announcement.text = localizedText(u"Sample reset");
    announcement.announcedAtEpochSeconds = now;
    announcement.scheduledForEpochSeconds = saturatingAdd(now, std::int64_t(14400));
    CodexResetSignalSnapshot signal;
    signal.announcements << announcement;
    signal.fetchedAtEpochSeconds = now;
    signal.availability = CodexResetSignalAvailability::fresh;
    signal.sourceName = kSource;
    return signal;
}

CodexResetCreditsSnapshot sampleResetCredits(std::int64_t now)
{
    CodexResetCreditsSnapshot credits;
    // Has to equal the number of expiry offsets in the loop below.
    credits.availableCount = 3;
    QList<CodexResetCredit> list;
    for (const std::int64_t expiresIn : {std::int64_t(172800), std::int64_t(345600), std::int64_t(518400)}) {
        CodexResetCredit credit;
        credit.grantedAtEpochSeconds = saturatingSub(now, std::int64_t(86400));
        credit.expiresAtEpochSeconds = saturatingAdd(now, expiresIn);
        list << credit;
    }
    credits.credits = list;
    credits.generatedAtEpochSeconds = now;
    credits.availability = CodexResetCreditsAvailability::current;
    credits.source = kSource;
    return credits;
}

VelmoraWeeklyBudgetBarStyle previewBarStyle(QStringView barStyleRaw)
{
    return velmora_weekly_budget_bar_style::resolved(barStyleRaw);
}

double previewTileWidth(bool horizontallyCompact) { return horizontallyCompact ? 170 : 144; }

// Three tiles of 144 give 456 points, and three of 170 give 534.
double onboardingPreviewWidth(double tileWidth) { return 3 * tileWidth + 24; }

} // namespace velmora::velmora_widget_color_preview
