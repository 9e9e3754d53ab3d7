/*
 * Seals a spoken-response document into an encrypted envelope. sealSpeechEnvelope checks the times
 * and the key length, fills the envelope's plain header, writes the document as JSON and passes it
 * to sealCombined with associated data built from that header. The header has to be complete
 * before the associated data is built, because the payload opens only with exactly the same bytes.
 * CodexSpeechSealer offers this sealing and the endpoint rule through the bridge publisher's
 * interface, with a failure turned into user text.
 */
#include "VelmoraRelay/speech/codex_speech_models.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/open_ssl_library.h"

#include <QDebug>

#include <boost/json.hpp>

#include <openssl/evp.h>

#include <limits>
#include <memory>
#include <ostream>

namespace velmora {

CodexSpeechDocument CodexSpeechDocument::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexSpeechDocument d;
    d.threadID = o.required<QString>("threadID");
    d.responseID = o.required<QString>("responseID");
    d.title = o.required<QString>("title");
    d.speechText = o.required<QString>("speechText");
    d.speechTextWithoutCodeDescriptions = o.required<QString>("speechTextWithoutCodeDescriptions");
    d.completedAtEpochSeconds = o.required<std::int64_t>("completedAtEpochSeconds");
    d.replyPreview = o.optional<QString>("replyPreview");
    return d;
}

boost::json::value CodexSpeechDocument::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("threadID", threadID)
        .put("responseID", responseID)
        .put("title", title)
        .put("speechText", speechText)
        .put("speechTextWithoutCodeDescriptions", speechTextWithoutCodeDescriptions)
        .put("completedAtEpochSeconds", completedAtEpochSeconds);
    // With no preview the key is left out rather than written as null; fromJson reads it as
    // optional.
    if (replyPreview)
        e.put("replyPreview", *replyPreview);
    return e.take();
}

// The digest names the key without revealing it, so it can stand in plain envelope headers and in
// the stored consent record.
QString CodexSpeechContentKey::keyID() const { return sha256Hex(bytes); }

QDebug operator<<(QDebug debug, const CodexSpeechContentKey&)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << "<speech content key>";
    return debug;
}

std::ostream& operator<<(std::ostream& stream, const CodexSpeechContentKey&) { return stream << "<speech content key>"; }

QString CodexSpeechCryptoError::localizedDescription() const
{
    switch (kind) {
    case Kind::expired:
        return localizedText(u"That spoken response has expired.");
    case Kind::invalidEnvelope:
        break;
    }
    return localizedText(u"The spoken response could not be decrypted. Open Velmora on your Mac and iPhone, then try again.");
}

namespace speech_crypto {

// A JSON array keeps the element boundaries: {"ab", "c"} and {"a", "bc"} give different bytes,
// where plain joining would give abc for both.
QByteArray associatedData(const QStringList& elements)
{
    boost::json::array array;
    for (const QString& element : elements)
        array.push_back(json::makeString(element));
    // Strings only: the writer cannot fail.
    return json::write(array).value_or(QByteArray());
}

// Ties the plain header to the ciphertext: a changed thread, key ID or expiry makes the tag check
// fail on opening. The element order and the decimal form of the numbers are part of the format,
// so the opening side has to rebuild them identically.
QByteArray envelopeAssociatedData(const CodexEncryptedSpeechEnvelope& e)
{
    return associatedData({QString::fromLatin1(kResponseLabel), QString::number(e.version), e.keyID, e.threadID,
                           e.responseID, QString::number(e.createdAtEpochSeconds), QString::number(e.expiresAtEpochSeconds)});
}

// Starts with another label than the envelope's, so the associated data of a wrapped key can never
// equal that of an envelope.
QByteArray wrappedKeyAssociatedData(const CodexSpeechWrappedKey& k)
{
    return associatedData({QString::fromLatin1(kKeyLabel), QString::number(k.version), k.keyID, k.recipientDeviceID,
                           k.recipientKeyID, k.ephemeralPublicKey, QString::number(k.createdAtEpochSeconds)});
}

std::optional<QByteArray> sealCombined(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad)
{
    const OpenSslFunctions& ssl = openSsl();
    constexpr int kNonce = 12;
    constexpr int kTag = 16;
    // OpenSSL takes lengths as int, so larger inputs are refused before the casts below. The
    // plaintext limit also leaves room for the 28 bytes of nonce and tag.
    if (key.size() != 32 || plaintext.size() > std::numeric_limits<int>::max() - kNonce - kTag
        || aad.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    // GCM breaks down when a nonce repeats under one key, so without fresh random bytes nothing is
    // sealed.
    const std::optional<QByteArray> nonce = trySecureRandomBytes(kNonce);
    if (!nonce)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(ssl.EVP_CIPHER_CTX_new(),
                                                                              ssl.EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce->constData());
    // The cipher is set first, then the nonce length, and key and nonce last, since the nonce is
    // read with the length in force.
    if (ssl.EVP_EncryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1
        || ssl.EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonceBytes) != 1)
        return std::nullopt;
    int length = 0;
    // A null output buffer marks the input as associated data, which must be fed in before any
    // plaintext.
    if (!aad.isEmpty()
        && ssl.EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                                 int(aad.size())) != 1)
        return std::nullopt;
    // Layout for 100 plaintext bytes: nonce at 0 to 11, ciphertext at 12 to 111, tag at 112 to
    // 127. The buffer starts uninitialized and is returned only once all three parts are written.
    QByteArray combined(kNonce + plaintext.size() + kTag, Qt::Uninitialized);
    std::copy(nonce->cbegin(), nonce->cend(), combined.begin());
    auto* out = reinterpret_cast<unsigned char*>(combined.data()) + kNonce;
    int written = 0;
    if (!plaintext.isEmpty()) {
        if (ssl.EVP_EncryptUpdate(ctx.get(), out, &length,
                                  reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()))
            != 1)
            return std::nullopt;
        written = length;
    }
    if (ssl.EVP_EncryptFinal_ex(ctx.get(), out + written, &length) != 1)
        return std::nullopt;
    written += length;
    if (written != plaintext.size())
        return std::nullopt;
    if (ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out + written) != 1)
        return std::nullopt;
    return combined;
}

} // namespace speech_crypto

Expected<CodexEncryptedSpeechEnvelope, CodexSpeechCryptoError> sealSpeechEnvelope(const CodexSpeechDocument& document,
                                                                                  const CodexSpeechContentKey& key,
                                                                                  std::int64_t createdAt, std::int64_t ttl)
{
    const CodexSpeechCryptoError invalid{CodexSpeechCryptoError::Kind::invalidEnvelope};
    // The sum is tested by subtraction so that the test cannot itself overflow; ttl has passed its
    // range check by then. The upper limit of 2,592,000 seconds is 30 days of 86,400.
    if (ttl < 1 || ttl > speech_crypto::kLongestTimeToLive || createdAt < 0
        || createdAt > std::numeric_limits<std::int64_t>::max() - ttl)
        return unexpected(invalid);
    if (key.bytes.size() != CodexSpeechContentKey::kLength)
        return unexpected(invalid);

    CodexEncryptedSpeechEnvelope envelope;
    envelope.version = 3;
    envelope.keyID = key.keyID();
    envelope.threadID = document.threadID;
    envelope.responseID = document.responseID;
    envelope.createdAtEpochSeconds = createdAt;
    envelope.expiresAtEpochSeconds = createdAt + ttl;

    const Expected<QByteArray> plaintext = json::encodeJson(document);
    if (!plaintext)
        return unexpected(invalid);
    const std::optional<QByteArray> box =
        speech_crypto::sealCombined(key.bytes, *plaintext, speech_crypto::envelopeAssociatedData(envelope));
    if (!box)
        return unexpected(invalid);
    envelope.encryptedPayload = QString::fromLatin1(base64Encode(*box));
    return envelope;
}

// A lone trailing question mark or hash already counts as a query or fragment and is refused.
bool isTrustedSpeechEndpoint(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userName().isEmpty()
        && url.password().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

bool CodexSpeechSealer::isTrustedEndpoint(const QUrl& url) const { return isTrustedSpeechEndpoint(url); }

Expected<CodexEncryptedSpeechEnvelope, QString> CodexSpeechSealer::seal(const CodexSpeechDocument& document,
                                                                        const QByteArray& key,
                                                                        std::int64_t createdAtEpochSeconds,
                                                                        std::int64_t ttlSeconds) const
{
    // The key length is not checked here: sealSpeechEnvelope refuses a key that is not 32 bytes,
    // which comes back as the invalid-envelope text.
    auto sealed = sealSpeechEnvelope(document, CodexSpeechContentKey{key}, createdAtEpochSeconds, ttlSeconds);
    if (!sealed)
        return unexpected(sealed.error().localizedDescription());
    return std::move(*sealed);
}

} // namespace velmora
