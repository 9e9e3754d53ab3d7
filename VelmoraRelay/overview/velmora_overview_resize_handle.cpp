/*
 * Turns drag offsets, clicks and adjust actions into spans from the supported list. During a drag
 * each result is kept in snappedSpan and is the starting point of the next snapSpan call, so the
 * outcome depends on the path taken and not only on the offset. Offsets count from currentSpan,
 * which therefore must not change before the drag ends.
 */
#include "VelmoraRelay/overview/velmora_overview_resize_handle.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include <algorithm>

namespace velmora {

QList<VelmoraOverviewSpan> VelmoraOverviewResizeHandle::order() const
{
    return VelmoraOverviewSurfaceLayout::resizeOrderedSpans(supportedSpans);
}

VelmoraOverviewSpan VelmoraOverviewResizeHandle::snapSpan(VelmoraOverviewSpan from, double dx, double dy) const
{
    const auto spans = order();
    const qsizetype c = spans.indexOf(currentSpan);
    if (spans.isEmpty() || c < 0)
        return currentSpan;
    const qsizetype n = spans.size();
    // With a cell of 144 the step is 122.4 and h is about 0.147: growing one size takes a combined
    // offset of 79.2 points, and falling back happens at 43.2. The floor of 44 also keeps the
    // divisor above zero.
    const double step = std::max(0.85 * cellSide, 44.0);
    const double h = std::min(18 / step, 0.22);
    // Right and down both count towards growth, so (50, -50) cancels out.
    const double target = (dx + dy) / step + double(c);
    qsizetype i = spans.indexOf(from);
    if (i < 0)
        i = c;
    // Loops let one fast movement cross several sizes.
    while (i < n - 1 && target >= double(i) + 0.5 + h)
        ++i;
    while (i >= 1 && target <= double(i) - 0.5 - h)
        --i;
    return spans[i];
}

VelmoraOverviewResizeHandle::Outcome VelmoraOverviewResizeHandle::dragChanged(double dx, double dy)
{
    const VelmoraOverviewSpan next = snapSpan(snappedSpan.value_or(currentSpan), dx, dy);
    snappedSpan = next;
    // Back at the starting span, the empty outcome ends the preview while snappedSpan stays set
    // for the next movement.
    if (next == currentSpan)
        return {};
    return {next, std::nullopt};
}

VelmoraOverviewResizeHandle::Outcome VelmoraOverviewResizeHandle::dragEnded(double dx, double dy)
{
    const VelmoraOverviewSpan next = snapSpan(snappedSpan.value_or(currentSpan), dx, dy);
    // Cleared only after snapSpan has used it, so the release follows the same hysteresis as the
    // preview.
    snappedSpan.reset();
    if (next == currentSpan)
        return {};
    return {next, next};
}

VelmoraOverviewResizeHandle::Outcome VelmoraOverviewResizeHandle::disappeared()
{
    snappedSpan.reset();
    return {};
}

VelmoraOverviewSpan VelmoraOverviewResizeHandle::adjustedSpan(bool increment) const
{
    const auto spans = order();
    const qsizetype c = spans.indexOf(currentSpan);
    if (spans.isEmpty() || c < 0)
        return currentSpan;
    return spans[increment ? std::min(c + 1, spans.size() - 1) : std::max<qsizetype>(c - 1, 0)];
}

VelmoraOverviewSpan VelmoraOverviewResizeHandle::clickSpan() const { return adjustedSpan(true); }

QString VelmoraOverviewResizeHandle::accessibilityLabel() const
{
    return localizedFormat(u"Resize %@", {surfaceName});
}

QString VelmoraOverviewResizeHandle::toolTip() const { return localizedFormat(u"Drag to resize %@", {surfaceName}); }

QString VelmoraOverviewResizeHandle::accessibilityValue() const { return velmora_packed_overview::shortLabel(currentSpan); }

QString VelmoraOverviewResizeHandle::accessibilityHint()
{
    return localizedText(u"Drag the handle, tap to grow, or swipe up and down to change size");
}

} // namespace velmora
