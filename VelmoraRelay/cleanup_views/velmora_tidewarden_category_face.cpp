#include "VelmoraRelay/cleanup_views/velmora_tidewarden_category_face.h"

#include "VelmoraRelay/board_views/velmora_face_painting.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

namespace velmora {

using velmora_face_painting::centre;
using velmora_face_painting::paintPlacedRectangle;

VelmoraTidewardenCategoryFace::VelmoraTidewardenCategoryFace(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
{
    setImplicitSize(kButtonSize, kButtonSize);
}

VelmoraTidewardenCategoryFace::~VelmoraTidewardenCategoryFace() = default;

void VelmoraTidewardenCategoryFace::setCircleColor(const QColor& color)
{
    if (color == m_circleColor)
        return;
    m_circleColor = color;
    update();
    emit markerChanged();
}

void VelmoraTidewardenCategoryFace::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    setSymbolImage();
    emit markerChanged();
}

void VelmoraTidewardenCategoryFace::setSymbolColor(const QColor& color)
{
    if (color == m_symbolColor)
        return;
    m_symbolColor = color;
    setSymbolImage();
    emit markerChanged();
}

void VelmoraTidewardenCategoryFace::setSymbolSize(double size)
{
    if (size == m_symbolSize)
        return;
    m_symbolSize = size;
    setSymbolImage();
    emit markerChanged();
}

void VelmoraTidewardenCategoryFace::setSymbolImage()
{
    const int drawn = int(m_symbolSize * 2);
    m_symbolImage = m_symbol.isEmpty() || drawn <= 0
        ? QImage()
        : VelmoraSymbolImageCache::shared()->image(m_symbol, QSize(drawn, drawn), m_symbolColor);
    update();
}

QPointF VelmoraTidewardenCategoryFace::markerPlace() const
{
    // The marker is centred in the button, and the symbol in the marker, as centring anchors place
    // items: on whole pixels, an odd size one pixel past its middle.
    return {centre(width()) - centre(kMarkerSize), centre(height()) - centre(kMarkerSize)};
}

void VelmoraTidewardenCategoryFace::paint(QPainter* painter) const
{
    if (m_circleColor.alpha() == 0)
        return;
    const QPointF marker = markerPlace();
    painter->setRenderHint(QPainter::Antialiasing, true);
    paintPlacedRectangle(painter, QRectF(marker, QSizeF(kMarkerSize, kMarkerSize)), kMarkerSize / 2, m_circleColor, 0,
                         QColor());
}

namespace {

// The circle's drawing and the symbol over it. The symbol is drawn by the scene graph, scaled from
// its image at the place a symbol item would have, as such an item is drawn: painted into the face's
// image and blended there, its scaled pixels would round differently.
struct MarkerNode : QSGNode {
    QSGNode* face = nullptr;
    QSGImageNode* symbol = nullptr;
    qint64 symbolKey = 0;
};

} // namespace

QSGNode* VelmoraTidewardenCategoryFace::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    auto* node = static_cast<MarkerNode*>(old);
    if (!node)
        node = new MarkerNode;
    // The face's own node; it is deleted (and leaves the marker node) when there is nothing to draw.
    QSGNode* face = VelmoraWholePixelFace::updatePaintNode(node->face, data);
    if (face != node->face) {
        node->face = face;
        if (face)
            node->prependChildNode(face);
    }
    if (m_symbolImage.isNull() || !window() || width() <= 0 || height() <= 0) {
        delete node->symbol;
        node->symbol = nullptr;
        return node;
    }
    if (!node->symbol) {
        node->symbol = window()->createImageNode();
        node->symbol->setOwnsTexture(true);
        node->symbol->setFiltering(QSGTexture::Linear);
        node->appendChildNode(node->symbol);
        node->symbolKey = 0;
    }
    if (node->symbolKey != m_symbolImage.cacheKey()) {
        node->symbol->setTexture(window()->createTextureFromImage(m_symbolImage));
        node->symbolKey = m_symbolImage.cacheKey();
    }
    const QPointF marker = markerPlace();
    const double inMarker = centre(kMarkerSize) - centre(m_symbolSize);
    node->symbol->setRect(QRectF(marker.x() + inMarker, marker.y() + inMarker, m_symbolSize, m_symbolSize));
    return node;
}

} // namespace velmora

#include "moc_velmora_tidewarden_category_face.cpp"
