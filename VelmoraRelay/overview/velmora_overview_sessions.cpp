/*
 * Works out where a dragged card would land and settles the preview when the drag ends. The hit
 * test packs the given entries itself, so the location must be in the coordinates of that packing,
 * and the entries should stay the same throughout a drag. The resulting insertBefore has the
 * meaning moveSurface expects: a surface to go before, or none for the end.
 */
#include "VelmoraRelay/overview/velmora_overview_sessions.h"

#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include <algorithm>

namespace velmora {

namespace {

// Left and top edges inside, right and bottom edges outside.
bool contains(const QRectF& frame, QPointF point)
{
    // With half-open edges, a point on the border shared by two touching cards belongs to just one
    // of them.
    return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top()
           && point.y() < frame.bottom();
}

double squaredDistance(QPointF a, QPointF b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

std::optional<VelmoraOverviewDropTarget>
VelmoraOverviewReorderSession::dropTarget(VelmoraSurfaceID dragged, std::optional<VelmoraSurfaceID> current,
                                          const QList<VelmoraOverviewSurfaceLayout::Entry>& entries, QPointF location,
                                          double availableWidth, double cellSide)
{
    QList<VelmoraOverviewSurfaceLayout::Entry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    const auto position = [&](VelmoraSurfaceID id) -> qsizetype {
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            if (sorted[i].surfaceID == id)
                return i;
        }
        return -1;
    };
    const qsizetype d = position(dragged);
    if (d < 0)
        return std::nullopt;
    const auto plan = VelmoraPackedOverviewPlan::pack(sorted, availableWidth, cellSide);
    if (plan.placements.isEmpty())
        return std::nullopt;

    // The three searches run from most to least sticky. The widened frame of the current target
    // comes first, so small movements across a border do not flip the target back and forth.
    std::optional<VelmoraSurfaceID> target;
    if (current) {
        for (const auto& p : plan.placements) {
            if (p.surfaceID == *current) {
                if (contains(p.frame.adjusted(-18, -18, 18, 18), location))
                    target = *current;
                break;
            }
        }
    }
    if (!target) {
        for (const auto& p : plan.placements) {
            if (contains(p.frame, location)) {
                target = p.surfaceID;
                break;
            }
        }
    }
    if (!target) {
        // The list is known to hold a placement here, so front() is valid and a target is found
        // even for a point in a gap or outside the grid.
        const auto* nearest = &plan.placements.front();
        for (const auto& p : plan.placements) {
            if (squaredDistance(p.frame.center(), location) < squaredDistance(nearest->frame.center(), location))
                nearest = &p;
        }
        target = nearest->surfaceID;
    }
    // The dragged card takes the target's place. In A B C D, dragging D onto B inserts before B,
    // giving A D B C; dragging A onto C inserts before D, giving B C A D. Over its own place, it
    // goes before its present successor and nothing moves.
    const qsizetype t = position(*target);
    if (t < d)
        return VelmoraOverviewDropTarget{*target, *target};
    if (t + 1 < sorted.size())
        return VelmoraOverviewDropTarget{*target, sorted[t + 1].surfaceID};
    return VelmoraOverviewDropTarget{*target, std::nullopt};
}

std::optional<VelmoraOverviewSurfaceLayout> VelmoraOverviewReorderSession::finish(const VelmoraOverviewSurfaceLayout& stored)
{
    // The preview is copied out first because the reset below clears it. Comparing normalised
    // layouts ignores mere differences in order numbering.
    std::optional<VelmoraOverviewSurfaceLayout> changed;
    if (previewLayout && previewLayout->normalized() != stored.normalized())
        changed = previewLayout;
    *this = {};
    previewLayout = changed;
    return changed;
}

} // namespace velmora
