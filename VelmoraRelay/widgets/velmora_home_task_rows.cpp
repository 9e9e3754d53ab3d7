/*
 * Works out the task list as plain data in two steps that share only their inputs: the sizes the
 * rows are laid out with, and the texts, colours and control of each row. Sizes come from the
 * style or, without one, from the compact flag. Rows keep the order of the state's presented
 * roster, cut to the maximum. Nothing is kept between calls, and the moment is the one in the
 * inputs, not a clock's.
 */
#include "VelmoraRelay/widgets/velmora_home_task_rows.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <algorithm>

namespace velmora {

VelmoraHomeTaskRowsMetrics homeTaskRowsMetrics(const VelmoraHomeTaskRowsInputs& inputs)
{
    VelmoraHomeTaskRowsMetrics m;
    const std::optional<VelmoraHomeTaskRowsStyle>& style = inputs.style;
    if (style) {
        m.fontSize = std::max(style->fontSize, 11.0);
        // The reply text stays at 11 until the style's font passes 12.5: a font of 12 gives 10.56,
        // raised to 11, while 14 gives 12.32.
        m.replyFontSize = std::max(0.88 * style->fontSize, 11.0);
        m.rowSpacing = style->rowSpacing;
        m.dotDiameter = style->dotDiameter;
        m.horizontalSpacing = style->horizontalSpacing;
        m.controlSide = style->fontSize > 11 ? std::max(style->speechControlDiameter, 1.6 * style->fontSize)
                                             : std::max(style->speechControlDiameter, 17.6);
    } else {
        m.rowSpacing = inputs.compact ? 4 : 8;
        m.dotDiameter = inputs.compact ? 6 : 8;
        m.horizontalSpacing = inputs.compact ? 6 : 8;
        m.controlSide = inputs.compact ? 18 : 22;
    }
    if (inputs.showsReplyPreviews) {
        // The dot is centred on the title's first line; without a style the line is that of an
        // 11 point caption and the dot taken as 6 across, whatever the default draws.
        const double line = style && style->fontSize >= 11 ? 1.3 * style->fontSize : 14.3;
        // With a style font of 14 and a dot of 8, the line is 18.2, so the dot gets 5.1 above it
        // and the 13 point badge 2.6. A dot taller than the line gets 0, not a negative padding.
        const double dot = style ? style->dotDiameter : 6;
        m.dotTopPadding = std::max((line - dot) / 2, 0.0);
        const double font = style ? std::max(style->fontSize, 11.0) : 11;
        m.badgeTopPadding = std::max((1.3 * font - 13) / 2, 0.0);
    }
    return m;
}

VelmoraHomeTaskRowsContent homeTaskRows(const VelmoraContentState& state, const VelmoraHomeTaskRowsInputs& inputs)
{
    const std::int64_t now = inputs.nowEpochSeconds;
    const QList<CodexTaskSnapshot> tasks = state.presentedRosterTasks(now);
    VelmoraHomeTaskRowsContent content;
    if (tasks.isEmpty()) {
        content.isWaiting = true;
        content.waitingText = localizedText(u"Waiting for tasks");
        return content;
    }
    // A negative maximum counts as 0 and one beyond the roster as its size, so the index below
    // stays in range.
    const qsizetype shown = std::clamp<qsizetype>(inputs.maximumTasks, 0, tasks.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const CodexTaskSnapshot& task = tasks.at(i);
        VelmoraHomeTaskRow row;
        row.taskID = task.id;
        row.title = task.title;
        if (inputs.showsReplyPreviews)
            row.replyPreview = task.visibleReplyPreview(now).value_or(QString());
        row.dotColor = taskStatusColor(task, now);
        row.providerMonogram = agent_provider::monogram(task.provider);
        const QString age = compactAgeText(task.updatedAtEpochSeconds, now);
        if (inputs.showsElapsedTime)
            row.ageText = task.isStatusUnknown(now) ? localizedText(u"Unknown") : age;
        row.hasControlSlot = inputs.readAloud.hasReadAloudAction;
        row.readAloud = readAloudControl(task, inputs.readAloud);
        row.accessibleName = taskRowAccessibleName(task, row.replyPreview, now);
        content.rows << row;
    }
    // Nine tasks with a maximum of 6 give "+3 more".
    if (inputs.showsRemainder && tasks.size() > shown)
        content.remainderText = localizedFormat(u"+%@ more", {QString::number(tasks.size() - shown)});
    return content;
}

} // namespace velmora
