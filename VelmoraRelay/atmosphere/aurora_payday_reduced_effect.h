#pragma once

#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The colour effect of an aurora drawn into a texture smaller than the item (`resolutionScale` of
// its device pixels on each side) and stretched over it with linear filtering: the aurora is made
// of broad, smooth curtains, so the picture keeps its look for a fraction of the shading work.
// It draws the `surface`'s time, colours and shape, and redraws its texture only when the surface
// changes them, inside the window frame that shows the change: it never asks the window for a
// frame of its own, so one tick of the aurora's clock costs one window frame. OpenGL scene graphs
// only (drawsReducedEffect on the surface says when it is used); elsewhere it draws nothing.
class AuroraPaydayReducedEffect : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AuroraPaydaySurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    // The side of the texture as a share of the item's device pixels, 0.1 to 1.
    Q_PROPERTY(double resolutionScale READ resolutionScale WRITE setResolutionScale NOTIFY resolutionScaleChanged)

public:
    explicit AuroraPaydayReducedEffect(QQuickItem* parent = nullptr);
    ~AuroraPaydayReducedEffect() override;

    AuroraPaydaySurface* surface() const { return m_surface; }
    void setSurface(AuroraPaydaySurface* surface);
    double resolutionScale() const { return m_resolutionScale; }
    void setResolutionScale(double scale);

    // The texture's size in pixels for an item of `devicePixels`.
    static QSize textureSize(QSizeF devicePixels, double resolutionScale);

signals:
    void surfaceChanged();
    void resolutionScaleChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QPointer<AuroraPaydaySurface> m_surface;
    QList<QMetaObject::Connection> m_surfaceConnections;
    double m_resolutionScale = 0.5;
};

} // namespace velmora
