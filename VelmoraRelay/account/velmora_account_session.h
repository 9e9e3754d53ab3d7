#pragma once

// The one object that knows who is signed in. It lives on the main thread and holds the signed-in
// identity and its tokens (the identity token only in memory, the refresh token only through the
// token store), the relay verified for this account, the account's relays and devices as last
// listed, and the two texts the account views show. Every account operation runs through it.
//
// Operations and generations: every operation captures the session's generation when it starts
// (VelmoraAccountOperationContext: the account and the generation) and applies a result only while
// the generation is still the session's; a later sign-in, sign-up, restore or sign-out (each goes
// through clearLocalSignIn) starts a new generation, and every earlier operation then drops what
// it gets back, leaving the busy flag and the messages to the operation that superseded it.
//
// Lifetime: an operation whose session is destroyed while it waits (on the keychain, a service or
// the connect step) still resumes when its answer comes; it then ends with a neutral result (false,
// superseded or nothing) and touches nothing of the session.
//
// Every published field announces each assignment, equal value or not. Nothing here logs, and no
// text it shows holds a token or a password.

#include "VelmoraRelay/account/velmora_account_client.h"
#include "VelmoraRelay/account/velmora_account_device.h"
#include "VelmoraRelay/account/velmora_account_records.h"
#include "VelmoraRelay/account/velmora_local_device_records.h"

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"
#include "VelmoraRelay/relay/velmora_account_device.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorofwd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace velmora {

class Clock;
class VelmoraRelayLifecycle;

// A copy of a session's current operation context that any thread may read: the session writes it
// on the main thread whenever its generation or identity changes, and clears it when it goes.
class VelmoraAccountContextMirror {
public:
    // Same generation and that account signed in, as the session last said.
    bool isCurrent(const VelmoraAccountOperationContext& context) const
    {
        std::lock_guard lock(m_mutex);
        return m_context && *m_context == context;
    }
    void set(std::optional<VelmoraAccountOperationContext> context)
    {
        std::lock_guard lock(m_mutex);
        m_context = std::move(context);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<VelmoraAccountOperationContext> m_context;
};

// What this device tells the account service about itself at registration; each safe to call
// from any thread. A missing function gives the empty text.
struct VelmoraDeviceMetadata {
    std::function<QString()> displayName;
    std::function<QString()> appVersion;
    std::function<QString()> osVersion;
};

// This device's identity records and the relay lifecycle they bind.
struct VelmoraDurableDeviceConfiguration {
    VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher;
    QString environment = QStringLiteral("production");
    VelmoraLocalDeviceRecords store;
    VelmoraDeviceMetadata metadata;
    std::optional<VelmoraLocalDeviceRecords> watchStore;
    // Not owned; it outlives the session. None: nothing to disconnect (tests without a relay).
    VelmoraRelayLifecycle* lifecycle = nullptr;
};

// How reading another computer can fail: the document store's refusals, or the account side's
// failures (a superseded read, the token refresh, the transport).
using VelmoraRemoteComputerReadError = std::variant<VelmoraRemoteComputerError, VelmoraAccountFailure>;

class VelmoraAccountSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY identityChanged)
    Q_PROPERTY(QString userID READ userID NOTIFY identityChanged)
    Q_PROPERTY(QString email READ email NOTIFY identityChanged)
    Q_PROPERTY(bool hasCompletedInitialRestore READ hasCompletedInitialRestore NOTIFY hasCompletedInitialRestoreChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString selectedRelayTenantID READ selectedRelayTenantIDText NOTIFY selectedRelayTenantIDChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using Authentication = VelmoraAccountAuthentication;
    using Failure = VelmoraAccountFailure;
    template <class T>
    using Result = Expected<T, Failure>;
    using Generation = std::uint64_t;

    // The account connection that ends every sign-in and the restore: lists the account's relays
    // and devices, registers and connects this device. Its Bool is the sign-in's result. Without
    // one a sign-in ends once the account is admitted and its tokens stored.
    using ConnectStep = std::function<QCoro::Task<Result<bool>>(Authentication authentication, Generation generation,
                                                                std::optional<Authentication> previous)>;
    // Product events: "setup_started", "setup_failed", "login", "sign_up".
    using ProductEventSink = std::function<void(const QString& event)>;
    // The Apple web sign-in: an identity token and the raw nonce it was made with.
    using AppleCredentialSource = std::function<QCoro::Task<Result<std::pair<QString, QString>>>()>;

    // `clock` null: the system clock.
    VelmoraAccountSession(VelmoraAccountClient client, VelmoraAccountTokenStore tokenStore,
                          VelmoraDurableDeviceConfiguration durableDevice, std::optional<VelmoraQAConfiguration> qa,
                          Clock* clock = nullptr, QObject* parent = nullptr);
    ~VelmoraAccountSession() override;

    void setConnectStep(ConnectStep step);
    void setProductEventSink(ProductEventSink sink);

    // ---- published state ----
    const std::optional<VelmoraAccountIdentity>& identity() const { return m_identity; }
    bool isSignedIn() const { return m_identity.has_value(); }
    QString userID() const { return m_identity ? m_identity->userID : QString(); }
    QString email() const { return m_identity ? m_identity->email : QString(); }
    bool hasCompletedInitialRestore() const { return m_hasCompletedInitialRestore; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<VelmoraVerifiedRelayContext>& verifiedOwnerContext() const { return m_verifiedOwnerContext; }
    const QList<VelmoraOwnedRelay>& ownedRelays() const { return m_ownedRelays; }
    const QList<VelmoraAccountDevice>& ownedDevices() const { return m_ownedDevices; }
    const std::optional<QString>& selectedRelayTenantID() const { return m_selectedRelayTenantID; }
    QString selectedRelayTenantIDText() const { return m_selectedRelayTenantID.value_or(QString()); }
    QString statusMessage() const { return m_statusMessage; }
    QString errorMessage() const { return m_errorMessage; }

    const VelmoraAccountClient& client() const { return m_client; }
    const VelmoraDurableDeviceConfiguration& durableDevice() const { return m_durableDevice; }
    Generation generation() const { return m_generation; }

    // ---- shared machinery ----

    // Same generation, and that account signed in.
    bool isCurrent(const VelmoraAccountOperationContext& context) const;
    // The context an operation starting now captures; none while signed out.
    std::optional<VelmoraAccountOperationContext> currentContext() const;
    // The current context for other threads; it outlives the session (and is cleared then).
    std::shared_ptr<const VelmoraAccountContextMirror> contextMirror() const { return m_contextMirror; }
    // The selected relay is the one verified for the current account and generation.
    bool hasVerifiedSelectedRelay() const;
    // This device's identifier as registered for the signed-in account; none on a storage failure.
    QCoro::Task<std::optional<QString>> localDeviceID() const;

    // A new identity token from the stored refresh token, stored (and the possibly rotated refresh
    // token saved) only while `generation` is current and the account did not change. A refresh
    // token the service refuses (the account deleted or disabled, its sessions revoked) is removed
    // from the store and ends the local sign-in that held it: signed out, the account's lists
    // cleared and the sign-in-expired text shown; the error is sign-in-expired. An identity of the
    // cloud document listener is refused with `invalidCredentials`.
    QCoro::Task<Result<Authentication>> freshAuthentication(Generation generation);
    // The held authentication while its identity token has more than 60 s left, else a fresh one.
    QCoro::Task<Result<Authentication>> currentAuthentication();
    // Starts a new generation, disconnects the relay and clears the published account state and
    // the authentication (busy set); with `retiringDevice` also retires this device's local records
    // first and revokes them in the background. A storage failure of the retirement leaves the
    // identity in place. The new generation advances before the call first suspends.
    QCoro::Task<Result<Generation>> clearLocalSignIn(bool retiringDevice);
    // Revokes the account's queued registrations, one after the other; the first failure stops.
    QCoro::Task<Result<void>> revokePendingDevices(Authentication authentication);

    // The account connection publishes what it listed and verified, while `context` is current.
    bool publishAccountLists(const VelmoraAccountOperationContext& context, QList<VelmoraOwnedRelay> relays,
                             QList<VelmoraAccountDevice> devices);
    bool publishVerifiedRelay(const VelmoraAccountOperationContext& context, const QString& relayTenantID);

    // ---- restore, sign-in, sign-up, sign-out ----

    // At launch, once per session: the stored refresh token's account, connected. A token the
    // service refuses is removed and the sign-in-expired text shown.
    QCoro::Task<void> restore();
    QCoro::Task<bool> signIn(QString email, QString password);
    // The password must be 10 to 64 user-perceived characters.
    QCoro::Task<bool> signUp(QString email, QString password);
    QCoro::Task<bool> completeGoogleSignIn(QString idToken, QString accessToken);
    // The Apple web flow; nothing while busy.
    QCoro::Task<void> signInWithApple(AppleCredentialSource credential);
    // The system authorization sheet's identity token and the raw nonce it was made with.
    QCoro::Task<bool> performAppleSignIn(QString identityToken, QString rawNonce);
    QCoro::Task<Result<Authentication>> exchangeAppleCredential(AppleCredentialSource credential);
    QCoro::Task<bool> sendPasswordReset(QString email);
    // A failure of a sign-in flow that ran outside the session (no window for the browser flow, a
    // failed Google exchange), shown like the session's own.
    void showErrorMessage(const QString& text) { setErrorMessage(text); }
    // The account connection's own outcome texts and product events.
    void showStatusMessage(const QString& text) { setStatusMessage(text); }
    void recordProductEvent(const QString& event) { logEvent(event); }
    QCoro::Task<void> signOut();

    // ---- the account's device list ----

    // Each does nothing (rename and revoke answer false) while busy or signed out, and clears the
    // busy flag at its end while its generation is current. Failures show as the error message.
    // The connection again with a fresh sign-in; what it had published stays on a failure.
    QCoro::Task<void> refreshDevicesAndRelays();
    // Rename and revoke apply their answer only while the account and generation that started
    // them are still current; an answer that comes back after a sign-in, sign-out or restore is
    // dropped (false), since it belongs to the account that asked.
    // The answered row replaces the listed one.
    QCoro::Task<bool> renameDevice(QString deviceID, QString displayName);
    // Revoking this device signs it out; revoking another lists the devices again.
    QCoro::Task<bool> revokeDevice(QString deviceID);

    // ---- other computers and deletion ----

    // The latest snapshot of a relay of the signed-in account that a computer publishes.
    QCoro::Task<Expected<std::optional<VelmoraRemoteComputerSnapshot>, VelmoraRemoteComputerReadError>>
    remoteComputerSnapshot(QString relayTenantID);
    // Bridge data, then local traces, then the identity account; signs out on success.
    QCoro::Task<bool> deleteAccount();

signals:
    void identityChanged();
    void hasCompletedInitialRestoreChanged();
    void isBusyChanged();
    void verifiedOwnerContextChanged();
    void ownedRelaysChanged();
    void ownedDevicesChanged();
    void selectedRelayTenantIDChanged();
    void statusMessageChanged();
    void errorMessageChanged();

private:
    struct SignInRequest;

    QCoro::Task<bool> performSignIn(SignInRequest request);
    QCoro::Task<Result<Authentication>> authenticate(SignInRequest request);
    QCoro::Task<bool> recoverSignIn(Generation generation, std::optional<Authentication> previous, Failure failure);
    QCoro::Task<Result<bool>> connect(Authentication authentication, Generation generation,
                                      std::optional<Authentication> previous);
    QCoro::Task<Expected<std::optional<VelmoraRemoteComputerSnapshot>, VelmoraRemoteComputerReadError>>
    readRemoteComputerSnapshot(QString relayTenantID, Authentication authentication,
                               VelmoraAccountOperationContext context, bool singleDocument);
    static QCoro::Task<Result<void>> deletionCleanup(QPointer<VelmoraAccountSession> session,
                                                     VelmoraAccountOperationContext context);
    static QCoro::Task<Result<void>> revokePendingIn(VelmoraAccountClient client, VelmoraLocalDeviceRecords store,
                                                     Authentication authentication);

    // Removes the stored refresh token when it is still `refused` and `generation` still current.
    QCoro::Task<void> forgetRefusedRefreshToken(Generation generation, QString refused);
    // Ends the sign-in of `accountID` whose stored token the service refused, while `generation`
    // is current: a new generation, the relay disconnected, the account state cleared, the
    // failure's text shown and busy cleared.
    void endRefusedSignIn(Generation generation, const QString& accountID, const Failure& failure);
    bool isGenerationCurrent(Generation generation) const { return generation == m_generation; }
    void logEvent(const QString& event);
    void failWith(Generation generation, const Failure& failure, bool logsFailure);

    void setIdentity(std::optional<VelmoraAccountIdentity> identity);
    // Copies currentContext() into the mirror; after every change of generation or identity.
    void mirrorContext();
    // Starts a new generation.
    Generation advanceGeneration();
    void setAuthentication(std::optional<Authentication> authentication);
    void setHasCompletedInitialRestore(bool value);
    void setBusy(bool value);
    void setVerifiedOwnerContext(std::optional<VelmoraVerifiedRelayContext> context);
    void setOwnedRelays(QList<VelmoraOwnedRelay> relays);
    void setOwnedDevices(QList<VelmoraAccountDevice> devices);
    void setSelectedRelayTenantID(std::optional<QString> relay);
    void setStatusMessage(QString text);
    void setErrorMessage(QString text);

    std::optional<VelmoraAccountIdentity> m_identity;
    bool m_hasCompletedInitialRestore = false;
    bool m_isBusy = false;
    std::optional<VelmoraVerifiedRelayContext> m_verifiedOwnerContext;
    QList<VelmoraOwnedRelay> m_ownedRelays;
    QList<VelmoraAccountDevice> m_ownedDevices;
    std::optional<QString> m_selectedRelayTenantID;
    QString m_statusMessage;
    QString m_errorMessage;

    VelmoraAccountClient m_client;
    VelmoraAccountTokenStore m_tokenStore;
    VelmoraDurableDeviceConfiguration m_durableDevice;
    std::optional<VelmoraQAConfiguration> m_qaConfiguration;
    Clock* m_clock = nullptr;
    ConnectStep m_connectStep;
    ProductEventSink m_productEvents;

    std::optional<Authentication> m_authentication;
    Generation m_generation = 1;
    bool m_hasRestored = false;
    std::shared_ptr<VelmoraAccountContextMirror> m_contextMirror = std::make_shared<VelmoraAccountContextMirror>();
};

} // namespace velmora
