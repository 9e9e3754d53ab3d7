#pragma once

// The widget extension behind the interface the host loads: the bundle, the shared timeline
// provider and the entry views. The plug-in's own object (plugin/) only adds its metadata.

#include "VelmoraMacWidgets/velmora_mac_widget_extension.h"

#include <QObject>

namespace velmora {

class Clock;

class VelmoraMacWidgetExtensionObject : public QObject, public VelmoraMacWidgetExtension {
    Q_OBJECT
    Q_INTERFACES(velmora::VelmoraMacWidgetExtension)

public:
    // Times come from the clock (the system clock in the plug-in).
    explicit VelmoraMacWidgetExtensionObject(const Clock& clock, QObject* parent = nullptr);
    VelmoraMacWidgetExtensionObject();

    QList<VelmoraMacWidgetDescription> widgets() const override;
    std::shared_ptr<const VelmoraMacWidgetTimelineHandle> timeline() const override;
    QQuickItem* createEntryView(QQmlEngine& engine, const QString& kind, const QString& size) override;
    void showEntry(QQuickItem* view, const VelmoraMacWidgetTimelineHandle& timeline, qsizetype index) override;
    QUrl widgetURL(QQuickItem* view) const override;
    QString storeFolder() const override;

private:
    const Clock& m_clock;
};

} // namespace velmora
