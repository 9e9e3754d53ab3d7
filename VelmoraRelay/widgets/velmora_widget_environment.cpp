#include "VelmoraRelay/widgets/velmora_widget_environment.h"

namespace velmora {

VelmoraWidgetEnvironment::VelmoraWidgetEnvironment(QObject* owner)
    : QObject(owner), m_environment(VelmoraEnvironment::of(owner, true))
{
    if (m_environment)
        connect(m_environment, &VelmoraEnvironment::valueChanged, this, &VelmoraWidgetEnvironment::onValueChanged);
}

VelmoraWidgetEnvironment* VelmoraWidgetEnvironment::qmlAttachedProperties(QObject* object)
{
    return new VelmoraWidgetEnvironment(object);
}

void VelmoraWidgetEnvironment::onValueChanged(const QByteArray& key)
{
    if (key == VelmoraTaskListModeOverrideKey::name)
        emit taskListModeOverrideChanged();
    else if (key == VelmoraRecentTasksPresentationKey::name)
        emit recentTasksPresentationChanged();
    else if (key == VelmoraTaskTimerReferenceKey::name)
        emit taskTimerReferenceChanged();
}

namespace {

bool isNone(const QVariant& value) { return !value.isValid() || value.isNull(); }

} // namespace

QVariant VelmoraWidgetEnvironment::taskListModeOverride() const
{
    const auto mode = m_environment ? m_environment->value<VelmoraTaskListModeOverrideKey>()
                                    : VelmoraTaskListModeOverrideKey::defaultValue();
    return mode ? QVariant(rawValue(*mode)) : QVariant();
}

void VelmoraWidgetEnvironment::setTaskListModeOverride(const QVariant& mode)
{
    if (!m_environment)
        return;
    if (isNone(mode)) {
        m_environment->setValue<VelmoraTaskListModeOverrideKey>(std::nullopt);
        return;
    }
    if (const auto tab = velmora_tracked_chats_tab::fromRawValue(mode.toString()))
        m_environment->setValue<VelmoraTaskListModeOverrideKey>(*tab);
}

void VelmoraWidgetEnvironment::resetTaskListModeOverride()
{
    if (m_environment)
        m_environment->resetValue<VelmoraTaskListModeOverrideKey>();
}

QString VelmoraWidgetEnvironment::recentTasksPresentation() const
{
    return rawValue(m_environment ? m_environment->value<VelmoraRecentTasksPresentationKey>()
                                  : VelmoraRecentTasksPresentationKey::defaultValue());
}

void VelmoraWidgetEnvironment::setRecentTasksPresentation(const QString& presentation)
{
    if (!m_environment)
        return;
    if (const auto value = fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>{}, presentation))
        m_environment->setValue<VelmoraRecentTasksPresentationKey>(*value);
}

void VelmoraWidgetEnvironment::resetRecentTasksPresentation()
{
    if (m_environment)
        m_environment->resetValue<VelmoraRecentTasksPresentationKey>();
}

QVariant VelmoraWidgetEnvironment::taskTimerReference() const
{
    const auto reference = m_environment ? m_environment->value<VelmoraTaskTimerReferenceKey>()
                                         : VelmoraTaskTimerReferenceKey::defaultValue();
    return reference ? QVariant(*reference) : QVariant();
}

void VelmoraWidgetEnvironment::setTaskTimerReference(const QVariant& reference)
{
    if (!m_environment)
        return;
    if (isNone(reference)) {
        m_environment->setValue<VelmoraTaskTimerReferenceKey>(std::nullopt);
        return;
    }
    const QDateTime date = reference.toDateTime();
    if (date.isValid())
        m_environment->setValue<VelmoraTaskTimerReferenceKey>(date);
}

void VelmoraWidgetEnvironment::resetTaskTimerReference()
{
    if (m_environment)
        m_environment->resetValue<VelmoraTaskTimerReferenceKey>();
}

} // namespace velmora
