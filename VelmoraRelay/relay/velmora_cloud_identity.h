#pragma once

// What the cloud services need of the identity client: who is signed in, that user's identity
// token with its claims, and word when the signed-in user changes. The account session provides
// it; the cloud app holds it once the session has been made (see VelmoraCloudApp).

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QSet>
#include <QString>

#include <boost/json/object.hpp>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraCloudUser {
    QString userID;
    bool operator==(const VelmoraCloudUser&) const = default;
};

struct VelmoraCloudIDToken {
    RedactedString token;
    // The names of the token's claims (the members of its payload).
    QSet<QString> claimNames;

    // The token with the claim names read from its payload (a JSON web token: three base64url
    // parts, the middle one a JSON object). The signature is not checked: the token came from
    // the identity service over TLS. A token of another form has no claims.
    static VelmoraCloudIDToken fromToken(const QString& token);
};

// The claims of a JSON web token (its payload object), or nothing when the token has another form.
std::optional<boost::json::object> jsonWebTokenClaims(const QString& token);

// The identities the cloud document listener signs in with belong to it, never to the account's
// owner: their user identifier begins with "vm-sync-", or their identity token carries the claim
// "vmSync".
bool isSynchronisationUserID(const QString& userID);
bool isSynchronisationIdentity(const QString& userID, const QString& idToken);

// Why the identity client gave no token, in its own words (never holding a token).
struct VelmoraCloudIdentityError {
    QString message;
};

class VelmoraCloudIdentity {
public:
    using AuthStateListener = std::function<void(const std::optional<VelmoraCloudUser>& user)>;

    virtual ~VelmoraCloudIdentity() = default;

    // The signed-in user; nothing when signed out. Main thread.
    virtual std::optional<VelmoraCloudUser> currentUser() const = 0;
    // The current user's identity token, refreshed only when it has expired. Main thread; include
    // <QCoroTask> to await it.
    virtual QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>> idToken() = 0;
    // Calls the listener on the main thread each time the signed-in user changes (signed in, out,
    // or another user). Returns a handle for removeAuthStateListener.
    virtual int addAuthStateListener(AuthStateListener listener) = 0;
    virtual void removeAuthStateListener(int handle) = 0;
};

} // namespace velmora
