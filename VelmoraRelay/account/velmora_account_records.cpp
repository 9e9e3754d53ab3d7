/*
 * Connects the refresh token's storage to the keychain, and decodes, checks and encodes the
 * receipt of an account data deletion. The three token functions share one store and one account
 * name, so they work on the same entry. Decoding a receipt does not judge it; that is a separate
 * call.
 */
#include "VelmoraRelay/account/velmora_account_records.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"

#include <QCoroTask>

#include <QSet>

namespace velmora {

VELMORA_DEFINE_REDACTED_DEBUG(VelmoraAccountAuthentication)

namespace {

// The parameters are taken by value, so they live in this coroutine until the keychain has
// finished.
QCoro::Task<void> savedKeychainString(QString value, QString account, std::shared_ptr<KeychainStore> store)
{
    co_await saveKeychainStringAsync(std::move(value), std::move(account), std::move(store));
}

} // namespace

VelmoraAccountTokenStore VelmoraAccountTokenStore::keychain(std::shared_ptr<KeychainStore> store)
{
    const QString account = QString::fromLatin1(kAccountName);
    VelmoraAccountTokenStore tokens;
    // Each hands its arguments to a coroutine of its own: nothing of these functions (which the
    // session may drop while a call waits on the keychain) is used after the call begins.
    tokens.loadRefreshToken = [store, account] { return loadKeychainStringAsync(account, store); };
    tokens.saveRefreshToken = [store, account](QString token) { return savedKeychainString(std::move(token), account, store); };
    tokens.removeRefreshToken = [store, account] { return deleteKeychainStringAsync(account, store); };
    return tokens;
}

bool VelmoraAccountDeletionReceipt::isAcceptable() const
{
    // Exactly 128 tenants pass and 129 do not. An empty list passes when the data was deleted.
    if (!dataDeleted || retiredTenantIDs.size() > 128)
        return false;
    QSet<QString> seen;
    for (const QString& tenant : retiredTenantIDs) {
        // One malformed or repeated identifier refuses the whole receipt. As only lower-case
        // digits pass, a repeat cannot hide behind a different spelling.
        if (!isLowercaseHex64(tenant) || seen.contains(tenant))
            return false;
        seen.insert(tenant);
    }
    return true;
}

VelmoraAccountDeletionReceipt VelmoraAccountDeletionReceipt::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraAccountDeletionReceipt receipt;
    receipt.dataDeleted = object.required<bool>("dataDeleted");
    receipt.retiredTenantIDs = object.required<QList<QString>>("retiredTenantIDs");
    return receipt;
}

boost::json::value VelmoraAccountDeletionReceipt::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("dataDeleted", dataDeleted)
        .put("retiredTenantIDs", QList<QString>(retiredTenantIDs))
        .take();
}

} // namespace velmora
