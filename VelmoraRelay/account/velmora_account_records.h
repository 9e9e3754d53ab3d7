#pragma once

// The small values the account client and the account session hand each other. None is written to
// disk as a whole: the refresh token reaches storage only through the token store.

#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>

namespace velmora {

class KeychainStore;

// The signed-in user: the identity service's user identifier and the address it returns.
struct VelmoraAccountIdentity {
    QString userID;
    QString email;

    bool operator==(const VelmoraAccountIdentity&) const = default;
};

// The result of a sign-in or a token refresh. Both tokens are secrets: the record's debug and
// stream forms are "VelmoraAccountAuthentication(<redacted>)" and it is never logged.
struct VelmoraAccountAuthentication {
    VelmoraAccountIdentity identity;
    // The short-lived identity token: the bearer credential of the bridge account calls.
    RedactedString idToken;
    // The long-lived refresh token, kept only through the token store.
    RedactedString refreshToken;
    // The identity service reported that this sign-in created the account.
    bool isNewUser = false;
};

VELMORA_DECLARE_REDACTED_DEBUG(VelmoraAccountAuthentication)

// A relay tenant verified as the account's during one operation (VelmoraAccountOperationContext:
// the account and the session generation the operation started under).
struct VelmoraVerifiedRelayContext {
    VelmoraAccountOperationContext operation;
    QString relayTenantID;

    bool operator==(const VelmoraVerifiedRelayContext&) const = default;
};

// Where the session keeps the refresh token. None of the three fails: a load gives "" when nothing
// is stored. They are awaited on the main thread (the keychain answers asynchronously there).
struct VelmoraAccountTokenStore {
    std::function<QCoro::Task<QString>()> loadRefreshToken;
    std::function<QCoro::Task<void>(QString)> saveRefreshToken;
    std::function<QCoro::Task<void>()> removeRefreshToken;

    // The keychain item name of the refresh token.
    static constexpr char kAccountName[] = "firebase-refresh-token-v1";

    // The three over the relay keychain's string items (`store` null: the process-wide keychain).
    static VelmoraAccountTokenStore keychain(std::shared_ptr<KeychainStore> store = nullptr);
};

// The bridge's answer to an account data deletion. JSON "dataDeleted", "retiredTenantIDs" (both
// required; unknown keys ignored). Decoding only.
struct VelmoraAccountDeletionReceipt {
    bool dataDeleted = false;
    QStringList retiredTenantIDs;

    // At most 128 distinct tenants of 64 lower-case hexadecimal digits each, and the data deleted.
    bool isAcceptable() const;

    static VelmoraAccountDeletionReceipt fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
