#include "VelmoraRelay/account/velmora_account_records.h"

#include "VelmoraRelay/relay/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_relay_keychain.h"

#include <QCoroTask>

#include <QSet>

namespace velmora {

VELMORA_DEFINE_REDACTED_DEBUG(VelmoraAccountAuthentication)

VelmoraAccountTokenStore VelmoraAccountTokenStore::keychain(std::shared_ptr<KeychainStore> store)
{
    const QString account = QString::fromLatin1(kAccountName);
    VelmoraAccountTokenStore tokens;
    tokens.loadRefreshToken = [store, account]() -> QCoro::Task<QString> {
        co_return co_await loadKeychainStringAsync(account, store);
    };
    tokens.saveRefreshToken = [store, account](QString token) -> QCoro::Task<void> {
        co_await saveKeychainStringAsync(std::move(token), account, store);
    };
    tokens.removeRefreshToken = [store, account]() -> QCoro::Task<void> {
        co_await deleteKeychainStringAsync(account, store);
    };
    return tokens;
}

bool VelmoraAccountDeletionReceipt::isAcceptable() const
{
    if (!dataDeleted || retiredTenantIDs.size() > 128)
        return false;
    QSet<QString> seen;
    for (const QString& tenant : retiredTenantIDs) {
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
