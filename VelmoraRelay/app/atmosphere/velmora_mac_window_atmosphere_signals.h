#pragma once

// The live signals of the atmosphere behind the main window's pages: how many agents of the
// displayed computer think now and how far the selected provider's week usage is from its pace.
// They follow the coordinator's displayed state as it changes and, while the window is shown,
// the minute (the pace moves with time alone).

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"
#include "VelmoraRelay/platform/minute_timeline.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace velmora {

class Clock;
class RelayViewModel;
class VelmoraContentState;

class VelmoraMacWindowAtmosphereSignals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/coordinator/relay_view_model.h")
    // The coordinator; without one there are no signals.
    Q_PROPERTY(RelayViewModel* relayModel READ relayModel WRITE setRelayModel NOTIFY inputsChanged)
    Q_PROPERTY(QString selectedProviderRawValue READ selectedProviderRawValue WRITE setSelectedProviderRawValue NOTIFY
                   inputsChanged)
    Q_PROPERTY(bool activityMotionEnabled READ activityMotionEnabled WRITE setActivityMotionEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool usagePaceColorEnabled READ usagePaceColorEnabled WRITE setUsagePaceColorEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool circadianAllowanceEnabled READ circadianAllowanceEnabled WRITE setCircadianAllowanceEnabled NOTIFY
                   inputsChanged)
    // The window's activity (undefined: unknown, counts as shown); the minute refresh runs only
    // while it is shown.
    Q_PROPERTY(QVariant windowActivity READ windowActivity WRITE setWindowActivity NOTIFY inputsChanged)
    // Whether each new displayed state is taken at once; otherwise only the minute brings it (the
    // working pages' backgrounds change at minute ticks only).
    Q_PROPERTY(bool followsPublications READ followsPublications WRITE setFollowsPublications NOTIFY inputsChanged)
    // While false (the background that reads the signals is not shown) nothing is recomputed:
    // no publication is followed and the minute refresh stops; becoming true refreshes at once.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)

    Q_PROPERTY(int activeAgentCount READ activeAgentCount NOTIFY signalsChanged)
    Q_PROPERTY(double paceHeadroomFraction READ paceHeadroomFraction NOTIFY signalsChanged)
    Q_PROPERTY(bool minuteRefreshRunning READ minuteRefreshRunning NOTIFY inputsChanged)

public:
    explicit VelmoraMacWindowAtmosphereSignals(QObject* parent = nullptr);
    ~VelmoraMacWindowAtmosphereSignals() override;

    // The signals of `displayedState` at `nowEpochSeconds`: its thinking tasks, and the week window
    // of its usage (the selected provider's).
    static AtmosphereSignals signalsOf(const std::optional<VelmoraContentState>& displayedState, bool activityMotionEnabled,
                                       bool usagePaceColorEnabled, bool circadianAllowanceEnabled,
                                       std::int64_t nowEpochSeconds);

    void setClock(const Clock& clock);

    RelayViewModel* relayModel() const;
    void setRelayModel(RelayViewModel* model);
    QString selectedProviderRawValue() const { return m_selectedProviderRawValue; }
    void setSelectedProviderRawValue(const QString& value);
    bool activityMotionEnabled() const { return m_activityMotionEnabled; }
    void setActivityMotionEnabled(bool enabled);
    bool usagePaceColorEnabled() const { return m_usagePaceColorEnabled; }
    void setUsagePaceColorEnabled(bool enabled);
    bool circadianAllowanceEnabled() const { return m_circadianAllowanceEnabled; }
    void setCircadianAllowanceEnabled(bool enabled);
    QVariant windowActivity() const;
    void setWindowActivity(const QVariant& activity);
    bool followsPublications() const { return m_followsPublications; }
    void setFollowsPublications(bool follows);
    bool active() const { return m_active; }
    void setActive(bool active);

    AtmosphereSignals currentSignals() const { return m_signals; }
    int activeAgentCount() const { return int(m_signals.activeAgentCount); }
    double paceHeadroomFraction() const { return m_signals.paceHeadroomFraction; }
    bool minuteRefreshRunning() const { return m_minute.isRunning(); }

    Q_INVOKABLE void refresh();

signals:
    void inputsChanged();
    void signalsChanged();

private:
    void inputChanged();
    void connectPublications();

    const Clock* m_clock;
    QPointer<RelayViewModel> m_relayModel;
    QMetaObject::Connection m_relayConnection;
    QString m_selectedProviderRawValue = QStringLiteral("codex");
    bool m_activityMotionEnabled = true;
    bool m_usagePaceColorEnabled = true;
    bool m_circadianAllowanceEnabled = false;
    std::optional<bool> m_windowActivity;
    bool m_followsPublications = true;
    bool m_active = true;
    AtmosphereSignals m_signals;
    MinuteTimeline m_minute;
};

} // namespace velmora
