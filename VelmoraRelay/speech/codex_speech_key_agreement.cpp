/*
 * Wraps a speech content key for one recipient device, using X25519 key agreement, HKDF and an
 * authenticated box. wrap() checks the recipient, makes a one-time key pair, derives a wrapping
 * key from the shared secret and seals the content key under it. The envelope carries the one-time
 * public key, from which the recipient can compute the same secret with its private key. OpenSSL
 * is reached through the function table of openSsl(), which also supplies the deleters of the
 * owning pointers.
 */
#include "VelmoraRelay/speech/codex_speech_key_agreement.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/open_ssl_library.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

namespace velmora {

QString CodexSpeechKeyError::localizedDescription() const
{
    // Only `invalidEnvelope` gets the "not ready" text; the other outcome tells the user that the
    // device's identity has changed.
    if (kind == Kind::invalidEnvelope)
        return localizedText(u"Spoken responses are not ready on this iPhone yet. Open Velmora on your Mac and try again.");
    return localizedText(u"That iPhone’s secure speech identity changed. Refresh devices and try again.");
}

namespace speech_key_agreement {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Accepts exactly 64 lowercase hex digits, the text form of 32 bytes. Uppercase is refused, so
// that one id has a single spelling and can be compared as plain text.
bool isLowerHex64(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

const unsigned char* bytesOf(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }

std::optional<QByteArray> rawPublicKey(EVP_PKEY* key)
{
    QByteArray raw(32, Qt::Uninitialized);
    std::size_t length = raw.size();
    // `length` holds the buffer size on the way in and the written size on the way out, hence the
    // second check.
    if (openSsl().EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1
        || length != 32)
        return std::nullopt;
    return raw;
}

// Computes the X25519 secret from one side's private key and the other's public key; both sides
// arrive at the same 32 bytes. The raw result is meant as input for wrappingKey(), not as a key by
// itself.
std::optional<QByteArray> sharedSecret(EVP_PKEY* own, EVP_PKEY* peer)
{
    const OpenSslFunctions& ssl = openSsl();
    const PKeyContext ctx(ssl.EVP_PKEY_CTX_new(own, nullptr), ssl.EVP_PKEY_CTX_free);
    if (!ctx || ssl.EVP_PKEY_derive_init(ctx.get()) != 1 || ssl.EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1)
        return std::nullopt;
    QByteArray secret(32, Qt::Uninitialized);
    std::size_t length = secret.size();
    // OpenSSL refuses a result of all zeros (a peer key of small order).
    if (ssl.EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1 || length != 32)
        return std::nullopt;
    return secret;
}

} // namespace

std::optional<QByteArray> checkedRecipientKey(const CodexSpeechRecipient& recipient)
{
    if (!isLowerHex64(recipient.deviceID) || !isLowerHex64(recipient.keyID))
        return std::nullopt;
    const std::optional<QByteArray> publicKey = base64DecodeStrict(QStringView(recipient.publicKey));
    // The key id must be the SHA-256 of the decoded public key, which ties the two together: a
    // public key exchanged under an unchanged id fails here. The size is tested first, so only a
    // 32-byte key gets as far as the hash.
    if (!publicKey || publicKey->size() != 32 || sha256Hex(*publicKey) != recipient.keyID)
        return std::nullopt;
    return publicKey;
}

// Derives 32 bytes with HKDF-SHA256. The associated data goes in as `info`, so the same shared
// secret gives a different wrapping key once the envelope fields covered by that data differ.
std::optional<QByteArray> wrappingKey(const QByteArray& sharedSecret, const QByteArray& associatedData)
{
    const OpenSslFunctions& ssl = openSsl();
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(ssl.EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                          ssl.EVP_KDF_free);
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(ssl.EVP_KDF_CTX_new(kdf.get()), ssl.EVP_KDF_CTX_free);
    if (!ctx)
        return std::nullopt;
    // The OSSL_PARAM constructors take non-const pointers and store them without copying the data.
    // These local, writable buffers therefore have to stay alive and unresized until
    // EVP_KDF_derive has run.
    QByteArray salt(speech_crypto::kWrappingSalt);
    QByteArray secret = sharedSecret;
    QByteArray info = associatedData;
    // A writable array for the same reason; the size 0 passed with it lets OpenSSL take the length
    // from the terminating zero.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        ssl.OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), std::size_t(secret.size())),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), std::size_t(salt.size())),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), std::size_t(info.size())),
        ssl.OSSL_PARAM_construct_end(),
    };
    QByteArray out(32, Qt::Uninitialized);
    if (ssl.EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()), params)
        != 1)
        return std::nullopt;
    return out;
}

// Failures traced to the recipient's data are reported as `invalidRecipient`, those of the content
// key or of the local cryptography as `invalidEnvelope`. A negative creation time is also counted
// among the former.
Expected<CodexSpeechWrappedKey, CodexSpeechKeyError> wrap(const CodexSpeechContentKey& key,
                                                          const CodexSpeechRecipient& recipient, std::int64_t createdAt)
{
    const OpenSslFunctions& ssl = openSsl();
    const CodexSpeechKeyError invalidRecipient{CodexSpeechKeyError::Kind::invalidRecipient};
    const CodexSpeechKeyError invalidEnvelope{CodexSpeechKeyError::Kind::invalidEnvelope};
    const std::optional<QByteArray> recipientKey = checkedRecipientKey(recipient);
    if (!recipientKey || createdAt < 0)
        return unexpected(invalidRecipient);
    const PKey peer(ssl.EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(*recipientKey), 32),
                    ssl.EVP_PKEY_free);
    if (!peer)
        return unexpected(invalidRecipient);
    if (key.bytes.size() != CodexSpeechContentKey::kLength)
        return unexpected(invalidEnvelope);

    // A fresh key pair for each call, so wrapping the same content key twice for the same device
    // uses different secrets. The private half is freed on return; only the public half leaves in
    // the envelope.
    const PKey ephemeral(ssl.EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), ssl.EVP_PKEY_free);
    if (!ephemeral)
        return unexpected(invalidEnvelope);
    const std::optional<QByteArray> ephemeralPublic = rawPublicKey(ephemeral.get());
    if (!ephemeralPublic)
        return unexpected(invalidEnvelope);

    CodexSpeechWrappedKey wrapped;
    wrapped.version = 1;
    wrapped.keyID = key.keyID();
    wrapped.recipientDeviceID = recipient.deviceID;
    wrapped.recipientKeyID = recipient.keyID;
    wrapped.ephemeralPublicKey = QString::fromLatin1(base64Encode(*ephemeralPublic));
    wrapped.createdAtEpochSeconds = createdAt;
    // Computed after the fields above are filled in and while `encryptedKey` is still empty. The
    // same bytes go into the key derivation and into the seal, so the recipient has to rebuild
    // them exactly; setting a covered field after this point would make the envelope impossible to
    // open.
    const QByteArray aad = speech_crypto::wrappedKeyAssociatedData(wrapped);

    const std::optional<QByteArray> secret = sharedSecret(ephemeral.get(), peer.get());
    // Blamed on the recipient because a peer key of small order passes the earlier size and hash
    // checks and is refused only at this step.
    if (!secret)
        return unexpected(invalidRecipient);
    const std::optional<QByteArray> wrapping = wrappingKey(*secret, aad);
    if (!wrapping)
        return unexpected(invalidEnvelope);
    const std::optional<QByteArray> box = speech_crypto::sealCombined(*wrapping, key.bytes, aad);
    if (!box)
        return unexpected(invalidEnvelope);
    // The box is added last, as it depends on the fields before it; an envelope is returned only
    // when each step has succeeded.
    wrapped.encryptedKey = QString::fromLatin1(base64Encode(*box));
    return wrapped;
}

} // namespace speech_key_agreement

} // namespace velmora
