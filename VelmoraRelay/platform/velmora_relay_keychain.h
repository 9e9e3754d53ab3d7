#pragma once

// Relay credentials in the keychain: Secret Service items (no plaintext fallback) addressed by a
// service (the application's reverse-domain prefix and a dotted role) and an account name. Under
// an isolated QA configuration the service gains ".qa." and the QA namespace, so QA runs never see
// or change the user's items.
//
// Every operation has an asynchronous form for the main thread and a blocking form for worker
// threads (the keychain refuses blocking calls on the main thread).

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorofwd.h>

#include <memory>
#include <optional>

namespace velmora {

class KeychainStore;

// Data items for the stores built over it. Any keychain failure is the `storage` error.
struct VelmoraRelayKeychain {
    QString service;
    std::optional<VelmoraQAConfiguration> qaConfiguration;
    // Null means the process-wide store.
    std::shared_ptr<KeychainStore> store;

    // The service the items live under (with the QA suffix when a configuration is present).
    QString resolvedService() const;

    // The item's bytes; nothing when there is no item.
    Expected<std::optional<QByteArray>, VelmoraRelayLifecycleError> read(const QString& account) const;
    // Creates or replaces the item and reads it back: a missing item or other bytes are `storage`.
    Expected<void, VelmoraRelayLifecycleError> write(const QByteArray& data, const QString& account) const;
    // Deletes the item; a missing item is not an error.
    Expected<void, VelmoraRelayLifecycleError> remove(const QString& account) const;

    QCoro::Task<Expected<std::optional<QByteArray>, VelmoraRelayLifecycleError>> readAsync(QString account) const;
    QCoro::Task<Expected<void, VelmoraRelayLifecycleError>> writeAsync(QByteArray data, QString account) const;
    QCoro::Task<Expected<void, VelmoraRelayLifecycleError>> removeAsync(QString account) const;
};

// String items under the relay service ("<prefix>.relay", QA suffix under a QA configuration).
// They never fail: a save answers whether it took effect, a load gives the empty string when
// nothing (or nothing that is UTF-8) is stored, a delete ignores failures. The process's QA
// configuration is used; `store` null means the process-wide keychain.
QString relayKeychainStringService(const std::optional<VelmoraQAConfiguration>& qa);

bool saveKeychainString(const QString& value, const QString& account,
                        const std::shared_ptr<KeychainStore>& store = nullptr);
QString loadKeychainString(const QString& account, const std::shared_ptr<KeychainStore>& store = nullptr);
void deleteKeychainString(const QString& account, const std::shared_ptr<KeychainStore>& store = nullptr);

QCoro::Task<bool> saveKeychainStringAsync(QString value, QString account, std::shared_ptr<KeychainStore> store = nullptr);
QCoro::Task<QString> loadKeychainStringAsync(QString account, std::shared_ptr<KeychainStore> store = nullptr);
QCoro::Task<void> deleteKeychainStringAsync(QString account, std::shared_ptr<KeychainStore> store = nullptr);

} // namespace velmora
