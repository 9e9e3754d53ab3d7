#pragma once

// The main-thread object that binds this computer to its relay. `connect` turns the account
// service's row for this device and its access credential into a connection and a relay scope,
// installs the scope in the relay authority, makes the scope's desktop widget display current and
// resumes the observers; `disconnect` revokes the display, clears the authority, runs the scope
// clean-up and suspends the observers. `writeDesktopWidgetDisplay` writes each content state into
// the desktop widget store while the binding it was activated for is still the authority's
// current one. While no relay is bound the desktop widgets show this computer's own picture: the
// store's current scope is then a local one, made afresh each time the computer is unbound (so
// nothing shown under a relay's scope outlives it) and denied once a relay's scope takes over.
// Widget-side failures never throw: they set `deviceStatusMessage`.

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"
#include "VelmoraRelay/relay/velmora_account_device.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_account_error.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QDebug;

namespace velmora {

// The bridge base URL and device access credential of one binding, identified by their
// device-context digest. Prints "VelmoraRelayConnection(<redacted>)".
struct VelmoraRelayConnection {
    QString bridgeURL;
    QString credential;
    QString id;

    bool operator==(const VelmoraRelayConnection&) const = default;

    // Both trimmed; an https or http URL with a host and without user, password, query or
    // fragment, and a credential of 64 lower-case hex digits. None otherwise.
    static std::optional<VelmoraRelayConnection> make(const QString& bridgeURL, const QString& credential);
};

QDebug operator<<(QDebug debug, const VelmoraRelayConnection& connection);
std::ostream& operator<<(std::ostream& stream, const VelmoraRelayConnection& connection);

// The parts of a relay scope the desktop widget store makes its display scope from.
VelmoraDisplayScopeSource displayScopeSource(const VelmoraRelayScope& scope);

class VelmoraRelayLifecycle : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY activeConnectionChanged)
    Q_PROPERTY(QUuid revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString deviceStatusMessage READ deviceStatusMessage NOTIFY deviceStatusMessageChanged)

public:
    using ConnectError = std::variant<VelmoraRelayLifecycleError, VelmoraAccountError, VelmoraRelayAuthorizationError>;
    struct Observer {
        std::function<void()> suspend;
        std::function<void(const VelmoraRelayConnection&)> resume;
    };
    using Cleanup = std::function<Expected<void>(const VelmoraRelayScope&)>;
    using DisplayScope = VelmoraDesktopWidgetStorage::DisplayScope;

    // Starts unbound and clears the authority.
    VelmoraRelayLifecycle(const QUrl& endpoint, std::shared_ptr<VelmoraRelayAuthority> authority,
                          VelmoraDeviceAccessStore deviceAccessStore, QObject* parent = nullptr);
    ~VelmoraRelayLifecycle() override;

    const std::optional<VelmoraRelayConnection>& activeConnection() const { return m_activeConnection; }
    bool isConnected() const { return m_activeConnection.has_value(); }
    QUuid revision() const { return m_revision; }
    QString statusMessage() const { return m_statusMessage; }
    QString deviceStatusMessage() const { return m_deviceStatusMessage; }
    const std::shared_ptr<VelmoraRelayAuthority>& authority() const { return m_authority; }
    // The account session the binding asks whether it still holds; none while unbound.
    std::shared_ptr<VelmoraRelayAccountSession> boundSession() const { return m_session; }
    // The endpoint as the relay scope normalises it; empty when it does not normalise.
    const QString& trustedEndpoint() const { return m_trustedEndpoint; }

    // The coordinator's observer; returns its key.
    QUuid addObserver(Observer observer);
    void removeObserver(const QUuid& id);
    // Run for the ending scope on disconnect; its failure is ignored.
    void setCleanup(Cleanup cleanup);

    // Binds the computer. Nothing changes when a check fails.
    Expected<void, ConnectError> connect(const VelmoraAccountDevice& device, const QString& credential,
                                         const VelmoraAccountOperationContext& context,
                                         const std::shared_ptr<VelmoraRelayAccountSession>& session,
                                         const VelmoraLocalDeviceRecord& localDevice);
    // Ends the binding with the caller's status text. Never fails.
    void disconnect(const QString& statusMessage);

    // ---- desktop widgets ----

    // Keeps the store (none: widgets are off), revokes whatever scope an earlier run left current,
    // makes a local scope current and asks for a reload. `reloadTimelines` asks the widget host to
    // reload every timeline.
    void installDesktopWidgetStorage(std::optional<VelmoraDesktopWidgetStorage> storage,
                                     std::function<void()> reloadTimelines);
    // Writes the state as the display of the active scope while its binding is current, or of the
    // local scope while no relay is bound.
    void writeDesktopWidgetDisplay(const VelmoraContentState& state);

    void activateDesktopWidgetScope(const VelmoraRelayScope& scope, const std::function<bool()>& isCurrent);
    void revokeActiveDesktopWidgetScope();
    void storeWidgetAccess(const VelmoraRelayScope& scope, const QString& credential, const std::function<bool()>& isCurrent);
    // Disables a phone's stored widget access record for good (disconnect starts it). The
    // keychain work runs on the store's queue; a failure shows as the device status unless a
    // newer connect or disconnect happened meanwhile.
    QCoro::Task<void> clearStoredWidgetAccess();
    bool isCurrentDesktopWidgetWrite(const VelmoraRelayScope& scope, const DisplayScope& displayScope,
                                     const std::optional<VelmoraDeviceMemberBinding>& binding) const;
    bool isScopeCurrent(const VelmoraRelayScope& scope, const std::function<bool()>& isCurrent) const;

    const std::optional<DisplayScope>& activeDesktopWidgetScope() const { return m_activeDesktopWidgetScope; }
    // The scope of this computer's own display while no relay is bound; none otherwise.
    const std::optional<DisplayScope>& localDesktopWidgetScope() const { return m_localDesktopWidgetScope; }
    const std::optional<VelmoraDeviceMemberBinding>& activeDesktopWidgetBinding() const { return m_activeDesktopWidgetBinding; }
    const std::vector<std::pair<VelmoraDeviceMemberBinding, DisplayScope>>& knownDesktopWidgetScopes() const
    {
        return m_knownDesktopWidgetScopes;
    }

signals:
    void activeConnectionChanged();
    void revisionChanged();
    void statusMessageChanged();
    void deviceStatusMessageChanged();

private:
    void setStatusMessage(const QString& text);
    void setDeviceStatusMessage(const QString& text);
    void newRevision();
    void clearActiveDesktopWidgetScope();
    // Makes a new local scope current (denying the one current before) while no relay is bound.
    void activateLocalDesktopWidgetScope();
    // Denies the local scope for good (its cache goes with it).
    void denyLocalDesktopWidgetScope();
    DesktopWidgetResult<void> inWidgetTransaction(const std::function<DesktopWidgetResult<void>()>& body);
    bool isOperationCurrent(const std::weak_ptr<VelmoraRelayAccountSession>& session,
                            const VelmoraAccountOperationContext& context, const std::function<bool()>& validation) const;

    std::optional<VelmoraRelayConnection> m_activeConnection;
    QUuid m_revision;
    QString m_statusMessage;
    QString m_deviceStatusMessage;
    std::shared_ptr<VelmoraRelayAuthority> m_authority;
    QString m_trustedEndpoint;
    // The binding's answerer, held for as long as the binding: the authority's proof check asks it
    // (through a weak reference) whether the bound record is still the stored one.
    std::shared_ptr<VelmoraRelayAccountSession> m_session;
    VelmoraDeviceAccessStore m_deviceAccessStore;
    std::map<QUuid, Observer> m_observers;
    Cleanup m_cleanup;
    std::optional<VelmoraDesktopWidgetStorage> m_desktopWidgetStorage;
    std::optional<DisplayScope> m_activeDesktopWidgetScope;
    std::optional<VelmoraDeviceMemberBinding> m_activeDesktopWidgetBinding;
    std::optional<DisplayScope> m_localDesktopWidgetScope;
    std::vector<std::pair<VelmoraDeviceMemberBinding, DisplayScope>> m_knownDesktopWidgetScopes;
    std::function<void()> m_reloadDesktopWidgets;
};

} // namespace velmora
