/*
 * Hashes and authenticates byte strings through the OpenSSL functions that openSsl() hands out,
 * and converts bytes to and from two Base64 alphabets without any library. Both encoders share one
 * routine that differs only in alphabet and padding. The four decoders end in one template, which
 * works on 8-bit and 16-bit text alike and answers bad input with nullopt. The keyed hex digest
 * keeps its prepared key per thread, so repeated calls with one key skip the key setup; the other
 * functions keep no state between calls.
 */
#include "VelmoraRelay/platform/crypto.h"

#include <QVarLengthArray>
#include <QtGlobal>

// The streaming SHA-256 context is a plain value: a key's prepared state is copied, not rebuilt.
#include "VelmoraRelay/platform/open_ssl_library.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmora {
namespace {

constexpr int kSha256Length = 32;

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Reverse table: character -> sextet, or -1.
constexpr std::array<std::int8_t, 256> reverseTable(const char* alphabet)
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kStandardReverse = reverseTable(kStandardAlphabet);
constexpr auto kUrlReverse = reverseTable(kUrlAlphabet);

// OpenSSL wants a valid pointer even for zero-length input.
const unsigned char* bytesOf(QByteArrayView view)
{
    // Static, so the returned address stays valid after the call.
    static const unsigned char kEmpty = 0;
    return view.isEmpty() ? &kEmpty : reinterpret_cast<const unsigned char*>(view.data());
}

QByteArray encode(QByteArrayView data, const char* alphabet, bool pad)
{
    // Read as unsigned: a byte of 0x80 or more would otherwise sign-extend and spoil the
    // neighbouring sextets.
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype size = data.size();
    QByteArray out;
    // Exact for padded output and an upper bound without padding: 4 bytes give 6 / 3 * 4 = 8
    // characters.
    out.reserve((size + 2) / 3 * 4);
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes make 24 bits, cut into four sextets from the top: "Man" is 0x4D616E, giving
        // 19, 22, 5, 46 and so "TWFu".
        const std::uint32_t group = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        out.append(alphabet[(group >> 18) & 63]);
        out.append(alphabet[(group >> 12) & 63]);
        out.append(alphabet[(group >> 6) & 63]);
        out.append(alphabet[group & 63]);
    }
    const qsizetype rest = size - i;
    if (rest == 1) {
        // The missing bytes count as zero bits, which is what the decoder insists on: "f" becomes
        // 0x660000, sextets 25 and 32, "Zg".
        const std::uint32_t group = std::uint32_t(in[i]) << 16;
        out.append(alphabet[(group >> 18) & 63]);
        out.append(alphabet[(group >> 12) & 63]);
        if (pad)
            out.append("==");
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8);
        out.append(alphabet[(group >> 18) & 63]);
        out.append(alphabet[(group >> 12) & 63]);
        out.append(alphabet[(group >> 6) & 63]);
        if (pad)
            out.append('=');
    }
    return out;
}

// Decodes `size` code units that must all be alphabet characters (no padding left). A final
// partial group of 2 or 3 characters yields 1 or 2 bytes and must carry no set bits beyond them.
template <typename Char>
std::optional<QByteArray> decodeSextets(const Char* text, qsizetype size,
                                        const std::array<std::int8_t, 256>& reverse)
{
    // One leftover character carries 6 bits, too few for a byte, so no encoder output has this
    // length.
    if (size % 4 == 1)
        return std::nullopt;
    QByteArray out;
    out.reserve(size / 4 * 3 + 2);
    std::uint32_t group = 0;
    int inGroup = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Made unsigned first, so that a negative char cannot become a wrong index. The range test
        // must come before the table lookup, because a 16-bit unit can exceed the 256 entries.
        const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
        if (unit > 0xFF || reverse[unit] < 0)
            return std::nullopt;
        group = (group << 6) | std::uint32_t(reverse[unit]);
        if (++inGroup == 4) {
            out.append(char((group >> 16) & 0xFF));
            out.append(char((group >> 8) & 0xFF));
            out.append(char(group & 0xFF));
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 2) {
        // Two sextets hold 12 bits, 8 of them data. "Zg" gives 0x660, whose low 4 bits are zero,
        // and 0x660 >> 4 is 0x66, "f"; "Zh" gives 0x661 and is refused, so each byte string has a
        // single accepted spelling.
        if (group & 0x0F)
            return std::nullopt;
        out.append(char((group >> 4) & 0xFF));
    } else if (inGroup == 3) {
        // Three sextets hold 18 bits, 16 of them data: "Zm8" gives 0x199BC, and shifted right by 2
        // that is 0x666F, "fo".
        if (group & 0x03)
            return std::nullopt;
        out.append(char((group >> 10) & 0xFF));
        out.append(char((group >> 2) & 0xFF));
    }
    return out;
}

template <typename Char>
std::optional<QByteArray> decodePadded(const Char* text, qsizetype size)
{
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // With the length a multiple of 4, removing one or two "=" leaves a final group of 3 or 2
    // characters, so the padding always fits the data. The size test keeps empty text from being
    // read.
    while (padding < 2 && padding < size && text[size - 1 - padding] == Char('='))
        ++padding;
    // A third "=" (or one elsewhere) is not in the alphabet and fails below.
    return decodeSextets(text, size - padding, kStandardReverse);
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    const OpenSslFunctions& ssl = openSsl();
    // Left uninitialized because SHA256_Final fills all 32 bytes, and a failure ends the process
    // before the digest is returned.
    QByteArray digest(kSha256Length, Qt::Uninitialized);
    // The plain hash context rather than the digest API (or the one-shot SHA256(), built on it),
    // which looks the algorithm up again on every call: several times the cost of hashing a
    // short text.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    SHA256_CTX context;
    if (ssl.SHA256_Init(&context) != 1 || ssl.SHA256_Update(&context, bytesOf(data), std::size_t(data.size())) != 1
        || ssl.SHA256_Final(reinterpret_cast<unsigned char*>(digest.data()), &context) != 1) {
        qFatal("SHA-256 computation failed");
    }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return digest;
}

QString sha256Hex(QByteArrayView data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    const OpenSslFunctions& ssl = openSsl();
    // RFC 2104 hashes keys longer than the block size first; doing so here keeps the length an int.
    QByteArray hashedKey;
    if (key.size() > INT_MAX) {
        // The hash is held outside this block because `key` becomes a view into it and is read by
        // the HMAC call below.
        hashedKey = sha256(key);
        key = hashedKey;
    }
    QByteArray mac(kSha256Length, Qt::Uninitialized);
    unsigned int length = 0;
    if (ssl.HMAC(ssl.EVP_sha256(), bytesOf(key), int(key.size()), bytesOf(data), std::size_t(data.size()),
                 reinterpret_cast<unsigned char*>(mac.data()), &length) == nullptr
        || length != kSha256Length) {
        qFatal("HMAC-SHA256 computation failed");
    }
    return mac;
}

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

// The inner and outer hash states of one HMAC-SHA256 key after its padded key block.
struct PreparedHmacKey {
    QByteArray key;
    // Tells "no key yet" from an empty key: both leave `key` empty, so comparing keys alone would
    // accept hash states that were never set up.
    bool isSet = false;
    SHA256_CTX inner;
    SHA256_CTX outer;

    void prepare(QByteArrayView newKey)
    {
        const OpenSslFunctions& ssl = openSsl();
        constexpr int kBlock = SHA256_CBLOCK;
        // Starts as zeros, so a shorter key is already padded to the 64-byte block. A key of
        // exactly 64 bytes is used as it is; from 65 bytes on its 32-byte hash takes its place.
        std::array<unsigned char, kBlock> block{};
        if (newKey.size() > kBlock) {
            const QByteArray hashed = sha256(newKey);
            std::copy(hashed.cbegin(), hashed.cend(), block.begin());
        } else {
            std::copy(newKey.begin(), newKey.end(), block.begin());
        }
        std::array<unsigned char, kBlock> pad;
        for (int i = 0; i < kBlock; ++i)
            pad[i] = block[i] ^ 0x36;
        ssl.SHA256_Init(&inner);
        ssl.SHA256_Update(&inner, pad.data(), pad.size());
        for (int i = 0; i < kBlock; ++i)
            pad[i] = block[i] ^ 0x5c;
        ssl.SHA256_Init(&outer);
        ssl.SHA256_Update(&outer, pad.data(), pad.size());
        // OPENSSL_cleanse rather than memset, which the optimizer may drop for buffers that are
        // not read again.
        ssl.OPENSSL_cleanse(block.data(), block.size());
        ssl.OPENSSL_cleanse(pad.data(), pad.size());
        // A deep copy, since the caller's bytes may be gone or changed by the time a later call
        // compares its key with this one.
        key = newKey.toByteArray();
        isSet = true;
    }

    void mac(QByteArrayView data, unsigned char (&out)[SHA256_DIGEST_LENGTH]) const
    {
        const OpenSslFunctions& ssl = openSsl();
        // Works on a copy, so the prepared states stay at the end of their key block and serve the
        // next message.
        SHA256_CTX context = inner;
        ssl.SHA256_Update(&context, bytesOf(data), std::size_t(data.size()));
        ssl.SHA256_Final(out, &context);
        context = outer;
        // `out` holds the inner digest here; it is fully absorbed before the final call overwrites
        // it with the MAC.
        ssl.SHA256_Update(&context, out, SHA256_DIGEST_LENGTH);
        ssl.SHA256_Final(out, &context);
        ssl.OPENSSL_cleanse(&context, sizeof context);
    }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace

QString hmacSha256Hex(QByteArrayView key, QStringView text)
{
    // One per thread, so no lock is needed. It remembers only the latest key: a thread that
    // alternates between two keys prepares again on every call.
    thread_local PreparedHmacKey prepared;
    if (!prepared.isSet || QByteArrayView(prepared.key) != key)
        prepared.prepare(key);

    unsigned char mac[SHA256_DIGEST_LENGTH];
    // ASCII text is its own UTF-8; anything else goes through the full conversion.
    QVarLengthArray<char, 512> ascii;
    // Longer text skips the scan and is converted by toUtf8, with the same result. Up to 512
    // characters the buffer needs no heap memory.
    bool isAscii = text.size() <= 4096;
    if (isAscii) {
        ascii.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // The part copied so far is dropped and the whole text converted again, as such a
            // character takes several bytes: U+00E9 becomes C3 A9.
            if (c >= 0x80) {
                isAscii = false;
                break;
            }
            ascii[i] = char(c);
        }
    }
    if (isAscii)
        prepared.mac(QByteArrayView(ascii.constData(), ascii.size()), mac);
    else
        prepared.mac(text.toUtf8(), mac);

    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex(2 * SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    QChar* out = hex.data();
    for (unsigned char byte : mac) {
        *out++ = QLatin1Char(kDigits[byte >> 4]);
        *out++ = QLatin1Char(kDigits[byte & 0x0F]);
    }
    return hex;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // Answered here so that the possibly null pointers of empty views never reach CRYPTO_memcmp.
    if (a.isEmpty())
        return true;
    return openSsl().CRYPTO_memcmp(a.data(), b.data(), std::size_t(a.size())) == 0;
}

QByteArray base64Encode(QByteArrayView data)
{
    return encode(data, kStandardAlphabet, true);
}

std::optional<QByteArray> base64DecodeStrict(QByteArrayView text)
{
    return decodePadded(text.data(), text.size());
}

std::optional<QByteArray> base64DecodeStrict(QStringView text)
{
    return decodePadded(text.utf16(), text.size());
}

QByteArray base64UrlEncode(QByteArrayView data)
{
    return encode(data, kUrlAlphabet, false);
}

std::optional<QByteArray> base64UrlDecodeStrict(QByteArrayView text)
{
    // No padding is stripped first: "=" is missing from the URL table, so it fails like any other
    // foreign character, as do "+" and "/".
    return decodeSextets(text.data(), text.size(), kUrlReverse);
}

std::optional<QByteArray> base64UrlDecodeStrict(QStringView text)
{
    return decodeSextets(text.utf16(), text.size(), kUrlReverse);
}

} // namespace velmora
