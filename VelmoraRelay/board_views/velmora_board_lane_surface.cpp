#include "VelmoraRelay/board_views/velmora_board_lane_surface.h"

#include "VelmoraRelay/board_views/velmora_face_painting.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <array>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

// The surface's node: the pieces of one painted square as image nodes (which every scene graph
// draws), the texture its own and shared by the pieces.
class SurfaceNode : public QSGNode {
public:
    void setTexture(std::unique_ptr<QSGTexture> texture) { m_texture = std::move(texture); }

private:
    std::unique_ptr<QSGTexture> m_texture;
};

// Where the grid's lines lie along one axis: in the item (from the whole pixel before it) and in
// the painted image. Two lines when the image is the whole surface, four when its middle is
// stretched between the corners.
struct Lines {
    std::array<double, 4> place{};
    std::array<double, 4> source{};
    int count = 2;
};

Lines linesAlong(double fraction, int whole, int painted, int corner)
{
    Lines lines;
    // One pixel more than the surface: its content moved by the fraction still fits.
    const int out = whole + 1;
    const int image = painted + 1;
    if (painted == whole) {
        lines.place = {-fraction, out - fraction};
        lines.source = {0.0, double(image)};
        return lines;
    }
    lines.count = 4;
    // The corner before, the one middle line stretched, and the corner after with its extra pixel.
    const int after = image - corner - 1;
    lines.place = {-fraction, corner - fraction, out - after - fraction, out - fraction};
    lines.source = {0.0, double(corner), double(corner + 1), double(image)};
    return lines;
}

} // namespace

VelmoraBoardLaneSurface::VelmoraBoardLaneSurface(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
{
}

VelmoraBoardLaneSurface::~VelmoraBoardLaneSurface() = default;

void VelmoraBoardLaneSurface::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit lookChanged();
}

void VelmoraBoardLaneSurface::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    update();
    emit lookChanged();
}

void VelmoraBoardLaneSurface::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit lookChanged();
}

int VelmoraBoardLaneSurface::cornerExtent() const
{
    // The corners' circles reach `radius` in from each side; one pixel more leaves the middle line
    // straight at any offset the surface is drawn at.
    return int(std::ceil(std::max(0.0, m_radius))) + 1;
}

QSize VelmoraBoardLaneSurface::wholeSize() const
{
    return QRectF(0, 0, width(), height()).toAlignedRect().size();
}

QSize VelmoraBoardLaneSurface::paintedSize() const
{
    const QSize whole = wholeSize();
    const int square = 2 * cornerExtent() + 1;
    if (whole.width() <= square || whole.height() <= square)
        return whole;
    return {square, square};
}

void VelmoraBoardLaneSurface::paint(QPainter* painter) const
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    velmora_face_painting::paintPlacedRectangle(painter, QRectF(QPointF(0, 0), QSizeF(paintedSize())), m_radius,
        m_color, 1, m_borderColor,
        drawsOnBackdrop() ? velmora_face_painting::Ground::painted : velmora_face_painting::Ground::clear);
}

QSGNode* VelmoraBoardLaneSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SurfaceNode*>(old);
    if (width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    const QSize whole = wholeSize();
    const QSize painted = paintedSize();
    const QPointF fraction = takeFraction();
    const QImage image = faceImage(painted + QSize(1, 1), fraction);
    if (!node)
        node = new SurfaceNode;
    std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas));

    const int corner = cornerExtent();
    const Lines across = linesAlong(fraction.x(), whole.width(), painted.width(), corner);
    const Lines down = linesAlong(fraction.y(), whole.height(), painted.height(), corner);
    const int pieces = (across.count - 1) * (down.count - 1);
    while (node->childCount() > pieces)
        delete node->lastChild();
    while (node->childCount() < pieces) {
        QSGImageNode* piece = window()->createImageNode();
        piece->setOwnsTexture(false);
        piece->setFiltering(QSGTexture::Nearest);
        node->appendChildNode(piece);
    }
    // Each piece takes the new texture before the old one goes.
    auto* piece = static_cast<QSGImageNode*>(node->firstChild());
    for (int row = 0; row + 1 < down.count; ++row) {
        for (int column = 0; column + 1 < across.count; ++column) {
            piece->setTexture(texture.get());
            piece->setRect(QRectF(QPointF(across.place[column], down.place[row]),
                QPointF(across.place[column + 1], down.place[row + 1])));
            piece->setSourceRect(QRectF(QPointF(across.source[column], down.source[row]),
                QPointF(across.source[column + 1], down.source[row + 1])));
            piece = static_cast<QSGImageNode*>(piece->nextSibling());
        }
    }
    node->setTexture(std::move(texture));
    return node;
}

} // namespace velmora

#include "moc_velmora_board_lane_surface.cpp"
