#include "VelmoraRelay/widget_host/velmora_widget_placement.h"

#include <algorithm>

namespace velmora {

namespace {

// The widgets a rectangle comes closer to than the gap.
QList<QRect> crowding(const QRect& candidate, const QList<QRect>& occupied)
{
    constexpr int gap = VelmoraWidgetPlacement::kMargin;
    const QRect kept = candidate.adjusted(-gap, -gap, gap, gap);
    QList<QRect> found;
    for (const QRect& rect : occupied) {
        if (kept.intersects(rect))
            found.append(rect);
    }
    return found;
}

} // namespace

QPoint VelmoraWidgetPlacement::nextPosition(const QRect& workArea, const QList<QRect>& occupied, const QSize& size)
{
    const QRect area = workArea.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QPoint first = area.topLeft();
    if (area.isEmpty() || size.isEmpty())
        return first;
    int x = area.left();
    // Column by column while the widget fits beside the last one.
    while (x == area.left() || x + size.width() - 1 <= area.right()) {
        int y = area.top();
        // The right edge of the widgets in this column's way, where the next column starts.
        int columnRight = x + size.width() - 1;
        // Down the column; a widget taller than the work area still gets a column's top.
        while (y == area.top() || y + size.height() - 1 <= area.bottom()) {
            const QRect candidate(QPoint(x, y), size);
            const QList<QRect> inTheWay = crowding(candidate, occupied);
            if (inTheWay.isEmpty())
                return candidate.topLeft();
            int below = y;
            for (const QRect& rect : inTheWay) {
                below = std::max(below, rect.bottom() + 1 + kMargin);
                columnRight = std::max(columnRight, rect.right());
            }
            y = below;
        }
        x = columnRight + 1 + kMargin;
    }
    return first;
}

} // namespace velmora
