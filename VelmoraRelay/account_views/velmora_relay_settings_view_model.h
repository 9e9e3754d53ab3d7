#pragma once

// The computer connections panel: whether this computer is available to the signed-in account,
// the computers that publish to the account, and their rename and revoke (each asked for in a
// dialog). Every operation is the account session's; the model keeps only its two dialogs' state
// and computes every text, symbol and colour the panel's QML binds. Main thread only.

#include "VelmoraRelay/account/velmora_account_device.h"
#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/relay/velmora_account_device.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "VelmoraRelay/account_views/velmora_panel_tasks.h"

#include <qcoro/qcorotask.h>

#include <list>
#include <optional>

namespace velmora {



namespace velmora_relay_settings {

// The computers the panel lists: every active device, in the session's order, that publishes to
// one of the account's usable relays (status "active", a Mac or Windows platform and a publishing
// device that is present and not empty).
QList<VelmoraAccountDevice> computerDevices(const QList<VelmoraOwnedRelay>& relays,
                                            const QList<VelmoraAccountDevice>& devices);
// The symbol of a device kind ("mac", "windows", "watch", "ipad"; anything else is a phone).
QString deviceSymbolName(const QString& kind);

} // namespace velmora_relay_settings

class VelmoraRelaySettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* session READ sessionObject WRITE setSessionObject NOTIFY changed)
    Q_PROPERTY(bool showsDeviceGrid READ showsDeviceGrid WRITE setShowsDeviceGrid NOTIFY changed)

    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
    Q_PROPERTY(bool showsStatusHeader READ showsStatusHeader NOTIFY changed)
    // "signedOut", "available", "settingUp" or "needsAttention".
    Q_PROPERTY(QString statusState READ statusState NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QUrl statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool statusIsBold READ statusIsBold NOTIFY changed)
    Q_PROPERTY(bool showsStatusSymbol READ showsStatusSymbol NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY changed)
    Q_PROPERTY(bool showsErrorMessage READ showsErrorMessage NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool showsListDivider READ showsListDivider NOTIFY changed)
    Q_PROPERTY(bool showsComputers READ isSignedIn NOTIFY changed)
    // One entry per listed computer: {deviceId, name, symbol, isThisComputer, thisComputerText,
    // optionsLabel, objectName}.
    Q_PROPERTY(QVariantList computers READ computers NOTIFY changed)
    Q_PROPERTY(bool showsRevokeConfirmation READ showsRevokeConfirmation NOTIFY changed)
    Q_PROPERTY(QString revokeTitle READ revokeTitle NOTIFY changed)
    Q_PROPERTY(bool showsRenameDialog READ showsRenameDialog NOTIFY changed)
    Q_PROPERTY(QString renamedDeviceName READ renamedDeviceName WRITE setRenamedDeviceName NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)

public:
    explicit VelmoraRelaySettingsViewModel(QObject* parent = nullptr);
    ~VelmoraRelaySettingsViewModel() override;

    VelmoraAccountSession* session() const { return m_session; }
    void setSession(VelmoraAccountSession* session);
    QObject* sessionObject() const;
    void setSessionObject(QObject* session);
    bool showsDeviceGrid() const { return m_showsDeviceGrid; }
    void setShowsDeviceGrid(bool grid);

    bool isSignedIn() const;
    bool isBusy() const;
    bool controlsEnabled() const { return !isBusy(); }
    bool showsStatusHeader() const;
    QString statusState() const;
    QString statusText() const;
    QUrl statusSymbol() const;
    QColor statusColor() const;
    bool statusIsBold() const;
    bool showsStatusSymbol() const { return statusState() != u"settingUp"; }
    bool showsProgress() const { return statusState() == u"settingUp"; }
    bool showsRetry() const { return statusState() == u"needsAttention"; }
    QString errorMessage() const;
    bool showsErrorMessage() const { return !errorMessage().isEmpty(); }
    bool showsListDivider() const { return isSignedIn() && !m_showsDeviceGrid; }
    QList<VelmoraAccountDevice> computerDevices() const;
    QVariantList computers() const;
    // This computer's device, once the session has read its local record (none while unknown or
    // when the record belongs to another account).
    const std::optional<QString>& localDeviceID() const { return m_localDeviceID; }
    bool showsRevokeConfirmation() const { return m_deviceToRevoke.has_value(); }
    QString revokeTitle() const;
    bool showsRenameDialog() const { return m_deviceToRename.has_value(); }
    QString renamedDeviceName() const { return m_renamedDeviceName; }
    void setRenamedDeviceName(const QString& name);
    const std::optional<VelmoraAccountDevice>& deviceToRevoke() const { return m_deviceToRevoke; }
    const std::optional<VelmoraAccountDevice>& deviceToRename() const { return m_deviceToRename; }
    QVariantMap texts() const;
    QVariantMap styles() const;

    // A control's opacity: full while it takes input, faded while it does not.
    Q_INVOKABLE double controlOpacity(bool enabled) const { return enabled ? 1.0 : 0.45; }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void beginRename(const QString& deviceID);
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void beginRevoke(const QString& deviceID);
    Q_INVOKABLE void confirmRevoke();
    Q_INVOKABLE void cancelRevoke();

    // Resolves when every operation the panel started, and the read of this computer's device,
    // has finished (for tests).
    QCoro::Task<void> settled() { return m_tasks.settled(); }

signals:
    void changed();

private:
    std::optional<VelmoraAccountDevice> listedDevice(const QString& deviceID) const;
    void reloadLocalDeviceID();
    void track(QCoro::Task<void> task) { m_tasks.track(std::move(task)); }
    static QCoro::Task<void> readLocalDeviceID(QPointer<VelmoraRelaySettingsViewModel> self, std::uint64_t generation);

    QPointer<VelmoraAccountSession> m_session;
    bool m_showsDeviceGrid = false;
    std::optional<VelmoraAccountDevice> m_deviceToRevoke;
    std::optional<VelmoraAccountDevice> m_deviceToRename;
    QString m_renamedDeviceName;
    std::optional<QString> m_localDeviceID;
    std::uint64_t m_localReadGeneration = 0;
    VelmoraPanelTasks m_tasks;
};

} // namespace velmora
