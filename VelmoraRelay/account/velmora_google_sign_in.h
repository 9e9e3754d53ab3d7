#pragma once

// Google sign-in in the system browser: OAuth 2.0 for installed applications with a loopback
// redirect. Each attempt listens on 127.0.0.1 on a port the system picks, opens Google's
// authorization page with a PKCE (S256) challenge and a random state, takes the one redirect whose
// state matches, closes the listener and exchanges the code (with the verifier) for Google's
// identity token and access token. The identity client's federated sign-in takes them from there.
//
// An attempt object is single use: a second authorize() is refused without opening anything.
// Main thread.

#include "VelmoraRelay/account/velmora_account_client.h"
#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account/velmora_account_url_session.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>

namespace velmora {

class Cancellation;
class Scheduler;
class VelmoraURLOpener;

struct VelmoraGoogleSignInConfiguration {
    // The application's OAuth client identifier (a build setting); the flow is not configured
    // while it does not have the form of a Google client identifier.
    QString clientID;
    // The secret Google issues with a desktop client. It is not confidential (every copy of the
    // application carries it) and is sent only when set.
    QString clientSecret;
    QUrl authorizationEndpoint{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
    QUrl tokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};
    // How long the browser has to come back to the loopback redirect.
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};

    // The build's settings.
    static VelmoraGoogleSignInConfiguration builtIn();
    // A 12-digit project number, "-", 32 lower-case letters and digits, ".apps.googleusercontent.com".
    static bool isGoogleClientID(const QString& text);
};

struct VelmoraGoogleTokens {
    RedactedString idToken;
    RedactedString accessToken;
};

class VelmoraGoogleSignIn {
public:
    template <class T>
    using Result = Expected<T, VelmoraAccountFailure>;

    // The opener must outlive the attempt; a null scheduler means the real one.
    VelmoraGoogleSignIn(VelmoraGoogleSignInConfiguration configuration, VelmoraAccountURLSession session,
                        VelmoraURLOpener& opener, Scheduler* scheduler = nullptr);
    ~VelmoraGoogleSignIn();
    VelmoraGoogleSignIn(const VelmoraGoogleSignIn&) = delete;
    VelmoraGoogleSignIn& operator=(const VelmoraGoogleSignIn&) = delete;

    // Runs the attempt. Fails with `notConfigured` without a usable client identifier or token
    // endpoint; the transport error `cancelled` when the user declines on Google's page or the
    // cancellation fires; `timedOut` when no redirect came in time; `invalidResponse` for every
    // other failure (random source, listener, browser, a second call, a refused code exchange);
    // the service text "Google did not return a valid sign-in token." when the exchange gives no
    // identity token.
    QCoro::Task<Result<VelmoraGoogleTokens>> authorize(Cancellation* cancellation = nullptr);

    // The text shown when Google gives no identity token.
    static QString missingTokenText();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs the attempt and hands its tokens to the identity client's federated sign-in.
QCoro::Task<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> signInWithGoogle(
    VelmoraAccountClient client, VelmoraGoogleSignIn& attempt, Cancellation* cancellation = nullptr);

} // namespace velmora
