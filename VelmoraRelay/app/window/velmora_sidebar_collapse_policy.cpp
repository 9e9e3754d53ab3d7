/*
 * Holds a split's two sidebar flags and lets a policy item below it lock the sidebar open. The
 * split never collapses or expands itself: it emits collapseRequested, and the state changes once
 * setSidebarCollapsed() is called. The policy queues apply(), which walks up the parents to the
 * nearest split, saves its collapsibility and then overrides it.
 */
#include "VelmoraRelay/app/window/velmora_sidebar_collapse_policy.h"

namespace velmora {

VelmoraSidebarSplit::VelmoraSidebarSplit(QQuickItem* parent) : QQuickItem(parent) {}

void VelmoraSidebarSplit::setSidebarCanCollapse(bool canCollapse)
{
    if (m_canCollapse == canCollapse)
        return;
    m_canCollapse = canCollapse;
    emit sidebarCanCollapseChanged();
}

void VelmoraSidebarSplit::setSidebarCollapsed(bool collapsed)
{
    if (m_collapsed == collapsed)
        return;
    m_collapsed = collapsed;
    emit sidebarCollapsedChanged();
}

void VelmoraSidebarSplit::collapseSidebar()
{
    if (m_canCollapse)
        emit collapseRequested(true);
}

// Not held back by m_canCollapse, because apply() has already cleared that flag when it asks a
// locked sidebar to open.
void VelmoraSidebarSplit::expandSidebar() { emit collapseRequested(false); }

VelmoraSidebarCollapsePolicy::VelmoraSidebarCollapsePolicy(QQuickItem* parent) : QQuickItem(parent)
{
    // The item draws nothing and takes no mouse buttons; it matters only for its place in the item
    // tree.
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
}

VelmoraSidebarCollapsePolicy::~VelmoraSidebarCollapsePolicy() = default;

void VelmoraSidebarCollapsePolicy::setLocked(bool locked)
{
    if (m_locked != locked) {
        m_locked = locked;
        emit lockedChanged();
    }
    // Queued even when the value is unchanged, which puts the lock in force again.
    scheduleApply();
}

void VelmoraSidebarCollapsePolicy::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        scheduleApply();
}

void VelmoraSidebarCollapsePolicy::scheduleApply()
{
    // Several changes in one turn queue several runs. That is harmless, because a repeated apply()
    // keeps the saved value.
    QMetaObject::invokeMethod(
        this, [self = QPointer(this)] {
            if (self)
                self->apply();
        },
        Qt::QueuedConnection);
}

void VelmoraSidebarCollapsePolicy::apply()
{
    for (QQuickItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        auto* split = qobject_cast<VelmoraSidebarSplit*>(ancestor);
        if (!split)
            continue;
        if (m_split != split) {
            // On a move to another split, the old one first gets its own value back.
            if (m_split)
                m_split->setSidebarCanCollapse(m_originalCanCollapse);
            m_split = split;
            // Must be read before the write below. Otherwise the lock's own false would be saved,
            // and unlocking could not bring back true.
            m_originalCanCollapse = split->sidebarCanCollapse();
        }
        split->setSidebarCanCollapse(m_locked ? false : m_originalCanCollapse);
        if (m_locked && split->sidebarCollapsed())
            split->expandSidebar();
        return;
    }
}

} // namespace velmora

#include "moc_velmora_sidebar_collapse_policy.cpp"
