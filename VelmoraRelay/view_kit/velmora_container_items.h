#pragma once

// The QML items of the container chrome: the glass fill behind the content, the hairline border on
// top of it, and the clip that cuts layered content to the outline. `VelmoraContainerChrome.qml`
// puts them together; views normally use that rather than these items.

#include "VelmoraRelay/view_kit/velmora_shape.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QHash>
#include <QSGTextureProvider>
#include <QtGui/qrgb.h>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// A painted item with an outline. The outline is drawn in `shapeBounds` (item coordinates); an
// empty rectangle, the default, is the item's own. An item that shows only a stretch of a taller
// outline is as large as the stretch, and its `shapeBounds` reaches past it.
class VelmoraShapePaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(velmora::VelmoraShape shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(QRectF shapeBounds READ shapeBounds WRITE setShapeBounds NOTIFY shapeBoundsChanged)

public:
    explicit VelmoraShapePaintedItem(QQuickItem* parent = nullptr);

    VelmoraShape shape() const { return m_shape; }
    void setShape(const VelmoraShape& shape);
    QRectF shapeBounds() const { return m_shapeBounds; }
    void setShapeBounds(const QRectF& bounds);
    // `shapeBounds`, or the item's rectangle when it is empty.
    QRectF effectiveShapeBounds() const;

signals:
    void shapeChanged();
    void shapeBoundsChanged();

private:
    VelmoraShape m_shape;
    QRectF m_shapeBounds;
};

// The material and the white glass fill, filling the outline of the item's rectangle.
//
// On the hardware scene graphs it draws a mesh in colours of its own vertices rather than a
// painted texture, and every fill shares one material, so that the renderer draws the fills of many
// cards in one batch. With `borderBelowContent` (the content keeps clear of the hairline) the same
// mesh carries the hairline too, at the opacity `isPrimary` gives it, and `drawsBorder` tells
// that the separate border over the content is not needed; the software scene graph always
// leaves the hairline to that border.
class VelmoraContainerFillItem : public velmora::VelmoraShapePaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraContainerFill)
    Q_PROPERTY(bool isPrimary READ isPrimary WRITE setIsPrimary NOTIFY isPrimaryChanged)
    Q_PROPERTY(bool borderBelowContent READ borderBelowContent WRITE setBorderBelowContent NOTIFY borderBelowContentChanged)
    Q_PROPERTY(bool drawsBorder READ drawsBorder NOTIFY drawsBorderChanged)

public:
    explicit VelmoraContainerFillItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    bool isPrimary() const { return m_isPrimary; }
    void setIsPrimary(bool isPrimary);
    bool borderBelowContent() const { return m_borderBelowContent; }
    void setBorderBelowContent(bool below);
    bool drawsBorder() const { return m_drawsBorder; }

signals:
    void isPrimaryChanged();
    void borderBelowContentChanged();
    void drawsBorderChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void reconsiderBorder();

    bool m_isPrimary = false;
    bool m_borderBelowContent = false;
    bool m_drawsBorder = false;
};

// The hairline along the outline. The outline is the item's rectangle (or `shapeBounds`) shrunk by
// `overhang` on each side, so that the outer half of the line, which lies outside the outline, is drawn too. Takes no
// part in hit testing: presses go to the items below. On the hardware scene graphs it draws a mesh
// in its vertices' colours with one material for all borders, not the fills' one, so that a border
// over its card's content does not end the batch of the fills.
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

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool m_isPrimary = false;
    qreal m_overhang = 1;
};

namespace velmora_shape_clip {

// The outline as a closed polygon, its curves flattened finely enough (in device pixels at
// `devicePixelRatio`) that the flattening does not show; the first point is not repeated at the
// end, and the points run clockwise on screen. Outlines of VelmoraShape are convex.
QPolygonF flattenedOutline(const QPainterPath& outline, qreal devicePixelRatio);

// One vertex of the clip's mesh: a point in item coordinates and the share of what lies below it
// that is kept there (0 ... 1; the mesh is interpolated between its vertices).
struct MaskVertex {
    QPointF at;
    float keep = 0;
};

// Triangles that, drawn multiplying what lies below by their `keep`, cut `bounds` to a convex
// outline: a band of `feather` on each side of the outline fading from kept to cleared, and the
// rest of `bounds` (grown to reach past the band) cleared. The inside of the outline is not
// covered, since it is kept as it is.
struct MaskMesh {
    QList<MaskVertex> vertices;
    QList<quint16> indices;
};
MaskMesh maskMesh(const QPolygonF& outline, const QRectF& bounds, qreal feather);

// Whether the clip of `shape` over a layer of `size` (at `devicePixelRatio`) leaves every device
// pixel of `drawn` (item coordinates, pixel-aligned placement) as it is: `drawn` stays inside the
// layer's rectangle and clear of the outline's edge band wherever the outline runs inside it
// (rounded corners, an inset, an ellipse). With a `clearance`, `drawn` must also keep that much
// further inside the outline all round, the layer's own edges included.
bool keepsAll(const VelmoraShape& shape, QSizeF size, qreal devicePixelRatio, const QRectF& drawn, qreal clearance = 0);

// One vertex of a chrome mesh: a point in item coordinates and its premultiplied colour.
struct ColourVertex {
    QPointF at;
    QRgb premultiplied = 0;
};
struct ColourMesh {
    QList<ColourVertex> vertices;
    QList<quint16> indices;
};

// The fill of a convex outline in premultiplied `colour`, antialiased by a band one device pixel
// wide centred on the outline, appended to `mesh`.
void appendFill(ColourMesh& mesh, const QPolygonF& outline, QRgb colour, qreal devicePixelRatio);
// A line of `width` centred on the outline in premultiplied `colour`, antialiased over one device
// pixel on each side, appended to `mesh`.
void appendLine(ColourMesh& mesh, const QPolygonF& outline, qreal width, QRgb colour, qreal devicePixelRatio);
// The mesh cut to `rect`, its colours interpolated along the cuts.
ColourMesh cutTo(const ColourMesh& mesh, const QRectF& rect);

} // namespace velmora_shape_clip

// Shows the layer whose effect it is, redrawn within the frame in which its content changed (the
// software scene graph would otherwise show a layer one frame late): the chrome's content has
// `layer.effect: VelmoraLayerView {}` with `layer.textureMirroring: ShaderEffectSource.NoMirroring`.
class VelmoraLayerView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit VelmoraLayerView(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);

signals:
    void sourceChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    QPointer<QQuickItem> m_source;
    // Render-thread side, touched only in updatePaintNode while the GUI thread waits.
    QPointer<QSGTextureProvider> m_connectedProvider;
};

// Cuts the layer it is drawn into to an outline with an antialiased edge. It goes last inside an
// item with `layer.enabled`, over that item's content and filling it: of every device pixel below
// it keeps the share that the outline covers and clears the rest. Drawn anywhere else it would
// clear the window behind it. It draws with one scene graph node whatever its size: on the
// software scene graph a painted node that clears outside the outline, on the others a mesh with
// an edge one device pixel wide. It takes no presses.
// Like the painted items, it draws the outline in `shapeBounds` when that is not empty.
//
// Given `content` (the items the layer holds), it follows where they draw: `isNeeded` tells whether
// anything shown in the content reaches the outline's edge or past the clip's rectangle, and while
// it does not the clip draws nothing, so that its layer can be left out (the content then draws
// straight into the window, on the device pixels the layer would have put it on). Without
// `content` it is always needed. `keepsClear` tells that the content also keeps `clearance`
// further inside the outline (the chrome's hairline lies there, and may then go below it).
class VelmoraShapeClip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::VelmoraShape shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(QRectF shapeBounds READ shapeBounds WRITE setShapeBounds NOTIFY shapeBoundsChanged)
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isNeeded READ isNeeded NOTIFY isNeededChanged)
    Q_PROPERTY(QPointF contentOffset READ contentOffset NOTIFY contentOffsetChanged)
    Q_PROPERTY(qreal clearance READ clearance WRITE setClearance NOTIFY clearanceChanged)
    Q_PROPERTY(bool keepsClear READ keepsClear NOTIFY keepsClearChanged)

public:
    explicit VelmoraShapeClip(QQuickItem* parent = nullptr);
    ~VelmoraShapeClip() override;

    VelmoraShape shape() const { return m_shape; }
    void setShape(const VelmoraShape& shape);
    QRectF shapeBounds() const { return m_shapeBounds; }
    void setShapeBounds(const QRectF& bounds);
    QQuickItem* content() const { return m_content; }
    void setContent(QQuickItem* content);
    bool isNeeded() const { return m_isNeeded; }
    // Where the content goes, relative to the clip, while it is not needed: a fraction of a device
    // pixel that puts the content on the device pixels a layer would have shown it on.
    QPointF contentOffset() const { return m_contentOffset; }
    qreal clearance() const { return m_clearance; }
    void setClearance(qreal clearance);
    bool keepsClear() const { return m_keepsClear; }

    // The opacity the content under the clip is drawn at on the scene graph of `graphicsApi`
    // (GraphicsInfo.api). The software scene graph leaves a layer black wherever it holds no
    // content as soon as any fully opaque item is inside it, and such a layer cannot be cleared
    // either; content drawn a hair below full opacity keeps the layer transparent there, and the
    // difference does not show in 8-bit colour. Every other scene graph draws it fully opaque.
    Q_INVOKABLE double contentOpacity(int graphicsApi) const;

signals:
    void shapeChanged();
    void shapeBoundsChanged();
    void contentChanged();
    void isNeededChanged();
    void contentOffsetChanged();
    void clearanceChanged();
    void keepsClearChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private slots:
    void contentMoved();
    void watchedDestroyed(QObject* gone);
    void aboveReparented();

private:
    // Asks for a new look at the content before the next frame; `rewatch` when the items above
    // the clip or the content itself changed.
    void reconsider(bool rewatch = false);
    // Follows `item` (not what is below it) from this look at the content on.
    void watch(QQuickItem* item);
    // Stops following the items this look at the content did not reach.
    void unwatchUnseen();
    void unwatch();
    // Whether the content below `item` keeps inside the outline; follows every item it looks at.
    bool contentKeepsInside(QQuickItem* item, const QRectF& clipRect, qreal clearance);

    VelmoraShape m_shape;
    QRectF m_shapeBounds;
    QPointer<QQuickItem> m_content;
    bool m_isNeeded = true;
    qreal m_clearance = 0;
    bool m_keepsClear = false;
    bool m_rewatch = false;
    QPointF m_contentOffset;
    // The content's items this clip is connected to, each once, with the last look at the content
    // that reached them; an item leaves as it is destroyed, before its address can be taken by another.
    QHash<QQuickItem*, quint32> m_watchedItems;
    quint32 m_watchRound = 0;
    // The connections to the items above the clip, dropped when they change.
    QList<QMetaObject::Connection> m_watchedAbove;
};

} // namespace velmora
