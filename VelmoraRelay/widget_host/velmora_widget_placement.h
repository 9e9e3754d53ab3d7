#pragma once

// Where the desktop widget host puts a widget that has no place of its own: in columns from the
// top left of the desktop's work area (the screen less its panels), each widget below the last
// by its own height and a gap, a new column to the right when the next one would pass the work
// area's bottom, and never over a widget already shown.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora {

class VelmoraWidgetPlacement {
public:
    // The space between a widget and the work area's edges, and between two widgets.
    static constexpr int kMargin = 24;

    // The top left of a widget of `size` in `workArea` that overlaps none of `occupied` (with the
    // gap kept). When no free place is left, the work area's first place (its top left, inset).
    static QPoint nextPosition(const QRect& workArea, const QList<QRect>& occupied, const QSize& size);
};

} // namespace velmora
