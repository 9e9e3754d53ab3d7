#include "VelmoraRelay/view_kit/velmora_banded_painted_node.h"

#include "VelmoraRelay/view_kit/velmora_banded_painting.h"

#include <QByteArray>
#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QRegion>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QThread>

#include <cmath>

namespace velmora {
namespace {

// Rows of one band of the picture drawn into the window. A dirty region of a few rectangles side
// by side cuts each row of the picture into as many spans, so a band of 16 rows stays below the
// pool's 96 spans for up to five of them; drawing an image costs little per band.
constexpr int kDrawnBandRows = 16;

class VelmoraBandedPaintedNode final : public QSGRenderNode {
public:
    VelmoraBandedPaintedNode(QQuickWindow* window, QQuickPaintedItem* item) : m_window(window), m_item(item) { }

    // The item's picture is out of date: it is painted again when the node is next drawn with
    // some of it in the window.
    void invalidate(const QRectF& bounds, qreal devicePixelRatio)
    {
        m_bounds = bounds;
        m_devicePixelRatio = devicePixelRatio;
        m_stale = true;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override
    {
        if (!m_window || !m_item)
            return;
        auto* painter = static_cast<QPainter*>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        if (!painter || !painter->device())
            return;
        // What the scene graph draws of the node, in the window's coordinates; nothing of an item
        // scrolled out of its view or out of the window, which then is not painted either.
        const QRegion* dirty = state ? state->clipRegion() : nullptr;
        const QRect device(0, 0, painter->device()->width(), painter->device()->height());
        if (!dirty || (*dirty & device).isEmpty())
            return;
        if (m_stale)
            paintPicture();
        painter->save();
        // The clip is set before the node's own transform, in the window's coordinates.
        painter->resetTransform();
        painter->setClipRegion(*dirty, Qt::ReplaceClip);
        painter->setTransform(matrix() ? matrix()->toTransform() : QTransform());
        painter->setOpacity(inheritedOpacity());
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRectF source(QPointF(0, 0), QSizeF(m_picture.size()));
        paintInBands(
            *painter, m_bounds, [&](const QRect&) { painter->drawImage(m_bounds, m_picture, source); }, kDrawnBandRows);
        painter->restore();
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_bounds; }

private:
    void paintPicture()
    {
        m_stale = false;
        const QSize pixels(int(std::ceil(m_bounds.width() * m_devicePixelRatio)),
                           int(std::ceil(m_bounds.height() * m_devicePixelRatio)));
        if (m_picture.size() != pixels || m_picture.devicePixelRatio() != m_devicePixelRatio) {
            m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_picture.setDevicePixelRatio(m_devicePixelRatio);
        }
        // A plain fill of the image's memory, which the pool takes no part in.
        m_picture.fill(m_item->fillColor());
        QPainter painter(&m_picture);
        if (m_item->antialiasing())
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipRect(m_bounds);
        m_item->paint(&painter);
    }

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickPaintedItem> m_item;
    QImage m_picture;
    QRectF m_bounds;
    qreal m_devicePixelRatio = 1;
    bool m_stale = true;
};

} // namespace

bool drawsPaintedItemInBands(const QQuickItem& item)
{
    const QQuickWindow* window = item.window();
    if (!window || window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return false;
    // The threaded software loop draws on a thread of its own, and the node paints the item on
    // the thread that syncs it: only the basic loop draws on the item's thread.
    return qEnvironmentVariable("QSG_RENDER_LOOP") != QLatin1String("threaded");
}

QSGNode* updateBandedPaintedNode(QQuickPaintedItem& item, QSGNode* old)
{
    QQuickWindow* window = item.window();
    if (!window || item.size().isEmpty()) {
        delete old;
        return nullptr;
    }
    auto* node = dynamic_cast<VelmoraBandedPaintedNode*>(old);
    if (!node) {
        delete old;
        node = new VelmoraBandedPaintedNode(window, &item);
    }
    node->invalidate(QRectF(QPointF(0, 0), item.size()), window->effectiveDevicePixelRatio());
    return node;
}

} // namespace velmora
