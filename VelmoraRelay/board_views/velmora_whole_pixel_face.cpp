/*
 * Paints a face into an image and shows it as a texture laid on the window's whole pixels. Each
 * drawing records the fraction it was made for; before a frame that fraction is compared with the
 * present one, and a difference asks for another drawing. The recording in updatePaintNode runs
 * while the GUI thread is blocked, so it needs no lock against that comparison.
 */
#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <cmath>

namespace velmora {

VelmoraWholePixelFace::VelmoraWholePixelFace(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

VelmoraWholePixelFace::~VelmoraWholePixelFace() = default;

void VelmoraWholePixelFace::setBackdrop(const QColor& backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    update();
    emit backdropChanged();
}

QPointF VelmoraWholePixelFace::sceneFraction() const
{
    const QPointF scene = mapToScene(QPointF(0, 0));
    // Floor, unlike truncation, keeps the fraction from 0 up to 1 left of the window's origin too:
    // -0.25 gives 0.75.
    return {scene.x() - std::floor(scene.x()), scene.y() - std::floor(scene.y())};
}

void VelmoraWholePixelFace::followPlace()
{
    if (isVisible() && sceneFraction() != m_drawnFraction)
        update();
}

void VelmoraWholePixelFace::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange) {
        // Without this, a face moved to another window would still be woken by the old one's
        // frames.
        disconnect(m_frames);
        if (value.window)
            m_frames = connect(value.window, &QQuickWindow::afterAnimating, this, &VelmoraWholePixelFace::followPlace);
    }
    QQuickItem::itemChange(change, value);
}

void VelmoraWholePixelFace::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QPointF VelmoraWholePixelFace::takeFraction()
{
    m_drawnFraction = sceneFraction();
    return m_drawnFraction;
}

QImage VelmoraWholePixelFace::faceImage(const QSize& size, const QPointF& fraction) const
{
    const bool opaque = drawsOnBackdrop();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? m_backdrop : QColor(Qt::transparent));
    {
        // The block ends the painter before the image is reinterpreted and returned.
        QPainter painter(&image);
        painter.translate(fraction);
        paint(&painter);
    }
    // Every pixel is opaque: said so, the texture has no alpha and is drawn without blending.
    if (opaque)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

QSGNode* VelmoraWholePixelFace::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    // One pixel more each way: the content moved by the fraction still fits.
    const QSize size(int(std::ceil(width())) + 1, int(std::ceil(height())) + 1);
    const QPointF fraction = takeFraction();
    const QImage image = faceImage(size, fraction);
    if (!node) {
        node = new QSGSimpleTextureNode;
        // As owner, the node deletes the previous texture when a redraw sets the next.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
    }
    // From the window's atlas: faces side by side (the cards of a lane, their buttons) then share
    // one texture and are drawn together.
    node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas));
    // With the face at 10.25 and 20 wide, the 21-pixel image spans -0.25 to 20.75 in the item,
    // which is 10 to 31 in the window.
    node->setRect(QRectF(-fraction, QSizeF(size)));
    return node;
}

} // namespace velmora

#include "moc_velmora_whole_pixel_face.cpp"
