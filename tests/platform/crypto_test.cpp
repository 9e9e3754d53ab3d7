/*
 * Checks hashing, message authentication, random bytes, constant-time comparison and strict Base64
 * against known answers. Published vectors fix the exact results, and further tests compare the
 * functions with each other or with Qt's own encoder. Base64 gets the most attention on refusals:
 * each accepted text has to be the one canonical encoding of its bytes, so tables of malformed
 * input and a sweep over final characters look for decoders that are too lenient.
 */
#include "VelmoraRelay/platform/crypto.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <random>

namespace velmora {
namespace {

QByteArray repeated(char byte, qsizetype count) { return QByteArray(count, byte); }
QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

struct DigestCase {
    const char* name;
    QByteArray data;
    const char* sha256Hex;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name for a failing case,
// not its data, which can be a million bytes long.
void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class Sha256Vectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchesPublishedDigest)
{
    const DigestCase& c = GetParam();
    EXPECT_EQ(sha256Hex(c.data), QString::fromLatin1(c.sha256Hex));
    // The raw digest is checked against the same digits, so the two functions cannot drift apart.
    EXPECT_EQ(sha256(c.data), hex(c.sha256Hex));
}

// FIPS 180-2 / NIST examples.
INSTANTIATE_TEST_SUITE_P(Nist, Sha256Vectors, ::testing::Values(
    DigestCase{"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    DigestCase{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    DigestCase{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    DigestCase{"million_a", repeated('a', 1000000),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

struct MacCase {
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* mac; // may be a truncated prefix (RFC 4231 test case 5)
};

void PrintTo(const MacCase& c, std::ostream* os) { *os << c.name; }

class HmacVectors : public ::testing::TestWithParam<MacCase> {};

TEST_P(HmacVectors, MatchesRfc4231)
{
    const MacCase& c = GetParam();
    const QByteArray mac = hmacSha256(c.key, c.data);
    // The result has full length even where the expected value is shortened. Case 5 lists 32
    // digits, or 16 bytes, so only the first 16 bytes of the MAC and the first 32 digits of its
    // hexadecimal form are compared.
    ASSERT_EQ(mac.size(), 32);
    const QByteArray expected = hex(c.mac);
    EXPECT_EQ(mac.left(expected.size()), expected);
    // The hexadecimal form of a text's UTF-8 bytes, where the data is ASCII text.
    if (std::all_of(c.data.cbegin(), c.data.cend(), [](char byte) { return uchar(byte) < 0x80; }))
        EXPECT_EQ(hmacSha256Hex(c.key, QString::fromLatin1(c.data)).left(2 * expected.size()),
                  QString::fromLatin1(c.mac));
}

// The hexadecimal form agrees with the MAC of the text's UTF-8 bytes for texts around the block
// boundaries, beyond ASCII (with an unpaired surrogate) and long, under keys that take turns.
TEST(HmacSha256Hex, IsTheLowerCaseHexOfTheMacOfTheUtf8Bytes)
{
    // SHA-256 works on 64-byte blocks, and HMAC hashes a key longer than that first. The lengths
    // 64 and 65 sit on either side of this switch, and the two 32-byte keys differ in content
    // only.
    const QList<QByteArray> keys{QByteArray(32, '\x5a'), QByteArray(), QByteArray(64, '\x01'), QByteArray(65, '\x02'),
                                 QByteArray(32, '\x5b')};
    QList<QString> texts{QString(), QStringLiteral("/home/dev/projects/relay-1"), QStringLiteral("/tmp/\u00e9t\u00e9/\U0001F600"),
                         QStringLiteral("/a") + QChar(0xD800) + QStringLiteral("b"), QString(5000, QLatin1Char('x')),
                         QString(5000, QChar(0x4E2D))};
    // Padding takes at least nine bytes. A 55-byte text just fills a block (55 + 9 = 64) while 56
    // spills into another, and 119 and 120 do the same one block later. HMAC's leading key block
    // is 64 bytes, so it does not move these edges.
    for (int length : {55, 56, 63, 64, 65, 119, 120})
        texts << QString(length, QLatin1Char('p'));
    for (const QString& text : texts) {
        // The keys form the inner loop, so consecutive calls use different keys and anything
        // remembered from the previous key would give a wrong result.
        for (const QByteArray& key : keys) {
            SCOPED_TRACE(text.left(40).toStdString() + " / key of " + std::to_string(key.size()));
            // toUtf8() defines the expected bytes, including what becomes of the unpaired
            // surrogate.
            EXPECT_EQ(hmacSha256Hex(key, text), QString::fromLatin1(hmacSha256(key, text.toUtf8()).toHex()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rfc4231, HmacVectors, ::testing::Values(
    MacCase{"case1", repeated('\x0b', 20), "Hi There",
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    MacCase{"case2", "Jefe", "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    MacCase{"case3", repeated('\xaa', 20), repeated('\xdd', 50),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    MacCase{"case4", hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), repeated('\xcd', 50),
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    MacCase{"case5", repeated('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
    MacCase{"case6", repeated('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    MacCase{"case7", repeated('\xaa', 131),
            "This is a test using a larger than block-size key and a larger than block-size data. "
            "The key needs to be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    MacCase{"empty_key_and_data", QByteArray(), QByteArray(),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}));

TEST(SecureRandomBytes, GivesRequestedLengthOfFreshBytes)
{
    EXPECT_TRUE(secureRandomBytes(0).isEmpty());
    // A negative count is treated like zero and gives an empty array.
    EXPECT_TRUE(secureRandomBytes(-4).isEmpty());
    ASSERT_TRUE(trySecureRandomBytes(32));
    EXPECT_EQ(trySecureRandomBytes(32)->size(), 32);

    QSet<QByteArray> seen;
    for (int i = 0; i < 64; ++i)
        seen.insert(secureRandomBytes(16));
    // A repeat among 64 draws of 128 random bits is practically impossible, so a smaller set means
    // that the bytes are not fresh.
    EXPECT_EQ(seen.size(), 64);

    // Every byte value shows up in a large draw (fails with probability far below 1e-100).
    const QByteArray big = secureRandomBytes(1 << 16);
    ASSERT_EQ(big.size(), 1 << 16);
    QSet<char> values(big.begin(), big.end());
    EXPECT_EQ(values.size(), 256);
}

TEST(SecureRandomBytes, FillsADrawLargerThanOneCallOfTheGenerator)
{
    // The kernel hands out at most 32 MiB - 1 bytes a call: the rest comes from further calls,
    // never left as it was allocated.
    const qsizetype count = 40 << 20;
    const QByteArray bytes = secureRandomBytes(count);
    ASSERT_EQ(bytes.size(), count);
    // 40 MiB is 41943040 bytes, and a first call can supply at most 33554431 of them. The last 1
    // MiB therefore has to come from a later call, and it would lack variety if it had not been
    // filled.
    const QByteArray tail = bytes.right(1 << 20);
    QSet<char> values(tail.begin(), tail.end());
    EXPECT_EQ(values.size(), 256);
}

TEST(ConstantTimeEquals, ComparesContentAndLength)
{
    struct Case {
        QByteArray a;
        QByteArray b;
        bool equal;
    };
    // Values with a zero byte are built with an explicit length, because construction from a plain
    // C string stops at the first zero. That way "secret" and its seven-byte variant differ in
    // length, and "a\0b" and "a\0c" differ only after the zero.
    const Case cases[] = {
        {QByteArray(), QByteArray(), true},
        {QByteArray(""), QByteArray(), true},
        {"secret", "secret", true},
        {"secret", "secreT", false},
        {"secret", "Secret", false},
        {"secret", QByteArray("secret\0", 7), false},
        {"secret", "secre", false},
        {"", "x", false},
        {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false},
        {QByteArray("a\0b", 3), QByteArray("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a.toHex().constData() << " vs " << c.b.toHex().constData();
        // Swapping the arguments checks that the result does not depend on which side is longer.
        EXPECT_EQ(constantTimeEquals(c.b, c.a), c.equal);
    }
}

// One value with its encoding in both alphabets; the URL form has no padding. For example, the
// bytes fb ff split into the six-bit values 62, 63 and 60, giving "+/8=" in the standard alphabet
// and "-_8" in the other.
struct Base64Case {
    QByteArray data;
    const char* standard;
    const char* url;
};

class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Vectors, EncodesAndDecodesBothAlphabets)
{
    const Base64Case& c = GetParam();
    EXPECT_EQ(base64Encode(c.data), QByteArray(c.standard));
    EXPECT_EQ(base64UrlEncode(c.data), QByteArray(c.url));
    // The decoders return an optional, so the empty case also checks that empty input decodes to
    // an empty array and not to a refusal.
    EXPECT_EQ(base64DecodeStrict(QByteArrayView(c.standard)), c.data);
    EXPECT_EQ(base64DecodeStrict(QString::fromLatin1(c.standard)), c.data);
    EXPECT_EQ(base64UrlDecodeStrict(QByteArrayView(c.url)), c.data);
    EXPECT_EQ(base64UrlDecodeStrict(QString::fromLatin1(c.url)), c.data);
}

// RFC 4648 section 10, plus bytes that need the two alphabet-specific characters.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors, ::testing::Values(
    Base64Case{QByteArray(), "", ""},
    Base64Case{"f", "Zg==", "Zg"},
    Base64Case{"fo", "Zm8=", "Zm8"},
    Base64Case{"foo", "Zm9v", "Zm9v"},
    Base64Case{"foob", "Zm9vYg==", "Zm9vYg"},
    Base64Case{"fooba", "Zm9vYmE=", "Zm9vYmE"},
    Base64Case{"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    Base64Case{hex("fbff"), "+/8=", "-_8"},
    Base64Case{hex("fbefbe"), "++++", "----"},
    Base64Case{hex("ffffff"), "////", "____"},
    Base64Case{hex("00"), "AA==", "AA"},
    Base64Case{hex("000000"), "AAAA", "AAAA"}));

class Base64Malformed : public ::testing::TestWithParam<const char*> {};

TEST_P(Base64Malformed, StandardDecoderRefuses)
{
    EXPECT_EQ(base64DecodeStrict(QByteArrayView(GetParam())), std::nullopt);
    EXPECT_EQ(base64DecodeStrict(QString::fromLatin1(GetParam())), std::nullopt);
}

// Covers missing, lone, excess and misplaced padding, text after padding, whitespace, and
// characters from outside the standard alphabet. In "AB==" and "AAB=" the final B has the value 1,
// which sets a bit that no decoded byte would carry.
INSTANTIATE_TEST_SUITE_P(Table, Base64Malformed, ::testing::Values(
    "Zg", "Zg=", "Zm8", "Zm9vY", "Z", "Z===", "====", "=", "==", "A=", "=AAA", "AA=A", "Zg==Zg==",
    "Zh==",      // "f" is Zg==; the low four bits of 'h' are not zero
    "Zm9=",      // "fo" is Zm8=
    "AB==", "AAB=",
    "Zm9v\n", "Zm9v\r\n", " Zm9v", "Zm 9v", "Zm9v ", "Zm9\tv", "Zm9v====",
    "-_8=", "Zm9v-___", "Zm9v.AAA", "Zm9v*AAA"));

TEST(Base64Malformed, RefusesNonAsciiAndNul)
{
    EXPECT_EQ(base64DecodeStrict(QByteArrayView("Zm9\xC3\xA9", 5)), std::nullopt);
    // Eight characters is a valid length, so the refusal has to come from the zero byte itself. A
    // decoder that stopped there would accept "Zm9v".
    EXPECT_EQ(base64DecodeStrict(QByteArrayView("Zm9v\0AAA", 8)), std::nullopt);
    EXPECT_EQ(base64DecodeStrict(QByteArrayView("Zm\xF6v", 4)), std::nullopt); // Latin-1 letter
    // A UTF-16 character whose low byte is an alphabet letter must not be taken for it: U+0176 ends in 'v'.
    EXPECT_EQ(base64DecodeStrict(QString::fromUtf8("Zm9\xC5\xB6")), std::nullopt);
    EXPECT_EQ(base64UrlDecodeStrict(QString::fromUtf8("Zm9\xC5\xB6")), std::nullopt);
    // U+FF0B is the full-width plus sign, which must not be folded into '+'. The text has 4 + 1 +
    // 3 = 8 characters, so its length alone gives no reason to refuse it.
    EXPECT_EQ(base64DecodeStrict(QStringLiteral("Zm9v") + QChar(0xFF0B) + QStringLiteral("AAA")), std::nullopt);
}

class Base64UrlMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(Base64UrlMalformed, UrlDecoderRefuses)
{
    EXPECT_EQ(base64UrlDecodeStrict(QByteArrayView(GetParam())), std::nullopt);
    EXPECT_EQ(base64UrlDecodeStrict(QString::fromLatin1(GetParam())), std::nullopt);
}

// Padding is refused here even where it would be correct in the standard form. "Z" and "Zm9vY"
// leave a single character over, which is too few bits for a byte. "Zh" and "Zm9" have unused bits
// set in their last character.
INSTANTIATE_TEST_SUITE_P(Table, Base64UrlMalformed, ::testing::Values(
    "Zg==", "Zm8=", "Zg=", "=", "Z", "Zm9vY", "Zh", "Zm9", "+/8", "Zm9v+AAA", "Zm9v/AAA", " Zm9v",
    "Zm9v\n", "Zm 9v"));

// Encoding agrees with Qt's own encoder and decoding inverts it, for every length up to a few blocks.
TEST(Base64, RoundTripsRandomData)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 generator(20240229);
    // Running through each length from 0 to 200 covers all three remainders modulo 3, and so each
    // form of padding.
    for (int length = 0; length <= 200; ++length) {
        for (int round = 0; round < 5; ++round) {
            QByteArray data(length, Qt::Uninitialized);
            for (char& byte : data)
                byte = char(generator() & 0xFF);
            const QByteArray standard = base64Encode(data);
            const QByteArray url = base64UrlEncode(data);
            ASSERT_EQ(standard, data.toBase64());
            ASSERT_EQ(url, data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            ASSERT_EQ(base64DecodeStrict(standard), data);
            ASSERT_EQ(base64UrlDecodeStrict(url), data);
        }
    }
}

// Of the 64 possible final characters before "==", only the 4 canonical ones decode;
// before "=", only the 16 canonical ones.
TEST(Base64, OnlyCanonicalTrailingCharactersDecode)
{
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int oneByte = 0;
    int twoBytes = 0;
    for (char last : alphabet) {
        // Before "==" the last character supplies two bits to the byte and its other four must be
        // zero, which leaves the values 0, 16, 32 and 48: A, Q, g and w. Before "=" only two bits
        // must be zero, which leaves 64 / 4 = 16 characters.
        const QByteArray one = QByteArray("Q") + last + "==";
        const QByteArray two = QByteArray("QU") + last + "=";
        if (const auto decoded = base64DecodeStrict(one)) {
            ++oneByte;
            // Encoding the decoded bytes again must give the same text, which ties each accepted
            // form to the canonical one.
            EXPECT_EQ(base64Encode(*decoded), one);
        }
        if (const auto decoded = base64DecodeStrict(two)) {
            ++twoBytes;
            EXPECT_EQ(base64Encode(*decoded), two);
        }
    }
    EXPECT_EQ(oneByte, 4);
    EXPECT_EQ(twoBytes, 16);
}

} // namespace
} // namespace velmora
