// Sealing spoken responses and wrapping the content key, checked against an independent
// implementation (Python's cryptography) in both directions: what is sealed here opens there with
// the same labels and associated data, and what is sealed there opens here.
#include "VelmoraRelay/speech/codex_speech_key_agreement.h"
#include "VelmoraRelay/speech/codex_speech_models.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "speech_peer.h"

#include <QDebug>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace velmora;
using namespace velmora::speech_test;
namespace ska = velmora::speech_key_agreement;

namespace {

// Builds the same 32 bytes on each call: 1, 8, 15 and so on up to 31 * 7 + 1 = 218. Tests can
// therefore call it again for a comparison instead of passing one key around, and since no byte
// repeats, a reordered or shortened key would show.
CodexSpeechContentKey fixedKey()
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes.append(char(i * 7 + 1));
    return {bytes};
}

// The quotes, the slash, the dash and the accented letters make JSON escaping and UTF-8 encoding
// matter in each test that seals this document. Passing std::nullopt gives a document without a
// preview.
CodexSpeechDocument document(std::optional<QString> preview = QStringLiteral("First line"))
{
    CodexSpeechDocument d;
    d.threadID = QStringLiteral("thread/1 \"quoted\" é");
    d.responseID = QStringLiteral("resp-1");
    d.title = QStringLiteral("Fix the build — ünïcode");
    d.speechText = QStringLiteral("The response includes a code example. You can see the code in our conversation history.");
    d.speechTextWithoutCodeDescriptions = QStringLiteral("You can see the code in our conversation history.");
    d.completedAtEpochSeconds = 1'700'000'000;
    d.replyPreview = preview;
    return d;
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(base64Encode(bytes)); }
boost::json::string js(const QString& text) { return boost::json::string(text.toStdString()); }
boost::json::value asJson(const auto& record) { return json::encodeValue(record); }

class SpeechPeerTest : public ::testing::Test {
protected:
    // Skipping here keeps the body from running, so a machine without the Python package reports
    // these tests as skipped. The plain TEST cases need no peer and still run.
    void SetUp() override
    {
        if (!peerAvailable())
            GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is not installed";
    }
    // The default device id is 64 lower-case hexadecimal digits, a form that wrap accepts;
    // MalformedRecipientsAreRefused shows other forms being turned down. A missing key makes at()
    // throw, so an empty answer from runPeer ends the test here.
    static CodexSpeechRecipient recipient(const boost::json::object& identity, const QString& deviceID = QString(64, u'd'))
    {
        return {deviceID, text(identity.at("keyID")), text(identity.at("publicKey"))};
    }
};

} // namespace

TEST(SpeechSealing, TimesOutsideTheRulesAreRefusedBeforeAnythingIsSealed)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t createdAt;
        std::int64_t ttl;
        bool sealed;
    };
    // The cases sit on both sides of each limit. A lifetime runs from 1 second to 2'592'000
    // seconds (30 days of 86'400), and the creation time may not be below 0. The last two test the
    // sum: max - 60 plus 60 is exactly max and fits, while max - 59 plus 60 would overflow by one
    // and is refused.
    const Case cases[] = {
        {100, 0, false},         {100, 2'592'001, false}, {100, 1, true},           {100, 2'592'000, true},
        {-1, 60, false},         {0, 60, true},           {max - 60, 60, true},     {max - 59, 60, false},
    };
    for (const Case& c : cases) {
        const auto sealed = sealSpeechEnvelope(document(), fixedKey(), c.createdAt, c.ttl);
        EXPECT_EQ(sealed.has_value(), c.sealed) << c.createdAt << " " << c.ttl;
        if (sealed) {
            EXPECT_EQ(sealed->createdAtEpochSeconds, c.createdAt);
            EXPECT_EQ(sealed->expiresAtEpochSeconds, c.createdAt + c.ttl);
        } else {
            EXPECT_EQ(sealed.error().kind, CodexSpeechCryptoError::Kind::invalidEnvelope);
        }
    }
}

TEST(SpeechSealing, EachSealHasAFreshNonceAndTheBoxIsTheJsonPlus28Bytes)
{
    // Both seals get identical input, so a difference in the payload can come only from the nonce
    // chosen inside the call.
    const auto a = sealSpeechEnvelope(document(), fixedKey(), 10, 60);
    const auto b = sealSpeechEnvelope(document(), fixedKey(), 10, 60);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->encryptedPayload, b->encryptedPayload);
    CodexEncryptedSpeechEnvelope sameA = *a, sameB = *b;
    sameA.encryptedPayload.clear();
    sameB.encryptedPayload.clear();
    EXPECT_EQ(sameA, sameB);
    EXPECT_EQ(a->version, 3);
    EXPECT_EQ(a->keyID, sha256Hex(fixedKey().bytes));
    EXPECT_EQ(a->keyID, fixedKey().keyID());
    const auto box = base64DecodeStrict(QStringView(a->encryptedPayload));
    ASSERT_TRUE(box);
    // GCM adds no padding, so the box is the 12-byte nonce, ciphertext as long as the JSON, and
    // the 16-byte tag. The sum also relies on the encoder writing the same document with the same
    // length each time.
    EXPECT_EQ(box->size(), 12 + json::encodeJson(document())->size() + 16);
    // Opened here with the envelope's own associated data.
    const auto plain = openCombined(fixedKey().bytes, *box, speech_crypto::envelopeAssociatedData(*a));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*json::decodeJson<CodexSpeechDocument>(*plain), document());
}

TEST(SpeechSealing, AssociatedDataKeepsSlashesAndNonAsciiAndEscapesQuotes)
{
    // The expected value is compared byte for byte because the GCM tag covers these exact bytes.
    // An equivalent JSON spelling, such as an escaped slash, would parse to the same text and
    // still fail to open in the peer.
    EXPECT_EQ(speech_crypto::associatedData({QStringLiteral("a/b"), QStringLiteral("say \"hi\""), QStringLiteral("é\\")}),
              QByteArray(R"(["a/b","say \"hi\"","é\\"])"));
    CodexEncryptedSpeechEnvelope e;
    e.keyID = QStringLiteral("k");
    e.threadID = QStringLiteral("t/1");
    e.responseID = QStringLiteral("r");
    e.createdAtEpochSeconds = 5;
    e.expiresAtEpochSeconds = 65;
    // Numbers enter the array as decimal strings. Version 3 comes from the record's default, since
    // the test doesn't set it. The encrypted payload has no place in the list, because it exists
    // only once sealing with this data is done.
    EXPECT_EQ(speech_crypto::envelopeAssociatedData(e), QByteArray(R"(["velmora-speech-response","3","k","t/1","r","5","65"])"));
    CodexSpeechWrappedKey k;
    k.keyID = QStringLiteral("k");
    k.recipientDeviceID = QStringLiteral("d");
    k.recipientKeyID = QStringLiteral("rk");
    k.ephemeralPublicKey = QStringLiteral("e+/=");
    k.createdAtEpochSeconds = 9;
    // The different first string keeps data made for a wrapped key from matching data made for an
    // envelope, even if the later fields were equal.
    EXPECT_EQ(speech_crypto::wrappedKeyAssociatedData(k), QByteArray(R"(["velmora-speech-key","1","k","d","rk","e+/=","9"])"));
}

TEST(SpeechRecords, DocumentJsonLeavesOutAnAbsentPreviewAndRequiresEveryOtherKey)
{
    const QByteArray written = *json::encodeJson(document(std::nullopt));
    EXPECT_FALSE(written.contains("replyPreview"));
    const auto back = json::decodeJson<CodexSpeechDocument>(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->replyPreview, std::nullopt);
    EXPECT_EQ(*back, document(std::nullopt));

    boost::json::object full = asJson(document()).as_object();
    full["unknown"] = 1;
    EXPECT_EQ(*json::decodeValue<CodexSpeechDocument>(full), document());
    boost::json::object nullPreview = full;
    nullPreview["replyPreview"] = nullptr;
    EXPECT_EQ(json::decodeValue<CodexSpeechDocument>(nullPreview)->replyPreview, std::nullopt);
    for (const char* key : {"threadID", "responseID", "title", "speechText", "speechTextWithoutCodeDescriptions",
                            "completedAtEpochSeconds"}) {
        // Each round starts from a fresh copy, so exactly one key is missing or mistyped. An empty
        // array is wrong for the text fields and for the time alike.
        boost::json::object lacking = full;
        lacking.erase(key);
        EXPECT_FALSE(json::decodeValue<CodexSpeechDocument>(lacking)) << key;
        boost::json::object wrongType = full;
        wrongType[key] = boost::json::array();
        EXPECT_FALSE(json::decodeValue<CodexSpeechDocument>(wrongType)) << key;
    }
}

TEST(SpeechRecords, KeyMaterialIsNeverPrinted)
{
    std::ostringstream stream;
    stream << fixedKey();
    EXPECT_EQ(stream.str(), "<speech content key>");
    QString debugText;
    // The temporary QDebug has written everything to the string by the end of the statement, when
    // it is destroyed. trimmed() drops the space that QDebug may put after an item.
    QDebug(&debugText) << fixedKey();
    EXPECT_EQ(debugText.trimmed(), QStringLiteral("<speech content key>"));
}

TEST_F(SpeechPeerTest, EnvelopesSealedHereOpenInTheIndependentImplementation)
{
    const CodexSpeechDocument doc = document();
    const auto envelope = sealSpeechEnvelope(doc, fixedKey(), 1'700'000'100, 2'592'000);
    ASSERT_TRUE(envelope);
    boost::json::object request{{"op", "open"}, {"envelope", asJson(*envelope)}, {"key", js(b64(fixedKey().bytes))}};
    const boost::json::object opened = runPeer(request);
    ASSERT_FALSE(opened.contains("error")) << boost::json::serialize(opened);
    EXPECT_EQ(*json::decodeValue<CodexSpeechDocument>(opened.at("document")), doc);
    EXPECT_EQ(opened.at("boxLength").to_number<int>(), opened.at("plaintextLength").to_number<int>() + 28);

    // Every clear header field is bound to the payload.
    const std::pair<const char*, boost::json::value> changes[] = {
        {"version", 4},          {"keyID", js(QString(64, u'0'))}, {"threadID", "other"},
        {"responseID", "other"}, {"createdAtEpochSeconds", 1},     {"expiresAtEpochSeconds", 2},
    };
    for (const auto& [field, value] : changes) {
        // Starting again from the untouched envelope leaves one changed field per request, so a
        // refusal is due to that field alone. The payload and the key stay as they were.
        boost::json::object tampered = asJson(*envelope).as_object();
        tampered[field] = value;
        boost::json::object again{{"op", "open"}, {"envelope", tampered}, {"key", js(b64(fixedKey().bytes))}};
        // If the peer could not run, the answer would be an empty object without "error", so a
        // broken peer cannot pass for a refusal.
        EXPECT_TRUE(runPeer(again).contains("error")) << field;
    }
}

TEST_F(SpeechPeerTest, EnvelopesSealedByTheIndependentImplementationOpenHere)
{
    const CodexSpeechDocument doc = document();
    boost::json::object request{{"op", "seal"}, {"document", asJson(doc)}, {"key", js(b64(fixedKey().bytes))},
                                {"createdAt", 1'700'000'000}, {"ttl", 3600}};
    const boost::json::object sealed = runPeer(request);
    ASSERT_TRUE(sealed.contains("envelope")) << boost::json::serialize(sealed);
    const auto envelope = json::decodeValue<CodexEncryptedSpeechEnvelope>(sealed.at("envelope"));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->keyID, fixedKey().keyID());
    const auto box = base64DecodeStrict(QStringView(envelope->encryptedPayload));
    ASSERT_TRUE(box);
    // The associated data is computed here from the decoded header. The tag matches only if it
    // equals, byte for byte, what the peer used when it sealed.
    const auto plain = openCombined(fixedKey().bytes, *box, speech_crypto::envelopeAssociatedData(*envelope));
    ASSERT_TRUE(plain) << "the associated data differs from the other implementation's";
    EXPECT_EQ(*json::decodeJson<CodexSpeechDocument>(*plain), doc);
}

TEST_F(SpeechPeerTest, WrappedKeysOpenWithTheRecipientsPrivateKeyInTheIndependentImplementation)
{
    const boost::json::object identity = runPeer({{"op", "recipient"}});
    const CodexSpeechRecipient to = recipient(identity);
    const auto first = ska::wrap(fixedKey(), to, 1'700'000'000);
    const auto second = ska::wrap(fixedKey(), to, 1'700'000'000);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->ephemeralPublicKey, second->ephemeralPublicKey);
    EXPECT_NE(first->encryptedKey, second->encryptedKey);
    EXPECT_EQ(first->keyID, second->keyID);
    // The 32-byte content key becomes 12 + 32 + 16 = 60 bytes in the box. Base64 turns each 3
    // bytes into 4 characters, so that is 80 with no padding.
    EXPECT_EQ(first->encryptedKey.size(), 80);
    EXPECT_EQ(base64DecodeStrict(QStringView(first->encryptedKey))->size(), 60);
    EXPECT_EQ(first->recipientDeviceID, to.deviceID);
    EXPECT_EQ(first->recipientKeyID, to.keyID);

    boost::json::object unwrap{{"op", "unwrap"}, {"wrapped", asJson(*first)}, {"privateKey", identity.at("privateKey")}};
    const boost::json::object opened = runPeer(unwrap);
    ASSERT_FALSE(opened.contains("error")) << boost::json::serialize(opened);
    EXPECT_EQ(text(opened.at("contentKey")), b64(fixedKey().bytes));

    // The replacement ephemeral key comes from the second wrap, so it is a well-formed public key
    // that merely doesn't belong to this box. The time differs by a single second.
    const std::pair<const char*, boost::json::value> changes[] = {
        {"version", 2},
        {"keyID", js(QString(64, u'0'))},
        {"recipientDeviceID", js(QString(64, u'e'))},
        {"recipientKeyID", js(QString(64, u'f'))},
        {"ephemeralPublicKey", asJson(*second).at("ephemeralPublicKey")},
        {"createdAtEpochSeconds", 1'700'000'001},
    };
    for (const auto& [field, value] : changes) {
        boost::json::object tampered = asJson(*first).as_object();
        tampered[field] = value;
        boost::json::object again{{"op", "unwrap"}, {"wrapped", tampered}, {"privateKey", identity.at("privateKey")}};
        EXPECT_TRUE(runPeer(again).contains("error")) << field;
    }
}

TEST_F(SpeechPeerTest, KeysWrappedByTheIndependentImplementationOpenWithTheDerivationHere)
{
    const boost::json::object identity = runPeer({{"op", "recipient"}});
    boost::json::object request{{"op", "wrap"}, {"contentKey", js(b64(fixedKey().bytes))},
                                {"recipient", asJson(recipient(identity))}, {"createdAt", 42}};
    const boost::json::object answer = runPeer(request);
    ASSERT_TRUE(answer.contains("wrapped")) << boost::json::serialize(answer);
    const auto wrapped = json::decodeValue<CodexSpeechWrappedKey>(answer.at("wrapped"));
    ASSERT_TRUE(wrapped);
    // The recipient's side of the agreement: its private key with the sender's ephemeral public
    // key gives the secret that the sender got from the opposite halves.
    const auto secret = x25519(*base64DecodeStrict(QStringView(text(identity.at("privateKey")))),
                               *base64DecodeStrict(QStringView(wrapped->ephemeralPublicKey)));
    ASSERT_TRUE(secret);
    // The same bytes serve twice, as input to the key derivation and as the associated data of the
    // box. A mismatch in either use makes the opening fail.
    const QByteArray aad = speech_crypto::wrappedKeyAssociatedData(*wrapped);
    const auto wrapping = ska::wrappingKey(*secret, aad);
    ASSERT_TRUE(wrapping);
    const auto content = openCombined(*wrapping, *base64DecodeStrict(QStringView(wrapped->encryptedKey)), aad);
    ASSERT_TRUE(content) << "the derivation or associated data differs from the other implementation's";
    EXPECT_EQ(*content, fixedKey().bytes);
}

TEST(SpeechKeyWrapping, MalformedRecipientsAreRefused)
{
    // This key is accepted by wrap, as the assertion below confirms, so each case starts from a
    // good recipient and spoils one property.
    QByteArray publicKey(32, '\x09');
    const QString keyID = sha256Hex(publicKey);
    const CodexSpeechRecipient good{QString(64, u'a'), keyID, b64(publicKey)};
    ASSERT_TRUE(ska::wrap(fixedKey(), good, 0));

    // The two bad keys get matching hashes and valid Base64 in the cases below, so they cannot be
    // turned down for a wrong key id, only for the key itself.
    QByteArray longKey(33, '\x09');
    const QByteArray zeros(32, '\0');
    struct Case {
        const char* name;
        CodexSpeechRecipient recipient;
        std::int64_t createdAt = 0;
    };
    const Case cases[] = {
        {"upper-case device id", {QString(64, u'A'), keyID, good.publicKey}},
        {"63 characters", {QString(63, u'a'), keyID, good.publicKey}},
        {"not hexadecimal", {QString(63, u'a') + u'g', keyID, good.publicKey}},
        {"key id of another key", {good.deviceID, QString(64, u'0'), good.publicKey}},
        {"33-byte key", {good.deviceID, sha256Hex(longKey), b64(longKey)}},
        {"not Base64", {good.deviceID, keyID, good.publicKey + u' '}},
        {"negative time", good, -1},
        // A key of small order gives an all-zero shared secret.
        {"small-order key", {good.deviceID, sha256Hex(zeros), b64(zeros)}},
    };
    for (const Case& c : cases) {
        const auto wrapped = ska::wrap(fixedKey(), c.recipient, c.createdAt);
        ASSERT_FALSE(wrapped) << c.name;
        EXPECT_EQ(wrapped.error().kind, CodexSpeechKeyError::Kind::invalidRecipient) << c.name;
    }
}

TEST(SpeechErrors, MessagesAreTheEnglishTexts)
{
    EXPECT_EQ(CodexSpeechKeyError{CodexSpeechKeyError::Kind::invalidRecipient}.localizedDescription(),
              QStringLiteral("That iPhone’s secure speech identity changed. Refresh devices and try again."));
    EXPECT_EQ(CodexSpeechCryptoError{CodexSpeechCryptoError::Kind::expired}.localizedDescription(),
              QStringLiteral("That spoken response has expired."));
}
