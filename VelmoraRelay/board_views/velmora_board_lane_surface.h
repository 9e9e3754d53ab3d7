#pragma once

// A workflow lane's rounded surface and outline, drawn as the software scene graph draws a
// Rectangle item with that radius, colour and a one-pixel border. Told the opaque colour that lies
// under the lane (the page's plain background) as its backdrop, it is drawn onto it and is opaque,
// so that the scene graph draws the lane without blending and skips what the lane covers; the cards
// on it are drawn the same way onto the lane's inside.
//
// Only a square holding the four corners is painted (the straight edges and the inside are the same
// all along them): the item draws that square's middle row and column stretched between the
// corners, on whole pixels as every painted face of the board is.

#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QColor>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardLaneSurface : public VelmoraWholePixelFace {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(double radius MEMBER m_radius WRITE setRadius NOTIFY lookChanged)

public:
    explicit VelmoraBoardLaneSurface(QQuickItem* parent = nullptr);
    ~VelmoraBoardLaneSurface() override;

    void setColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setRadius(double radius);

    // Paints the surface of the painted square (the whole lane when it is too small to stretch).
    void paint(QPainter* painter) const override;

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    // How far in from each side the corners reach, the straight part of the edges beyond them.
    int cornerExtent() const;
    // The surface's whole-pixel size, as the scene graph rounds a Rectangle's up.
    QSize wholeSize() const;
    // The size of the surface painted: the corners with one row and column between them, or the
    // whole surface when it is no larger than that.
    QSize paintedSize() const;

    QColor m_color{Qt::transparent};
    QColor m_borderColor{Qt::transparent};
    double m_radius = 0;
};

} // namespace velmora
