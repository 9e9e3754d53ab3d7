#pragma once

// A face drawn as one item in place of plain Rectangle, Text and Image items. Its image lies on
// whole pixels of the window and its content is drawn with the face's own offset from them, as
// plain items off whole pixels are drawn: the image is not resampled between pixels. When an item
// above the face (a list that scrolls) moves it off the whole pixels it was drawn for, the face is
// drawn again; that is checked before each frame.
//
// A face that lies on a known opaque colour (a card on a lane's inside on the page's plain
// background) is told it as its backdrop: its image is then drawn onto that colour and is opaque,
// so that the scene graph draws it without blending and skips what the face covers.

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace velmora {

class VelmoraWholePixelFace : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    // The opaque colour under the face, or a transparent one when what lies beneath is not known.
    Q_PROPERTY(QColor backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)

public:
    explicit VelmoraWholePixelFace(QQuickItem* parent = nullptr);
    ~VelmoraWholePixelFace() override;

    // Draws the face in its own coordinates; the painter is moved to the face's offset from the
    // whole pixel its image lies on.
    virtual void paint(QPainter* painter) const = 0;

    QColor backdrop() const { return m_backdrop; }
    void setBackdrop(const QColor& backdrop);

    // Whether the face draws onto its opaque backdrop (its image starts filled with it) rather than
    // onto a clear image: it then covers every whole pixel it lies on.
    bool drawsOnBackdrop() const { return m_backdrop.isValid() && m_backdrop.alpha() == 255; }

signals:
    void backdropChanged();

protected:
    // The fraction off whole pixels the face is to be drawn for now, kept as the one drawn.
    QPointF takeFraction();
    // An image of `size` with the face painted at `fraction`: onto the backdrop when it is opaque
    // (the image then says it has no alpha), otherwise onto a clear image.
    QImage faceImage(const QSize& size, const QPointF& fraction) const;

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
    QColor m_backdrop{Qt::transparent};
    QMetaObject::Connection m_frames;
};

} // namespace velmora
