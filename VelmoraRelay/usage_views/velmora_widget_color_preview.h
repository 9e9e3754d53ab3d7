#pragma once

// The fixed sample data the widget colour settings show their colours on: six tasks, a usage
// snapshot whose week is 68 % used at 43 % of the week, a reset announcement four hours ahead and
// three reset credits, all built for the page's preview time. The same time always gives the same
// data, so the previews stand still while the page is open.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"

#include <QColor>
#include <QList>
#include <QStringView>

#include <cstdint>

namespace velmora::velmora_widget_color_preview {

// The weekly budget preview: 194 points tall, on a dark panel with corners of 20.
inline constexpr double kWeeklyBudgetPreviewHeight = 194;
inline constexpr double kWeeklyBudgetPreviewCornerRadius = 20;
// sRGB (0.071, 0.082, 0.106).
QColor weeklyBudgetPreviewBackground();

// The six sample tasks for `now` (whole epoch seconds), titles in the application language.
QList<CodexTaskSnapshot> sampleTasks(std::int64_t now);
// The content state of the sample tasks and the sample usage.
VelmoraContentState sampleContentState(std::int64_t now);
// One announcement "Sample reset" four hours after `now`, fresh.
CodexResetSignalSnapshot sampleResetSignal(std::int64_t now);
// Three credits granted a day ago, expiring two, four and six days after `now`.
CodexResetCreditsSnapshot sampleResetCredits(std::int64_t now);

// The finish the preview draws: the stored one, or `luminousEdges` when the text names none.
VelmoraWeeklyBudgetBarStyle previewBarStyle(QStringView barStyleRaw);

// The width of one onboarding preview tile: 170 on a horizontally compact display, else 144; and
// the frame of the onboarding preview in its wide arrangement, three tiles and 24 points.
double previewTileWidth(bool horizontallyCompact);
double onboardingPreviewWidth(double tileWidth);

} // namespace velmora::velmora_widget_color_preview
