/*
 * Decides what the Dynamic Island and Lock Screen previews show: which piece goes on each side,
 * its inset and width, the dots, rows and spoken labels, and the frame around the larger surfaces.
 * These are free functions that work from their arguments. Those taking a state named p, apart
 * from the beacon time pair, read the time out of it, so a caller first passes the state through
 * pinned() to make them agree on one instant. For the compact island, elementPiece() settles the
 * automatic cases and leaves the rest to complicationPiece(); for the expanded one,
 * expandedVariant() picks the variant that expandedFrame() then sizes.
 */
#include "VelmoraRelay/island/velmora_island_pieces.h"

#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <algorithm>
#include <cmath>

namespace velmora {

using Complication = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;

// Without a default case, compilers can warn when a new kind has no name here. A value outside the
// enum gives an empty string.
QString rawValue(VelmoraIslandPieceKind kind)
{
    switch (kind) {
    case VelmoraIslandPieceKind::empty: return QStringLiteral("empty");
    case VelmoraIslandPieceKind::usageLeading: return QStringLiteral("usageLeading");
    case VelmoraIslandPieceKind::usageTrailing: return QStringLiteral("usageTrailing");
    case VelmoraIslandPieceKind::beaconRing: return QStringLiteral("beaconRing");
    case VelmoraIslandPieceKind::counter: return QStringLiteral("counter");
    case VelmoraIslandPieceKind::orbitBudget: return QStringLiteral("orbitBudget");
    case VelmoraIslandPieceKind::beaconTime: return QStringLiteral("beaconTime");
    case VelmoraIslandPieceKind::symbol: return QStringLiteral("symbol");
    case VelmoraIslandPieceKind::summaryTrailing: return QStringLiteral("summaryTrailing");
    case VelmoraIslandPieceKind::recentTasksGlyph: return QStringLiteral("recentTasksGlyph");
    case VelmoraIslandPieceKind::taskCount: return QStringLiteral("taskCount");
    }
    return {};
}

QString rawValue(VelmoraIslandSurfaceContent content)
{
    switch (content) {
    case VelmoraIslandSurfaceContent::chatTimes: return QStringLiteral("chatTimes");
    case VelmoraIslandSurfaceContent::beaconGlyph: return QStringLiteral("beaconGlyph");
    case VelmoraIslandSurfaceContent::beaconTimes: return QStringLiteral("beaconTimes");
    case VelmoraIslandSurfaceContent::usage: return QStringLiteral("usage");
    case VelmoraIslandSurfaceContent::homeWidget: return QStringLiteral("homeWidget");
    case VelmoraIslandSurfaceContent::taskSummary: return QStringLiteral("taskSummary");
    case VelmoraIslandSurfaceContent::nothing: return QStringLiteral("nothing");
    }
    return {};
}

namespace velmora_island {

namespace {

// Membership here steers the automatic pieces, the insets and both frame functions. A new variant
// counts as not being a usage one until it is listed.
bool isUsageVariant(VelmoraVariant v)
{
    switch (v) {
    case VelmoraVariant::paceLanes:
    case VelmoraVariant::runwayCurve:
    case VelmoraVariant::resetProjection:
    case VelmoraVariant::orbitBudget:
    case VelmoraVariant::rationGrid:
    case VelmoraVariant::dailyBudget:
    case VelmoraVariant::dailyBudgetV2:
    case VelmoraVariant::billingHeatmap:
        return true;
    default:
        return false;
    }
}

// Shares no variant with the usage and summary groups, so the order in which callers test the
// groups does not change the result.
bool isResetWidgetVariant(VelmoraVariant v)
{
    switch (v) {
    case VelmoraVariant::resetSignalWidget:
    case VelmoraVariant::resetCreditExpiryWidget:
    case VelmoraVariant::resetCreditsWidget:
    case VelmoraVariant::raceToResetWidget:
    case VelmoraVariant::workValueWidget:
    case VelmoraVariant::resetGuidanceWidget:
        return true;
    default:
        return false;
    }
}

bool isSummaryVariant(VelmoraVariant v)
{
    return v == VelmoraVariant::weeklyUsageWidget || v == VelmoraVariant::chatRecencyWidget;
}

VelmoraIslandPiece usage(VelmoraIslandPieceKind kind, VelmoraVariant variant)
{
    VelmoraIslandPiece piece;
    piece.kind = kind;
    piece.usageVariant = variant;
    // Of the usage kinds, just the trailing one carries the stale indicator; the leading glyph and
    // the orbit budget leave it off.
    piece.showsStaleIndicator = kind == VelmoraIslandPieceKind::usageTrailing;
    return piece;
}

// For kinds that need no usage variant, symbol or stale indicator; complicationPiece() adds the
// symbol name afterwards where one is needed.
VelmoraIslandPiece piece(VelmoraIslandPieceKind kind) { return {kind, std::nullopt, {}, false}; }

QColor phaseColor(CodexTaskPhase phase)
{
    switch (phase) {
    case CodexTaskPhase::idle: return VelmoraSystemColor::white();
    case CodexTaskPhase::thinking: return VelmoraSystemColor::blue();
    case CodexTaskPhase::complete: return VelmoraSystemColor::green();
    case CodexTaskPhase::requiresInput: return VelmoraSystemColor::orange();
    case CodexTaskPhase::error: return VelmoraSystemColor::red();
    // Shares white with idle, through the return below, so the dot's colour alone does not tell
    // the two apart.
    case CodexTaskPhase::unknown: break;
    }
    return VelmoraSystemColor::white();
}

// Starts with its own comma and space because callers append it straight to a finished sentence;
// it is empty while the activity is available.
QString unavailableSuffix(const VelmoraContentState& state)
{
    return state.agentActivityUnavailable ? localizedText(u", additional agent activity unavailable") : QString();
}

// Prefers the pinned time, then the minimum, then 0. A state with neither is therefore read as of
// the epoch, which is why callers should pass a pinned one.
std::int64_t presentationTime(const VelmoraContentState& pinnedState)
{
    return pinnedState.presentationEpochSeconds.value_or(pinnedState.minimumPresentationEpochSeconds.value_or(0));
}

} // namespace

QColor accentColor(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::codex:
    case AgentProvider::cursor: return VelmoraSystemColor::cyan();
    case AgentProvider::grok:
    case AgentProvider::opencode: return VelmoraSystemColor::orange();
    case AgentProvider::claude: {
        static const QColor claude = srgbColor(0.88, 0.46, 0.34);
        return claude;
    }
    case AgentProvider::antigravity:
    case AgentProvider::codebuddy: return VelmoraSystemColor::blue();
    case AgentProvider::glm: return VelmoraSystemColor::teal();
    case AgentProvider::kimi: return VelmoraSystemColor::purple();
    case AgentProvider::qwen: return VelmoraSystemColor::indigo();
    case AgentProvider::minimax: return VelmoraSystemColor::pink();
    case AgentProvider::trae: return VelmoraSystemColor::green();
    case AgentProvider::qoder: return VelmoraSystemColor::mint();
    }
    // Reached just by a value outside the listed providers.
    return VelmoraSystemColor::cyan();
}

const QColor& statusGrey()
{
    static const QColor grey = srgbColor(0.388, 0.416, 0.459);
    return grey;
}

// A headline status decides the colour whenever there is one. Without one, tasks of unknown status
// still turn it grey, and white is left for when there are none.
QColor headlineColor(const VelmoraContentState& state, std::int64_t now)
{
    using Kind = VelmoraContentState::HeadlineKind;
    switch (state.headlineStatus(now).kind) {
    case Kind::error: return VelmoraSystemColor::red();
    case Kind::requiresInput: return VelmoraSystemColor::orange();
    case Kind::thinking: return VelmoraSystemColor::blue();
    case Kind::complete: return VelmoraSystemColor::green();
    case Kind::unknown: return statusGrey();
    case Kind::none: break;
    }
    const std::int64_t t = state.effectivePresentationEpochSeconds(now);
    return state.unknownStatusCount(t, now) > 0 ? statusGrey() : VelmoraSystemColor::white();
}

// Works on a copy and leaves the caller's state as it was. The effective time for entry is stored
// in the copy, so later calls of presentationTime() return that same instant.
VelmoraContentState pinned(const VelmoraContentState& state, std::int64_t entry)
{
    VelmoraContentState p = state;
    p.presentationEpochSeconds = state.effectivePresentationEpochSeconds(entry);
    // The time is settled by now, so the lower bound is dropped and the pinned value stands alone.
    p.minimumPresentationEpochSeconds.reset();
    return p;
}

// Follows the same precedence as headlineColor(): the headline's own count first, then the number
// of unknown tasks. No headline and two unknown tasks gives 2.
std::int64_t counterNumber(const VelmoraContentState& p)
{
    const std::int64_t t = presentationTime(p);
    const auto status = p.headlineStatus(t);
    if (status.kind != VelmoraContentState::HeadlineKind::none)
        return status.count;
    // Keeps a negative count from ever being shown.
    return std::max<std::int64_t>(p.unknownStatusCount(t, t), 0);
}

// A concrete selection ignores both side and variant; those matter just for automatic. With
// paceLanes, automatic gives the leading usage piece on the left and the trailing one on the
// right.
VelmoraIslandPiece complicationPiece(Complication selection, Side side, VelmoraVariant variant)
{
    switch (selection) {
    case Complication::none: return piece(VelmoraIslandPieceKind::empty);
    // A chosen usage element always shows the daily budget, whatever variant the rest of the
    // island displays.
    case Complication::usageGlyph: return usage(VelmoraIslandPieceKind::usageLeading, VelmoraVariant::dailyBudget);
    case Complication::usageRemaining: return usage(VelmoraIslandPieceKind::usageTrailing, VelmoraVariant::dailyBudget);
    case Complication::taskBeacons: return piece(VelmoraIslandPieceKind::beaconRing);
    case Complication::agentCount: return piece(VelmoraIslandPieceKind::counter);
    case Complication::orbitBudget: {
        VelmoraIslandPiece p = usage(VelmoraIslandPieceKind::orbitBudget, VelmoraVariant::orbitBudget);
        return p;
    }
    case Complication::beaconTime: return piece(VelmoraIslandPieceKind::beaconTime);
    case Complication::automatic: break;
    }
    const bool left = side == Side::left;
    if (isUsageVariant(variant)) {
        // The catalog entry of dailyBudgetV2 is the daily budget's.
        const VelmoraVariant entry = variant == VelmoraVariant::dailyBudgetV2 ? VelmoraVariant::dailyBudget : variant;
        return usage(left ? VelmoraIslandPieceKind::usageLeading : VelmoraIslandPieceKind::usageTrailing, entry);
    }
    if (isSummaryVariant(variant)) {
        if (!left)
            return piece(VelmoraIslandPieceKind::summaryTrailing);
        VelmoraIslandPiece p = piece(VelmoraIslandPieceKind::symbol);
        p.symbolName = variant == VelmoraVariant::weeklyUsageWidget ? QStringLiteral("chart.bar.fill")
                                                                    : QStringLiteral("clock.arrow.circlepath");
        return p;
    }
    // The beacon variant fills the left side alone, and sideInset() returns 0 for its right side
    // to match.
    if (variant == VelmoraVariant::beacon)
        return piece(left ? VelmoraIslandPieceKind::beaconRing : VelmoraIslandPieceKind::empty);
    // The result for each variant not handled above, the reset widgets among them.
    return piece(left ? VelmoraIslandPieceKind::beaconRing : VelmoraIslandPieceKind::counter);
}

// Differs from complicationPiece() just for automatic with dashboard or chatTimes, which get the
// recent tasks glyph and task count instead of the beacon ring and counter. The other automatic
// cases come to the same pieces in both.
VelmoraIslandPiece elementPiece(Complication selection, Side side, VelmoraVariant variant)
{
    const bool left = side == Side::left;
    if (selection == Complication::automatic) {
        if (variant == VelmoraVariant::dashboard || variant == VelmoraVariant::chatTimes)
            return piece(left ? VelmoraIslandPieceKind::recentTasksGlyph : VelmoraIslandPieceKind::taskCount);
        // Replaces automatic with a concrete selection before passing it on, so the result no
        // longer depends on the variant rules in complicationPiece().
        if (variant == VelmoraVariant::beacon)
            return complicationPiece(left ? Complication::taskBeacons : Complication::none, side, variant);
        if (variant == VelmoraVariant::beaconTimes || isResetWidgetVariant(variant))
            return complicationPiece(left ? Complication::taskBeacons : Complication::agentCount, side, variant);
    }
    return complicationPiece(selection, side, variant);
}

// Walks the same cases as complicationPiece(), so a change to the piece chosen there needs a
// matching inset here. Concrete selections again ignore side and variant.
double sideInset(Complication selection, Side side, VelmoraVariant variant)
{
    const bool left = side == Side::left;
    switch (selection) {
    case Complication::none: return 0;
    case Complication::usageGlyph: return 6.5;
    case Complication::usageRemaining: return 12.5;
    case Complication::taskBeacons: return 3.5;
    case Complication::agentCount: return 12.5;
    // Half the difference, 4.5, goes on the inset; the lower bound of 0 matters just if these
    // sizes change.
    case Complication::orbitBudget: return std::max((37.0 - 28.0) * 0.5, 0.0);
    case Complication::beaconTime: return 12.5;
    case Complication::automatic: break;
    }
    if (!isUsageVariant(variant)) {
        if (left)
            return 3.5;
        // No piece is placed on the beacon variant's right side, so it takes no inset.
        return variant == VelmoraVariant::beacon ? 0 : 12.5;
    }
    // For the orbit budget this works out as (37 - 24) / 2 = 6.5, the same as the other usage
    // variants.
    if (left)
        return variant == VelmoraVariant::orbitBudget ? std::max((37.0 - 24.0) * 0.5, 0.0) : 6.5;
    return 12.5;
}

// Rounds up so a fraction of a point is not cut off, with a minimum of 6: 20.2 gives 21, while 3
// or a negative width gives 6.
double regionWidth(double idealWidth)
{
    // Has to come before the max below: comparing with NaN is false, so std::max would hand the
    // NaN back. Infinity is treated as 0 as well and ends up as 6.
    const double w = std::isfinite(idealWidth) ? idealWidth : 0;
    return std::max(std::ceil(w), 6.0);
}

// Left content starts at the region's edge and right content ends at it, so the slack from
// rounding falls on the inner side. A width of 21 with content of 20.2 puts right content at 0.8.
double regionContentX(Side side, double width, double contentWidth)
{
    return side == Side::left ? 0 : width - contentWidth;
}

// A pair needs exactly two elements. The reduced compact presentation then always shows it; any
// other presentation also needs at least one concrete selection.
bool showsElementPair(const VelmoraIslandPreferences& preferences, VelmoraConstrainedPresentation presentation)
{
    const auto elements = preferences.compactElements();
    if (elements.size() != 2)
        return false;
    if (presentation == VelmoraConstrainedPresentation::reducedCompact)
        return true;
    return std::any_of(elements.begin(), elements.end(), [](const auto& e) {
        return VelmoraIslandPreferences::isConcrete(e.selection);
    });
}

// The caller's own preferences win over those carried in the state, and the standard set is used
// when neither is there.
VelmoraIslandPreferences effectivePreferences(const std::optional<VelmoraIslandPreferences>& own,
                                              const VelmoraContentState& state)
{
    if (own)
        return *own;
    return state.islandPreferences.value_or(VelmoraIslandPreferences::standard());
}

QString compactPreviewLabel(const VelmoraContentState& state, std::int64_t now)
{
    return localizedFormat(u"Compact Dynamic Island preview, %@", {state.activitySummary(now)});
}

QString minimalPreviewLabel(const VelmoraIslandPreferences& preferences)
{
    QStringList titles;
    // Titles are read out in the order compactElements() returns them.
    for (const auto& element : preferences.compactElements())
        titles.append(VelmoraIslandPreferences::title(element.selection));
    return localizedFormat(u"Minimal Dynamic Island preview, %@", {titles.join(QStringLiteral(", "))});
}

QString taskCountLabel(std::int64_t count)
{
    return localizedFormat(u"%@ tracked tasks", {QString::number(count)});
}

namespace {

// Looks just at the tasks presented at now and gives nothing when there are none.
std::optional<CodexTaskSnapshot> latestTask(const VelmoraContentState& p, std::int64_t now)
{
    std::optional<CodexTaskSnapshot> latest;
    for (const auto& task : p.presentedRosterTasks(now))
        if (!latest || task.updatedAtEpochSeconds > latest->updatedAtEpochSeconds)
            latest = task;
    return latest;
}

} // namespace

// Shows a dash when no task is presented, so the piece is never blank.
QString beaconTimeText(const VelmoraContentState& p, std::int64_t now)
{
    const auto latest = latestTask(p, now);
    return latest ? compactElapsedText(latest->updatedAtEpochSeconds, now) : QStringLiteral("\u2014");
}

// Picks its task through latestTask() like beaconTimeText(), so the spoken label and the visible
// time describe the same task when given the same now.
QString beaconTimeLabel(const VelmoraContentState& p, std::int64_t now)
{
    const auto latest = latestTask(p, now);
    if (!latest)
        return localizedText(u"No tracked task updates");
    return QStringLiteral("Latest task update, ") + latest->title + QStringLiteral(", updated ") +
           compactAgeText(latest->updatedAtEpochSeconds, now);
}

QString smallRingLabel(const VelmoraContentState& p)
{
    return p.activitySummary(presentationTime(p)) + unavailableSuffix(p);
}

// Uses the same summary and suffix as smallRingLabel(), so both ring sizes report the same
// activity.
QString largeRingLabel(const VelmoraContentState& p)
{
    return localizedFormat(u"Six task status beacons, %@", {p.activitySummary(presentationTime(p))}) +
           unavailableSuffix(p);
}

// Slot i supplies the phase for dot i, so the position of a task on the ring follows its slot.
std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> smallRingDots(const VelmoraContentState& p)
{
    // Offsets from the ring's centre with y pointing down: the first is at the top and the rest
    // follow clockwise. There must be one entry for each task slot, since the loop below indexes
    // this by slot.
    static constexpr QPointF kOffsets[] = {{0, -8}, {7, -4}, {7, 4}, {0, 8}, {-7, 4}, {-7, -4}};
    const auto phases = p.taskSlotPhases(presentationTime(p));
    std::array<VelmoraBeaconDot, VelmoraContentState::kTaskSlotCount> dots;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        VelmoraBeaconDot& dot = dots[i];
        dot.center = QPointF(kSmallRingDiameter / 2, kSmallRingDiameter / 2) + kOffsets[i];
        dot.diameter = 5;
        if (const auto phase = phases[i]) {
            dot.faint = false;
            dot.color = phaseColor(*phase);
        } else {
            // An empty slot still gets a dot, in white at 16 % opacity, so the ring keeps its full
            // shape with no tasks.
            dot.color = VelmoraSystemColor::white();
            dot.color.setAlphaF(0.16f);
        }
    }
    return dots;
}

// Covers both a filled and an empty slot, so each cell of the grid has something to read out.
QString cellAccessibilityLabel(const std::optional<CodexTaskSnapshot>& task, int index, std::int64_t at)
{
    // Spoken numbers start at 1, so index 0 is "Beacon 1". Widening before the addition keeps the
    // largest int from overflowing.
    const QString number = QString::number(std::int64_t(index) + 1);
    if (!task)
        return localizedFormat(u"Beacon %@, no tracked task", {number});
    return localizedFormat(u"Beacon %@, %@, updated %@",
                           {number, task->title, compactAgeText(task->updatedAtEpochSeconds, at)});
}

std::array<VelmoraBeaconTimeCell, VelmoraContentState::kTaskSlotCount> timeCells(const VelmoraContentState& p)
{
    // One time serves the slots, the ages and the labels, so a cell's text and its spoken age
    // cannot disagree. The slots and ages are matched by index.
    const std::int64_t t = presentationTime(p);
    const auto taskSlots = p.taskSlots(t);
    const auto ages = velmora_beacon::timeGridCells(p, t);
    std::array<VelmoraBeaconTimeCell, VelmoraContentState::kTaskSlotCount> cells;
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {ages[i].text, ages[i].isEmpty, cellAccessibilityLabel(taskSlots[i], int(i), t)};
    return cells;
}

// Everything that depends on time uses at, so the dot, the age and the spoken text of a row agree.
VelmoraIslandTaskRow taskRow(const CodexTaskSnapshot& task, std::int64_t at)
{
    VelmoraIslandTaskRow row;
    row.id = task.id;
    row.title = task.title;
    row.dotColor = taskStatusColor(task, at);
    row.provider = task.provider;
    row.showsActivityUnknown = task.isStatusUnknown(at);
    row.ageText = compactAgeText(task.updatedAtEpochSeconds, at);
    // Reuses row.ageText, so it has to come after that is set. The last observed phase is spoken
    // even when the current status is unknown.
    row.accessibleName = localizedFormat(u"%@, last observed %@, updated %@",
                                         {task.statusText(at), codex_task_phase::displayName(task.phase), row.ageText});
    return row;
}

VelmoraIslandTaskList taskList(const VelmoraContentState& p, int maximumTasks)
{
    const std::int64_t t = presentationTime(p);
    VelmoraIslandTaskList list;
    list.showsUnavailable = p.agentActivityUnavailable;
    const auto tasks = p.presentedRosterTasks(t);
    // Judged by the whole roster rather than the rows shown: with three tasks and a limit of 0 the
    // list has no rows and no waiting row either.
    list.showsWaitingRow = tasks.isEmpty();
    // A negative limit counts as 0. Five tasks with a limit of 3 give the first three, in roster
    // order.
    const qsizetype shown = std::min<qsizetype>(tasks.size(), std::max(maximumTasks, 0));
    for (qsizetype i = 0; i < shown; ++i)
        list.rows.append(taskRow(tasks[i], t));
    return list;
}

// The chosen surface replaces the variant just when the catalog knows it, ties it to a variant and
// marks it as supported on the Dynamic Island. In every other case the current variant stays.
VelmoraVariant expandedVariant(const VelmoraIslandPreferences& preferences, VelmoraVariant variant)
{
    if (!preferences.expanded)
        return variant;
    const auto entry = velmora_surface_catalog::descriptor(*preferences.expanded);
    if (!entry || !entry->legacyVariant ||
        entry->declaration(VelmoraSurfaceDestination::dynamicIsland).state != VelmoraSurfaceDestinationState::supported)
        return variant;
    return *entry->legacyVariant;
}

namespace {

QString displayName(VelmoraVariant variant)
{
    // A variant without a catalog entry falls back to its raw name, so the labels built from it
    // still name something.
    const auto entry = velmora_surface_catalog::descriptor(variant);
    return entry ? entry->displayName : rawValue(variant);
}

} // namespace

// Fields not set for a variant keep the frame's initial values. The time in now is used just for
// the activity summary in the labels, and paceLanesHeight just for that one variant.
VelmoraExpandedFrame expandedFrame(VelmoraVariant shown, const VelmoraContentState& state, std::int64_t now,
                                   double paceLanesHeight)
{
    VelmoraExpandedFrame frame;
    const QString summary = state.activitySummary(now);
    if (isUsageVariant(shown)) {
        frame.content = VelmoraIslandSurfaceContent::usage;
        frame.topPadding = 34;
        frame.bottomPadding = 10;
        frame.minimumHeight = 154;
        if (shown == VelmoraVariant::paceLanes) {
            // Minimum and maximum are equal, which fixes the height and replaces the 154 set
            // above. Lanes of 200 give 258, of which the paddings of 34 and 10 take 44.
            frame.minimumHeight = paceLanesHeight + 58;
            frame.maximumHeight = paceLanesHeight + 58;
        } else if (shown == VelmoraVariant::dailyBudgetV2) {
            // Together with the minimum of 154 this fixes the height; the remaining usage variants
            // set no maximum here.
            frame.maximumHeight = 154;
        }
        frame.accessibleName = localizedFormat(u"%@ Dynamic Island preview", {displayName(shown)});
        return frame;
    }
    // Reached just by variants outside the usage group, which returned above without setting a
    // horizontal padding.
    frame.horizontalPadding = 16;
    switch (shown) {
    case VelmoraVariant::beacon:
        frame.content = VelmoraIslandSurfaceContent::beaconGlyph;
        frame.surfaceHeight = 104;
        frame.topPadding = 28;
        frame.bottomPadding = 10;
        // The surface and its paddings fill the fixed height exactly: 28 + 104 + 10 = 142.
        // Changing one of them means changing the total.
        frame.minimumHeight = 142;
        frame.maximumHeight = 142;
        frame.accessibleName = localizedFormat(u"Beacon Dynamic Island preview, %@", {summary});
        return frame;
    case VelmoraVariant::beaconTimes:
        frame.content = VelmoraIslandSurfaceContent::beaconTimes;
        frame.topPadding = 36;
        frame.bottomPadding = 12;
        // Sets a minimum and no maximum, unlike the beacon and recent tasks cases.
        frame.minimumHeight = 124;
        frame.accessibleName = localizedFormat(u"Beacon Times Dynamic Island preview, %@", {summary});
        return frame;
    case VelmoraVariant::dashboard:
    case VelmoraVariant::chatTimes:
        frame.content = VelmoraIslandSurfaceContent::chatTimes;
        frame.topPadding = 36;
        frame.bottomPadding = 12;
        // Fixed height: the paddings of 36 and 12 leave 108 for the tasks.
        frame.minimumHeight = 156;
        frame.maximumHeight = 156;
        frame.accessibleName = localizedFormat(u"Recent Tasks Dynamic Island preview, %@", {summary});
        return frame;
    default:
        break;
    }
    // The reset widgets come here and get nothing as content, while lockScreenFrame() gives them
    // the task summary.
    frame.content = isSummaryVariant(shown) ? VelmoraIslandSurfaceContent::homeWidget : VelmoraIslandSurfaceContent::nothing;
    frame.topPadding = 36;
    frame.bottomPadding = 12;
    frame.minimumHeight = 132;
    frame.accessibleName = localizedFormat(u"Expanded Dynamic Island preview, %@", {summary});
    return frame;
}

VelmoraLockScreenFrame lockScreenFrame(VelmoraVariant variant)
{
    VelmoraLockScreenFrame frame;
    // Usage and summary content goes edge to edge; everything else gets 16 on all that this
    // padding covers.
    frame.padding = isUsageVariant(variant) || isSummaryVariant(variant) ? 0 : 16;
    switch (variant) {
    case VelmoraVariant::dashboard:
    case VelmoraVariant::chatTimes: frame.content = VelmoraIslandSurfaceContent::chatTimes; break;
    case VelmoraVariant::beacon:
        frame.content = VelmoraIslandSurfaceContent::beaconGlyph;
        // Taller than the 104 the same glyph gets in expandedFrame().
        frame.surfaceHeight = 126;
        break;
    case VelmoraVariant::beaconTimes: frame.content = VelmoraIslandSurfaceContent::beaconTimes; break;
    default:
        // The last choice catches whatever is in neither group, including the reset widgets and
        // variants added later.
        frame.content = isUsageVariant(variant)     ? VelmoraIslandSurfaceContent::usage
                        : isSummaryVariant(variant) ? VelmoraIslandSurfaceContent::homeWidget
                                                    : VelmoraIslandSurfaceContent::taskSummary;
        break;
    }
    // Background and content are chosen separately. weeklyUsageWidget gets the home widget on dark
    // blue without padding, dashboard gets chat times on black with 16, and usage variants stay
    // black.
    const bool darkBlue = variant == VelmoraVariant::beaconTimes || isSummaryVariant(variant) ||
                          isResetWidgetVariant(variant);
    frame.background = darkBlue ? srgbColor(0.025, 0.055, 0.085) : QColor(Qt::black);
    frame.accessibleName = localizedFormat(u"%@ Lock Screen Live Activity preview", {displayName(variant)});
    return frame;
}

} // namespace velmora_island

} // namespace velmora
