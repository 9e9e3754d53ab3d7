#pragma once

// The rules of a card's resize grip: dragging previews a span and commits it on release, a click
// grows the card one size, the accessibility adjust actions grow or shrink it one size.

#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

struct VelmoraOverviewResizeHandle {
    QString surfaceName;
    // The card's span in the saved layout; it stays the unpreviewed span for the whole drag.
    VelmoraOverviewSpan currentSpan = VelmoraOverviewSpan::small;
    QList<VelmoraOverviewSpan> supportedSpans;
    double cellSide = 144;
    // The span the current drag last snapped to; none outside a drag.
    std::optional<VelmoraOverviewSpan> snappedSpan;

    // What a gesture step asks of the page: the span to preview (none ends the preview) and, at the
    // end of a drag that changed the span, the span to commit.
    struct Outcome {
        std::optional<VelmoraOverviewSpan> preview;
        std::optional<VelmoraOverviewSpan> commit;
        bool operator==(const Outcome&) const = default;
    };

    // The supported spans in resize order, small to extra large.
    QList<VelmoraOverviewSpan> order() const;

    // The span a drag of (dx, dy) from the start reaches, starting from the span reached last: a step
    // is 0.85 of a cell (at least 44 points), and going back needs the half step plus a hysteresis
    // of min(18 points, 0.22 of a step).
    VelmoraOverviewSpan snapSpan(VelmoraOverviewSpan from, double dx, double dy) const;

    Outcome dragChanged(double dx, double dy);
    Outcome dragEnded(double dx, double dy);
    // The handle went away during a drag (for example when customising ended).
    Outcome disappeared();
    // One size larger, staying at the largest.
    VelmoraOverviewSpan clickSpan() const;
    // One size larger or smaller.
    VelmoraOverviewSpan adjustedSpan(bool increment) const;

    // "Resize %@", "Drag to resize %@", the short label of the current span, and the hint.
    QString accessibilityLabel() const;
    QString toolTip() const;
    QString accessibilityValue() const;
    static QString accessibilityHint();
};

} // namespace velmora
