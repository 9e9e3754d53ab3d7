/*
 * Links QML items to whichever planner host sits above them in the QQuickItem parent chain. The
 * attached object keeps the outermost host it found, mirrors that host's presentation state into
 * its own flag, and searches again whenever a link of the chain gets a new parent. Opening a plan
 * and asking for a host walk the chain afresh instead of using the kept pointer.
 */
#include "VelmoraRelay/reset_views/velmora_reset_planner_opener.h"

#include <QQuickItem>

namespace velmora {

VelmoraResetPlannerOpener* VelmoraResetPlannerOpener::outermost(QQuickItem* item)
{
    VelmoraResetPlannerOpener* found = nullptr;
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        // The interface is not a QObject, so this needs a cross-cast by RTTI. The walk continues
        // after a match: with host A inside host B, found is A, then B.
        if (auto* opener = dynamic_cast<VelmoraResetPlannerOpener*>(at))
            found = opener;
    }
    return found;
}

std::optional<CodexResetGuidance> VelmoraResetPlannerOpener::planFromVariant(const QVariant& plan)
{
    // Types must match exactly; an invalid QVariant falls through to nullopt.
    if (plan.metaType() == QMetaType::fromType<CodexResetGuidance>())
        return plan.value<CodexResetGuidance>();
    if (plan.metaType() == QMetaType::fromType<std::optional<CodexResetGuidance>>())
        return plan.value<std::optional<CodexResetGuidance>>();
    return std::nullopt;
}

VelmoraResetPlannerAttached::VelmoraResetPlannerAttached(QObject* object) : QObject(object) { follow(); }

void VelmoraResetPlannerAttached::follow()
{
    // Dropping the old links first keeps repeated runs from stacking duplicate connections.
    for (const QMetaObject::Connection& connection : std::as_const(m_chain))
        disconnect(connection);
    m_chain.clear();
    // Any move of the item or of an item above it may put it under another host.
    for (QQuickItem* at = qobject_cast<QQuickItem*>(parent()); at; at = at->parentItem())
        m_chain << connect(at, &QQuickItem::parentChanged, this, &VelmoraResetPlannerAttached::follow);
    VelmoraResetPlannerOpener* opener = VelmoraResetPlannerOpener::outermost(qobject_cast<QQuickItem*>(parent()));
    if (opener != m_opener) {
        if (m_presentation)
            disconnect(m_presentation);
        m_opener = opener;
        if (m_opener)
            m_presentation = m_opener->observeResetPlannerPresentation(this, [this] { update(); });
    }
    // A newly found host may already be presenting, so its state is read without waiting for a
    // change.
    update();
}

void VelmoraResetPlannerAttached::update()
{
    const bool presented = m_opener && m_opener->presentsResetPlanner();
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

bool VelmoraResetPlannerAttached::hostActive() const
{
    return VelmoraResetPlannerOpener::outermost(qobject_cast<QQuickItem*>(parent())) != nullptr;
}

void VelmoraResetPlannerAttached::open(const QVariant& plan)
{
    if (auto* opener = VelmoraResetPlannerOpener::outermost(qobject_cast<QQuickItem*>(parent())))
        opener->openResetPlanner(VelmoraResetPlannerOpener::planFromVariant(plan));
}

VelmoraResetPlannerAttached* VelmoraResetPlanner::qmlAttachedProperties(QObject* object)
{
    return new VelmoraResetPlannerAttached(object);
}

} // namespace velmora

#include "moc_velmora_reset_planner_opener.cpp"
