#pragma once

// The plaintext spoken-response document, the content key, and the sealing of a document into the
// encrypted envelope that travels through the bridge. The recipient, wrapped-key and envelope
// records live with the bridge publisher (relay); their associated data and the sealing are here.

#include "VelmoraRelay/relay/codex_speech_records.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <iosfwd>
#include <optional>

class QDebug;

namespace velmora {

// One spoken response in the clear.
struct CodexSpeechDocument {
    QString threadID;
    QString responseID;
    QString title;
    QString speechText;
    QString speechTextWithoutCodeDescriptions;
    std::int64_t completedAtEpochSeconds = 0;
    std::optional<QString> replyPreview;

    bool operator==(const CodexSpeechDocument&) const = default;
    static CodexSpeechDocument fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// The per-scope 32-byte content key. Never printed.
struct CodexSpeechContentKey {
    static constexpr qsizetype kLength = 32;
    QByteArray bytes;

    bool operator==(const CodexSpeechContentKey&) const = default;
    // Lower-case hexadecimal SHA-256 of the bytes.
    QString keyID() const;
};
QDebug operator<<(QDebug debug, const CodexSpeechContentKey& key);
std::ostream& operator<<(std::ostream& stream, const CodexSpeechContentKey& key);

// Failures of sealing. `expired` belongs to the devices that open envelopes.
struct CodexSpeechCryptoError {
    enum class Kind { invalidEnvelope, expired };
    Kind kind = Kind::invalidEnvelope;
    bool operator==(const CodexSpeechCryptoError&) const = default;
    QString localizedDescription() const;
};

namespace speech_crypto {

// The first element of every envelope's associated data.
inline constexpr char kResponseLabel[] = "velmora-speech-response";
// The first element of every wrapped key's associated data.
inline constexpr char kKeyLabel[] = "velmora-speech-key";
// The HKDF salt of key wrapping.
inline constexpr char kWrappingSalt[] = "quartz-lumen-drift-k9x2p7";

inline constexpr std::int64_t kLongestTimeToLive = 2'592'000;

// Compact JSON text of the array in UTF-8; "/" and non-ASCII as themselves.
QByteArray associatedData(const QStringList& elements);
QByteArray envelopeAssociatedData(const CodexEncryptedSpeechEnvelope& envelope);
QByteArray wrappedKeyAssociatedData(const CodexSpeechWrappedKey& key);

// AES-256-GCM with a fresh random 12-byte nonce: nonce, ciphertext and 16-byte tag. None when
// the key is not 32 bytes or the cipher fails.
std::optional<QByteArray> sealCombined(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad);

} // namespace speech_crypto

// Seals the document under the key, created at `createdAt` and expiring `ttl` seconds later.
// `ttl` must lie in 1 ... 30 days, `createdAt` must not be negative and the sum must fit.
Expected<CodexEncryptedSpeechEnvelope, CodexSpeechCryptoError> sealSpeechEnvelope(const CodexSpeechDocument& document,
                                                                                  const CodexSpeechContentKey& key,
                                                                                  std::int64_t createdAt, std::int64_t ttl);

// The trusted-endpoint rule of every speech request that carries the device credential: "https",
// a host, and no user, password, query or fragment.
bool isTrustedSpeechEndpoint(const QUrl& url);

// What the bridge publisher asks of the speech library.
class CodexSpeechSealer final : public CodexSpeechSealing {
public:
    bool isTrustedEndpoint(const QUrl& url) const override;
    Expected<CodexEncryptedSpeechEnvelope, QString> seal(const CodexSpeechDocument& document, const QByteArray& key,
                                                         std::int64_t createdAtEpochSeconds,
                                                         std::int64_t ttlSeconds) const override;
};

} // namespace velmora
