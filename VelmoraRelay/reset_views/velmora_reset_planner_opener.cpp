#include "VelmoraRelay/reset_views/velmora_reset_planner_opener.h"

#include <QQuickItem>

namespace velmora {

VelmoraResetPlannerOpener* VelmoraResetPlannerOpener::outermost(QQuickItem* item)
{
    VelmoraResetPlannerOpener* found = nullptr;
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (auto* opener = dynamic_cast<VelmoraResetPlannerOpener*>(at))
            found = opener;
    }
    return found;
}

std::optional<CodexResetGuidance> VelmoraResetPlannerOpener::planFromVariant(const QVariant& plan)
{
    if (plan.metaType() == QMetaType::fromType<CodexResetGuidance>())
        return plan.value<CodexResetGuidance>();
    if (plan.metaType() == QMetaType::fromType<std::optional<CodexResetGuidance>>())
        return plan.value<std::optional<CodexResetGuidance>>();
    return std::nullopt;
}

VelmoraResetPlannerAttached::VelmoraResetPlannerAttached(QObject* object) : QObject(object) {}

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
