/*
 * Draws a container's fill and border from a shape, and cuts a layer's texture to a shape without
 * a shader. For the cut, the outline is rasterised into an 8-bit coverage mask, the mask is split
 * into rectangles of equal coverage, and an image node per rectangle shows the matching part of
 * the texture. Setters store a value, signal it and schedule an update. The clip's nodes are built
 * or reused in updatePaintNode, and preprocess then refreshes the texture before a frame is drawn.
 */
#include "VelmoraRelay/model/velmora_container_items.h"

#include "VelmoraRelay/model/velmora_container_border.h"
#include "VelmoraRelay/model/velmora_container_chrome.h"
#include "VelmoraRelay/model/velmora_container_shape.h"

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGTexture>
#include <QSGTextureProvider>

#include <cmath>

namespace velmora {

// ---- VelmoraShapePaintedItem ----

VelmoraShapePaintedItem::VelmoraShapePaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
}

void VelmoraShapePaintedItem::setShape(const VelmoraShape& shape)
{
    // An equal shape ends here, so a binding that assigns the same value again causes no signal
    // and no repaint.
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit shapeChanged();
    update();
}

// ---- VelmoraContainerFillItem ----

VelmoraContainerFillItem::VelmoraContainerFillItem(QQuickItem* parent) : VelmoraShapePaintedItem(parent) {}

void VelmoraContainerFillItem::paint(QPainter* painter)
{
    velmora_container_chrome::paintBackground(*painter, VelmoraContainerShape(shape()), boundingRect());
}

// ---- VelmoraContainerBorderItem ----

VelmoraContainerBorderItem::VelmoraContainerBorderItem(QQuickItem* parent) : VelmoraShapePaintedItem(parent)
{
    // Never a target of presses or hovering: they reach whatever lies below the line.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
}

void VelmoraContainerBorderItem::setIsPrimary(bool isPrimary)
{
    if (m_isPrimary == isPrimary)
        return;
    m_isPrimary = isPrimary;
    emit isPrimaryChanged();
    update();
}

void VelmoraContainerBorderItem::setOverhang(qreal overhang)
{
    // The comparison is relative: against an overhang of 0, just an exact 0 counts as unchanged.
    if (qFuzzyCompare(m_overhang, overhang))
        return;
    m_overhang = overhang;
    emit overhangChanged();
    update();
}

double VelmoraContainerBorderItem::lineOpacity() const
{
    // Builds the same border object as paint does, so the reported opacity is the one drawn with.
    return VelmoraContainerBorder(VelmoraContainerShape(shape()), m_isPrimary).opacity;
}

qreal VelmoraContainerBorderItem::lineWidth() const { return velmora_container_border::kLineWidth; }

QString VelmoraContainerBorderItem::preferenceKey() const
{
    return QString::fromLatin1(velmora_container_border::kPreferenceKey);
}

QRectF VelmoraContainerBorderItem::outlineRect() const
{
    // With an overhang of 1, a 100 by 50 item gives the rectangle (1, 1, 98, 48).
    return boundingRect().adjusted(m_overhang, m_overhang, -m_overhang, -m_overhang);
}

void VelmoraContainerBorderItem::paint(QPainter* painter)
{
    VelmoraContainerBorder(VelmoraContainerShape(shape()), m_isPrimary).paint(*painter, outlineRect());
}

// ---- coverage spans ----

namespace velmora_shape_clip {

// Goes down the mask row by row and lets a run grow the span above it when both match. Three rows
// covered in full from column 2 to 5 give one span, QRect(2, 0, 4, 3) with alpha 255.
QList<CoverageSpan> coverageSpans(const QPainterPath& path, QSize size)
{
    QList<CoverageSpan> spans;
    if (size.isEmpty())
        return spans;
    QImage coverage(size, QImage::Format_Alpha8);
    // A new QImage holds undefined bytes, so texels the path does not touch must be cleared first.
    coverage.fill(0);
    {
        // The block ends the painter before the mask is read below.
        QPainterPath winding = path;
        winding.setFillRule(Qt::WindingFill);
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(winding, Qt::black);
    }

    // Runs of the previous row that are still open, by (start, end, alpha).
    const auto keyOf = [](int x0, int x1, int alpha) {
        // The start takes bits 40 and up, the end bits 8 to 39 and the alpha the low 8, so starts
        // must stay below 2^24. The run 2 to 6 with alpha 255 becomes (2 << 40) | (6 << 8) | 255.
        return (quint64(quint32(x0)) << 40) | (quint64(quint32(x1)) << 8) | quint64(alpha);
    };
    // The values are indexes into spans, not pointers, because appending may move the spans in
    // memory.
    QHash<quint64, qsizetype> open;
    QHash<quint64, qsizetype> next;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* line = coverage.constScanLine(y);
        next.clear();
        int x = 0;
        while (x < size.width()) {
            const int alpha = line[x];
            int end = x + 1;
            while (end < size.width() && line[end] == alpha)
                ++end;
            if (alpha > 0) {
                const quint64 key = keyOf(x, end, alpha);
                const auto it = open.constFind(key);
                if (it != open.constEnd()) {
                    QRect& texels = spans[*it].texels;
                    texels.setHeight(texels.height() + 1);
                    next.insert(key, *it);
                } else {
                    spans.append(CoverageSpan{QRect(x, y, end - x, 1), alpha});
                    next.insert(key, spans.size() - 1);
                }
            }
            x = end;
        }
        // Runs that this row did not continue drop out here, so a span cannot resume after a gap.
        open.swap(next);
    }
    return spans;
}

} // namespace velmora_shape_clip

// ---- VelmoraShapeClip ----

namespace {

// The root of a clip's nodes. Before every frame it brings the layer's texture up to date, as
// every consumer of a layer must, and marks its images dirty when the texture was redrawn. Images
// keep their place in the texture as a share of its size, so a texture that the layer sizes
// differently from the item (a minimum texture size, a device pixel ratio) still maps exactly.
class ShapeClipNode final : public QSGNode {
public:
    struct Image {
        QSGImageNode* node = nullptr;
        QRectF normalizedSource;
    };

    // The renderer calls preprocess just for nodes that carry this flag.
    ShapeClipNode() { setFlag(QSGNode::UsePreprocess, true); }

    void preprocess() override
    {
        auto* dynamic = qobject_cast<QSGDynamicTexture*>(texture);
        if (!dynamic || !dynamic->updateTexture())
            return;
        // A new texture size rewrites the source rectangles, which already tells the renderer of a
        // change. With the size unchanged it has to be told that the pixels are new.
        if (!applySourceRects())
            for (const Image& image : std::as_const(images))
                image.node->markDirty(QSGNode::DirtyMaterial);
    }

    // Places every image in the texture as it is now sized; false when nothing moved.
    bool applySourceRects()
    {
        const QSize size = texture ? texture->textureSize() : QSize();
        if (size.isEmpty() || size == appliedTextureSize)
            return false;
        // A share of (0.25, 0, 0.5, 1) in a 200 by 100 texture becomes the source rectangle (50,
        // 0, 100, 100).
        appliedTextureSize = size;
        for (const Image& image : std::as_const(images)) {
            const QRectF& n = image.normalizedSource;
            image.node->setSourceRect(QRectF(n.x() * size.width(), n.y() * size.height(), n.width() * size.width(),
                                             n.height() * size.height()));
        }
        return true;
    }

    void clear()
    {
        // Deleting an opacity node also deletes the images below it, so the pointers in images are
        // dropped right after. The reset size makes the next applySourceRects place the new
        // images.
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
        images.clear();
        appliedTextureSize = QSize();
    }

    // Borrowed from the texture provider; neither this node nor its images delete it.
    QSGTexture* texture = nullptr;
    QList<Image> images;
    QSize appliedTextureSize;
    // What the images were laid out for.
    QSize coverageSize;
    QSizeF itemSize;
    VelmoraShape shape;
};

} // namespace

VelmoraShapeClip::VelmoraShapeClip(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void VelmoraShapeClip::setSource(QQuickItem* source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    update();
}

void VelmoraShapeClip::setShape(const VelmoraShape& shape)
{
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit shapeChanged();
    update();
}

void VelmoraShapeClip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    // Moving the item needs no update, since the nodes are laid out in the item's own coordinates.
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* VelmoraShapeClip::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<ShapeClipNode*>(oldNode);
    QSGTextureProvider* provider = m_source && m_source->isTextureProvider() ? m_source->textureProvider() : nullptr;
    if (provider != m_connectedProvider) {
        if (m_connectedProvider)
            disconnect(m_connectedProvider, nullptr, this, nullptr);
        // A source can change its provider, so the connection follows the provider and not the
        // source. It is queued because the signal comes from the render thread while update
        // belongs to the GUI thread.
        m_connectedProvider = provider;
        if (provider)
            connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update, Qt::QueuedConnection);
    }
    QSGTexture* texture = provider ? provider->texture() : nullptr;
    const QSizeF itemSize = size();
    // With nothing to show, the old node is deleted here, as returning null does not free it.
    if (!texture || !window() || itemSize.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShapeClipNode;

    // The coverage is computed in device pixels of the item, whatever the texture's own size.
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // Rounded up so that a partly covered last pixel gets a texel: 100.5 by 40 at ratio 1.5 gives
    // 151 by 60. The scales below use the rounded size, so the last column still ends at the
    // item's edge.
    const QSize coverageSize(qCeil(itemSize.width() * ratio), qCeil(itemSize.height() * ratio));
    const bool relayout = node->coverageSize != coverageSize || node->itemSize != itemSize || !(node->shape == m_shape);
    if (relayout) {
        node->clear();
        node->coverageSize = coverageSize;
        node->itemSize = itemSize;
        node->shape = m_shape;
        const qreal sx = coverageSize.width() / itemSize.width();
        const qreal sy = coverageSize.height() / itemSize.height();
        QTransform toPixels;
        toPixels.scale(sx, sy);
        const QPainterPath outline = toPixels.map(m_shape.path(QRectF(QPointF(0, 0), itemSize)));

        QHash<int, QSGOpacityNode*> partial;
        for (const auto& span : velmora_shape_clip::coverageSpans(outline, coverageSize)) {
            const QRectF p(span.texels);
            QSGImageNode* image = window()->createImageNode();
            // Many images share the one texture, so none of them may delete it.
            image->setOwnsTexture(false);
            image->setTexture(texture);
            image->setFiltering(QSGTexture::Nearest);
            image->setRect(QRectF(p.x() / sx, p.y() / sy, p.width() / sx, p.height() / sy));
            node->images << ShapeClipNode::Image{
                image, QRectF(p.x() / coverageSize.width(), p.y() / coverageSize.height(),
                              p.width() / coverageSize.width(), p.height() / coverageSize.height())};
            if (span.alpha >= 255) {
                node->appendChildNode(image);
                continue;
            }
            // Images of equal coverage share one opacity node; an alpha of 51 gives an opacity of
            // 0.2. The reference is used before the hash can grow again.
            QSGOpacityNode*& group = partial[span.alpha];
            if (!group) {
                group = new QSGOpacityNode;
                group->setOpacity(span.alpha / 255.0);
                node->appendChildNode(group);
            }
            group->appendChildNode(image);
        }
    } else {
        for (const auto& image : std::as_const(node->images)) {
            if (image.node->texture() != texture)
                image.node->setTexture(texture);
            image.node->markDirty(QSGNode::DirtyMaterial);
        }
    }
    // Another texture gets its source rectangles set anew, even when it has the old one's size.
    if (node->texture != texture)
        node->appliedTextureSize = QSize();
    node->texture = texture;
    // Has to follow the assignment above, because the size is read from the node's texture.
    node->applySourceRects();
    return node;
}

} // namespace velmora
