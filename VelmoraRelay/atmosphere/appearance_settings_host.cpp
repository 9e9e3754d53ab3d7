/*
 * Links a host object's named properties to one receiver method and passes reads and writes
 * through to the host. Everything goes through Qt's meta-object system, so a misspelt name fails
 * at run time and not when compiling.
 */
#include "VelmoraRelay/atmosphere/appearance_settings_host.h"

#include <QMetaProperty>

namespace velmora {

void AppearanceSettingsHost::setObject(QObject* host, QObject* receiver, const char* slot)
{
    // Dropped even when the new host is null, so a former host can't call the receiver again.
    for (const auto& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_host = host;
    if (!host)
        return;
    const QMetaObject* meta = host->metaObject();
    const int slotIndex = receiver->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot));
    // Without a matching method there are no notifications, though read() and write() already use
    // the new host.
    if (slotIndex < 0)
        return;
    const QMetaMethod method = receiver->metaObject()->method(slotIndex);
    // Several settings may share one change signal: it is connected once.
    QList<int> connected;
    for (const char* name : {atmosphereEnabled, atmosphereStyle, auroraFraming, customAuroraProfile, shaderLibraryProfile,
                             activityMotionEnabled, usagePaceColorEnabled, circadianAllowanceEnabled, veilIntensity}) {
        const int index = meta->indexOfProperty(name);
        // Properties that are missing or have no change signal are passed over, so a host may
        // offer only some of them.
        if (index < 0 || !meta->property(index).hasNotifySignal()
            || connected.contains(meta->property(index).notifySignalIndex()))
            continue;
        connected << meta->property(index).notifySignalIndex();
        m_connections << QObject::connect(host, meta->property(index).notifySignal(), receiver, method);
    }
}

QVariant AppearanceSettingsHost::read(const char* name) const
{
    return m_host ? m_host->property(name) : QVariant();
}

void AppearanceSettingsHost::write(const char* name, const QVariant& value) const
{
    if (m_host)
        m_host->setProperty(name, value);
}

} // namespace velmora
