#pragma once

// The work value settings sheet: which provider's value to look at and which subscription plan
// the user has with that provider, with the resulting estimate as a card. It writes the two
// stored values (the shared application-group suite the widgets read) and asks the widget host
// to reload its timelines after each change of either. Every text, colour and row the sheet
// shows is computed here; QML: `VelmoraWorkValueSettings`.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/work_value/velmora_work_value_presentation.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class DefaultsStore;

class VelmoraWorkValueSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    Q_PROPERTY(bool showsHeading READ showsHeading WRITE setShowsHeading NOTIFY inputChanged)
    Q_PROPERTY(QVariantMap sheet READ sheet NOTIFY changed)
    // The sheet's text colours on its dark ground.
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)

public:
    static QColor textColor() { return QColor(Qt::white); }
    static QColor secondaryColor() { return QColor::fromRgbF(1, 1, 1, 0.62f); }
    explicit VelmoraWorkValueSettings(QObject* parent = nullptr);
    ~VelmoraWorkValueSettings() override;

    // The two keys every reader and writer of the choice uses.
    static QString providerKey();
    static QString plansKey();

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    bool showsHeading() const { return m_showsHeading; }
    void setShowsHeading(bool shows);
    QVariantMap sheet() const { return m_sheet; }

    // The service picker's choice: a provider raw value.
    Q_INVOKABLE void chooseService(const QString& providerRaw);
    // The plan picker's choice: a plan raw value; "" (or anything unknown) removes the choice.
    Q_INVOKABLE void choosePlan(const QString& planRaw);

    void setContentState(const std::optional<VelmoraContentState>& state);
    void setClock(const Clock& clock);
    void setStore(std::shared_ptr<DefaultsStore> store);

signals:
    void inputChanged();
    void changed();

private slots:
    void readRelayModel();

private:
    void refresh();
    QString stored(const QString& key) const;
    void store(const QString& key, const QString& value);

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    std::optional<VelmoraContentState> m_state;
    bool m_fixedState = false;
    bool m_showsHeading = true;
    const Clock* m_clock;
    std::shared_ptr<DefaultsStore> m_store;
    QMetaObject::Connection m_storeConnection;
    QVariantMap m_sheet;
};

} // namespace velmora
