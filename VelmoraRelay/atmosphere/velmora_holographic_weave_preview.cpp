/*
 * Shows a still picture rendered elsewhere, or a plain cover fill while there is none. Changes of
 * size, scene, pixel ratio or content choice queue one request, which attaches to the process on
 * first use and is sent only if it differs from the last one asked for. The answer comes back by
 * signal, is matched by preview and generation number, and is kept as the current frame. The scene
 * graph step then turns that frame into a texture. A failure drops the frame, so the cover
 * returns.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview.h"

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_process.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

#include <cmath>

namespace velmora {

namespace {

// The scene graph node of the preview: a picture or the cover fill, never both.
class PreviewNode : public QSGNode {
public:
    QSGImageNode* image = nullptr;
    QSGRectangleNode* cover = nullptr;
};

} // namespace

VelmoraHolographicWeavePreview::VelmoraHolographicWeavePreview(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

VelmoraHolographicWeavePreview::~VelmoraHolographicWeavePreview()
{
    // An ID of zero means the item never attached, so there is nothing to give back.
    if (m_process && m_previewID)
        m_process->detach(m_previewID);
}

QColor VelmoraHolographicWeavePreview::coverColor()
{
    return VelmoraHolographicWeaveSurface::coverColor();
}

void VelmoraHolographicWeavePreview::setProcess(VelmoraHolographicWeavePreviewProcess* process)
{
    // The process can be swapped only before attaching, because the ID and the signal connections
    // belong to the one that issued them.
    if (!m_previewID)
        m_process = process;
}

void VelmoraHolographicWeavePreview::setShowsContent(bool shows)
{
    if (shows == m_showsContent)
        return;
    m_showsContent = shows;
    emit showsContentChanged();
    scheduleRequest();
}

void VelmoraHolographicWeavePreview::componentComplete()
{
    QQuickItem::componentComplete();
    scheduleRequest();
}

void VelmoraHolographicWeavePreview::attach()
{
    if (m_previewID)
        return;
    if (!m_process)
        m_process = VelmoraHolographicWeavePreviewProcess::shared();
    m_previewID = m_process->attach();
    connect(m_process, &VelmoraHolographicWeavePreviewProcess::frameArrived, this, &VelmoraHolographicWeavePreview::receive);
    connect(m_process, &VelmoraHolographicWeavePreviewProcess::failed, this, &VelmoraHolographicWeavePreview::receiveFailure);
}

void VelmoraHolographicWeavePreview::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        scheduleRequest();
        update();
    }
}

void VelmoraHolographicWeavePreview::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        // A texture belongs to the window it was made for, so a new scene needs a fresh one even
        // when the frame itself stays the same.
        m_textureStale = true;
        scheduleRequest();
    }
}

void VelmoraHolographicWeavePreview::scheduleRequest()
{
    // Until the item is complete its properties may still be changing; componentComplete makes the
    // first request.
    if (m_requestScheduled || !isComponentComplete())
        return;
    // Changes of one turn of the event loop make one request.
    m_requestScheduled = true;
    QMetaObject::invokeMethod(this, &VelmoraHolographicWeavePreview::sendRequest, Qt::QueuedConnection);
}

void VelmoraHolographicWeavePreview::sendRequest()
{
    m_requestScheduled = false;
    // Without a window there is no pixel ratio to ask with; entering a scene schedules another
    // try.
    if (!window())
        return;
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // Rounding up keeps the picture from falling short of the item: a width of 100.5 at ratio 1.5
    // is 150.75, so 151 pixels are asked for.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (pixels.isEmpty())
        return;
    if (pixels == m_askedSize && ratio == m_askedRatio && m_showsContent == m_askedContent)
        return;
    attach();
    m_askedSize = pixels;
    m_askedRatio = ratio;
    m_askedContent = m_showsContent;
    // The new number makes answers to earlier requests fail the comparison in receive and
    // receiveFailure, while the old frame stays on show until the new one arrives.
    ++m_generation;
    m_process->request(m_previewID, m_generation, pixels, ratio, m_showsContent);
}

void VelmoraHolographicWeavePreview::receive(quint32 previewID, quint32 generation, const QImage& image)
{
    // The process signals reach each connected preview, so answers for other items, and late ones
    // for this item, are dropped here.
    if (previewID != m_previewID || generation != m_generation)
        return;
    m_frame = image;
    m_failed = false;
    m_textureStale = true;
    emit frameChanged();
    update();
}

void VelmoraHolographicWeavePreview::receiveFailure(quint32 previewID, quint32 generation)
{
    if (previewID != m_previewID || generation != m_generation)
        return;
    // A first failure counts as a change even if no frame was ever shown; a repeated one with no
    // frame in between emits nothing.
    const bool changed = !m_frame.isNull() || !m_failed;
    m_frame = QImage();
    m_failed = true;
    m_textureStale = true;
    // The next change asks again (with a new helper).
    m_askedSize = QSize();
    if (changed)
        emit frameChanged();
    update();
}

QSGNode* VelmoraHolographicWeavePreview::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<PreviewNode*>(old);
    if (!node)
        node = new PreviewNode;
    // The scene graph calls this while the GUI thread is blocked, so the frame and flags can be
    // read here without a lock.
    const QRectF bounds = boundingRect();
    if (m_frame.isNull()) {
        if (node->image) {
            node->removeChildNode(node->image);
            delete node->image;
            // Clearing the pointer lets the next picture build a new image node instead of using
            // the deleted one.
            node->image = nullptr;
        }
        const bool made = !node->cover;
        if (made) {
            node->cover = window()->createRectangleNode();
            node->cover->setColor(coverColor());
        }
        node->cover->setRect(bounds);
        if (made)
            node->appendChildNode(node->cover);
        return node;
    }
    if (node->cover) {
        node->removeChildNode(node->cover);
        delete node->cover;
        node->cover = nullptr;
    }
    // The node gets its texture and place before it joins the tree: the software renderer reads
    // them as soon as it does.
    const bool made = !node->image;
    if (made) {
        node->image = window()->createImageNode();
        // With ownership set, the node deletes its old texture when given another, and the last
        // one when it is deleted itself.
        node->image->setOwnsTexture(true);
        node->image->setFiltering(QSGTexture::Linear);
    }
    // A mere resize keeps the texture and stretches it to the new bounds until a frame of the
    // right size arrives.
    if (made || m_textureStale) {
        node->image->setTexture(window()->createTextureFromImage(m_frame));
        m_textureStale = false;
    }
    node->image->setRect(bounds);
    if (made)
        node->appendChildNode(node->image);
    return node;
}

} // namespace velmora

#include "moc_velmora_holographic_weave_preview.cpp"
