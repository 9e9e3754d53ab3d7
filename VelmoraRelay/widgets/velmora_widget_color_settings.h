#pragma once

// The widget colour preferences as every open view sees them: the display colours of the stored
// record, announced again whenever the stored text changes (a write here, by another view, or a
// reload of the suite that found another process's write). `save` writes a record and asks the
// widget host to reload its timelines. QML: the singleton `VelmoraWidgetColors`.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class DefaultsStore;

class VelmoraWidgetColorSettings : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraWidgetColors)
    QML_SINGLETON
    Q_PROPERTY(QString scheme READ scheme NOTIFY preferencesChanged)
    Q_PROPERTY(QString schemeTitle READ schemeTitle NOTIFY preferencesChanged)
    Q_PROPERTY(bool isOriginal READ isOriginal NOTIFY preferencesChanged)
    Q_PROPERTY(QColor usageColor READ usageColor NOTIFY preferencesChanged)
    Q_PROPERTY(QColor overPaceColor READ overPaceColor NOTIFY preferencesChanged)
    Q_PROPERTY(QColor paceColor READ paceColor NOTIFY preferencesChanged)
    Q_PROPERTY(QColor resetLineColor READ resetLineColor NOTIFY preferencesChanged)

public:
    // The shared application-group suite (VelmoraWidgetColorPreferences::sharedSuite()).
    explicit VelmoraWidgetColorSettings(QObject* parent = nullptr);
    explicit VelmoraWidgetColorSettings(std::shared_ptr<DefaultsStore> store, QObject* parent = nullptr);
    ~VelmoraWidgetColorSettings() override;

    // The stored record, read again at every call.
    VelmoraWidgetColorPreferences preferences() const;

    QString scheme() const;
    QString schemeTitle() const;
    bool isOriginal() const;
    QColor usageColor() const;
    QColor overPaceColor() const;
    QColor paceColor() const;
    // The record's reset line colour as chosen.
    QColor resetLineColor() const;

    // Stores the record and asks the widget host to reload. A record whose pace colours are too
    // alike is refused (it would read back as the defaults) and nothing is written.
    Expected<void> save(const VelmoraWidgetColorPreferences& preferences);

signals:
    void preferencesChanged();

private:
    std::shared_ptr<DefaultsStore> m_store;
    QString m_key;
    QMetaObject::Connection m_watch;
};

} // namespace velmora
