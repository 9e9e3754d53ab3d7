// Sign in with Apple: a test plays Apple and our web service (OpenSSL: a one-time P-256 key,
// ECDH, HKDF-SHA256, AES-256-GCM) and sends the browser back through the callback scheme to the
// opened-URL router; the identity service is a loopback fake.

#include "VelmoraRelay/account/velmora_mac_direct_apple_sign_in.h"
#include "VelmoraRelay/account/velmora_opened_url_router.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "account/account_test_support.h"
#include "account/test_browser.h"

#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace velmora {
namespace {

using account_test::accountError;
using account_test::bodyObject;
using account_test::TestBrowser;
using testing::LoopbackHttpsServer;
using testing::Running;
using testing::ScriptedReply;
using TransportKind = VelmoraAccountTransportError::Kind;
using AppleOutcome = Expected<VelmoraAppleCredential, VelmoraAccountFailure>;

// Plays both ends of the sign-in. A flow test starts an attempt, reads the state out of the page
// given to the test browser, seals a token for that state and delivers the callback URL to the
// router, which lets the waiting coroutine finish. The state is also the application's public key,
// so an answer can be sealed only once the state is known. The parsing tests skip browser and
// router and call the static functions directly. Time is manual throughout: a timeout or a sleep
// ends only when a test advances the clock.
const QString kScheme = QStringLiteral("app.velmora.relay.apple-signin");

// HKDF-SHA256 written out from RFC 5869 for one output block, independent of the code under test.
QByteArray hkdfOneBlock(QByteArrayView secret, QByteArrayView salt, QByteArrayView info)
{
    // The extract step uses the salt as the HMAC key and the shared secret as the message;
    // swapping the two gives a different key and no box would open.
    const QByteArray prk = hmacSha256(salt, secret);
    // The expand step for block one has no previous block to prepend, so its input is the info
    // followed by the counter byte 1. One block is 32 bytes, exactly an AES-256 key, so no loop is
    // needed.
    return hmacSha256(prk, QByteArray(info.data(), info.size()) + '\x01');
}

// Our web service's part: a one-time key of its own, the key agreement with the application's key
// (the state) and the sealed token.
struct SealedAnswer {
    // An uncompressed P-256 point: the byte 0x04, then 32 bytes of X and 32 bytes of Y, 65 in all.
    QByteArray serviceKeyX963;
    // Laid out as a 12-byte nonce, the ciphertext and a 16-byte tag. An empty token therefore
    // still gives 28 bytes.
    QByteArray box;
};

// Builds the box with a fresh service key on each call. `additionalState` replaces only the
// additional authenticated data, while the key is still derived from `state`, so a box made that
// way fails on its tag alone. `state` must be valid base64url of a P-256 point, because the
// decoded value is used directly.
SealedAnswer sealForState(const QString& state, QByteArrayView token, const QString& additionalState = {})
{
    SealedAnswer out;
    EVP_PKEY* service = EVP_EC_gen("P-256");
    out.serviceKeyX963.resize(65);
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(service, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                    reinterpret_cast<unsigned char*>(out.serviceKeyX963.data()), 65, &length);

    // The state decodes to the application's 65-byte public point. 65 bytes are 520 bits, which
    // take 87 base64url characters without padding.
    QByteArray clientKey = *base64UrlDecodeStrict(state);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY_fromdata_init(fromData);
    // A writable array, because the parameter constructor takes a non-const pointer. The length 0
    // given with it makes OpenSSL measure the string itself.
    char group[] = "prime256v1";
    // The parameters keep pointers and copy nothing, so `group` and `clientKey` must stay alive
    // and unchanged until the key has been built from them.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, clientKey.data(), size_t(clientKey.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* client = nullptr;
    EVP_PKEY_fromdata(fromData, &client, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(fromData);

    // Combines the service's private key with the application's public one. The application
    // reaches the same secret from its own private key and the service key in the callback, so the
    // secret itself never travels.
    EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new_from_pkey(nullptr, service, nullptr);
    EVP_PKEY_derive_init(derive);
    EVP_PKEY_derive_set_peer(derive, client);
    // The result of ECDH on P-256 is the X coordinate of the shared point, hence 32 bytes.
    QByteArray secret(32, '\0');
    size_t secretLength = 32;
    EVP_PKEY_derive(derive, reinterpret_cast<unsigned char*>(secret.data()), &secretLength);
    EVP_PKEY_CTX_free(derive);
    EVP_PKEY_free(client);
    EVP_PKEY_free(service);

    // The text of the state, not the 65 bytes it decodes to, goes into the key derivation and, by
    // default, into the additional data. This ties the box to one attempt twice over.
    const QByteArray stateBytes = state.toUtf8();
    // The salt has to be the same as the application's. With any other value both sides derive
    // different keys and even the good callback is refused.
    const QByteArray key = hkdfOneBlock(secret, "cobalt-finch-rover-w5q8zn", stateBytes);
    const QByteArray aad = additionalState.isEmpty() ? stateBytes : additionalState.toUtf8();
    const QByteArray nonce = secureRandomBytes(12);
    // GCM adds no padding, so the ciphertext is as long as the token. The 16 extra bytes are only
    // headroom and are cut off below by the lengths actually written.
    QByteArray ciphertext(token.size() + 16, '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int written = 0;
    int extra = 0;
    // The cipher is set first, then the nonce length, then key and nonce together, since the nonce
    // can be read only when its length is settled.
    EVP_EncryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(cipher, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(nonce.data()));
    // A null output buffer tells OpenSSL that this is additional data: covered by the tag but not
    // encrypted. It has to come before any of the token.
    EVP_EncryptUpdate(cipher, nullptr, &extra, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size()));
    // For an empty token `written` stays 0 and the box becomes just nonce and tag, which is the
    // input one of the refusal checks needs.
    if (!token.isEmpty())
        EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(ciphertext.data()), &written,
                          reinterpret_cast<const unsigned char*>(token.data()), int(token.size()));
    // Finishing writes no more ciphertext in GCM, but it completes the tag, so the tag can be
    // fetched only afterwards.
    EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(ciphertext.data()) + written, &extra);
    EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(cipher);
    ciphertext.truncate(written + extra);
    // For the 18-byte token "apple.identity.jwt" this gives 12 + 18 + 16 = 46 bytes.
    out.box = nonce + ciphertext + tag;
    return out;
}

// Strict mode keeps Qt from repairing a malformed URL, so the code under test sees the callback as
// the test wrote it.
QUrl callbackURL(const QString& text) { return QUrl(text, QUrl::StrictMode); }

// The accepted form: one slash after the scheme and so no authority, the state before the key, and
// the box in the fragment rather than in the query.
QString completeCallback(const QString& state, const SealedAnswer& answer)
{
    return kScheme + QStringLiteral(":/complete?state=") + state + QStringLiteral("&key=")
        + QString::fromLatin1(base64UrlEncode(answer.serviceKeyX963)) + u'#' + QString::fromLatin1(base64UrlEncode(answer.box));
}

VelmoraAppleSignInConfiguration testConfiguration()
{
    VelmoraAppleSignInConfiguration configuration;
    configuration.webClientID = QStringLiteral("app.velmora.relay.web");
    configuration.webServiceOrigin = QStringLiteral("https://service.example.com");
    return configuration;
}

// Presenters get raw pointers to these members. They are locals of the test bodies, so they are
// destroyed before the fixture and the pointers stay valid for their whole life.
class AppleSignInTest : public ::testing::Test {
protected:
    LoopbackHttpsServer identity;
    TestBrowser browser;
    VelmoraOpenedURLRouter router;
    ManualClock clock;
    // Built from the clock, so it has to be declared after it.
    ManualScheduler scheduler{clock};
    QWindow window;

    std::unique_ptr<VelmoraMacDirectAppleSignIn> presenter()
    {
        return std::make_unique<VelmoraMacDirectAppleSignIn>(&window, testConfiguration(), &browser, &router, &scheduler);
    }

    static QString stateOf(const QUrl& page)
    {
        return QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    // The wait also ends when the attempt finishes early, so a failed start is reported by the
    // second assertion instead of running into the wait's own limit.
    void startAndWaitForBrowser(Running<AppleOutcome>& running, VelmoraMacDirectAppleSignIn& signIn, Cancellation* cancellation = nullptr)
    {
        running.start(signIn.authorize(cancellation));
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return !browser.opened.isEmpty() || running.done(); }));
        ASSERT_FALSE(running.done());
    }
};

// Follows the whole path, from the page through the sealed callback to the request at the identity
// service, and then checks that the attempt left neither a browser session nor a router handler
// behind.
TEST_F(AppleSignInTest, TheSealedCallbackSignsInWithTheTokenAndTheRawNonce)
{
    // Queued before the sign-in starts, so the answer is ready whenever the token is exchanged.
    identity.enqueue(ScriptedReply::json(200, R"({"localId":"apple-user","email":"a@privaterelay.example","idToken":"id",)"
                                              R"("refreshToken":"refresh"})"));
    auto signIn = presenter();
    Running<Expected<VelmoraAccountAuthentication, VelmoraAccountFailure>> running;
    running.start(signInWithApple(account_test::loopbackClient(identity), *signIn));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_TRUE(signIn->hasBrowserSession());

    const QUrl page = browser.opened.back();
    const QString state = stateOf(page);
    EXPECT_EQ(state.size(), 87);
    EXPECT_TRUE(router.deliver(callbackURL(completeCallback(state, sealForState(state, "apple.identity.jwt")))));
    auto& result = running.wait();
    ASSERT_TRUE(result.has_value()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->identity.userID, QStringLiteral("apple-user"));
    EXPECT_FALSE(signIn->hasBrowserSession());
    EXPECT_FALSE(router.hasHandlers());

    // The identity service gets the raw nonce whose digest Apple put into the token.
    const QUrlQuery postBody(QString::fromUtf8(bodyObject(identity.requests()[0]).at("postBody").as_string().c_str()));
    EXPECT_EQ(postBody.queryItemValue(QStringLiteral("id_token")), QStringLiteral("apple.identity.jwt"));
    EXPECT_EQ(postBody.queryItemValue(QStringLiteral("providerId")), QStringLiteral("apple.com"));
    const QString rawNonce = postBody.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
    // 43 characters is the unpadded base64url length of 32 bytes: 256 bits at 6 bits a character,
    // rounded up.
    EXPECT_EQ(rawNonce.size(), 43);
    // The page shows only the hexadecimal SHA-256 of the nonce's text. Hashing decoded bytes
    // instead of the text would give another digest and break the match.
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("nonce")), sha256Hex(rawNonce.toUtf8()));
}

TEST_F(AppleSignInTest, TheAuthorizationPageCarriesItsItemsInOrder)
{
    auto authorization = VelmoraMacDirectAppleAuthorization::make();
    ASSERT_TRUE(authorization.has_value());
    const auto url = VelmoraMacDirectAppleSignIn::authorizationURL(*authorization, testConfiguration());
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), QStringLiteral("https"));
    EXPECT_EQ(url->host(), QStringLiteral("appleid.apple.com"));
    EXPECT_EQ(url->path(), QStringLiteral("/auth/authorize"));
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("client_id"), QStringLiteral("app.velmora.relay.web")},
        {QStringLiteral("redirect_uri"), QStringLiteral("https://service.example.com/api/auth/macos/apple")},
        {QStringLiteral("response_type"), QStringLiteral("code id_token")},
        {QStringLiteral("response_mode"), QStringLiteral("form_post")},
        {QStringLiteral("scope"), QStringLiteral("email")},
        {QStringLiteral("nonce"), sha256Hex(authorization->nonce().reveal().toUtf8())},
        {QStringLiteral("state"), authorization->stateValue()},
    };
    // Comparing the whole list checks the order as well and fails on an item too many, which
    // looking up single names would not notice.
    EXPECT_EQ(QUrlQuery(*url).queryItems(QUrl::FullyDecoded), expected);
    // The decoded items hide how the space was written, so the encoded URL is checked separately
    // for %20.
    EXPECT_TRUE(url->toEncoded().contains("response_type=code%20id_token"));

    // Without a web service origin, or with one that is not https, no page address is made at all,
    // so an attempt has nothing to open.
    VelmoraAppleSignInConfiguration unset = testConfiguration();
    unset.webServiceOrigin.clear();
    EXPECT_FALSE(VelmoraMacDirectAppleSignIn::authorizationURL(*authorization, unset).has_value());
    VelmoraAppleSignInConfiguration plain = testConfiguration();
    plain.webServiceOrigin = QStringLiteral("http://service.example.com");
    EXPECT_FALSE(VelmoraMacDirectAppleSignIn::authorizationURL(*authorization, plain).has_value());
}

// Takes one good callback apart and puts it together again with a single thing wrong each time.
// The unchanged pieces are accepted at the end, which shows that the refusals come from the
// changes and not from a bad starting point.
TEST_F(AppleSignInTest, EveryCallbackThatIsNotExactlyOursIsRefused)
{
    auto authorization = VelmoraMacDirectAppleAuthorization::make();
    ASSERT_TRUE(authorization.has_value());
    const QString state = authorization->stateValue();
    const SealedAnswer good = sealForState(state, "apple.identity.jwt");
    const QString key = QString::fromLatin1(base64UrlEncode(good.serviceKeyX963));
    const QString box = QString::fromLatin1(base64UrlEncode(good.box));
    QString nonCanonicalKey = key;
    nonCanonicalKey.back() = nonCanonicalKey.back() == u'A' ? u'B' : u'A'; // 65 bytes: the last character has 4 spare bits
    QString otherState = state;
    // The second character holds the last two bits of the 0x04 prefix and the first four of X.
    // Both A and B leave the prefix intact, so the altered state still has 87 characters and
    // decodes; only comparing it with the attempt's own state can refuse it.
    otherState[1] = otherState[1] == u'A' ? u'B' : u'A';
    const QString query = QStringLiteral("?state=") + state + QStringLiteral("&key=") + key;
    const QString prefix = kScheme + QStringLiteral(":/complete");
    const VelmoraAccountFailure invalid = VelmoraAccountError::invalidResponse();
    // Only the exact cancelled callback counts as the user's choice. Any other defect is an
    // invalid response, so the table names the expected failure for each case.
    const VelmoraAccountFailure cancel = VelmoraAccountTransportError{TransportKind::cancelled};

    // One byte of the sealed box changed (flipped, so that it differs whatever it was).
    QByteArray tampered = good.box;
    // The nonce fills bytes 0 to 11, so index 14 is the third byte of the ciphertext. The text
    // stays valid base64url of the same length, and the tag has to catch the change.
    tampered[14] = char(tampered[14] ^ 0x7f);
    struct Case {
        const char* name;
        QString url;
        VelmoraAccountFailure expected;
    };
    // Two cases sit right at a limit. 27 bytes is one short of the 28 that nonce and tag need, so
    // not even an empty token fits. The point off the curve has the right length and the 0x04
    // prefix, so only a check of the point itself can refuse it.
    const std::vector<Case> cases = {
        {"items in another order", prefix + QStringLiteral("?key=") + key + QStringLiteral("&state=") + state + u'#' + box, invalid},
        {"cancelled with a fragment", prefix + QStringLiteral("?state=") + state + QStringLiteral("&error=cancelled#") + box, invalid},
        {"cancelled", prefix + QStringLiteral("?state=") + state + QStringLiteral("&error=cancelled"), cancel},
        {"other error", prefix + QStringLiteral("?state=") + state + QStringLiteral("&error=denied"), invalid},
        {"key of 88 characters", prefix + QStringLiteral("?state=") + state + QStringLiteral("&key=") + key + u'A' + u'#' + box, invalid},
        {"padded key", prefix + QStringLiteral("?state=") + state + QStringLiteral("&key=") + key + QStringLiteral("%3D#") + box, invalid},
        {"non-canonical key", prefix + QStringLiteral("?state=") + state + QStringLiteral("&key=") + nonCanonicalKey + u'#' + box, invalid},
        {"a host", kScheme + QStringLiteral("://complete/complete") + query + u'#' + box, invalid},
        {"an empty authority", kScheme + QStringLiteral(":///complete") + query + u'#' + box, invalid},
        {"another path", kScheme + QStringLiteral(":/done") + query + u'#' + box, invalid},
        {"another scheme", QStringLiteral("app.velmora.relay:/complete") + query + u'#' + box, invalid},
        {"no fragment", prefix + query, invalid},
        {"a third item", prefix + query + QStringLiteral("&x=1#") + box, invalid},
        {"another state", prefix + QStringLiteral("?state=") + otherState
                              + QStringLiteral("&key=") + key + u'#' + box, invalid},
        {"27-byte token", prefix + query + u'#' + QString::fromLatin1(base64UrlEncode(good.box.left(27))), invalid},
        {"tampered token", prefix + query + u'#' + QString::fromLatin1(base64UrlEncode(tampered)), invalid},
        {"a point off the curve", prefix + QStringLiteral("?state=") + state + QStringLiteral("&key=")
                                      + QString::fromLatin1(base64UrlEncode(QByteArray(1, '\x04') + QByteArray(64, '\x01'))) + u'#' + box, invalid},
    };
    for (const Case& c : cases) {
        // One authorization serves all the cases and the accepted callback after them, so a
        // refusal must not use it up.
        const auto result = VelmoraMacDirectAppleSignIn::identityToken(callbackURL(c.url), *authorization);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }

    // Sealed under another state as additional data, with an empty token, or not UTF-8.
    for (const SealedAnswer& wrong : {sealForState(state, "apple.identity.jwt", QStringLiteral("another-state")),
                                      sealForState(state, ""), sealForState(state, "\xff\xfe token")}) {
        // The URLs are well formed here. The first box fails on its tag; the other two open
        // correctly, so what they contain has to be checked after decryption.
        const auto result = VelmoraMacDirectAppleSignIn::identityToken(callbackURL(completeCallback(state, wrong)), *authorization);
        EXPECT_FALSE(result.has_value());
    }
    const auto accepted = VelmoraMacDirectAppleSignIn::identityToken(callbackURL(prefix + query + u'#' + box), *authorization);
    ASSERT_TRUE(accepted.has_value()) << accepted.error().localizedDescription().toStdString();
    EXPECT_EQ(*accepted, QStringLiteral("apple.identity.jwt"));
}

// "Zg" is the bits 011001 100000: the first eight give "f" and the last four are spare and zero.
// "Zh" sets a spare bit, so it would decode to the same byte from a second spelling and is
// refused.
TEST(AppleSignInBase64URL, OnlyTheCanonicalUnpaddedFormWithinTheLimitDecodes)
{
    struct Case {
        const char* text;
        // Counts the characters of the text, not the decoded bytes: "Zm9v" gives three bytes but
        // is refused with a limit of 3.
        qsizetype maxLength;
        std::optional<QByteArray> expected;
    };
    const std::vector<Case> cases = {
        {"Zm9v", 87, QByteArray("foo")},
        {"Zm8", 87, QByteArray("fo")},
        {"Zg", 87, QByteArray("f")},
        {"Zh", 87, std::nullopt},
        {"Zg==", 87, std::nullopt},
        {"Zm8=", 87, std::nullopt},
        {"Z", 87, std::nullopt},
        {"-_-_", 87, QByteArray("\xfb\xff\xbf")},
        {"+/+/", 87, std::nullopt},
        {"Zm9v Zm9v", 87, std::nullopt},
        {"Zm9v", 3, std::nullopt},
        {"", 87, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraMacDirectAppleSignIn::decodeBase64URL(QString::fromLatin1(c.text), c.maxLength), c.expected) << c.text;
}

TEST_F(AppleSignInTest, OnlyTheAttemptsOwnCallbackIsTakenAndOnlyOnce)
{
    // No attempt is running yet, so there is no handler to take even a URL with the right scheme
    // and path.
    EXPECT_FALSE(router.deliver(callbackURL(kScheme + QStringLiteral(":/complete?state=x&error=cancelled"))));

    auto signIn = presenter();
    Running<AppleOutcome> running;
    startAndWaitForBrowser(running, *signIn);
    const QString state = stateOf(browser.opened.back());
    const QString callback = completeCallback(state, sealForState(state, "token-1"));

    // Another scheme, another state and the right items in the wrong order are all left untaken,
    // and none of them may end the attempt that is waiting.
    EXPECT_FALSE(router.deliver(callbackURL(QStringLiteral("velmora:/complete?state=") + state)));
    EXPECT_FALSE(router.deliver(callbackURL(kScheme + QStringLiteral(":/complete?state=other&error=cancelled"))));
    EXPECT_FALSE(router.deliver(callbackURL(kScheme + QStringLiteral(":/complete?error=cancelled&state=") + state)));
    EXPECT_FALSE(running.done());

    EXPECT_TRUE(router.deliver(callbackURL(callback)));
    // The repeat comes before the result is awaited, so the first delivery alone must use up the
    // attempt's claim to its callback.
    EXPECT_FALSE(router.deliver(callbackURL(callback)));
    auto& result = running.wait();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->identityToken.reveal(), QStringLiteral("token-1"));
    // Replayed after the attempt: nobody takes it.
    EXPECT_FALSE(router.deliver(callbackURL(callback)));
}

// Each block makes its own presenter but shares the fixture's router, clock and scheduler, so
// anything one ending leaves behind shows up in the two checks at the bottom.
TEST_F(AppleSignInTest, CancelledTimedOutAndUnstartedAttemptsEnd)
{
    {
        SCOPED_TRACE("the web service reports the user's cancellation");
        auto signIn = presenter();
        Running<AppleOutcome> running;
        startAndWaitForBrowser(running, *signIn);
        EXPECT_TRUE(router.deliver(callbackURL(kScheme + QStringLiteral(":/complete?state=") + stateOf(browser.opened.back())
                                               + QStringLiteral("&error=cancelled"))));
        EXPECT_EQ(running.wait().error(), VelmoraAccountFailure(VelmoraAccountTransportError{TransportKind::cancelled}));
    }
    {
        SCOPED_TRACE("the cancellation fires");
        auto signIn = presenter();
        Cancellation cancellation;
        Running<AppleOutcome> running;
        startAndWaitForBrowser(running, *signIn, &cancellation);
        // Fires while the attempt waits for its callback. It has to give the same failure as a
        // cancellation reported by the web service.
        cancellation.cancel();
        EXPECT_EQ(running.wait().error(), VelmoraAccountFailure(VelmoraAccountTransportError{TransportKind::cancelled}));
        EXPECT_FALSE(signIn->hasBrowserSession());
    }
    {
        SCOPED_TRACE("the browser never comes back");
        auto signIn = presenter();
        Running<AppleOutcome> running;
        startAndWaitForBrowser(running, *signIn);
        const QString state = stateOf(browser.opened.back());
        // Enough to reach the attempt's time limit. A timeout is reported as an invalid response,
        // not as a cancellation.
        clock.advance(std::chrono::minutes(10));
        EXPECT_EQ(accountError(running.wait()), VelmoraAccountError::invalidResponse());
        // The callback is correctly sealed for the expired attempt, so it is refused only because
        // nobody listens for it any more.
        EXPECT_FALSE(router.deliver(callbackURL(completeCallback(state, sealForState(state, "late")))));
    }
    {
        SCOPED_TRACE("no browser starts");
        // Stays false for the rest of the test, so a block that needs a browser has to come before
        // this one.
        browser.starts = false;
        auto signIn = presenter();
        EXPECT_EQ(accountError(testing::await(signIn->authorize())), VelmoraAccountError::invalidResponse());
        EXPECT_FALSE(signIn->hasBrowserSession());
    }
    EXPECT_FALSE(router.hasHandlers());
    // A timeout still pending here would mean that an attempt ended without withdrawing its timer.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// The account session's side of the Apple button, as the start needs it.
class FakeSession final : public VelmoraAppleSignInHost {
public:
    bool busy = false;
    QString errorMessage;
    // The host receives a reference and owns nothing. The test reads through a recorded presenter
    // only while its flow is current; afterwards it uses just the count.
    QList<VelmoraMacDirectAppleSignIn*> presenters;
    QList<QWindow*> windows;
    // The sign-in runs until the test advances the clock by a second.
    ManualClock clock;
    ManualScheduler scheduler{clock};

    bool isBusy() const override { return busy; }
    void setErrorMessage(const QString& message) override { errorMessage = message; }
    QCoro::Task<void> signInWithApple(VelmoraMacDirectAppleSignIn& presenter) override
    {
        presenters.push_back(&presenter);
        windows.push_back(presenter.window());
        // Suspending here keeps the flow open after the start returns. Without it the first flow
        // would be over at once and the second start could not meet one in progress.
        co_await scheduler.sleep(std::chrono::seconds(1));
    }
};

// The current flow is reached through a static function, so the test checks that it is null at the
// beginning and lets its last flow finish too, leaving nothing for other tests.
TEST(AppleSignInStart, OneFlowAtATimeNeverForABusySessionAndNotWithoutAWindow)
{
    FakeSession session;
    ASSERT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);

    // No window exists yet, so the start sets an error message and never reaches the session's
    // sign-in.
    VelmoraMacDirectAppleSignIn::start(session);
    EXPECT_EQ(session.errorMessage, errorDescription(VelmoraAccountError::invalidResponse()));
    EXPECT_EQ(session.errorMessage, QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);
    EXPECT_TRUE(session.presenters.isEmpty());

    // The start is given no window and has to find the shown one itself; the pointer recorded by
    // the session confirms which one it took.
    QWindow window;
    window.show();
    session.errorMessage.clear();
    // A busy session is passed over silently, unlike a missing window: no sign-in and no message.
    session.busy = true;
    VelmoraMacDirectAppleSignIn::start(session);
    EXPECT_TRUE(session.presenters.isEmpty());
    EXPECT_TRUE(session.errorMessage.isEmpty());

    session.busy = false;
    VelmoraMacDirectAppleSignIn::start(session);
    // The first flow is still sleeping, so this second call must change nothing and the count
    // stays at one.
    VelmoraMacDirectAppleSignIn::start(session);
    ASSERT_EQ(session.presenters.size(), 1);
    EXPECT_EQ(session.windows[0], &window);
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), session.presenters[0]);
    // The fake session never calls `authorize`, so the presenter has opened no browser.
    EXPECT_FALSE(session.presenters[0]->hasBrowserSession());

    // Ends the sleep, and with it the flow. Only then is the current presenter released and
    // another start possible.
    session.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);
    VelmoraMacDirectAppleSignIn::start(session);
    EXPECT_EQ(session.presenters.size(), 2);
    session.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(VelmoraMacDirectAppleSignIn::current(), nullptr);
}

} // namespace
} // namespace velmora
