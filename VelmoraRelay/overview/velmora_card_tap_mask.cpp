#include "VelmoraRelay/overview/velmora_card_tap_mask.h"

#include <QQuickItem>

namespace velmora {

namespace {

// A control takes presses of its own: it accepts the left button (a button, a mouse area) or
// carries a tap handler. A list that scrolls accepts the button too, but only to scroll, and a
// text accepts it for links it lets pass otherwise: neither is a control. A control that is
// disabled for now (a read-aloud button while its reply loads) is still one; its press goes
// nowhere.
bool isControl(const QQuickItem* item)
{
    const bool passesPresses = item->inherits("QQuickFlickable") || item->inherits("QQuickText");
    if (!passesPresses && (item->acceptedMouseButtons() & Qt::LeftButton))
        return true;
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

} // namespace

QQuickItem* VelmoraCardTapMask::area() const { return m_area; }

void VelmoraCardTapMask::setArea(QQuickItem* area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit areaChanged();
}

QQuickItem* VelmoraCardTapMask::content() const { return m_content; }

void VelmoraCardTapMask::setContent(QQuickItem* content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

bool VelmoraCardTapMask::contains(const QPointF& point) const
{
    if (!m_area || point.x() < 0 || point.y() < 0 || point.x() >= m_area->width() || point.y() >= m_area->height())
        return false;
    return !m_content || !controlAt(m_content, m_content->mapFromItem(m_area, point));
}

QQuickItem* VelmoraCardTapMask::controlAt(QQuickItem* root, const QPointF& point)
{
    if (!root || !root->isVisible() || root->opacity() <= 0)
        return nullptr;
    const bool inside = point.x() >= 0 && point.y() >= 0 && point.x() < root->width() && point.y() < root->height();
    // Children are drawn over their parent, the later ones over the earlier.
    const QList<QQuickItem*> children = root->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem* child = *it;
        if (QQuickItem* found = controlAt(child, root->mapToItem(child, point)))
            return found;
    }
    return inside && isControl(root) ? root : nullptr;
}

} // namespace velmora

#include "moc_velmora_card_tap_mask.cpp"
