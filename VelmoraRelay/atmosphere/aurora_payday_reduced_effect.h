#pragma once

#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The colour effect of an aurora drawn into a texture smaller than the item (`resolutionScale` of
// its device pixels on each side, fewer where the processor rasterises the window) and stretched
// over it with linear filtering: the aurora is made of broad, smooth curtains, so the picture keeps
// its look for a fraction of the shading work.
// It draws the `surface`'s time, colours and shape, and redraws its texture only when the surface
// changes them, inside the window frame that shows the change: it never asks the window for a
// frame of its own, so one tick of the aurora's clock costs one window frame. Where the context can
// draw into float texels, the curtains' lower edges, which change with the column alone, are worked
// out once per column in a first pass of one row rather than again for every texel. OpenGL scene graphs
// only (drawsReducedEffect on the surface says when it is used); elsewhere it draws nothing.
//
// With `drawsBackdrop` it draws the page's whole backdrop in the same pass: the opaque
// `backdropColor` under the aurora and the vertical veil of `veilStops` over it, into an opaque
// texture the window draws once without blending, where the page would otherwise blend three
// layers over the whole window. The veil is a smooth gradient, so it keeps its look at the
// texture's size.
class AuroraPaydayReducedEffect : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AuroraPaydaySurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    // The side of the texture as a share of the item's device pixels, 0.1 to 1.
    Q_PROPERTY(double resolutionScale READ resolutionScale WRITE setResolutionScale NOTIFY resolutionScaleChanged)
    // The backdrop drawn with the aurora: its colour (opaque) and up to five veil stops, maps
    // {position, color} from the top edge to the bottom edge, as the page's gradient takes them.
    Q_PROPERTY(bool drawsBackdrop READ drawsBackdrop WRITE setDrawsBackdrop NOTIFY backdropChanged)
    Q_PROPERTY(QColor backdropColor READ backdropColor WRITE setBackdropColor NOTIFY backdropChanged)
    Q_PROPERTY(QVariantList veilStops READ veilStops WRITE setVeilStops NOTIFY backdropChanged)

public:
    explicit AuroraPaydayReducedEffect(QQuickItem* parent = nullptr);
    ~AuroraPaydayReducedEffect() override;

    AuroraPaydaySurface* surface() const { return m_surface; }
    void setSurface(AuroraPaydaySurface* surface);
    double resolutionScale() const { return m_resolutionScale; }
    void setResolutionScale(double scale);
    bool drawsBackdrop() const { return m_drawsBackdrop; }
    void setDrawsBackdrop(bool draws);
    QColor backdropColor() const { return m_backdropColor; }
    void setBackdropColor(const QColor& color);
    QVariantList veilStops() const { return m_veilStops; }
    void setVeilStops(const QVariantList& stops);

    // The texture's size in pixels for an item of `devicePixels`.
    static QSize textureSize(QSizeF devicePixels, double resolutionScale);
    // The size of the texture the aurora is shaded into now: `resolutionScale` of the device pixels,
    // fewer where the processor rasterises the window (atmosphereShadingScale).
    QSize shadedTextureSize() const;

signals:
    void surfaceChanged();
    void resolutionScaleChanged();
    void backdropChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QPointer<AuroraPaydaySurface> m_surface;
    QList<QMetaObject::Connection> m_surfaceConnections;
    double m_resolutionScale = 0.5;
    bool m_drawsBackdrop = false;
    QColor m_backdropColor = Qt::black;
    QVariantList m_veilStops;
};

} // namespace velmora
