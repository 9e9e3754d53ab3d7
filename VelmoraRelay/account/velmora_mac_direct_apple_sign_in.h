#pragma once

// Sign in with Apple through Apple's web flow in the system browser. Apple posts its answer to our
// web service, which seals the Apple identity token to a one-time P-256 key made for the attempt
// and sends the browser to the application's Apple callback scheme; the desktop hands that URL to
// the running instance (single-instance socket), whose opened-URL router gives it to the waiting
// attempt. The attempt opens the sealed token and hands it, with the raw nonce, to the account
// session for the identity service's federated sign-in.
//
// Callback: "<prefix>.apple-signin:/complete?state=<state>&key=<service key>#<sealed token>", where
// the state is the attempt's public key (X9.63, base64url), the service key the web service's
// one-time public key (X9.63, base64url) and the sealed token an AES-GCM box (nonce, ciphertext,
// tag; base64url) under HKDF-SHA256(ECDH, salt, info = state) with the state as additional data.
// "?state=<state>&error=cancelled" without a fragment means the user cancelled.
//
// Main thread.

#include "VelmoraRelay/account/apple_sign_in_crypto.h"
#include "VelmoraRelay/account/velmora_account_client.h"
#include "VelmoraRelay/account/velmora_account_failure.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <optional>

namespace velmora {

class Cancellation;
class Scheduler;
class VelmoraOpenedURLRouter;
class VelmoraURLOpener;

struct VelmoraAppleSignInConfiguration {
    // Our registration with Apple for the web flow (a setting).
    QString webClientID;
    // Our web service's origin (a build setting); Apple posts to its "/api/auth/macos/apple".
    QString webServiceOrigin;
    QString authorizationHost = QStringLiteral("appleid.apple.com");
    // How long the browser has to come back (there is no signal when the user closes the page).
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};

    static VelmoraAppleSignInConfiguration builtIn();
    // The application's fixed reverse-domain prefix followed by ".apple-signin".
    static QString callbackScheme();
};

// The one-time key and raw nonce of one attempt; made fresh for each and never stored.
class VelmoraMacDirectAppleAuthorization {
public:
    // `invalidResponse` when the random source or key generation fails.
    static Expected<VelmoraMacDirectAppleAuthorization, VelmoraAccountError> make();

    const apple_sign_in_crypto::P256PrivateKey& privateKey() const { return m_privateKey; }
    // 32 secure random bytes, unpadded base64url (43 characters).
    const RedactedString& nonce() const { return m_nonce; }
    // The public key in X9.63 form, unpadded base64url (87 characters).
    QString stateValue() const;

    VelmoraMacDirectAppleAuthorization(apple_sign_in_crypto::P256PrivateKey key, RedactedString nonce)
        : m_privateKey(std::move(key)), m_nonce(std::move(nonce)) { }

private:
    apple_sign_in_crypto::P256PrivateKey m_privateKey;
    RedactedString m_nonce;
};

struct VelmoraAppleCredential {
    RedactedString identityToken;
    RedactedString rawNonce;
};

class VelmoraMacDirectAppleSignIn;

// What the Apple button's start needs of the account session.
class VelmoraAppleSignInHost {
public:
    virtual ~VelmoraAppleSignInHost() = default;
    virtual bool isBusy() const = 0;
    virtual void setErrorMessage(const QString& message) = 0;
    // The session's Sign in with Apple operation, with the presenter as its anchor; it reports
    // through the session's own state and never fails to its caller.
    virtual QCoro::Task<void> signInWithApple(VelmoraMacDirectAppleSignIn& presenter) = 0;
};

class VelmoraMacDirectAppleSignIn {
public:
    template <class T>
    using Result = Expected<T, VelmoraAccountFailure>;

    // The opener and router must outlive the presenter; null ones are the application's own, a
    // null scheduler the real one.
    explicit VelmoraMacDirectAppleSignIn(QWindow* window,
                                         VelmoraAppleSignInConfiguration configuration = VelmoraAppleSignInConfiguration::builtIn(),
                                         VelmoraURLOpener* opener = nullptr, VelmoraOpenedURLRouter* router = nullptr,
                                         Scheduler* scheduler = nullptr);
    VelmoraMacDirectAppleSignIn(const VelmoraMacDirectAppleSignIn&) = delete;
    VelmoraMacDirectAppleSignIn& operator=(const VelmoraMacDirectAppleSignIn&) = delete;

    QWindow* window() const { return m_window; }
    // True while the web page is out waiting for its callback.
    bool hasBrowserSession() const { return m_browserSession; }

    // The Apple button: starts one sign-in for the session unless one runs already or the session
    // is busy; without a usable window the session shows the `invalidResponse` text.
    static void start(VelmoraAppleSignInHost& session);
    // The presenter of the sign-in in flight, if any.
    static VelmoraMacDirectAppleSignIn* current();

    // Runs one web sign-in and gives the Apple identity token and the raw nonce. Fails with the
    // transport error `cancelled` when the user cancels (or the cancellation fires) and with
    // `invalidResponse` for every other failure, the time-out included.
    QCoro::Task<Result<VelmoraAppleCredential>> authorize(Cancellation* cancellation = nullptr);

    static Expected<QUrl, VelmoraAccountError> authorizationURL(const VelmoraMacDirectAppleAuthorization& authorization,
                                                                const VelmoraAppleSignInConfiguration& configuration);
    // The Apple identity token of a callback URL, after every check of its format.
    static Result<QString> identityToken(const QUrl& callback, const VelmoraMacDirectAppleAuthorization& authorization);
    // Unpadded base64url of at most `maxLength` characters in its canonical form only.
    static std::optional<QByteArray> decodeBase64URL(QStringView text, qsizetype maxLength);
    // The HKDF salt shared with the web service.
    static QByteArray keyDerivationSalt();

private:
    QPointer<QWindow> m_window;
    VelmoraAppleSignInConfiguration m_configuration;
    VelmoraURLOpener* m_opener;
    VelmoraOpenedURLRouter* m_router;
    Scheduler* m_scheduler;
    bool m_browserSession = false;
};

// Runs the presenter's web sign-in and hands the credential to the identity client.
QCoro::Task<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> signInWithApple(
    VelmoraAccountClient client, VelmoraMacDirectAppleSignIn& presenter, Cancellation* cancellation = nullptr);

} // namespace velmora
