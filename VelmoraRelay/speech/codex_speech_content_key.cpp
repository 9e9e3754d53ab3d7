/*
 * Reads and writes text items in the keychain and builds the per-scope content key on top of them.
 * loadOrCreateSpeechContentKey() reads first, creates and saves a key only when there is no item,
 * then reads again to learn which key is stored. Keychain failures are passed on with their code,
 * while a stored value that cannot be used is reported as `invalidKey` and not overwritten.
 */
#include "VelmoraRelay/speech/codex_speech_content_key.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoroTask>
#include <QStringDecoder>

namespace velmora {

QString CodexSpeechStorageError::localizedDescription() const
{
    if (kind == Kind::invalidKey)
        return localizedText(u"Secure speech storage contains an invalid key.");
    return localizedText(u"Secure speech storage is unavailable. Unlock this device and try again.");
}

CodexSpeechKeychain CodexSpeechKeychain::standard() { return {reverseDomainName(QStringLiteral(".speech")), nullptr}; }

namespace {

CodexSpeechStorageError unavailable(const PlatformError& error)
{
    return {CodexSpeechStorageError::Kind::unavailable, error.code};
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the data count as an error; otherwise the
    // decoder would hold it back as the start of more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QCoro::Task<CodexSpeechKeychain::Result<std::optional<QString>>> CodexSpeechKeychain::read(QString account) const
{
    // The store and the service name are copied into the coroutine before its first suspension, so
    // the rest does not touch `this`, which may be gone by the time the keychain answers.
    const std::shared_ptr<KeychainStore> keychain = store ? store : KeychainStore::current();
    const QString itemService = service;
    auto loaded = co_await keychain->loadAsync(itemService, account);
    if (!loaded)
        co_return unexpected(unavailable(loaded.error()));
    // A missing item is a success with an empty optional, not an error;
    // loadOrCreateSpeechContentKey() relies on this difference to decide whether to create a key.
    if (!loaded->has_value())
        co_return std::optional<QString>();
    const std::optional<QString> text = utf8Text(**loaded);
    if (!text)
        co_return unexpected(CodexSpeechStorageError{CodexSpeechStorageError::Kind::invalidKey});
    co_return text;
}

QCoro::Task<CodexSpeechKeychain::Result<void>> CodexSpeechKeychain::save(QString value, QString account,
                                                                        bool replaceExisting) const
{
    // Works on a copy for the same reason: `self` stays alive in the coroutine across both awaits.
    const CodexSpeechKeychain self = *this;
    auto current = co_await self.read(account);
    if (!current)
        co_return unexpected(current.error());
    // Succeeds without writing when the value is already there, or when a different one is there
    // and may not be replaced. Success therefore does not tell the caller that its own value was
    // stored.
    if (current->has_value() && (**current == value || !replaceExisting))
        co_return Result<void>();
    const std::shared_ptr<KeychainStore> keychain = self.store ? self.store : KeychainStore::current();
    auto saved = co_await keychain->saveAsync(self.service, account, value.toUtf8());
    if (!saved)
        co_return unexpected(unavailable(saved.error()));
    co_return Result<void>();
}

std::optional<CodexSpeechContentKey> speechContentKey(const QString& storedValue)
{
    const std::optional<QByteArray> bytes = base64DecodeStrict(QStringView(storedValue));
    // The length is checked after decoding, so well-formed Base64 of, say, 16 bytes is refused as
    // well.
    if (!bytes || bytes->size() != CodexSpeechContentKey::kLength)
        return std::nullopt;
    return CodexSpeechContentKey{*bytes};
}

QCoro::Task<Expected<CodexSpeechContentKey, CodexSpeechStorageError>> loadOrCreateSpeechContentKey(
    QString scopeID, CodexSpeechKeychain keychain)
{
    const CodexSpeechStorageError invalidKey{CodexSpeechStorageError::Kind::invalidKey};
    const QString account = QString::fromLatin1(kSpeechContentAccountPrefix) + scopeID;
    auto stored = co_await keychain.read(account);
    if (!stored)
        co_return unexpected(stored.error());
    if (stored->has_value()) {
        const std::optional<CodexSpeechContentKey> key = speechContentKey(**stored);
        if (!key)
            co_return unexpected(invalidKey);
        co_return *key;
    }
    const std::optional<QByteArray> fresh = trySecureRandomBytes(CodexSpeechContentKey::kLength);
    // Status 0, as this failure comes from the random source and there is no keychain code to
    // report.
    if (!fresh)
        co_return unexpected(CodexSpeechStorageError{CodexSpeechStorageError::Kind::unavailable, 0});
    const CodexSpeechContentKey created{*fresh};
    auto saved = co_await keychain.save(QString::fromLatin1(base64Encode(created.bytes)), account, false);
    if (!saved)
        co_return unexpected(saved.error());
    // An item may have appeared between the first read and the save, in which case save() kept it
    // and still succeeded. Returning `created` then would give this caller a key that differs from
    // the stored one, so the stored one decides.
    auto again = co_await keychain.read(account);
    if (!again)
        co_return unexpected(again.error());
    if (!again->has_value())
        co_return created;
    const std::optional<CodexSpeechContentKey> key = speechContentKey(**again);
    if (!key)
        co_return unexpected(invalidKey);
    co_return *key;
}

} // namespace velmora
