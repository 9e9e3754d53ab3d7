/*
 * Tracks what the user is changing on the overview page and works out the layout each action leads
 * to. Dragging and resizing first change previews held in two sessions; displayedLayout puts these
 * over the saved layout for drawing, and layoutDidChange drops a preview once the saved layout
 * matches it. Committing actions start from the saved layout and return a new one for the caller
 * to store, or nothing when it is equal. The two previews exclude each other: an accepted drag
 * clears the resize preview, and a resize report clears the drag.
 */
#include "VelmoraRelay/overview/velmora_overview_edit_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <algorithm>

namespace velmora {

namespace {

using Layout = VelmoraOverviewSurfaceLayout;

// The commit rule: save only what differs from the saved layout.
std::optional<Layout> changedFrom(const Layout& saved, const Layout& changed)
{
    if (changed == saved)
        return std::nullopt;
    return changed;
}

// A square of 56 points whose top-left corner is at the point.
bool inSquare(QPointF corner, QPointF point)
{
    // The left and top edges count as inside, the right and bottom ones do not: with the corner at
    // (100, 100), x = 100 is a hit and x = 156 is a miss.
    return point.x() >= corner.x() && point.x() < corner.x() + 56 && point.y() >= corner.y()
           && point.y() < corner.y() + 56;
}

} // namespace

bool VelmoraOverviewEditState::editing(const VelmoraOverviewCustomizationHost& host) const
{
    // Tests whether the binding exists, then takes its value. A binding that holds false means not
    // editing, even if the page's own flag is true.
    return host.editMode ? *host.editMode : isInlineCustomizationActive;
}

bool VelmoraOverviewEditState::customizing(const VelmoraOverviewCustomizationHost& host) const
{
    return host.externallyShowsResizeHandles || editing(host);
}

VelmoraOverviewHeaderControl VelmoraOverviewEditState::headerControl(const VelmoraOverviewCustomizationHost& host) const
{
    // Asks editing and not customizing, so handles shown at the host's request alone do not bring
    // up "Done"; the header can still offer "Customize".
    if (editing(host))
        return host.editMode ? VelmoraOverviewHeaderControl::none : VelmoraOverviewHeaderControl::done;
    return host.showsCustomizationButton ? VelmoraOverviewHeaderControl::customize : VelmoraOverviewHeaderControl::none;
}

bool VelmoraOverviewEditState::beginCustomization(VelmoraOverviewCustomizationHost& host)
{
    // Returns before any state changes: neither the binding nor the page's flag is touched when
    // the host opens customisation itself.
    if (host.opensCustomization)
        return true;
    setCustomizationActive(true, host);
    return false;
}

void VelmoraOverviewEditState::setCustomizationActive(bool active, VelmoraOverviewCustomizationHost& host)
{
    // Only the flag is written here. Closing panels and emptying the sessions is left to
    // customizationDidChange, which needs its own call.
    if (host.editMode)
        host.editMode = active;
    else
        isInlineCustomizationActive = active;
}

void VelmoraOverviewEditState::layoutDidChange(const Layout& layout)
{
    // A preview that does not match yet stays, so the card keeps its new size or place until the
    // saved layout has caught up instead of jumping back in between.
    if (resizeSession.preview && layout.hasSpan(resizeSession.preview->span, resizeSession.preview->surfaceID))
        resizeSession.preview.reset();
    if (reorderSession.previewLayout && reorderSession.previewLayout->normalized() == layout.normalized())
        reorderSession.previewLayout.reset();
}

void VelmoraOverviewEditState::customizationDidChange(bool nowCustomizing)
{
    // Done in both directions, since a tap opens settings only while not customising.
    widgetSettingsSurface.reset();
    if (!nowCustomizing) {
        isHeroAllowanceOptionsPresented = false;
        resizeSession.preview.reset();
        reorderSession = {};
    }
}

// Handles every movement of a drag. The first accepted one records the starting arrangement in the
// session; each one then looks for a drop target and rebuilds the preview from that record.
void VelmoraOverviewEditState::dragChanged(VelmoraSurfaceID surface, const QList<Layout::Entry>& shown,
                                           const VelmoraOverviewGridPlan& plan, QPointF start, QPointF location,
                                           const Layout& saved)
{
    const double width = plan.contentWidth;
    const double cellSide = plan.packedCellSide();
    // The corner test runs only until the drag is accepted. A refused drag records nothing, so its
    // later movements are tested with the same start point and refused again.
    if (reorderSession.draggedSurfaceID != surface) {
        if (reorderSession.draggedSurfaceID)
            return; // another card is being dragged
        const auto packed = VelmoraPackedOverviewPlan::pack(shown, width, cellSide);
        for (const auto& p : packed.placements) {
            if (p.surfaceID != surface)
                continue;
            // The corners that hold the remove button and the resize handle.
            if (inSquare(p.frame.topLeft() - QPointF(12, 12), start)
                || inSquare(p.frame.bottomRight() - QPointF(44, 44), start))
                return;
            break;
        }
    }
    // Has to follow the corner test: a drag that begins on the resize handle has already returned,
    // so it cannot wipe the preview that handle is showing.
    resizeSession.preview.reset();
    if (reorderSession.draggedSurfaceID != surface) {
        reorderSession.draggedSurfaceID = surface;
        reorderSession.snappedSurfaceID = surface;
        reorderSession.originLayout = saved.normalized();
        reorderSession.previewLayout = reorderSession.originLayout;
        // The entries are kept in display order as they were at the start, so later targets are
        // not measured against cards the preview has already moved. The stable sort leaves entries
        // of equal order in their given sequence.
        reorderSession.originEntries = shown;
        std::stable_sort(reorderSession.originEntries.begin(), reorderSession.originEntries.end(),
                         [](const auto& a, const auto& b) { return a.order < b.order; });
    }
    if (!reorderSession.originLayout)
        return;
    const auto target = VelmoraOverviewReorderSession::dropTarget(surface, reorderSession.snappedSurfaceID,
                                                                  reorderSession.originEntries, location, width,
                                                                  cellSide);
    // Without a target the last preview stays on screen.
    if (!target)
        return;
    reorderSession.snappedSurfaceID = target->target;
    // Starts again from the original layout on each movement, because the target was worked out
    // against the original entries. The preview so depends on the current target and not on the
    // path taken to it.
    Layout preview = *reorderSession.originLayout;
    preview.moveSurface(surface, target->insertBefore);
    reorderSession.previewLayout = preview;
}

std::optional<Layout> VelmoraOverviewEditState::dragEnded(VelmoraSurfaceID surface, const Layout& saved)
{
    // Also covers a drag refused at its start: it never became the dragged surface, so its end
    // saves nothing.
    if (reorderSession.draggedSurfaceID != surface)
        return std::nullopt;
    return reorderSession.finish(saved);
}

void VelmoraOverviewEditState::resizePreview(VelmoraSurfaceID surface, std::optional<VelmoraOverviewSpan> span)
{
    reorderSession = {};
    if (span)
        resizeSession.preview = VelmoraOverviewResizePreview{surface, *span};
    else if (resizeSession.preview && resizeSession.preview->surfaceID == surface)
        resizeSession.preview.reset();
}

Layout VelmoraOverviewEditState::displayedLayout(const Layout& saved, double availableWidth, double cellSide) const
{
    // The order matters: the drag preview replaces the saved layout, the previewed span is set on
    // top, and fitting comes last so that it also limits the previewed span.
    Layout shown = reorderSession.previewLayout.value_or(saved);
    if (resizeSession.preview)
        shown.setSpan(resizeSession.preview->span, resizeSession.preview->surfaceID);
    return shown.fittingSpans(availableWidth, cellSide);
}

std::optional<Layout> VelmoraOverviewEditState::setHeroVisible(bool visible, const Layout& saved)
{
    // A drag preview left in place would hide this change, since displayedLayout draws it instead
    // of the saved layout.
    resizeSession.preview.reset();
    reorderSession = {};
    return changedFrom(saved, saved.withHeroVisible(visible));
}

std::optional<Layout> VelmoraOverviewEditState::removeHero(const Layout& saved)
{
    isHeroAllowanceOptionsPresented = false;
    return setHeroVisible(false, saved);
}

std::optional<Layout> VelmoraOverviewEditState::setHeroAllowance(VelmoraOverviewHeroAllowance allowance,
                                                                 const Layout& saved) const
{
    return changedFrom(saved, saved.withHeroAllowance(allowance));
}

std::optional<Layout> VelmoraOverviewEditState::setSurfaceVisible(VelmoraSurfaceID surface, bool visible,
                                                                  const Layout& saved)
{
    resizeSession.preview.reset();
    reorderSession = {};
    Layout changed = saved;
    changed.setVisible(visible, surface);
    return changedFrom(saved, changed);
}

// Neighbours are taken from the cards shown, while the move is made in the saved layout. With A B
// C D shown, B later goes before D and gives A C B D; C later has no card two places on, so the
// empty target sends it to the end; C earlier goes before B.
std::optional<Layout> VelmoraOverviewEditState::moveSurfaceOnePlace(VelmoraSurfaceID surface, bool earlier,
                                                                    const QList<Layout::Entry>& shown,
                                                                    const Layout& saved) const
{
    const auto it = std::find_if(shown.cbegin(), shown.cend(), [&](const auto& e) { return e.surfaceID == surface; });
    if (it == shown.cend())
        return std::nullopt;
    const qsizetype i = it - shown.cbegin();
    std::optional<VelmoraSurfaceID> target;
    if (earlier) {
        if (i == 0)
            return std::nullopt;
        target = shown[i - 1].surfaceID;
    } else {
        if (i + 1 >= shown.size())
            return std::nullopt;
        if (i + 2 < shown.size())
            target = shown[i + 2].surfaceID;
    }
    Layout changed = saved;
    changed.moveSurface(surface, target);
    return changedFrom(saved, changed);
}

std::optional<Layout> VelmoraOverviewEditState::resize(VelmoraSurfaceID surface, VelmoraOverviewSpan span,
                                                       const Layout& saved) const
{
    // The resize preview is left alone here; layoutDidChange drops it when the saved layout has
    // the same span.
    Layout changed = saved;
    changed.setSpan(span, surface);
    return changedFrom(saved, changed);
}

QList<VelmoraOverviewSpan> VelmoraOverviewEditState::offeredResizeSpans(VelmoraSurfaceID surface)
{
    const auto descriptor = velmora_surface_catalog::descriptor(surface);
    if (!descriptor)
        return {};
    // A span has to be both allowed for the surface and among those its content fits. If three are
    // allowed but only one of them fits, the result is empty.
    const auto fitSpans = descriptor->overviewFit.spans();
    QList<VelmoraOverviewSpan> allowed;
    for (VelmoraOverviewSpan span : descriptor->overview.allowedSpans) {
        if (fitSpans.contains(span))
            allowed.push_back(span);
    }
    const auto ordered = Layout::resizeOrderedSpans(allowed);
    return ordered.size() < 2 ? QList<VelmoraOverviewSpan>{} : ordered;
}

// Surfaces not listed fall to false, so a new surface with settings has to be added here before a
// tap can open them.
bool VelmoraOverviewEditState::hasWidgetSettings(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::activeAgents:
    case VelmoraSurfaceID::chatTimes:
    case VelmoraSurfaceID::beaconTimes:
    case VelmoraSurfaceID::dailyBudget:
    case VelmoraSurfaceID::rationGrid:
    case VelmoraSurfaceID::workValue:
        return true;
    default:
        return false;
    }
}

bool VelmoraOverviewEditState::opensWidgetSettings(VelmoraSurfaceID surface, bool customizing)
{
    return !customizing && hasWidgetSettings(surface);
}

QString VelmoraOverviewEditState::moveActionName(const QString& surfaceName, bool earlier)
{
    // Each direction is a whole phrase of its own, so a translation can place the name and the
    // direction freely.
    return earlier ? localizedFormat(u"Move %@ earlier", {surfaceName}) : localizedFormat(u"Move %@ later", {surfaceName});
}

} // namespace velmora
