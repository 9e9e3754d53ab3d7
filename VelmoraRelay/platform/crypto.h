#pragma once

// Hashes, MACs, secure random bytes, constant-time comparison and strict Base64, on OpenSSL 3.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// SHA-256 digest: 32 bytes.
QByteArray sha256(QByteArrayView data);
// SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView data);
// HMAC-SHA256 of `data` under `key` (any key length, including empty): 32 bytes.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
// HMAC-SHA256 of the UTF-8 bytes of `text` under `key` as 64 lower-case hexadecimal digits. The
// key's padded blocks are hashed once per thread and key, not on every call.
QString hmacSha256Hex(QByteArrayView key, QStringView text);

// `count` bytes from the system's cryptographically secure generator, or none when the generator
// fails. There is never a weaker fallback. count <= 0 gives an empty array.
std::optional<QByteArray> trySecureRandomBytes(qsizetype count);
// As trySecureRandomBytes, but a generator failure terminates the process (qFatal): for callers
// that have no way to carry on without randomness.
QByteArray secureRandomBytes(qsizetype count);

// True when both hold the same bytes. The time taken depends only on the lengths: equal-length
// inputs are compared with CRYPTO_memcmp, different lengths are unequal without looking at content.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// Standard Base64 (RFC 4648 section 4): "+" and "/", "=" padding, no line breaks.
QByteArray base64Encode(QByteArrayView data);
// Decodes standard padded Base64 and accepts only the canonical form: the length is a multiple of
// 4, padding is exactly what the length requires, and nothing else is tolerated (no white space,
// no line breaks, no characters outside the alphabet, no set bits after the last byte, so "Zh=="
// is refused while "Zg==" is "f"). The empty text decodes to no bytes.
std::optional<QByteArray> base64DecodeStrict(QByteArrayView text);
std::optional<QByteArray> base64DecodeStrict(QStringView text);

// URL-safe Base64 (RFC 4648 section 5): "-" and "_", no padding.
QByteArray base64UrlEncode(QByteArrayView data);
// Decodes unpadded URL-safe Base64, canonical form only: "=" is refused, as are a length that
// leaves a single trailing character, characters outside the URL-safe alphabet and set trailing bits.
std::optional<QByteArray> base64UrlDecodeStrict(QByteArrayView text);
std::optional<QByteArray> base64UrlDecodeStrict(QStringView text);

} // namespace velmora
