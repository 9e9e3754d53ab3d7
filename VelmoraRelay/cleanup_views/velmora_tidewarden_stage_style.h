#pragma once

// How the clean-up page names and colours its four stages, the user's worktree categories and the
// clean-up tool's word in texts that come from the scan.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QColor>
#include <QList>
#include <QString>

namespace velmora {

namespace velmora_tidewarden_stage {

// "Inspect", "Work in progress", "Land or close", "Remove worktree": the same in every language.
QString bucketTitle(VelmoraTidewardenStage stage);
// Orange, blue, purple, green at full opacity.
QColor accentColor(VelmoraTidewardenStage stage);
// The one-line description under the stage title.
QString summary(VelmoraTidewardenStage stage);
// The stage's position, "1" for decide to "4" for retire.
QString nodeNumeral(VelmoraTidewardenStage stage);
// The bucket title in upper case, as the stage header shows it.
QString headerTitle(VelmoraTidewardenStage stage);

} // namespace velmora_tidewarden_stage

namespace velmora_worktree_category {

const QList<VelmoraWorktreeCategory>& allCases();
// "No category", "Still working", "Ready to commit", shown as they stand.
QString name(VelmoraWorktreeCategory category);

// The marker of a category: a symbol drawn over an optional filled circle.
struct Marker {
    QString symbol;
    double symbolSize = 16;
    bool symbolIsBold = false;
    QColor symbolColor;
    // Transparent when the marker has no circle.
    QColor circleColor;

    friend bool operator==(const Marker&, const Marker&) = default;
};
Marker marker(VelmoraWorktreeCategory category);

} // namespace velmora_worktree_category

// With the Viduza name every "Tidewarden" becomes "Viduza" and then every "tidewarden" becomes
// "viduza" (literal, case-sensitive); with the Tidewarden name the text stays as it is.
QString renamingToolWord(VelmoraWorktreeToolName toolName, const QString& text);

} // namespace velmora
