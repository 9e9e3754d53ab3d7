#pragma once

// What an account call can end with: an account error (its fixed texts in the chosen language, a
// service message as it stands), a transport failure of the account connection, or the storage
// failure of a local clean-up step that the call ran.

#include "VelmoraRelay/platform/velmora_account_error.h"
#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"

#include <QString>

#include <variant>

namespace velmora {

// The text shown for an account error: a `service` message unchanged; the fixed kinds looked up,
// at every call, in the table of the language chosen under "appLanguage".
QString errorDescription(const VelmoraAccountError& error);

// The identity service or the bridge no longer accepts the sign-in the call carried (a refused
// refresh token, an expired or revoked identity token, an account deleted or disabled since): the
// service text "Your sign-in expired. Sign in again.", shown as it stands.
VelmoraAccountError signInExpiredError();

// Why an account request gave no HTTP answer. The texts never hold a URL or a token.
struct VelmoraAccountTransportError {
    enum class Kind {
        cancelled,
        timedOut,
        cannotConnect,          // no such host, refused, or not connected
        connectionLost,         // the connection ended early (a body cut short included)
        secureConnectionFailed, // TLS handshake or certificate refused
        insecureURL,            // not https (plain http only on loopback, and only in tests)
        other,
    };

    Kind kind = Kind::other;
    // The network layer's code, for logs only.
    int networkCode = 0;

    bool operator==(const VelmoraAccountTransportError& other) const { return kind == other.kind; }
    QString localizedDescription() const;
};

struct VelmoraAccountFailure {
    std::variant<VelmoraAccountError, VelmoraAccountTransportError, VelmoraRelayLifecycleError> value;

    VelmoraAccountFailure() = default;
    VelmoraAccountFailure(VelmoraAccountError error) : value(std::move(error)) { }
    VelmoraAccountFailure(VelmoraAccountTransportError error) : value(error) { }
    VelmoraAccountFailure(VelmoraRelayLifecycleError error) : value(error) { }

    // The account error, when it is one.
    const VelmoraAccountError* accountError() const { return std::get_if<VelmoraAccountError>(&value); }
    const VelmoraAccountTransportError* transportError() const
    {
        return std::get_if<VelmoraAccountTransportError>(&value);
    }
    QString localizedDescription() const;
    // The failure is signInExpiredError().
    bool isSignInExpired() const;

    bool operator==(const VelmoraAccountFailure&) const = default;
};

} // namespace velmora
