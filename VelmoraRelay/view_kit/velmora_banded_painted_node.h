#pragma once

// A painted item's picture on Qt Quick's software scene graph, drawn in bands. Qt's own node for a
// painted item clears its picture and draws it into the window each in one fill; a picture 96 or
// more device rows tall is one fill Qt's raster engine splits over its GUI thread pool, waiting
// for every piece (see velmora_banded_painting.h), so every repaint of a card's bar or chart woke
// the main thread a dozen times more. This node keeps the picture in an image of its own, cleared
// without the pool, and draws it into the window in bands of a few rows, each clipped as the
// scene graph clips the node: the same pixels, on the main thread alone.

class QQuickItem;
class QQuickPaintedItem;
class QSGNode;

namespace velmora {

// Whether `item` is drawn by the software scene graph on the item's own thread (its basic render
// loop), where its painted picture can be drawn by VelmoraBandedPaintedNode. A painted item
// calls Qt's own node otherwise.
bool drawsPaintedItemInBands(const QQuickItem& item);

// For the updatePaintNode of a painted item for which drawsPaintedItemInBands holds: marks the
// node's picture out of date. The node paints the item (QQuickPaintedItem::paint, with its
// antialiasing and fill colour) at the window's pixel ratio when it next draws with some of it in
// the window, so an item scrolled out of view is not painted until it shows. Returns the node
// (`old` when it is one of these), or nullptr when the item is empty.
QSGNode* updateBandedPaintedNode(QQuickPaintedItem& item, QSGNode* old);

} // namespace velmora
