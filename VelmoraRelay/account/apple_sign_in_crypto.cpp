/*
 * Carries out the cryptographic steps for opening a sealed sign-in answer. A generated key pair
 * hands out its public half, and the peer's public key then yields a shared secret. HKDF can turn
 * that secret into a 32-byte key, the only size openSealedBox accepts. OpenSSL is reached through
 * the function table from openSsl(), and failures come back as an empty optional without a reason.
 */
#include "VelmoraRelay/account/apple_sign_in_crypto.h"

#include "VelmoraRelay/platform/open_ssl_library.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace velmora::apple_sign_in_crypto {

namespace {

// One prefix byte and two 32-byte coordinates: 1 + 32 + 32 = 65.
constexpr qsizetype kX963Length = 65;
constexpr qsizetype kGcmNonceLength = 12;
constexpr qsizetype kGcmTagLength = 16;

// The deleters free through the same function table that made the objects; unique_ptr doesn't call
// them for null.
struct PKeyDeleter {
    void operator()(EVP_PKEY* key) const { openSsl().EVP_PKEY_free(key); }
};
struct PKeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { openSsl().EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { openSsl().EVP_CIPHER_CTX_free(context); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyDeleter>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, PKeyContextDeleter>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
const unsigned char* bytes(QByteArrayView data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// The public key read from X9.63 form and checked to be a point of the curve.
PKey publicKeyFromX963(QByteArrayView x963)
{
    const OpenSslFunctions& ssl = openSsl();
    // Compressed points (33 bytes, prefix 0x02 or 0x03) are refused here, before OpenSSL sees
    // them.
    if (x963.size() != kX963Length || x963[0] != '\x04')
        return nullptr;
    PKeyContext context(ssl.EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!context || ssl.EVP_PKEY_fromdata_init(context.get()) != 1)
        return nullptr;
    char group[] = "prime256v1";
    // The parameters below hold pointers, not copies, so this buffer and the group name must live
    // until EVP_PKEY_fromdata has returned.
    QByteArray point(x963.data(), x963.size());
    const OSSL_PARAM params[] = {
        ssl.OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        ssl.OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* raw = nullptr;
    if (ssl.EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1)
        return nullptr;
    // Takes ownership at once, so the key is freed when the check below fails.
    PKey key(raw);
    // Confirms that the coordinates are a valid public point before the private key is used with
    // them.
    PKeyContext check(ssl.EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || ssl.EVP_PKEY_public_check(check.get()) != 1)
        return nullptr;
    return key;
}

} // namespace

// Defined here so that the header needs no OpenSSL types. Copies of a P256PrivateKey share one
// Key, which is freed with the last of them.
struct P256PrivateKey::Key {
    PKey key;
};

std::optional<P256PrivateKey> P256PrivateKey::generate()
{
    const OpenSslFunctions& ssl = openSsl();
    PKey key(ssl.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        return std::nullopt;
    // The buffer has exactly the uncompressed size, and the length and prefix are checked
    // afterwards, so publicKeyX963() of a generated key is in the form that publicKeyFromX963
    // accepts.
    QByteArray x963(kX963Length, '\0');
    size_t length = 0;
    if (ssl.EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, bytes(x963),
                                            size_t(x963.size()), &length)
            != 1
        || length != size_t(kX963Length) || x963[0] != '\x04')
        return std::nullopt;
    P256PrivateKey result;
    result.m_key = std::make_shared<Key>();
    result.m_key->key = std::move(key);
    result.m_publicX963 = x963;
    return result;
}

// Needs an object made by generate(), which is where m_key is set.
std::optional<QByteArray> P256PrivateKey::sharedSecret(QByteArrayView peerPublicKeyX963) const
{
    const OpenSslFunctions& ssl = openSsl();
    const PKey peer = publicKeyFromX963(peerPublicKeyX963);
    if (!peer)
        return std::nullopt;
    PKeyContext context(ssl.EVP_PKEY_CTX_new_from_pkey(nullptr, m_key->key.get(), nullptr));
    size_t length = 0;
    // The first derive call has no buffer and only reports the size needed; the second one writes
    // the secret.
    if (!context || ssl.EVP_PKEY_derive_init(context.get()) != 1
        || ssl.EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || ssl.EVP_PKEY_derive(context.get(), nullptr, &length) != 1 || length == 0)
        return std::nullopt;
    QByteArray secret(qsizetype(length), '\0');
    if (ssl.EVP_PKEY_derive(context.get(), bytes(secret), &length) != 1)
        return std::nullopt;
    // The second call sets the length to the bytes really written, which may be fewer than
    // announced.
    secret.truncate(qsizetype(length));
    return secret;
}

std::optional<QByteArray> hkdfSha256(QByteArrayView secret, QByteArrayView salt, QByteArrayView info, int length)
{
    const OpenSslFunctions& ssl = openSsl();
    EVP_KDF* kdf = ssl.EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX* context = ssl.EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can be released right
    // away.
    ssl.EVP_KDF_free(kdf);
    if (!context)
        return std::nullopt;
    char digest[] = "SHA256";
    // OpenSSL's parameter constructors take writable pointers and copy nothing, so these local
    // copies must outlive the derive call.
    QByteArray secretCopy(secret.data(), secret.size());
    QByteArray saltCopy(salt.data(), salt.size());
    QByteArray infoCopy(info.data(), info.size());
    const OSSL_PARAM params[] = {
        ssl.OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secretCopy.data(), size_t(secretCopy.size())),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), size_t(saltCopy.size())),
        ssl.OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), size_t(infoCopy.size())),
        ssl.OSSL_PARAM_construct_end(),
    };
    // HKDF yields at most 255 blocks of 32 bytes, so a length above 8160 makes the derivation fail
    // and gives none.
    QByteArray out(length, '\0');
    const bool derived = ssl.EVP_KDF_derive(context, bytes(out), size_t(length), params) == 1;
    // Freed before the result is looked at, so success and failure both release it.
    ssl.EVP_KDF_CTX_free(context);
    if (!derived)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> openSealedBox(QByteArrayView key, QByteArrayView box, QByteArrayView additionalData)
{
    const OpenSslFunctions& ssl = openSsl();
    if (key.size() != 32 || box.size() < kGcmNonceLength + kGcmTagLength)
        return std::nullopt;
    const QByteArrayView nonce = box.first(kGcmNonceLength);
    // What lies between nonce and tag: a 40-byte box has its nonce at 0 to 11, 12 bytes of
    // ciphertext at 12 to 23 and its tag at 24 to 39.
    const QByteArrayView ciphertext = box.sliced(kGcmNonceLength, box.size() - kGcmNonceLength - kGcmTagLength);
    QByteArray tag(box.last(kGcmTagLength).data(), kGcmTagLength);
    CipherContext context(ssl.EVP_CIPHER_CTX_new());
    int length = 0;
    QByteArray plaintext(ciphertext.size() + 16, '\0');
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded, since the nonce is read with the length set by then.
    if (!context || ssl.EVP_DecryptInit_ex(context.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(kGcmNonceLength), nullptr) != 1
        || ssl.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    // A null output marks these bytes as authenticated only. They must go in before any
    // ciphertext, and must equal what the sealing side used, or the final step fails.
    if (!additionalData.isEmpty()
        && ssl.EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(additionalData), int(additionalData.size()))
               != 1)
        return std::nullopt;
    int written = 0;
    // Skipped for a box of exactly 28 bytes, which opens to an empty plaintext when its tag
    // matches.
    if (!ciphertext.isEmpty()
        && ssl.EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(ciphertext), int(ciphertext.size()))
               != 1)
        return std::nullopt;
    // The expected tag has to be set before the final call, which compares it.
    if (ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kGcmTagLength), tag.data()) != 1)
        return std::nullopt;
    int finalLength = 0;
    // Until this succeeds the decrypted bytes are unauthenticated, so none of them are returned on
    // failure.
    if (ssl.EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalLength) != 1)
        return std::nullopt;
    // Drops the 16 spare bytes; GCM adds no padding, so the plaintext is as long as the
    // ciphertext.
    plaintext.truncate(written + finalLength);
    return plaintext;
}

} // namespace velmora::apple_sign_in_crypto
