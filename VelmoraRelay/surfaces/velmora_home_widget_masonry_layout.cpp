/*
 * Computes frames for gallery tiles and applies them to the children of a Qt Quick item. Changes
 * to the children, the spacing or the width only request a polish; updatePolish() then gathers the
 * visible children, runs the plan with a callback that resizes and measures them, and applies the
 * frames. The ids in the plan are indexes into that gathered list, so both must come from the same
 * pass.
 */
#include "VelmoraRelay/surfaces/velmora_home_widget_masonry_layout.h"

#include <algorithm>

namespace velmora {

namespace velmora_home_widget_masonry_layout {

VelmoraMasonryLayoutPlan<int> plan(int count, const Measure& measure, double width, double spacing,
                                   double minimumColumnWidth)
{
    using Plan = VelmoraMasonryLayoutPlan<int>;
    const double w = std::max(width, 0.0);
    const double s = std::max(spacing, 0.0);
    // The columns share what one gap leaves: width 410 with spacing 10 gives 200 each. The clamp
    // keeps a width below the spacing from giving negative columns.
    const double column = std::max((w - s) / 2, 0.0);
    const auto heightOf = [&](int index, double at) { return std::max(measure(index, at), 0.0); };

    Plan result;
    // The two-column form places indexes 0 to 3 by name, so any other count takes the single
    // column however wide the item is.
    if (count == 4 && minimumColumnWidth <= column) {
        result.mode = Plan::Mode::twoColumns;
        const double h0 = heightOf(0, w);
        const double top = h0 + s;
        const double h3 = heightOf(3, column);
        const double h1 = heightOf(1, column);
        const double h2 = heightOf(2, column);
        // Child 3 fills the left column beside 1 and 2 stacked on the right. With w 410, s 10 and
        // heights 100, 50, 60 and 150 for children 0 to 3, the columns start at 110, child 2 at
        // 170, and the total height is max(260, 230) = 260.
        result.placements = {
            {0, QRectF(0, 0, w, h0)},
            {3, QRectF(0, top, column, h3)},
            {1, QRectF(column + s, top, column, h1)},
            {2, QRectF(column + s, top + h1 + s, column, h2)},
        };
        result.size = QSizeF(w, std::max(top + h3, top + h1 + s + h2));
        return result;
    }
    result.mode = Plan::Mode::singleColumn;
    double y = 0;
    for (int index = 0; index < count; ++index) {
        // The gap precedes each tile but the first, so none trails the last tile and an empty list
        // has height 0.
        if (index > 0)
            y += s;
        const double h = heightOf(index, w);
        result.placements.push_back({index, QRectF(0, y, w, h)});
        y += h;
    }
    result.size = QSizeF(w, y);
    return result;
}

} // namespace velmora_home_widget_masonry_layout

VelmoraHomeWidgetMasonryLayout::VelmoraHomeWidgetMasonryLayout(QQuickItem* parent) : QQuickItem(parent) { }

void VelmoraHomeWidgetMasonryLayout::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

void VelmoraHomeWidgetMasonryLayout::setMinimumColumnWidth(double width)
{
    if (m_minimumColumnWidth == width)
        return;
    m_minimumColumnWidth = width;
    emit minimumColumnWidthChanged();
    polish();
}

QString VelmoraHomeWidgetMasonryLayout::mode() const
{
    return m_mode == VelmoraMasonryLayoutPlan<int>::Mode::twoColumns ? QStringLiteral("twoColumns")
                                                                      : QStringLiteral("singleColumn");
}

QList<QQuickItem*> VelmoraHomeWidgetMasonryLayout::laidOutChildren() const
{
    QList<QQuickItem*> children;
    for (QQuickItem* child : childItems()) {
        if (child->isVisible())
            children.push_back(child);
    }
    return children;
}

void VelmoraHomeWidgetMasonryLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemChildAddedChange && value.item) {
        // Measuring sets a child's width, which can change its implicit height; without the flag a
        // pass could request the next one.
        connect(value.item, &QQuickItem::implicitHeightChanged, this, [this] {
            if (!m_laying)
                polish();
        });
        connect(value.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops the child's connections to this item, so adding it again does not leave it
        // connected twice.
        if (value.item)
            disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void VelmoraHomeWidgetMasonryLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The plan does not depend on the item's height, and setting the implicit height can change
    // that height, so only the width asks for a new pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void VelmoraHomeWidgetMasonryLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // Laid out at once, so that a list that places the gallery knows its height when it makes it
    // (instead of taking it as empty until the next polish and making more rows than it shows).
    updatePolish();
}

void VelmoraHomeWidgetMasonryLayout::updatePolish()
{
    const QList<QQuickItem*> children = laidOutChildren();
    const double available = widthValid() && width() > 0 ? width() : m_minimumColumnWidth;
    m_laying = true;
    const auto measure = [&](int index, double at) {
        QQuickItem* child = children.at(index);
        child->setWidth(at);
        return child->implicitHeight();
    };
    const auto result = velmora_home_widget_masonry_layout::plan(int(children.size()), measure, available, m_spacing,
                                                                 m_minimumColumnWidth);
    for (const auto& placement : result.placements) {
        QQuickItem* child = children.at(placement.id);
        child->setPosition(placement.frame.topLeft());
        child->setSize(placement.frame.size());
    }
    m_mode = result.mode;
    setImplicitHeight(result.size.height());
    // Cleared before the signal, so a handler that changes a child's height does get a new pass.
    m_laying = false;
    emit laidOut();
}

} // namespace velmora

#include "moc_velmora_home_widget_masonry_layout.cpp"
