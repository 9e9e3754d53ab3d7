#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// A transparent item behind a shader background that reports where the mouse is, in the item's own
// coordinates (origin at the top left, y downwards), or none when the mouse is not over the part
// of the item that is visible in its window. It takes no clicks: they reach whatever lies below.
// Hover events report as the mouse moves; `poll()` asks the cursor's place once per frame, so a
// mouse that entered or left while nothing moved is still seen. Main thread only.
class VelmoraShaderPointerObserver : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit VelmoraShaderPointerObserver(QQuickItem* parent = nullptr);

    // The cursor's place now, reported through `changed`. An item outside a window reports nothing.
    void poll();

    // A point in the item's coordinates when `visibleRect` (the item's rectangle clipped to its
    // window, in the item's coordinates) holds it, else none.
    static std::optional<QPointF> locate(const QPointF& local, const QRectF& visibleRect);
    // The item's rectangle of `itemSize` placed at `itemInWindow` (its top left in window
    // coordinates), clipped to a window of `windowSize`, in the item's coordinates.
    static QRectF visibleRect(const QPointF& itemInWindow, const QSizeF& itemSize, const QSizeF& windowSize);

signals:
    // A point in the item's coordinates, or none (an invalid variant) when the mouse is elsewhere.
    void changed(const std::optional<QPointF>& location);

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    QRectF currentVisibleRect() const;
};

} // namespace velmora
