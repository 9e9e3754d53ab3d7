#pragma once

// The page's plain background, drawn everywhere in the item but where a row of columns drawn over
// it covers it with opaque columns (the workflow lanes on the plain background): the scene graph
// would draw those parts of one large rectangle only to have each pixel covered, and a software
// rasteriser still tests each of them. What is drawn is a few rectangles around the columns: above,
// below and beside the row, the gaps between the columns and whatever part of the row the columns
// leave open (a row scrolled beyond its ends, or shorter than the view).
//
// A column counts as covering when it is a painted face drawn onto an opaque backdrop, shown at
// full opacity, and only its whole pixels inside every clipping item above it count; the columns
// lie above the background, so that what both draw shows the column. The pieces follow the row as
// it scrolls, as its columns come and go and as it or the items between it and the background move.
// The software scene graph skips by itself what opaque items cover: there the whole rectangle is
// drawn.

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardPlainBackground : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The row of columns drawn over the background (a list view: its content item's children are
    // the columns), or null.
    Q_PROPERTY(QQuickItem* row READ row WRITE setRow NOTIFY rowChanged)

public:
    explicit VelmoraBoardPlainBackground(QQuickItem* parent = nullptr);
    ~VelmoraBoardPlainBackground() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QQuickItem* row() const { return m_row; }
    void setRow(QQuickItem* row);

    // The rectangles drawn, in the item's coordinates, as of the last polish: the whole item when
    // nothing covers it.
    QList<QRectF> pieces() const { return m_pieces; }

signals:
    void colorChanged();
    void rowChanged();

protected:
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Follows what places the row and its columns in the item: the row and the items between it
    // and the background, the row's content and each of its columns.
    void watchRow();
    void watchColumns();
    // The items whose children are the columns: the row's content item, or the row itself.
    QQuickItem* columnParent() const;
    // The whole scene pixels a column covers opaquely, or an empty rectangle.
    QRect coveredPixels(QQuickItem* column) const;
    QList<QRectF> currentPieces() const;
    // Works the pieces out again, and has them drawn when they changed.
    void refresh();

    QColor m_color{Qt::transparent};
    QPointer<QQuickItem> m_row;
    QList<QRectF> m_pieces;
    // Where the item lay in its window when the pieces were worked out.
    QPointF m_origin;
    QMetaObject::Connection m_frames;
    QList<QMetaObject::Connection> m_rowWatch;
    QList<QMetaObject::Connection> m_columnWatch;
};

} // namespace velmora
