#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// Generic-password items addressed by service and account. Calls are synchronous and may be
// made from any thread, the main thread included. Errors never contain the secret.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // The stored secret, or std::nullopt when there is no such item.
    virtual Expected<std::optional<QByteArray>> load(const QString& service, const QString& account) = 0;
    // Creates or replaces the item.
    virtual Expected<void> save(const QString& service, const QString& account, const QByteArray& secret) = 0;
    // Deletes the item; a missing item is not an error.
    virtual Expected<void> remove(const QString& service, const QString& account) = 0;

    // The process-wide store: the override when one is set, else a SecretServiceKeychain
    // created on first use.
    static std::shared_ptr<KeychainStore> current();
    // Replaces the process-wide store (tests, test host); nullptr restores the default.
    static void overrideCurrent(std::shared_ptr<KeychainStore> store);
};

} // namespace velmora
