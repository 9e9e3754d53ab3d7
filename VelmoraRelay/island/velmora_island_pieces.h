#pragma once

// What the island previews draw, computed from the content state, the island preferences and the
// surface variant: which small view stands in each compact element, the sides' insets and widths,
// when the constrained content shows a pair, the expanded and lock-screen frames with their
// labels, the beacon rings' dots, the beacon time cells, the task rows, the headline colour and
// the compact counter. Pure functions of their arguments; the preview model turns them into maps.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/widgets/velmora_beacon_layouts.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velmora {

// The small views a compact element can be.
enum class VelmoraIslandPieceKind {
    empty,
    // The compact leading and trailing usage views of `usageVariant`'s catalog entry.
    usageLeading,
    usageTrailing,
    // The 28-point beacon ring.
    beaconRing,
    // The compact counter at 16 points, bold, monospaced digits.
    counter,
    // The orbit budget's leading usage view scaled by 7/6 in a 28-point frame.
    orbitBudget,
    beaconTime,
    // A cyan symbol (`symbolName`).
    symbol,
    // The compact trailing summary of the variant.
    summaryTrailing,
    recentTasksGlyph,
    // The plain count of presented tasks in the headline colour.
    taskCount,
};
QString rawValue(VelmoraIslandPieceKind kind);

struct VelmoraIslandPiece {
    VelmoraIslandPieceKind kind = VelmoraIslandPieceKind::empty;
    // The legacy variant whose catalog entry the usage views show.
    std::optional<VelmoraVariant> usageVariant;
    QString symbolName;
    bool showsStaleIndicator = false;
    bool operator==(const VelmoraIslandPiece&) const = default;
};

enum class VelmoraConstrainedPresentation { minimal, reducedCompact };

// The surface the expanded island and the lock screen draw for a variant.
enum class VelmoraIslandSurfaceContent {
    // The dashboard entry's home widget at medium size.
    chatTimes,
    // The beacon glyph surface, animating.
    beaconGlyph,
    beaconTimes,
    // The usage surface of the variant in the island or lock-screen placement.
    usage,
    // The variant's home widget at medium size (expanded) or its lock-screen summary.
    homeWidget,
    // The header row over the task list (lock screen only).
    taskSummary,
    nothing,
};
QString rawValue(VelmoraIslandSurfaceContent content);

// The expanded preview's frame for the shown variant, in points.
struct VelmoraExpandedFrame {
    VelmoraIslandSurfaceContent content = VelmoraIslandSurfaceContent::nothing;
    double horizontalPadding = 0;
    double topPadding = 0;
    double bottomPadding = 0;
    // The surface's own height when the layout fixes it (beacon glyph 104 inside the panel).
    std::optional<double> surfaceHeight;
    double minimumHeight = 0;
    // Absent: unbounded.
    std::optional<double> maximumHeight;
    QString accessibleName;
    bool operator==(const VelmoraExpandedFrame&) const = default;
};

struct VelmoraLockScreenFrame {
    VelmoraIslandSurfaceContent content = VelmoraIslandSurfaceContent::nothing;
    double padding = 0;
    std::optional<double> surfaceHeight;
    double minimumHeight = 148;
    QColor background;
    QString accessibleName;
    bool operator==(const VelmoraLockScreenFrame&) const = default;
};

struct VelmoraIslandTaskRow {
    QString id;
    QString title;
    QColor dotColor;
    AgentProvider provider = AgentProvider::codex;
    bool showsActivityUnknown = false;
    QString ageText;
    QString accessibleName;
    bool operator==(const VelmoraIslandTaskRow&) const = default;
};

struct VelmoraIslandTaskList {
    bool showsUnavailable = false;
    bool showsWaitingRow = false;
    QList<VelmoraIslandTaskRow> rows;
    bool operator==(const VelmoraIslandTaskList&) const = default;
};

struct VelmoraBeaconTimeCell {
    QString text;
    bool isEmpty = true;
    QString accessibleName;
    bool operator==(const VelmoraBeaconTimeCell&) const = default;
};

namespace velmora_island {

inline constexpr double kCompactWidth = 188;
inline constexpr double kCompactSideMaximumWidth = 187.0 / 3.0;
inline constexpr double kSmallRingDiameter = 28;
inline constexpr double kMinimalDiameter = 44;

// ---- colours ----

// The provider's accent colour (Claude's own orange-red, the others system colours).
QColor accentColor(AgentProvider provider);
// sRGB (0.388, 0.416, 0.459): statuses that can no longer be trusted.
const QColor& statusGrey();
// The colour of the state's dominant status at the clock's `nowEpochSeconds`.
QColor headlineColor(const VelmoraContentState& state, std::int64_t nowEpochSeconds);

// ---- the timeline's pinned state ----

// The state drawn at a timeline entry: its presentation time fixed at the effective time of the
// entry, the floor cleared.
VelmoraContentState pinned(const VelmoraContentState& state, std::int64_t entryEpochSeconds);
// The compact counter's number of a pinned state: the headline status's count, else the number of
// statuses not known at the presentation time.
std::int64_t counterNumber(const VelmoraContentState& pinnedState);

// ---- compact elements ----

// The complication view's choice for a selection on a side of a variant's island.
VelmoraIslandPiece complicationPiece(VelmoraIslandPreferences::Complication selection,
                                     VelmoraIslandPreferences::Side side, VelmoraVariant variant);
// A compact element's content: `automatic` resolved for the activity variants first.
VelmoraIslandPiece elementPiece(VelmoraIslandPreferences::Complication selection, VelmoraIslandPreferences::Side side,
                                VelmoraVariant variant);
// The inset on a compact side's outer edge.
double sideInset(VelmoraIslandPreferences::Complication selection, VelmoraIslandPreferences::Side side,
                 VelmoraVariant variant);
// A compact region's width for its element's ideal width: rounded up, at least 6.
double regionWidth(double idealWidth);
// The element's left edge inside its region: flush with the region's outer edge.
double regionContentX(VelmoraIslandPreferences::Side side, double regionWidth, double contentWidth);
// Whether the constrained content offers both elements side by side.
bool showsElementPair(const VelmoraIslandPreferences& preferences, VelmoraConstrainedPresentation presentation);
// The preferences a preview draws: its own, else the state's, else the standard ones.
VelmoraIslandPreferences effectivePreferences(const std::optional<VelmoraIslandPreferences>& own,
                                              const VelmoraContentState& state);

// ---- labels ----

QString compactPreviewLabel(const VelmoraContentState& state, std::int64_t nowEpochSeconds);
QString minimalPreviewLabel(const VelmoraIslandPreferences& preferences);
QString taskCountLabel(std::int64_t count);
// The beacon time complication: the narrow age of the latest update ("—" without a task) and its
// spoken label.
QString beaconTimeText(const VelmoraContentState& pinnedState, std::int64_t nowEpochSeconds);
QString beaconTimeLabel(const VelmoraContentState& pinnedState, std::int64_t nowEpochSeconds);
// The small ring's label ("All quiet", ...) and the large ring's ("Six task status beacons, %@").
QString smallRingLabel(const VelmoraContentState& pinnedState);
QString largeRingLabel(const VelmoraContentState& pinnedState);

// ---- beacon rings and the time grid ----

// The small ring's six dots inside its 28-point square: 5 points across, at fixed offsets from the
// centre, in the slot phases' colours (faint for empty and untrusted slots).
std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> smallRingDots(const VelmoraContentState& pinnedState);
std::array<VelmoraBeaconTimeCell, VelmoraContentState::kTaskSlotCount> timeCells(const VelmoraContentState& pinnedState);
QString cellAccessibilityLabel(const std::optional<CodexTaskSnapshot>& task, int index, std::int64_t atEpochSeconds);

// ---- task list ----

VelmoraIslandTaskList taskList(const VelmoraContentState& pinnedState, int maximumTasks);
// One row evaluated at `atEpochSeconds`.
VelmoraIslandTaskRow taskRow(const CodexTaskSnapshot& task, std::int64_t atEpochSeconds);

// ---- expanded island and lock screen ----

// The variant the expanded preview shows: the chosen expanded surface's when the island can show
// it, else `variant`.
VelmoraVariant expandedVariant(const VelmoraIslandPreferences& preferences, VelmoraVariant variant);
// `paceLanesHeight`: the pace lanes' preview height for the state.
VelmoraExpandedFrame expandedFrame(VelmoraVariant shownVariant, const VelmoraContentState& state,
                                   std::int64_t nowEpochSeconds, double paceLanesHeight);
VelmoraLockScreenFrame lockScreenFrame(VelmoraVariant variant);

} // namespace velmora_island

} // namespace velmora
