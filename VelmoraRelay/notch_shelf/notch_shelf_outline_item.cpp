/*
 * Paints the shelf outline at the item's current size and answers hit tests from the same path, so
 * what is drawn and what takes taps agree. Changes of size or colour request a repaint, and the
 * path is built anew on each use, so there is no cache to invalidate.
 */
#include "VelmoraRelay/notch_shelf/notch_shelf_outline_item.h"

#include "VelmoraRelay/notch_shelf/notch_shelf_layout.h"

#include <QPainter>

namespace velmora {

NotchShelfOutlineItem::NotchShelfOutlineItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void NotchShelfOutlineItem::setFillColor(const QColor& color)
{
    if (color == m_fillColor)
        return;
    m_fillColor = color;
    update();
    emit fillColorChanged();
}

void NotchShelfOutlineItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(notch_shelf::outline(QRectF(0, 0, width(), height())), m_fillColor);
}

bool NotchShelfOutlineItem::contains(const QPointF& point) const
{
    return notch_shelf::outline(QRectF(0, 0, width(), height())).contains(point);
}

} // namespace velmora

#include "moc_notch_shelf_outline_item.cpp"
