#pragma once

// The overview's transient drag state: a card being dragged to a new place, and a card's resize
// handle dragged towards another span. Neither is ever stored; the saved layout changes only when
// a drag ends or a span is chosen.

#include "VelmoraRelay/overview/velmora_overview_grid_plan.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace velmora {

struct VelmoraOverviewDropTarget {
    VelmoraSurfaceID target = VelmoraSurfaceID::weeklyUsage;
    // The surface the dragged card goes before; none for the end.
    std::optional<VelmoraSurfaceID> insertBefore;
    bool operator==(const VelmoraOverviewDropTarget&) const = default;
};

struct VelmoraOverviewReorderSession {
    std::optional<VelmoraSurfaceID> draggedSurfaceID;
    // The card the drag targets; the dragged card itself when the drag starts.
    std::optional<VelmoraSurfaceID> snappedSurfaceID;
    // Shown instead of the saved layout; kept after the drop until the saved layout equals it.
    std::optional<VelmoraOverviewSurfaceLayout> previewLayout;
    // The normalised saved layout at the start of the drag; every preview is one move from it.
    std::optional<VelmoraOverviewSurfaceLayout> originLayout;
    // The cards shown at the start of the drag, by order; the hit test works on their arrangement.
    QList<VelmoraOverviewSurfaceLayout::Entry> originEntries;

    bool isIdle() const { return *this == VelmoraOverviewReorderSession{}; }

    // Which card a point is over and where the dragged card would go: the current target while the
    // point stays within 18 points of it, else the card under the point, else the nearest card
    // centre (the earlier card on a tie). Nothing when the dragged card is not among the entries.
    static std::optional<VelmoraOverviewDropTarget> dropTarget(VelmoraSurfaceID dragged,
                                                               std::optional<VelmoraSurfaceID> current,
                                                               const QList<VelmoraOverviewSurfaceLayout::Entry>& entries,
                                                               QPointF location, double availableWidth,
                                                               double cellSide);

    // Ends the drag: the session becomes idle, keeping the preview only when it differs from the
    // saved layout, which is then the layout to save.
    std::optional<VelmoraOverviewSurfaceLayout> finish(const VelmoraOverviewSurfaceLayout& storedLayout);

    bool operator==(const VelmoraOverviewReorderSession&) const = default;
};

struct VelmoraOverviewResizePreview {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    VelmoraOverviewSpan span = VelmoraOverviewSpan::small;
    bool operator==(const VelmoraOverviewResizePreview&) const = default;
};

struct VelmoraOverviewResizeSession {
    std::optional<VelmoraOverviewResizePreview> preview;
    bool operator==(const VelmoraOverviewResizeSession&) const = default;
};

} // namespace velmora
