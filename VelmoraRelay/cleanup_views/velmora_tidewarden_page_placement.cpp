#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_placement.h"

namespace velmora {

namespace {

// Whether the item places its children when it is polished: a positioner (Column, Row, ...) or a
// layout (ColumnLayout, RowLayout, ...).
bool placesChildren(const QQuickItem* item)
{
    return item->inherits("QQuickBasePositioner") || item->inherits("QQuickLayout");
}

// Has every positioner and layout from `item` down place its items, children before parents: a
// positioner's size comes from the places of what it holds.
void placeFromInside(QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        placeFromInside(child);
    if (placesChildren(item))
        item->ensurePolished();
}

} // namespace

VelmoraTidewardenPagePlacement::VelmoraTidewardenPagePlacement(QQuickItem* parent) : QQuickItem(parent) {}

void VelmoraTidewardenPagePlacement::setScope(QQuickItem* scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit scopeChanged();
}

void VelmoraTidewardenPagePlacement::componentComplete()
{
    QQuickItem::componentComplete();
    // Polished with the window's first frame, or when the item first lies in a window.
    polish();
}

void VelmoraTidewardenPagePlacement::updatePolish()
{
    if (m_placed)
        return;
    if (m_scope)
        placeFromInside(m_scope);
    m_placed = true;
    emit placedChanged();
}

} // namespace velmora
