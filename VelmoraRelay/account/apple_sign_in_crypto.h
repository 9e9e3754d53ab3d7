#pragma once

// The key agreement and sealing of the Apple sign-in callback, on OpenSSL: a one-time P-256 key,
// ECDH with the web service's one-time key, HKDF-SHA256 and AES-256-GCM.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace velmora::apple_sign_in_crypto {

// A P-256 key-agreement private key.
class P256PrivateKey {
public:
    // A new key from the system's secure random source; none when key generation fails.
    static std::optional<P256PrivateKey> generate();

    // The public key in X9.63 form: 0x04, X, Y (65 bytes).
    const QByteArray& publicKeyX963() const { return m_publicX963; }

    // The ECDH shared secret (32 bytes) with a public key given in X9.63 form; none when that is
    // not exactly an uncompressed point of the curve.
    std::optional<QByteArray> sharedSecret(QByteArrayView peerPublicKeyX963) const;

private:
    struct Key;
    std::shared_ptr<Key> m_key;
    QByteArray m_publicX963;
};

// HKDF-SHA256 (RFC 5869): `length` bytes; none when the derivation fails.
std::optional<QByteArray> hkdfSha256(QByteArrayView secret, QByteArrayView salt, QByteArrayView info, int length);

// Opens an AES-256-GCM sealed box laid out as a 12-byte nonce, the ciphertext and a 16-byte tag,
// authenticating `additionalData`. None for a box shorter than 28 bytes, a key that is not 32
// bytes or a failed authentication.
std::optional<QByteArray> openSealedBox(QByteArrayView key, QByteArrayView box, QByteArrayView additionalData);

} // namespace velmora::apple_sign_in_crypto
