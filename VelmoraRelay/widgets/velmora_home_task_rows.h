#pragma once

// The task list the larger beacon-times widgets draw beside their ring: one line per task with a
// glowing status dot, the provider badge, the title (and, when asked, the reply preview), the age
// and, when the host reads replies aloud, the read-aloud control. The caller chooses how many
// tasks, whether the list is compact and, optionally, a style that sets every size; without one the
// list uses the caption text styles. These are the list's rules; the widget views draw them.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraHomeTaskRowsStyle {
    double fontSize = 11;
    double rowSpacing = 8;
    double dotDiameter = 8;
    double horizontalSpacing = 8;
    double speechControlDiameter = 22;

    friend bool operator==(const VelmoraHomeTaskRowsStyle&, const VelmoraHomeTaskRowsStyle&) = default;
};

struct VelmoraHomeTaskRowsInputs {
    std::int64_t nowEpochSeconds = 0;
    int maximumTasks = 6;
    bool compact = false;
    std::optional<VelmoraHomeTaskRowsStyle> style;
    bool showsRemainder = false;
    bool showsElapsedTime = true;
    bool showsReplyPreviews = false;
    VelmoraReadAloudInputs readAloud;
};

// The sizes the list lays its rows out with.
struct VelmoraHomeTaskRowsMetrics {
    // The style's font size (at least 11), or none for the caption styles.
    std::optional<double> fontSize;
    double replyFontSize = 11;
    double rowSpacing = 8;
    double dotDiameter = 8;
    double horizontalSpacing = 8;
    double controlSide = 22;
    // Top paddings of the dot and the badge; 0 unless previews are shown.
    double dotTopPadding = 0;
    double badgeTopPadding = 0;

    friend bool operator==(const VelmoraHomeTaskRowsMetrics&, const VelmoraHomeTaskRowsMetrics&) = default;
};

VelmoraHomeTaskRowsMetrics homeTaskRowsMetrics(const VelmoraHomeTaskRowsInputs& inputs);

struct VelmoraHomeTaskRow {
    QString taskID;
    QString title;
    // The reply preview visible at now, when previews are shown; empty otherwise.
    QString replyPreview;
    QColor dotColor;
    QString providerMonogram;
    // "Unknown" or the compact age; empty when ages are not shown.
    QString ageText;
    // The host reads aloud: a Codex row has its control, any other row an empty square.
    bool hasControlSlot = false;
    VelmoraReadAloudControl readAloud;
    // "%@, %@, %@, last observed %@, updated %@".
    QString accessibleName;

    friend bool operator==(const VelmoraHomeTaskRow&, const VelmoraHomeTaskRow&) = default;
};

struct VelmoraHomeTaskRowsContent {
    // No presented task: the white dot and "Waiting for tasks".
    bool isWaiting = false;
    QString waitingText;
    QList<VelmoraHomeTaskRow> rows;
    // "+%@ more" when the remainder is shown and tasks were left out; empty otherwise.
    QString remainderText;
};

VelmoraHomeTaskRowsContent homeTaskRows(const VelmoraContentState& state, const VelmoraHomeTaskRowsInputs& inputs);

} // namespace velmora
