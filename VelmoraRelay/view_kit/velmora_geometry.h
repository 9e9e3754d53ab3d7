#pragma once

// Makes the geometry values of the view kit's QML types in QML: `VelmoraGeometry.roundedRectangle(14)`,
// `VelmoraGeometry.edgeInsets(8, 12, 8, 12)`.

#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace velmora {

class VelmoraGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VelmoraGeometry(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE velmora::VelmoraShape rectangle() const { return VelmoraShape::rectangle(); }
    Q_INVOKABLE velmora::VelmoraShape roundedRectangle(qreal cornerRadius) const
    {
        return VelmoraShape::roundedRectangle(cornerRadius);
    }
    Q_INVOKABLE velmora::VelmoraShape capsule() const { return VelmoraShape::capsule(); }
    Q_INVOKABLE velmora::VelmoraShape ellipse() const { return VelmoraShape::ellipse(); }

    Q_INVOKABLE velmora::EdgeInsets edgeInsets(qreal top, qreal leading, qreal bottom, qreal trailing) const
    {
        return EdgeInsets(top, leading, bottom, trailing);
    }
    Q_INVOKABLE velmora::EdgeInsets uniformEdgeInsets(qreal inset) const { return EdgeInsets::uniform(inset); }

    // The stretch of an item `width` by `totalHeight` that a viewport shows, the viewport's top
    // `viewportTop` below the item's top: a rectangle in the item, as wide as it. Without a viewport
    // (a negative height) the whole item.
    static QRectF visibleStretch(qreal viewportTop, qreal viewportHeight, qreal width, qreal totalHeight)
    {
        const qreal height = std::max(qreal(0), totalHeight);
        if (viewportHeight < 0)
            return QRectF(0, 0, width, height);
        const qreal top = std::clamp(viewportTop, qreal(0), height);
        const qreal bottom = std::clamp(viewportTop + viewportHeight, top, height);
        return QRectF(0, top, width, bottom - top);
    }
    // Whether `drawn` (the rectangle of an item's children, in the item) reaches past the box of
    // `width` by `height` at the item's origin: what a clip to that box would cut.
    static bool drawnPast(const QRectF& drawn, qreal width, qreal height)
    {
        if (!(drawn.width() > 0) || !(drawn.height() > 0))
            return false;
        return drawn.left() < 0 || drawn.top() < 0 || drawn.right() > width || drawn.bottom() > height;
    }
    Q_INVOKABLE bool reachesPast(const QRectF& drawn, qreal width, qreal height) const
    {
        return drawnPast(drawn, width, height);
    }
    Q_INVOKABLE QRectF stretchInView(qreal viewportTop, qreal viewportHeight, qreal width, qreal totalHeight) const
    {
        return visibleStretch(viewportTop, viewportHeight, width, totalHeight);
    }
};

} // namespace velmora
