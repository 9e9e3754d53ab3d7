#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace velmora {

// The object whose properties hold the stored appearance settings (the main window's view): the
// settings controls and the custom aurora editor read and write them by name, so every change is
// written through at once by the host, and any writer's change reaches the controls through the
// property's change signal.
class AppearanceSettingsHost {
public:
    static constexpr char atmosphereEnabled[] = "atmosphereEnabled";
    static constexpr char atmosphereStyle[] = "atmosphereStyleRawValue";
    static constexpr char auroraFraming[] = "auroraFramingRawValue";
    static constexpr char customAuroraProfile[] = "customAuroraProfileRawValue";
    static constexpr char shaderLibraryProfile[] = "shaderLibraryProfileRawValue";
    static constexpr char activityMotionEnabled[] = "auroraActivityMotionEnabled";
    static constexpr char usagePaceColorEnabled[] = "auroraUsagePaceColorEnabled";
    static constexpr char circadianAllowanceEnabled[] = "circadianAllowanceEnabled";
    static constexpr char veilIntensity[] = "veilIntensity";

    QObject* object() const { return m_host; }
    // Calls `slot` (a method of `receiver` without arguments) whenever one of the named
    // properties of `host` changes; the former host's connections are dropped.
    void setObject(QObject* host, QObject* receiver, const char* slot);

    // The property's value; an invalid value while there is no host or no such property.
    QVariant read(const char* name) const;
    // Writes the property when there is a host; nothing happens without one.
    void write(const char* name, const QVariant& value) const;

private:
    QPointer<QObject> m_host;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace velmora
