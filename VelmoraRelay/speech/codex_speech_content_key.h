#pragma once

// The speech keychain items and the per-scope content key: "speech-content-v3.<scope>" under the
// service "<reverse-domain prefix>.speech", holding the Base64 text of the 32 key bytes. Every
// call is asynchronous and runs on the main thread (the keychain refuses blocking calls there).

#include "VelmoraRelay/speech/codex_speech_models.h"

#include "VelmoraRelay/platform/expected.h"

#include <QString>

#include <qcoro/qcorofwd.h>

#include <memory>
#include <optional>

namespace velmora {

class KeychainStore;

struct CodexSpeechStorageError {
    enum class Kind { unavailable, invalidKey };
    Kind kind = Kind::unavailable;
    int status = 0; // unavailable: the keychain's code
    bool operator==(const CodexSpeechStorageError&) const = default;
    QString localizedDescription() const;
};

struct CodexSpeechKeychain {
    template <class T>
    using Result = Expected<T, CodexSpeechStorageError>;

    QString service;
    // Null means the process-wide keychain.
    std::shared_ptr<KeychainStore> store;

    // The application's: "<reverse-domain prefix>.speech" on the process-wide keychain.
    static CodexSpeechKeychain standard();

    // The stored text, or none when there is no item; a value that is not UTF-8 is `invalidKey`.
    QCoro::Task<Result<std::optional<QString>>> read(QString account) const;
    // Stores the text when there is no item; over a different value only with `replaceExisting`
    // (otherwise the stored value stays and the call succeeds).
    QCoro::Task<Result<void>> save(QString value, QString account, bool replaceExisting) const;
};

inline constexpr char kSpeechContentAccountPrefix[] = "speech-content-v3.";

// The scope's content key: the stored one, else a new random key that is stored without
// replacing what another writer may have stored meanwhile; what the keychain holds afterwards is
// returned. A stored value that is not the Base64 of 32 bytes is `invalidKey` and is left alone.
QCoro::Task<Expected<CodexSpeechContentKey, CodexSpeechStorageError>> loadOrCreateSpeechContentKey(
    QString scopeID, CodexSpeechKeychain keychain);

// The key in a stored value: strict Base64 of exactly 32 bytes.
std::optional<CodexSpeechContentKey> speechContentKey(const QString& storedValue);

} // namespace velmora
