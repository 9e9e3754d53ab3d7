#pragma once

// The account client: the identity service's REST calls (sign-in, sign-up, federated sign-in,
// password reset, token refresh, account deletion) and the bridge's account interface (relays,
// devices, account data). A plain value that keeps no state and no token between calls: every
// authentication it gives goes to the session, which decides what to store.
//
// Every operation copies the client when it starts, so the value may go away while it runs. They
// run on the calling thread's event loop without blocking it.

#include "VelmoraRelay/account/velmora_account_bridge_records.h"
#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account/velmora_account_records.h"
#include "VelmoraRelay/account/velmora_account_url_session.h"
#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraAccountClient {
    using Authentication = VelmoraAccountAuthentication;
    template <class T>
    using Result = Expected<T, VelmoraAccountFailure>;
    // The local clean-up of an account deletion, given the bridge's receipt.
    using Cleanup = std::function<QCoro::Task<Result<void>>(VelmoraAccountDeletionReceipt)>;

    VelmoraFirebaseConfiguration configuration;
    VelmoraAccountURLSession session;
    // The isolated QA configuration (the process's own one, which is never active in this build).
    std::optional<VelmoraQAConfiguration> qaConfiguration = VelmoraQAConfiguration::current();

    // ---- identity service ----
    QCoro::Task<Result<Authentication>> signIn(QString email, QString password) const;
    QCoro::Task<Result<Authentication>> signUp(QString email, QString password) const;
    QCoro::Task<Result<Authentication>> signInWithGoogle(QString idToken, QString accessToken) const;
    QCoro::Task<Result<Authentication>> signInWithApple(QString idToken, QString rawNonce) const;
    QCoro::Task<Result<void>> sendPasswordReset(QString email) const;
    // A new identity token for the refresh token, checked against the account it belongs to.
    QCoro::Task<Result<Authentication>> refresh(QString refreshToken) const;
    // The bridge deletes the account's data, the clean-up runs, then the identity account goes.
    QCoro::Task<Result<void>> deleteAccount(Authentication authentication, Cleanup cleanup = {}) const;
    QCoro::Task<Result<VelmoraAccountDeletionReceipt>> deleteAccountData(Authentication authentication) const;

    // The endpoint and path with the single query item "key" = the API key. `notConfigured` when
    // the endpoint is not https (plain loopback http only where the session allows it),
    // `invalidResponse` when no URL can be formed.
    Expected<QUrl, VelmoraAccountError> endpointURL(const QUrl& endpoint, QStringView path) const;

    // Turns a failed answer of the identity service or of the account data deletion into an error.
    // `status` is absent for an answer that is not HTTP. The identity service's code is the part of
    // its message before " : " (the rest explains it in English).
    static Expected<void, VelmoraAccountError> checkResponse(std::optional<int> status, QByteArrayView body);
    // The identity service's code in a failed answer (its envelope's message up to " : "), if any.
    static std::optional<QString> identityErrorCode(QByteArrayView body);
    // Whether a failed answer to a call that carried a refresh or identity token says that the
    // sign-in itself is refused (INVALID_REFRESH_TOKEN, TOKEN_EXPIRED, USER_NOT_FOUND,
    // USER_DISABLED, INVALID_ID_TOKEN, CREDENTIAL_TOO_OLD_LOGIN_AGAIN): signing in again is the
    // only way on.
    static bool refusesSignIn(std::optional<int> status, QByteArrayView body);

    // ---- bridge account interface ----
    QCoro::Task<Result<VelmoraRelayList>> accountRelays(Authentication authentication) const;
    QCoro::Task<Result<VelmoraDeviceList>> accountDevices(Authentication authentication) const;
    QCoro::Task<Result<VelmoraDeviceResponse>> registerDevice(Authentication authentication,
                                                              VelmoraRegisterDeviceRequest request) const;
    // The device identifier must be 64 lower-case hexadecimal digits, else `invalidResponse` and
    // nothing is sent.
    QCoro::Task<Result<VelmoraDeviceResponse>> updateDevice(Authentication authentication, QString deviceID,
                                                            VelmoraDeviceUpdateRequest request) const;
    // The request identifier must pass isValidAccountIdentifier; the answer must name it and say
    // that it was revoked.
    QCoro::Task<Result<VelmoraRegistrationRevocationResponse>> revokePendingRegistration(
        Authentication authentication, QString requestID) const;
    QCoro::Task<Result<VelmoraRelayResponse>> createRelay(Authentication authentication, QString requestID) const;
    // The answer must name the same device and say that it was revoked.
    QCoro::Task<Result<VelmoraRevocationResponse>> revokeDevice(Authentication authentication, QString deviceID) const;

    // One bridge account call: the parsed JSON answer of a 2xx reply from the URL asked for.
    QCoro::Task<Result<boost::json::value>> performBridgeRequest(Authentication authentication, QString path,
                                                                 QByteArray method,
                                                                 std::optional<boost::json::value> body) const;
};

} // namespace velmora
