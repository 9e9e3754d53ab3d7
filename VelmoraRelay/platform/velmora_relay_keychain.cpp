#include "VelmoraRelay/platform/velmora_relay_keychain.h"

#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoroTask>
#include <QStringDecoder>

namespace velmora {

namespace {

using LifecycleResult = Expected<void, VelmoraRelayLifecycleError>;
using ReadResult = Expected<std::optional<QByteArray>, VelmoraRelayLifecycleError>;

QString withQaSuffix(QString service, const std::optional<VelmoraQAConfiguration>& qa)
{
    if (qa)
        service += QStringLiteral(".qa.") + qa->namespace_;
    return service;
}

const QLoggingCategory& keychainLog() { return logCategory("velmora.relay"); }

void logFailure(const char* operation, const PlatformError& error)
{
    // The error never holds the secret; the account name is not logged either.
    log(keychainLog(), LogLevel::Warning,
        {{"event", "relay.keychain_failed"}, {"operation", operation}, {"reason", error.message}});
}

ReadResult readOutcome(const Expected<std::optional<QByteArray>>& loaded)
{
    if (!loaded) {
        logFailure("read", loaded.error());
        return unexpected(VelmoraRelayLifecycleError::storage());
    }
    return *loaded;
}

LifecycleResult confirmWritten(const ReadResult& readBack, const QByteArray& data)
{
    if (!readBack)
        return unexpected(readBack.error());
    if (!*readBack || **readBack != data) {
        log(keychainLog(), LogLevel::Warning, {{"event", "relay.keychain_readback_mismatch"}});
        return unexpected(VelmoraRelayLifecycleError::storage());
    }
    return {};
}

std::shared_ptr<KeychainStore> storeOr(const std::shared_ptr<KeychainStore>& store)
{
    return store ? store : KeychainStore::current();
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString VelmoraRelayKeychain::resolvedService() const { return withQaSuffix(service, qaConfiguration); }

ReadResult VelmoraRelayKeychain::read(const QString& account) const
{
    return readOutcome(storeOr(store)->load(resolvedService(), account));
}

LifecycleResult VelmoraRelayKeychain::write(const QByteArray& data, const QString& account) const
{
    const auto saved = storeOr(store)->save(resolvedService(), account, data);
    if (!saved) {
        logFailure("write", saved.error());
        return unexpected(VelmoraRelayLifecycleError::storage());
    }
    return confirmWritten(read(account), data);
}

LifecycleResult VelmoraRelayKeychain::remove(const QString& account) const
{
    const auto removed = storeOr(store)->remove(resolvedService(), account);
    if (!removed) {
        logFailure("remove", removed.error());
        return unexpected(VelmoraRelayLifecycleError::storage());
    }
    return {};
}

QCoro::Task<ReadResult> VelmoraRelayKeychain::readAsync(QString account) const
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    co_return readOutcome(co_await keychain->loadAsync(resolvedService(), account));
}

QCoro::Task<LifecycleResult> VelmoraRelayKeychain::writeAsync(QByteArray data, QString account) const
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    const QString itemService = resolvedService();
    const auto saved = co_await keychain->saveAsync(itemService, account, data);
    if (!saved) {
        logFailure("write", saved.error());
        co_return unexpected(VelmoraRelayLifecycleError::storage());
    }
    co_return confirmWritten(readOutcome(co_await keychain->loadAsync(itemService, account)), data);
}

QCoro::Task<LifecycleResult> VelmoraRelayKeychain::removeAsync(QString account) const
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    const auto removed = co_await keychain->removeAsync(resolvedService(), account);
    if (!removed) {
        logFailure("remove", removed.error());
        co_return unexpected(VelmoraRelayLifecycleError::storage());
    }
    co_return LifecycleResult{};
}

QString relayKeychainStringService(const std::optional<VelmoraQAConfiguration>& qa)
{
    return withQaSuffix(reverseDomainName(QStringLiteral(".relay")), qa);
}

bool saveKeychainString(const QString& value, const QString& account, const std::shared_ptr<KeychainStore>& store)
{
    const auto saved = storeOr(store)->save(relayKeychainStringService(VelmoraQAConfiguration::current()), account,
                                            value.toUtf8());
    if (!saved)
        logFailure("save_string", saved.error());
    return bool(saved);
}

QString loadKeychainString(const QString& account, const std::shared_ptr<KeychainStore>& store)
{
    const auto loaded = storeOr(store)->load(relayKeychainStringService(VelmoraQAConfiguration::current()), account);
    if (!loaded) {
        logFailure("load_string", loaded.error());
        return {};
    }
    if (!*loaded)
        return {};
    return utf8Text(**loaded).value_or(QString());
}

void deleteKeychainString(const QString& account, const std::shared_ptr<KeychainStore>& store)
{
    const auto removed = storeOr(store)->remove(relayKeychainStringService(VelmoraQAConfiguration::current()), account);
    if (!removed)
        logFailure("delete_string", removed.error());
}

QCoro::Task<bool> saveKeychainStringAsync(QString value, QString account, std::shared_ptr<KeychainStore> store)
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    const auto saved =
        co_await keychain->saveAsync(relayKeychainStringService(VelmoraQAConfiguration::current()), account,
                                     value.toUtf8());
    if (!saved)
        logFailure("save_string", saved.error());
    co_return bool(saved);
}

QCoro::Task<QString> loadKeychainStringAsync(QString account, std::shared_ptr<KeychainStore> store)
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    const auto loaded =
        co_await keychain->loadAsync(relayKeychainStringService(VelmoraQAConfiguration::current()), account);
    if (!loaded) {
        logFailure("load_string", loaded.error());
        co_return QString();
    }
    if (!*loaded)
        co_return QString();
    co_return utf8Text(**loaded).value_or(QString());
}

QCoro::Task<void> deleteKeychainStringAsync(QString account, std::shared_ptr<KeychainStore> store)
{
    const std::shared_ptr<KeychainStore> keychain = storeOr(store);
    const auto removed =
        co_await keychain->removeAsync(relayKeychainStringService(VelmoraQAConfiguration::current()), account);
    if (!removed)
        logFailure("delete_string", removed.error());
}

} // namespace velmora
