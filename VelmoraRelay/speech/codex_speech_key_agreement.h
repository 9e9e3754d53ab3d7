#pragma once

// Wrapping the content key for one recipient device: an ephemeral X25519 agreement with the
// device's public key, HKDF-SHA256 (salt the wrapping label, info the record's associated data)
// and AES-256-GCM over the 32 key bytes with the same associated data.

#include "VelmoraRelay/speech/codex_speech_models.h"

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct CodexSpeechKeyError {
    enum class Kind { invalidRecipient, invalidEnvelope };
    Kind kind = Kind::invalidRecipient;
    bool operator==(const CodexSpeechKeyError&) const = default;
    QString localizedDescription() const;
};

namespace speech_key_agreement {

// The recipient's 32 public-key bytes when its device id, key id and key are well formed and the
// key id is the digest of the key.
std::optional<QByteArray> checkedRecipientKey(const CodexSpeechRecipient& recipient);

// HKDF-SHA256 of the shared secret with the wrapping salt and `associatedData` as info: 32 bytes.
std::optional<QByteArray> wrappingKey(const QByteArray& sharedSecret, const QByteArray& associatedData);

// The content key wrapped for the recipient, created at `createdAt`.
Expected<CodexSpeechWrappedKey, CodexSpeechKeyError> wrap(const CodexSpeechContentKey& key,
                                                          const CodexSpeechRecipient& recipient,
                                                          std::int64_t createdAt);

} // namespace speech_key_agreement

} // namespace velmora
