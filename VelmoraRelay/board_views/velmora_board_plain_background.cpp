#include "VelmoraRelay/board_views/velmora_board_plain_background.h"

#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QQuickWindow>
#include <QRegion>
#include <QSGRectangleNode>
#include <QSGRendererInterface>

#include <cmath>

namespace velmora {

namespace {

// Whether an item is drawn at its own size: not scaled or turned by an item above it.
bool drawnAtItsSize(const QRectF& scene, const QQuickItem* item)
{
    return std::abs(scene.width() - item->width()) < 1e-6 && std::abs(scene.height() - item->height()) < 1e-6;
}

// Calls `changed` whenever the item moves, resizes, shows, hides, fades or starts or stops clipping.
template <typename Changed>
void followPlace(QList<QMetaObject::Connection>& into, QQuickItem* item, QObject* context, Changed changed)
{
    into << QObject::connect(item, &QQuickItem::xChanged, context, changed)
         << QObject::connect(item, &QQuickItem::yChanged, context, changed)
         << QObject::connect(item, &QQuickItem::widthChanged, context, changed)
         << QObject::connect(item, &QQuickItem::heightChanged, context, changed)
         << QObject::connect(item, &QQuickItem::visibleChanged, context, changed)
         << QObject::connect(item, &QQuickItem::opacityChanged, context, changed)
         << QObject::connect(item, &QQuickItem::clipChanged, context, changed)
         << QObject::connect(item, &QQuickItem::scaleChanged, context, changed)
         << QObject::connect(item, &QQuickItem::rotationChanged, context, changed);
}

void disconnectAll(QList<QMetaObject::Connection>& connections)
{
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    connections.clear();
}

} // namespace

VelmoraBoardPlainBackground::VelmoraBoardPlainBackground(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

VelmoraBoardPlainBackground::~VelmoraBoardPlainBackground()
{
    disconnect(m_frames);
    disconnectAll(m_rowWatch);
    disconnectAll(m_columnWatch);
}

void VelmoraBoardPlainBackground::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void VelmoraBoardPlainBackground::setRow(QQuickItem* row)
{
    if (row == m_row)
        return;
    m_row = row;
    watchRow();
    polish();
    emit rowChanged();
}

QQuickItem* VelmoraBoardPlainBackground::columnParent() const
{
    if (!m_row)
        return nullptr;
    auto* content = m_row->property("contentItem").value<QQuickItem*>();
    return content ? content : m_row.data();
}

void VelmoraBoardPlainBackground::watchRow()
{
    disconnectAll(m_rowWatch);
    if (m_row) {
        const auto again = [this] {
            watchRow();
            polish();
        };
        m_rowWatch << connect(m_row, &QObject::destroyed, this, again);
        // The row and every item between it and the items the background shares with it: moving
        // any of them moves the columns over the background.
        for (QQuickItem* item = m_row; item && item != this && !item->isAncestorOf(this); item = item->parentItem()) {
            followPlace(m_rowWatch, item, this, [this] { polish(); });
            m_rowWatch << connect(item, &QQuickItem::parentChanged, this, again);
        }
    }
    watchColumns();
}

void VelmoraBoardPlainBackground::watchColumns()
{
    disconnectAll(m_columnWatch);
    QQuickItem* parent = columnParent();
    if (!parent)
        return;
    const auto moved = [this] { polish(); };
    if (parent != m_row) {
        // The content item moves as the row scrolls.
        m_columnWatch << connect(parent, &QQuickItem::xChanged, this, moved)
                      << connect(parent, &QQuickItem::yChanged, this, moved);
    }
    m_columnWatch << connect(parent, &QQuickItem::childrenChanged, this, [this] {
        watchColumns();
        polish();
    });
    for (QQuickItem* column : parent->childItems()) {
        followPlace(m_columnWatch, column, this, moved);
        if (auto* face = qobject_cast<VelmoraWholePixelFace*>(column))
            m_columnWatch << connect(face, &VelmoraWholePixelFace::backdropChanged, this, moved);
    }
}

QRect VelmoraBoardPlainBackground::coveredPixels(QQuickItem* column) const
{
    const auto* face = qobject_cast<const VelmoraWholePixelFace*>(column);
    if (!face || !face->drawsOnBackdrop() || !column->isVisible() || column->width() <= 0 || column->height() <= 0)
        return {};
    QRectF scene = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
    if (!drawnAtItsSize(scene, column))
        return {};
    // Drawn at less than full opacity the column shows what lies under it; a clipping item above
    // it cuts it off.
    for (const QQuickItem* item = column; item; item = item->parentItem()) {
        if (item->opacity() < 1)
            return {};
        if (item != column && item->clip())
            scene &= item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // The face's image covers every whole pixel its rectangle touches; counted here are only those
    // the rectangle holds whole.
    const int left = int(std::ceil(scene.left()));
    const int top = int(std::ceil(scene.top()));
    const int right = int(std::floor(scene.right()));
    const int bottom = int(std::floor(scene.bottom()));
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QList<QRectF> VelmoraBoardPlainBackground::currentPieces() const
{
    const QRectF whole(0, 0, width(), height());
    QQuickItem* parent = columnParent();
    if (whole.isEmpty() || !parent || !window())
        return {whole};
    // The software scene graph leaves out by itself what opaque items cover.
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        return {whole};
    // Whole scene pixels are whole device pixels only at a whole device pixel ratio.
    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (ratio != std::round(ratio))
        return {whole};
    QRegion covered;
    for (QQuickItem* column : parent->childItems())
        covered += coveredPixels(column);
    const QRectF scene = mapRectToScene(whole);
    if (covered.isEmpty() || !drawnAtItsSize(scene, this))
        return {whole};
    // The pixels the whole rectangle would fill (those whose centres lie in it), less those covered.
    const QPoint first(int(std::ceil(scene.left() - 0.5)), int(std::ceil(scene.top() - 0.5)));
    const QPoint end(int(std::ceil(scene.right() - 0.5)), int(std::ceil(scene.bottom() - 0.5)));
    const QRegion drawn = QRegion(QRect(first, end - QPoint(1, 1))).subtracted(covered);
    const QPointF origin = mapToScene(QPointF(0, 0));
    QList<QRectF> pieces;
    for (const QRect& piece : drawn)
        pieces << QRectF(piece).translated(-origin);
    return pieces;
}

void VelmoraBoardPlainBackground::refresh()
{
    m_origin = mapToScene(QPointF(0, 0));
    QList<QRectF> pieces = currentPieces();
    if (pieces == m_pieces)
        return;
    m_pieces = std::move(pieces);
    update();
}

void VelmoraBoardPlainBackground::updatePolish() { refresh(); }

void VelmoraBoardPlainBackground::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
}

void VelmoraBoardPlainBackground::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange) {
        disconnect(m_frames);
        // An item above both the background and the row that moves them by part of a pixel moves
        // the pixels the pieces are cut along: checked before each frame, as the faces check theirs.
        if (value.window) {
            m_frames = connect(value.window, &QQuickWindow::afterAnimating, this, [this] {
                if (isVisible() && mapToScene(QPointF(0, 0)) != m_origin)
                    refresh();
            });
        }
    }
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
    if (change == ItemParentHasChanged)
        watchRow();
    QQuickItem::itemChange(change, value);
}

QSGNode* VelmoraBoardPlainBackground::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    if (m_pieces.isEmpty() || m_color.alpha() == 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new QSGNode;
    while (node->childCount() > m_pieces.size())
        delete node->lastChild();
    while (node->childCount() < m_pieces.size())
        node->appendChildNode(window()->createRectangleNode());
    QSGNode* child = node->firstChild();
    for (const QRectF& piece : m_pieces) {
        auto* rectangle = static_cast<QSGRectangleNode*>(child);
        rectangle->setRect(piece);
        rectangle->setColor(m_color);
        child = child->nextSibling();
    }
    return node;
}

} // namespace velmora

#include "moc_velmora_board_plain_background.cpp"
