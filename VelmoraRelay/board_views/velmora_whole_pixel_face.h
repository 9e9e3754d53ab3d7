#pragma once

// A face drawn as one item in place of plain Rectangle, Text and Image items. Its image lies on
// whole pixels of the window and its content is drawn with the face's own offset from them, as
// plain items off whole pixels are drawn: the image is not resampled between pixels. When an item
// above the face (a list that scrolls) moves it off the whole pixels it was drawn for, the face is
// drawn again; that is checked before each frame.

#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace velmora {

class VelmoraWholePixelFace : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit VelmoraWholePixelFace(QQuickItem* parent = nullptr);
    ~VelmoraWholePixelFace() override;

    // Draws the face in its own coordinates; the painter is moved to the face's offset from the
    // whole pixel its image lies on.
    virtual void paint(QPainter* painter) const = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // How far off whole pixels the face sits in its window.
    QPointF sceneFraction() const;
    // Asks for a new drawing when the face has moved off the whole pixels it was drawn for.
    void followPlace();

    // The fraction the last drawing was made for.
    QPointF m_drawnFraction{-1, -1};
    QMetaObject::Connection m_frames;
};

} // namespace velmora
