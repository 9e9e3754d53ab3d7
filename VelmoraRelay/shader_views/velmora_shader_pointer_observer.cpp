/*
 * Reports the mouse position in item coordinates, or none when it is outside the part of the item
 * that its window shows. Hover events and poll both end in locate, which tests the point against
 * the item's rectangle clipped to the window, and the result goes out through the changed signal.
 */
#include "VelmoraRelay/shader_views/velmora_shader_pointer_observer.h"

#include <QCursor>
#include <QHoverEvent>
#include <QQuickWindow>

namespace velmora {

VelmoraShaderPointerObserver::VelmoraShaderPointerObserver(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Hover reaches it while every button press passes through to the items below.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
}

std::optional<QPointF> VelmoraShaderPointerObserver::locate(const QPointF& local, const QRectF& visibleRect)
{
    // Half-open on the far sides: a point on the right or bottom edge is already outside.
    if (visibleRect.isEmpty() || local.x() < visibleRect.left() || local.y() < visibleRect.top()
        || local.x() >= visibleRect.right() || local.y() >= visibleRect.bottom())
        return std::nullopt;
    return local;
}

QRectF VelmoraShaderPointerObserver::visibleRect(const QPointF& itemInWindow, const QSizeF& itemSize,
                                                 const QSizeF& windowSize)
{
    const QRectF item(itemInWindow, itemSize);
    const QRectF clipped = item.intersected(QRectF(QPointF(0, 0), windowSize));
    if (clipped.isEmpty())
        return {};
    // Moves the clip from window to item coordinates. An item 200 wide at x = -50 in an 800 wide
    // window is clipped to 0..150, which becomes 50..200 here.
    return clipped.translated(-itemInWindow);
}

QRectF VelmoraShaderPointerObserver::currentVisibleRect() const
{
    const QQuickWindow* w = window();
    if (!w)
        return {};
    return visibleRect(mapToScene(QPointF(0, 0)), size(), w->size());
}

void VelmoraShaderPointerObserver::poll()
{
    const QQuickWindow* w = window();
    if (!w)
        return;
    const QPointF inWindow = w->mapFromGlobal(QCursor::pos());
    // Emitted on each call, even when the position is the same as last time.
    emit changed(locate(mapFromScene(inWindow), currentVisibleRect()));
}

void VelmoraShaderPointerObserver::hoverEnterEvent(QHoverEvent* event)
{
    emit changed(locate(event->position(), currentVisibleRect()));
    // Left unaccepted, so this item does not claim the hover for itself.
    event->ignore();
}

void VelmoraShaderPointerObserver::hoverMoveEvent(QHoverEvent* event)
{
    emit changed(locate(event->position(), currentVisibleRect()));
    event->ignore();
}

void VelmoraShaderPointerObserver::hoverLeaveEvent(QHoverEvent* event)
{
    emit changed(std::nullopt);
    event->ignore();
}

} // namespace velmora

#include "moc_velmora_shader_pointer_observer.cpp"
