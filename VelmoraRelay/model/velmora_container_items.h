#pragma once

// The QML items of the container chrome: the glass fill behind the content, the hairline border on
// top of it, and the clip that cuts layered content to the outline. `VelmoraContainerChrome.qml`
// puts them together; views normally use that rather than these items.

#include "VelmoraRelay/model/velmora_shape.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QSGTextureProvider>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// A painted item with an outline.
class VelmoraShapePaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(velmora::VelmoraShape shape READ shape WRITE setShape NOTIFY shapeChanged)

public:
    explicit VelmoraShapePaintedItem(QQuickItem* parent = nullptr);

    VelmoraShape shape() const { return m_shape; }
    void setShape(const VelmoraShape& shape);

signals:
    void shapeChanged();

private:
    VelmoraShape m_shape;
};

// The material and the white glass fill, filling the outline of the item's rectangle.
class VelmoraContainerFillItem : public velmora::VelmoraShapePaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraContainerFill)

public:
    explicit VelmoraContainerFillItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

// The hairline along the outline. The outline is the item's rectangle shrunk by `overhang` on each
// side, so that the outer half of the line, which lies outside the outline, is drawn too. Takes no
// part in hit testing: presses go to the items below.
class VelmoraContainerBorderItem : public velmora::VelmoraShapePaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraContainerBorder)
    Q_PROPERTY(bool isPrimary READ isPrimary WRITE setIsPrimary NOTIFY isPrimaryChanged)
    Q_PROPERTY(qreal overhang READ overhang WRITE setOverhang NOTIFY overhangChanged)
    Q_PROPERTY(double lineOpacity READ lineOpacity NOTIFY isPrimaryChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth CONSTANT)
    Q_PROPERTY(QString preferenceKey READ preferenceKey CONSTANT)

public:
    explicit VelmoraContainerBorderItem(QQuickItem* parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    void setIsPrimary(bool isPrimary);
    qreal overhang() const { return m_overhang; }
    void setOverhang(qreal overhang);
    double lineOpacity() const;
    qreal lineWidth() const;
    QString preferenceKey() const;

    // The rectangle whose outline is stroked.
    QRectF outlineRect() const;
    void paint(QPainter* painter) override;

signals:
    void isPrimaryChanged();
    void overhangChanged();

private:
    bool m_isPrimary = false;
    qreal m_overhang = 1;
};

namespace velmora_shape_clip {

// A rectangle of texels drawn with one coverage (1 ... 255).
struct CoverageSpan {
    QRect texels;
    int alpha = 255;
    bool operator==(const CoverageSpan&) const = default;
};

// The antialiased coverage of `path` (in texel coordinates, non-zero winding) over a texture of
// `size`, as rectangles: runs of equal coverage in a row, merged with identical runs of the rows
// below. Texels outside the path are in no span.
QList<CoverageSpan> coverageSpans(const QPainterPath& path, QSize size);

} // namespace velmora_shape_clip

// Shows a layer's texture cut to an outline with an antialiased edge: the layer effect of the
// chrome's content (`layer.effect: VelmoraShapeClip { shape: ... }`, with
// `layer.textureMirroring: ShaderEffectSource.NoMirroring`). Works with every scene graph backend,
// the software one included, since it needs no shader: the covered texels are drawn as image
// nodes, the partly covered ones under opacity nodes.
class VelmoraShapeClip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(velmora::VelmoraShape shape READ shape WRITE setShape NOTIFY shapeChanged)

public:
    explicit VelmoraShapeClip(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);
    VelmoraShape shape() const { return m_shape; }
    void setShape(const VelmoraShape& shape);

signals:
    void sourceChanged();
    void shapeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QPointer<QQuickItem> m_source;
    VelmoraShape m_shape;
    // Render-thread side, touched only in updatePaintNode while the GUI thread waits; providers
    // live and die on the render thread too.
    QPointer<QSGTextureProvider> m_connectedProvider;
};

} // namespace velmora
