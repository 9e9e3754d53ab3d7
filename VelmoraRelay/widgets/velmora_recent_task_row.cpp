/*
 * Turns a task snapshot and the caller's clock into plain values for a list row. recentTaskRow
 * first settles whether the status is known at that moment; the glyph, its label and the time text
 * follow from that one answer. readAloudControl alone decides the read-aloud state, and both the
 * row and readAloudRequest go through it, so what is drawn and what a press does agree. Nothing is
 * kept between calls, so a later moment needs a new call.
 */
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QUrl>

namespace velmora {

namespace {

// An absent identifier matches no task, not even one whose own identifier is empty.
bool isTask(const std::optional<QString>& id, const CodexTaskSnapshot& task) { return id && *id == task.id; }

QString glyphSymbol(const CodexTaskSnapshot& task, bool unknownStatus)
{
    // An unknown status outranks the phase: a task last seen complete gets the question mark, not
    // the checkmark.
    if (unknownStatus)
        return QStringLiteral("questionmark.circle");
    switch (task.phase) {
    case CodexTaskPhase::complete: return QStringLiteral("checkmark");
    case CodexTaskPhase::requiresInput: return QStringLiteral("exclamationmark.triangle");
    case CodexTaskPhase::error: return QStringLiteral("xmark.circle");
    case CodexTaskPhase::idle: return QStringLiteral("pause");
    // recentTaskRow does not ask for a symbol while a task is working, because the ring takes its
    // place.
    case CodexTaskPhase::thinking:
    case CodexTaskPhase::unknown: break;
    }
    return QStringLiteral("questionmark.circle");
}

} // namespace

VelmoraReadAloudControl readAloudControl(const CodexTaskSnapshot& task, const VelmoraReadAloudInputs& inputs)
{
    VelmoraReadAloudControl control;
    // The untouched control is hidden and disabled, which readAloudRequest turns into none.
    if (task.provider != AgentProvider::codex || !inputs.hasReadAloudAction)
        return control;
    control.shown = true;
    control.loading = isTask(inputs.speechLoadingTaskID, task);
    control.speaking = isTask(inputs.speechSpeakingTaskID, task);
    // Loading wins over speaking here: if both identifiers name this task, the symbol stays empty
    // and the control stays disabled.
    if (!control.loading)
        control.symbol = control.speaking ? QStringLiteral("stop.fill") : QStringLiteral("speaker.wave.2.fill");
    control.accessibleName = localizedFormat(control.speaking ? u"Stop reading %@" : u"Read %@ aloud", {task.title});
    control.enabled = !control.loading;
    return control;
}

QVariantMap readAloudControlFields(const VelmoraReadAloudControl& control, const QColor& color)
{
    // The keys are a contract with the views that bind them; a renamed key still compiles but
    // leaves its binding without a value.
    return {
        {QStringLiteral("showsReadAloud"), control.shown},
        {QStringLiteral("readAloudLoading"), control.loading},
        {QStringLiteral("readAloudSymbolSource"),
         control.symbol.isEmpty() ? QUrl() : velmora_symbol_image::url(control.symbol, color)},
        {QStringLiteral("showsReadAloudSymbol"), control.shown && !control.loading},
        {QStringLiteral("readAloudAccessibleName"), control.accessibleName},
        {QStringLiteral("readAloudEnabled"), control.enabled},
    };
}

QString taskRowObjectName(QStringView prefix, const QString& taskID)
{
    QString part = taskID;
    // Works on single UTF-16 units of a copy: "a/b.c" becomes "a_b_c", and a character stored as a
    // surrogate pair becomes two underscores. Different identifiers can give the same name, so it
    // cannot be turned back into one.
    for (QChar& c : part) {
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    }
    return prefix.toString() + part;
}

VelmoraReadAloudRequest readAloudRequest(const CodexTaskSnapshot& task, const VelmoraReadAloudInputs& inputs)
{
    // Worked out again from the inputs, so a press that arrives while the reply is loading asks
    // for nothing.
    const VelmoraReadAloudControl control = readAloudControl(task, inputs);
    if (!control.shown || !control.enabled)
        return VelmoraReadAloudRequest::none;
    return control.speaking ? VelmoraReadAloudRequest::stop : VelmoraReadAloudRequest::read;
}

QString taskRowAccessibleName(const CodexTaskSnapshot& task, const QString& shownPreview, std::int64_t nowEpochSeconds)
{
    // Title and preview share one argument, so the format keeps its five places with or without a
    // preview. The phase is the stored one even when the status is unknown, hence "last observed".
    return localizedFormat(u"%@, %@, %@, last observed %@, updated %@",
                           {agent_provider::displayName(task.provider),
                            shownPreview.isEmpty() ? task.title : task.title + QStringLiteral(", ") + shownPreview,
                            task.statusText(nowEpochSeconds), codex_task_phase::displayName(task.phase),
                            compactAgeText(task.updatedAtEpochSeconds, nowEpochSeconds)});
}

QString liveTimerText(std::int64_t startEpochSeconds, std::int64_t nowEpochSeconds)
{
    return elapsedClockText(startEpochSeconds, nowEpochSeconds);
}

VelmoraRecentTaskRow recentTaskRow(const CodexTaskSnapshot& task, const VelmoraRecentTaskRowInputs& inputs)
{
    const std::int64_t now = inputs.nowEpochSeconds;
    const bool unknownStatus = task.isStatusUnknown(now);
    VelmoraRecentTaskRow row;
    row.taskID = task.id;
    row.title = task.title;
    // A thinking task whose status is unknown does not count as working: it gets the question mark
    // and no timer.
    row.isWorking = !unknownStatus && task.phase == CodexTaskPhase::thinking;
    row.showsWorkingRing = row.isWorking;
    if (!row.isWorking)
        row.glyphSymbol = glyphSymbol(task, unknownStatus);
    row.glyphAccessibleName = codex_task_phase::displayName(unknownStatus ? CodexTaskPhase::unknown : task.phase);

    if (row.isWorking) {
        // A working task shows its timer whatever the surface says about ages, but only from a
        // start that is known and not in the future.
        const std::optional<std::int64_t> start = task.startedAtEpochSeconds;
        // A missing, zero, negative or future start leaves the time kind at none. With now at
        // 1000, a start of 940 is used and one of 1001 is not.
        if (start && *start > 0 && *start <= now) {
            row.timerStartEpochSeconds = *start;
            // The reference freezes the text: start 940 and reference 970 give the clock for 30
            // seconds, even when now is 1000.
            if (inputs.timerReferenceEpochSeconds) {
                row.timeKind = VelmoraRecentTaskRow::TimeKind::fixed;
                row.timeText = elapsedClockText(*start, *inputs.timerReferenceEpochSeconds);
            } else {
                // The text holds only for this moment; the start set above lets the timer be
                // advanced from it.
                row.timeKind = VelmoraRecentTaskRow::TimeKind::liveTimer;
                row.timeText = liveTimerText(*start, now);
            }
        }
    } else if (inputs.showsElapsedTime) {
        row.timeKind = VelmoraRecentTaskRow::TimeKind::fixed;
        row.timeText = unknownStatus || task.phase == CodexTaskPhase::unknown ? localizedText(u"Unknown")
                                                                            : compactAgeText(task.updatedAtEpochSeconds, now);
    }

    row.replyPreview = task.visibleReplyPreview(now).value_or(QString());
    row.providerName = agent_provider::displayName(task.provider);
    row.providerMonogram = agent_provider::monogram(task.provider);
    row.readAloud = readAloudControl(task, inputs.readAloud);
    return row;
}

} // namespace velmora
