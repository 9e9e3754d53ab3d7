// Account errors and their texts, the answer check of the identity service, the request checks,
// the cloud configuration, and the account records with their JSON forms.
#include "VelmoraRelay/account/account_service_checks.h"
#include "VelmoraRelay/account/velmora_account_bridge_records.h"
#include "VelmoraRelay/account/velmora_account_client.h"
#include "VelmoraRelay/account/velmora_account_device.h"
#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account/velmora_account_records.h"
#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/json.h"

#include "support/coroutine_run.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace velmora;
using velmora::testing::await;
using Kind = VelmoraAccountError::Kind;

namespace {

// Puts a defaults store in a temporary directory in place of the standard one for the object's
// lifetime, so a test can set the app language without touching real settings. Keep the object
// alive while localized texts are read.
class LanguageChoice {
public:
    LanguageChoice() : store(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))))
    {
        DefaultsStore::overrideStandard(store);
    }
    // The override is withdrawn before the members go, so later tests are not left with a store
    // whose directory has been deleted.
    ~LanguageChoice() { DefaultsStore::overrideStandard(nullptr); }
    // The assertion returns from this function alone. A failed write marks the test as failed, but
    // the caller carries on with the language that was set before.
    void choose(const QString& code) { ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), code).has_value()); }

    // Must stay declared before the store: members are initialised in this order, and the store's
    // path is taken from the directory.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

// Pairs the kinds that have a fixed text with its English wording, which is also the key handed to
// localizedText. The service kind is absent because such an error carries its own message.
const std::vector<std::pair<Kind, QString>>& fixedTexts()
{
    static const std::vector<std::pair<Kind, QString>> texts = {
        {Kind::notConfigured, QStringLiteral("Account sign-in is not configured in this build.")},
        {Kind::invalidCredentials, QStringLiteral("The email or password is incorrect.")},
        {Kind::emailAlreadyInUse, QStringLiteral("An account already exists for that email address.")},
        {Kind::weakPassword, QStringLiteral("Use a password between 10 and 64 characters.")},
        {Kind::invalidResponse, QStringLiteral("Something went wrong. Please try again.")},
        {Kind::operationSuperseded,
         QStringLiteral("The account changed while this operation was running. Sign in to the affected account to retry.")},
    };
    return texts;
}

// The error checkResponse gives for a status and a body, as (kind, service message).
std::pair<Kind, QString> checked(std::optional<int> status, const QByteArray& body)
{
    const auto result = VelmoraAccountClient::checkResponse(status, body);
    // An accepted answer has no error to return, so it becomes a marker pair. The marker's text
    // keeps it apart from a real service error, which has the same kind.
    if (result)
        return {Kind::service, QStringLiteral("<accepted>")};
    return {result.error().kind, result.error().message};
}

} // namespace

TEST(AccountErrors, FixedTextsFollowTheChosenLanguageAtEveryCallAndServiceMessagesStandAsTheyAre)
{
    // Fixes the language for the whole test; each choose below must take effect on the next
    // errorDescription call, with no restart or cached text in between.
    LanguageChoice language;
    language.choose(QStringLiteral("en"));
    for (const auto& [kind, english] : fixedTexts())
        EXPECT_EQ(errorDescription(VelmoraAccountError::of(kind)), english);

    language.choose(QStringLiteral("ja"));
    for (const auto& [kind, english] : fixedTexts()) {
        const QString japanese = errorDescription(VelmoraAccountError::of(kind));
        EXPECT_EQ(japanese, localizedText(english, VelmoraLanguage::japanese));
        // The comparison above would also hold if the lookup handed back the English text, so this
        // one demands that a translation really exists for each entry.
        EXPECT_NE(japanese, english) << english.toStdString();
    }
    // A service message is never looked up, even when it is a key of the table.
    const QString key = fixedTexts().front().second;
    // The language is still Japanese here, so a lookup would have turned this key into its
    // translation and failed the check.
    EXPECT_EQ(errorDescription(VelmoraAccountError::service(key)), key);

    // An unknown stored code means the system language.
    language.choose(QStringLiteral("system"));
    // The expected text is taken from the running system and not written out, so the test holds
    // whatever language the machine uses.
    const QString system = errorDescription(VelmoraAccountError::invalidResponse());
    language.choose(QStringLiteral("klingon"));
    EXPECT_EQ(errorDescription(VelmoraAccountError::invalidResponse()), system);
}

TEST(AccountErrors, EqualityIsByKindAndForServiceErrorsByMessage)
{
    EXPECT_EQ(VelmoraAccountError::invalidResponse(), VelmoraAccountError::invalidResponse());
    EXPECT_NE(VelmoraAccountError::invalidResponse(), VelmoraAccountError::notConfigured());
    EXPECT_EQ(VelmoraAccountError::service(QStringLiteral("a")), VelmoraAccountError::service(QStringLiteral("a")));
    EXPECT_NE(VelmoraAccountError::service(QStringLiteral("a")), VelmoraAccountError::service(QStringLiteral("b")));
    // A fixed kind carries no message worth comparing.
    EXPECT_EQ((VelmoraAccountError{Kind::weakPassword, QStringLiteral("x")}), VelmoraAccountError::of(Kind::weakPassword));
}

// The status is judged first: 200 to 299 is accepted whatever the body holds, and no status at all
// gives invalidResponse. For the other statuses the body's error member decides, with a general
// text when it gives no known code.
TEST(AccountErrors, CheckResponseMapsFailedAnswers)
{
    // The fallback text, expected when the answer failed and its body is empty, malformed or names
    // a code that has no meaning here.
    const QString unavailable = QStringLiteral("The account service is unavailable. Please try again.");
    // Expected when the error member is a plain string, as in {"error":"quota"}, instead of an
    // object with a message. The string itself is not shown to the user.
    const QString bridge = QStringLiteral("Velmora couldn’t finish that. Try again.");
    struct Case {
        std::optional<int> status;
        QByteArray body;
        Kind kind;
        QString message;
    };
    // Must be the same text as the marker that checked() returns for an accepted answer.
    const QString accepted = QStringLiteral("<accepted>");
    // The code is the part before " : ", matched whole. "WEAK_PASSWORD : Password should be…"
    // gives WEAK_PASSWORD and so weakPassword. "EMAIL_EXISTS:" has no such separator, so the whole
    // string is the code and is unknown. " : EMAIL_EXISTS" has nothing before the separator, and "
    // EMAIL_EXISTS" is not trimmed; both end in the fallback text.
    const std::vector<Case> cases = {
        {200, "", Kind::service, accepted},
        {299, "not json", Kind::service, accepted},
        {std::nullopt, "", Kind::invalidResponse, {}},
        {199, "", Kind::service, unavailable},
        {300, R"({"error":{"message":"EMAIL_EXISTS"}})", Kind::emailAlreadyInUse, {}},
        {400, R"({"error":"quota"})", Kind::service, bridge},
        {400, R"({"error":{"message":"EMAIL_EXISTS"}})", Kind::emailAlreadyInUse, {}},
        {400, R"({"error":{"code":400}})", Kind::service, unavailable},
        {400, R"({"error":{"message":"INVALID_LOGIN_CREDENTIALS"}})", Kind::invalidCredentials, {}},
        {400, R"({"error":{"message":"EMAIL_NOT_FOUND"}})", Kind::invalidCredentials, {}},
        {400, R"({"error":{"message":"INVALID_PASSWORD"}})", Kind::invalidCredentials, {}},
        {400, R"({"error":{"message":"WEAK_PASSWORD"}})", Kind::weakPassword, {}},
        {400, R"({"error":{"message":"PASSWORD_DOES_NOT_MEET_REQUIREMENTS"}})", Kind::weakPassword, {}},
        {429, R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})", Kind::service,
         QStringLiteral("Too many attempts. Wait a moment and try again.")},
        // The service explains some codes after " : "; the code alone decides.
        {400, R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})", Kind::weakPassword, {}},
        {400, R"({"error":{"message":"PASSWORD_DOES_NOT_MEET_REQUIREMENTS : Missing password requirements: [x]"}})",
         Kind::weakPassword, {}},
        {400, R"({"error":{"message":"EMAIL_EXISTS : The email address is already in use."}})", Kind::emailAlreadyInUse, {}},
        {429, R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER : Try again later."}})", Kind::service,
         QStringLiteral("Too many attempts. Wait a moment and try again.")},
        {400, R"({"error":{"message":"INVALID_EMAIL"}})", Kind::invalidCredentials, {}},
        {400, R"({"error":{"message":"EMAIL_EXISTS:"}})", Kind::service, unavailable},
        {400, R"({"error":{"message":"EMAIL_EXISTS_ELSEWHERE"}})", Kind::service, unavailable},
        {400, R"({"error":{"message":" : EMAIL_EXISTS"}})", Kind::service, unavailable},
        {400, R"({"error":{"message":" EMAIL_EXISTS"}})", Kind::service, unavailable},
        // Sign-in refusals read as the sign-in having expired only for the calls that carry one.
        {400, R"({"error":{"message":"USER_DISABLED"}})", Kind::service, unavailable},
        {400, R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})", Kind::service, unavailable},
        {400, R"({"error":{"message":12}})", Kind::service, unavailable},
        {400, R"({"error":[1]})", Kind::service, unavailable},
        {400, R"(["error"])", Kind::service, unavailable},
        {500, "", Kind::service, unavailable},
        {502, "<html>bad gateway</html>", Kind::service, unavailable},
    };
    for (const Case& c : cases) {
        const auto [kind, message] = checked(c.status, c.body);
        EXPECT_EQ(kind, c.kind) << c.body.toStdString();
        // Fixed kinds must come with an empty message, written {} in the table. Qt compares a null
        // and an empty QString as equal, so either would pass.
        EXPECT_EQ(message, c.message) << c.body.toStdString();
    }
}

// An answer counts as a refused sign-in when it has a failure status and its error object holds
// one of the known codes. Some of these bodies give just the "unavailable" text in the table
// above, so checkResponse alone does not tell a caller that the sign-in is gone.
TEST(AccountErrors, OnlyARefusedTokenCountsAsARefusedSignIn)
{
    struct Case {
        std::optional<int> status;
        QByteArray body;
        bool refuses;
    };
    // The code is cut at " : " here too: "USER_DISABLED : The user account…" counts, while
    // "TOKEN_EXPIRED_SOON" is a different code and does not. The same TOKEN_EXPIRED body is
    // refused with 400 but not with 200 or without a status, and not when the error is a bare
    // string.
    const std::vector<Case> cases = {
        {400, R"({"error":{"message":"INVALID_REFRESH_TOKEN"}})", true},
        {400, R"({"error":{"message":"TOKEN_EXPIRED"}})", true},
        {400, R"({"error":{"message":"USER_NOT_FOUND"}})", true},
        {400, R"({"error":{"message":"USER_DISABLED : The user account has been disabled by an administrator."}})", true},
        {400, R"({"error":{"message":"INVALID_ID_TOKEN"}})", true},
        {400, R"({"error":{"message":"CREDENTIAL_TOO_OLD_LOGIN_AGAIN"}})", true},
        {403, R"({"error":{"message":"USER_DISABLED"}})", true},
        {200, R"({"error":{"message":"TOKEN_EXPIRED"}})", false},
        {std::nullopt, R"({"error":{"message":"TOKEN_EXPIRED"}})", false},
        {400, R"({"error":{"message":"INVALID_GRANT_TYPE"}})", false},
        {400, R"({"error":{"message":"TOKEN_EXPIRED_SOON"}})", false},
        {400, R"({"error":"TOKEN_EXPIRED"})", false},
        {400, R"({"error":{"message":"EMAIL_EXISTS"}})", false},
        {500, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraAccountClient::refusesSignIn(c.status, c.body), c.refuses) << c.body.toStdString();
    EXPECT_EQ(errorDescription(signInExpiredError()), QStringLiteral("Your sign-in expired. Sign in again."));
    // The expired sign-in has to stay recognisable once wrapped in a failure, and another account
    // error must not be taken for it.
    EXPECT_TRUE(VelmoraAccountFailure(signInExpiredError()).isSignInExpired());
    EXPECT_FALSE(VelmoraAccountFailure(VelmoraAccountError::invalidResponse()).isSignInExpired());
}

// The address must be https with a host and nothing more than an optional port and a single
// closing slash. User names, paths, queries and fragments are refused, even an empty query or
// fragment as in "/?" and "/#".
TEST(AccountServiceChecks, BridgeBaseURLMustBeAPlainHttpsOrigin)
{
    struct Case {
        const char* url;
        // No value means that the address must be refused.
        std::optional<QString> normalized;
    };
    const std::vector<Case> cases = {
        {"https://Bridge.Example.COM:443/", QStringLiteral("https://bridge.example.com")},
        {"https://bridge.example.com:8443", QStringLiteral("https://bridge.example.com:8443")},
        {"https://bridge.example.com", QStringLiteral("https://bridge.example.com")},
        {"https://bridge.example.com/api", std::nullopt},
        {"https://bridge.example.com/api/", std::nullopt},
        {"http://bridge.example.com", std::nullopt},
        {"https://me@bridge.example.com", std::nullopt},
        {"https://me:pw@bridge.example.com", std::nullopt},
        {"https://bridge.example.com/?a=1", std::nullopt},
        {"https://bridge.example.com/?", std::nullopt},
        {"https://bridge.example.com/#", std::nullopt},
        {"https://bridge.example.com#top", std::nullopt},
        {"https:///", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = normalizedAccountServiceURL(QUrl(QString::fromLatin1(c.url)));
        if (c.normalized) {
            // Stops the test before the result is dereferenced on the next line; an expectation
            // would let it run on into an empty result.
            ASSERT_TRUE(result.has_value()) << c.url;
            EXPECT_EQ(*result, *c.normalized) << c.url;
        } else {
            ASSERT_FALSE(result.has_value()) << c.url;
            // A malformed address gives the same error as a missing configuration, so callers have
            // one case to handle.
            EXPECT_EQ(result.error(), VelmoraAccountError::notConfigured()) << c.url;
        }
    }
}

// An identifier has 16 to 128 characters, all of them ASCII letters, digits, hyphens or
// underscores. The rows with 15, 16, 128 and 129 characters mark both ends.
TEST(AccountServiceChecks, RequestIdentifiersAreShortAsciiTokens)
{
    // The rows with a dot, a space, an accented letter or slashes are all long enough, so it is
    // the character that gets them refused. The path "../../../../v1/account" has 22 characters,
    // for example. A UUID without braces has 36 and passes with its hyphens.
    const std::vector<std::pair<QString, bool>> cases = {
        {QString(15, u'a'), false},
        {QString(16, u'a'), true},
        {QString(128, u'Z'), true},
        {QString(129, u'a'), false},
        {QStringLiteral("0123456789-abc_DEF"), true},
        {QUuid::createUuid().toString(QUuid::WithoutBraces), true},
        {QStringLiteral("0123456789.abcdef"), false},
        {QStringLiteral("0123456789 abcdef"), false},
        {QStringLiteral("0123456789abcdefé"), false},
        {QStringLiteral("../../../../v1/account"), false},
        {QString(), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidAccountIdentifier(text), valid) << text.toStdString();
    // Empty text holds no wrong character, so this check alone would let it through;
    // isValidAccountIdentifier refuses it in the table above, which takes the length rule as well.
    EXPECT_FALSE(containsNonIdentifierCharacter(QString()));
}

TEST(AccountServiceChecks, PathsAreAppendedAfterOneSlash)
{
    // A base with and without its closing slash must give the same address, with neither a doubled
    // nor a missing slash before the path.
    for (const char* base : {"https://bridge.example.com", "https://bridge.example.com/"})
        EXPECT_EQ(appendingPathComponent(QUrl(QString::fromLatin1(base)), u"v1/account/devices"),
                  QUrl(QStringLiteral("https://bridge.example.com/v1/account/devices")));
}

TEST(FirebaseConfiguration, NothingIsBuiltInAndTheBridgeURLPrefersQAThenTheDefaultsThenTheSettingsFile)
{
    // With nothing configured there is no bridge and no project: sign-in is not configured.
    const VelmoraFirebaseConfiguration none = VelmoraFirebaseConfiguration::builtIn(std::nullopt, {}, std::nullopt);
    EXPECT_TRUE(none.bridgeURL.isEmpty());
    EXPECT_FALSE(none.isConfigured());
    // Reading the error is valid because validation fails here: there is neither a key nor a
    // project.
    EXPECT_EQ(none.validate().error().kind, VelmoraAccountError::Kind::notConfigured);
    // The public REST endpoints of the services are https.
    EXPECT_EQ(none.identityEndpoint.scheme(), QStringLiteral("https"));
    EXPECT_EQ(none.tokenEndpoint.scheme(), QStringLiteral("https"));
    EXPECT_EQ(none.documentStoreEndpoint.scheme(), QStringLiteral("https"));

    VelmoraCloudSettings settings;
    settings.bridgeURL = QStringLiteral("https://Info.example.com/");
    VelmoraQAConfiguration qa;
    qa.endpoint = QUrl(QStringLiteral("https://qa.example.com"));
    // All three sources are given and differ in host, so the result shows which one wins. The
    // following checks take away the winner one at a time: first the QA endpoint, then the stored
    // value.
    EXPECT_EQ(VelmoraFirebaseConfiguration::builtIn(qa, settings, QStringLiteral("https://stored.example.com")).bridgeURL,
              qa.endpoint);
    EXPECT_EQ(VelmoraFirebaseConfiguration::builtIn(std::nullopt, settings, QStringLiteral("https://stored.example.com")).bridgeURL,
              QUrl(QStringLiteral("https://stored.example.com")));
    // The settings file's value as written, not normalised.
    EXPECT_EQ(VelmoraFirebaseConfiguration::builtIn(std::nullopt, settings, std::nullopt).bridgeURL,
              QUrl(QStringLiteral("https://Info.example.com/")));
    // A stored value that is not a plain https address is passed over and the settings file's
    // address is used, so a bad stored value does not switch sign-in off. The same text in the
    // settings file has nothing behind it and leaves the bridge address empty.
    for (const char* refused : {"http://info.example.com", "https://info.example.com?x=1", "ftp://info.example.com", "not a url"}) {
        EXPECT_EQ(VelmoraFirebaseConfiguration::builtIn(std::nullopt, settings, QString::fromLatin1(refused)).bridgeURL,
                  QUrl(QStringLiteral("https://Info.example.com/")))
            << refused;
        // A separate object, because the valid settings are needed again in the next round and
        // further down.
        VelmoraCloudSettings refusing;
        refusing.bridgeURL = QString::fromLatin1(refused);
        EXPECT_TRUE(VelmoraFirebaseConfiguration::builtIn(std::nullopt, refusing, std::nullopt).bridgeURL.isEmpty()) << refused;
    }

    // The settings name the project, its key and domain; the emulator's endpoints pass on.
    settings.apiKey = QStringLiteral("AIza-key");
    settings.projectID = QStringLiteral("demo-test");
    settings.authDomain = QStringLiteral("demo-test.example.com");
    // Both emulator endpoints are plain http with a path, which the bridge address may not be;
    // they must come through exactly as given.
    settings.identityEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com"));
    settings.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9099/securetoken.googleapis.com"));
    settings.usesIdentityEmulator = true;
    const VelmoraFirebaseConfiguration configured = VelmoraFirebaseConfiguration::builtIn(std::nullopt, settings, std::nullopt);
    EXPECT_TRUE(configured.isConfigured());
    EXPECT_EQ(configured.apiKey, QStringLiteral("AIza-key"));
    EXPECT_EQ(configured.projectID, QStringLiteral("demo-test"));
    EXPECT_EQ(configured.authDomain, QStringLiteral("demo-test.example.com"));
    EXPECT_EQ(configured.identityEndpoint, *settings.identityEndpoint);
    EXPECT_EQ(configured.tokenEndpoint, *settings.tokenEndpoint);
    EXPECT_TRUE(configured.usesIdentityEmulator);
}

// A key and a project are both required, and a placeholder that was not replaced counts as no key.
TEST(FirebaseConfiguration, ValidationRefusesAMissingOrPlaceholderKeyAndAMissingProject)
{
    const QString key39 = QString(39, u'k');
    struct Case {
        QString apiKey;
        QString project;
        bool valid;
    };
    // The fourth row is the near miss: its key starts with one underscore and has 41 characters,
    // yet it is valid. So neither a single leading underscore nor a length other than 39 makes a
    // key a placeholder.
    const std::vector<Case> cases = {
        {key39, QStringLiteral("demo-test"), true},
        {QString(), QStringLiteral("demo-test"), false},
        {QStringLiteral("__VELMORA_FIREBASE_API_KEY__"), QStringLiteral("demo-test"), false},
        {QStringLiteral("_k") + key39, QStringLiteral("demo-test"), true},
        {key39, QString(), false},
    };
    for (const Case& c : cases) {
        // The other fields keep their defaults, so the outcome of each row hangs on the key and
        // the project.
        VelmoraFirebaseConfiguration configuration;
        configuration.apiKey = c.apiKey;
        configuration.projectID = c.project;
        const auto result = configuration.validate();
        EXPECT_EQ(result.has_value(), c.valid) << c.apiKey.toStdString();
        if (!result) {
            EXPECT_EQ(result.error(), VelmoraAccountError::notConfigured());
        }
    }
}

// Covers both ways a record gets into text: the standard stream, which the test framework also
// uses for failure messages, and Qt's debug stream. A new field that holds a token must stay out
// of both.
TEST(AccountRecords, AuthenticationNeverShowsItsTokens)
{
    VelmoraAccountAuthentication authentication;
    authentication.identity = {QStringLiteral("user-1"), QStringLiteral("a@example.com")};
    // Both token texts contain the word "secret", so one search below finds a leak of either.
    authentication.idToken = RedactedString(QStringLiteral("id-token-secret"));
    authentication.refreshToken = RedactedString(QStringLiteral("refresh-token-secret"));
    std::ostringstream stream;
    stream << authentication;
    EXPECT_EQ(stream.str(), "VelmoraAccountAuthentication(<redacted>)");
    QString debugText;
    // The debug stream is a temporary. It has written everything into the string by the end of
    // this statement, so the string can be read on the next line.
    QDebug(&debugText) << authentication;
    EXPECT_FALSE(debugText.contains(QStringLiteral("secret")));
    EXPECT_TRUE(debugText.contains(QStringLiteral("<redacted>")));
}

// A context belongs to one user and one number, so the same user with number 2 is not the context
// with number 1. Work begun under the earlier context can thereby be told from work under the
// later one.
TEST(AccountRecords, ContextsCompareEveryField)
{
    const std::uint64_t before = 1;
    const std::uint64_t after = 2;
    const VelmoraAccountOperationContext first{QStringLiteral("user-1"), before};
    const VelmoraAccountOperationContext second{QStringLiteral("user-1"), after};
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma inside them would split the macro's argument.
    EXPECT_EQ(first, (VelmoraAccountOperationContext{QStringLiteral("user-1"), before}));
    EXPECT_NE(first, second);
    EXPECT_NE(first, (VelmoraAccountOperationContext{QStringLiteral("user-2"), before}));
    const QString tenant(64, u'a');
    EXPECT_EQ((VelmoraVerifiedRelayContext{first, tenant}), (VelmoraVerifiedRelayContext{first, tenant}));
    // The nested context takes part in the comparison: the tenant is the same on both sides and
    // the number alone differs.
    EXPECT_NE((VelmoraVerifiedRelayContext{first, tenant}), (VelmoraVerifiedRelayContext{second, tenant}));
    EXPECT_NE((VelmoraVerifiedRelayContext{first, tenant}), (VelmoraVerifiedRelayContext{first, QString(64, u'b')}));
    EXPECT_NE((VelmoraAccountIdentity{QStringLiteral("u"), QStringLiteral("a@x")}),
              (VelmoraAccountIdentity{QStringLiteral("u"), QStringLiteral("b@x")}));
}

// Saving again replaces the stored token, so one item remains after two saves. An empty string
// stands for "no token", both before the first save and after removal.
TEST(AccountRecords, TokenStoreKeepsOneRefreshTokenInTheKeychain)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    const VelmoraAccountTokenStore tokens = VelmoraAccountTokenStore::keychain(keychain);
    EXPECT_EQ(await(tokens.loadRefreshToken()), QString());
    await(tokens.saveRefreshToken(QStringLiteral("first+token")));
    await(tokens.saveRefreshToken(QStringLiteral("second+token")));
    EXPECT_EQ(await(tokens.loadRefreshToken()), QStringLiteral("second+token"));
    EXPECT_EQ(keychain->itemCount(), 1);
    await(tokens.removeRefreshToken());
    EXPECT_EQ(await(tokens.loadRefreshToken()), QString());
    // Removal must delete the item itself; storing an empty token would read back the same but
    // leave an entry behind.
    EXPECT_EQ(keychain->itemCount(), 0);

    // A keychain that fails gives the empty token rather than an error.
    keychain->setFailure(PlatformError{QStringLiteral("locked"), 1});
    // The save reports nothing to the caller although the keychain refuses it. The token is then
    // simply absent at the next load.
    await(tokens.saveRefreshToken(QStringLiteral("lost")));
    EXPECT_EQ(await(tokens.loadRefreshToken()), QString());
}

// Decoding and acceptance are separate steps. Decoding needs both keys with the right types and
// ignores unknown ones. Acceptance then needs dataDeleted to be true and at most 128 tenant ids,
// each of 64 lower-case hexadecimal digits and none repeated; an empty list is fine.
TEST(AccountRecords, DeletionReceiptDecodingAndAcceptance)
{
    const auto decode = [](const char* text) { return json::decodeJson<VelmoraAccountDeletionReceipt>(QByteArray(text)); };
    EXPECT_FALSE(decode(R"({"dataDeleted":true})").has_value());
    EXPECT_FALSE(decode(R"({"retiredTenantIDs":[]})").has_value());
    EXPECT_FALSE(decode(R"({"dataDeleted":"yes","retiredTenantIDs":[]})").has_value());
    const auto empty = decode(R"({"dataDeleted":true,"retiredTenantIDs":[],"extra":1})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->retiredTenantIDs.isEmpty());
    EXPECT_TRUE(empty->isAcceptable());

    const QString tenant(64, u'a');
    const auto receipt = [](bool deleted, QStringList tenants) { return VelmoraAccountDeletionReceipt{deleted, tenants}; };
    QStringList many;
    // Writes each number in hexadecimal, padded with zeros to 64 digits: 10 becomes 63 zeros and
    // "a", 128 becomes 62 zeros and "80". All 129 ids are well formed and distinct, so the count
    // alone can decide in the two checks that follow.
    for (int i = 0; i < 129; ++i)
        many << QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    EXPECT_TRUE(receipt(true, many.mid(0, 128)).isAcceptable());
    EXPECT_FALSE(receipt(true, many).isAcceptable());
    EXPECT_FALSE(receipt(false, {}).isAcceptable());
    EXPECT_FALSE(receipt(true, {QString(63, u'a')}).isAcceptable());
    // The length is right at 64, so the single capital letter is what gets this id refused.
    EXPECT_FALSE(receipt(true, {QString(63, u'a') + u'A'}).isAcceptable());
    // The repeated id is not next to its twin, so comparing neighbours would miss it. The next
    // line accepts the same two ids without the repeat.
    EXPECT_FALSE(receipt(true, {tenant, QString(64, u'b'), tenant}).isAcceptable());
    EXPECT_TRUE(receipt(true, {tenant, QString(64, u'b')}).isAcceptable());
}

TEST(AccountRecords, DeviceAndRelayRowsKeepOptionalKeysOut)
{
    // Kept apart from the device text so that exactly these bytes can be cut out again below.
    const QByteArray binding =
        R"({"sessionID":"s","generation":1,"memberID":"m","memberGeneration":2,"ownerAccountID":"o",)"
        R"("relayTenantID":"t","endpointID":"e","profile":"publisher","environment":"production"})";
    const QByteArray device = R"({"deviceId":"d","kind":"mac","displayName":"Desk","status":"active",)"
                              R"("appVersion":"1.0","osVersion":"Debian 12","createdAtEpochSeconds":10,)"
                              R"("lastSeenAtEpochSeconds":20,"unknown":true,"binding":)"
                              + binding + "}";
    // The device carries an unknown key, which must not stop the decoding.
    const auto decoded = json::decodeJson<VelmoraAccountDevice>(device);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    EXPECT_FALSE(decoded->revokedAtEpochSeconds.has_value());
    const QByteArray written = json::encodeJson(*decoded).value();
    // Optional fields without a value are left out of the written form altogether, so a reader
    // finds no key with null in it.
    EXPECT_FALSE(written.contains("revokedAtEpochSeconds"));
    EXPECT_FALSE(written.contains("parentDeviceId"));
    EXPECT_EQ(json::decodeJson<VelmoraAccountDevice>(written).value(), *decoded);

    QByteArray withoutBinding = device;
    // Takes the binding out together with the comma before it, so the remainder is still valid
    // JSON. What fails the decoding is then the missing key, not broken syntax.
    withoutBinding.replace(R"(,"binding":)" + binding, "");
    EXPECT_FALSE(json::decodeJson<VelmoraAccountDevice>(withoutBinding).has_value());

    const auto relay = json::decodeJson<VelmoraOwnedRelay>(R"({"relayTenantId":"t","status":"active","available":false,"macDeviceId":"m"})");
    ASSERT_TRUE(relay.has_value());
    EXPECT_EQ(relay->macDeviceId, QStringLiteral("m"));
    EXPECT_FALSE(relay->publisherPlatform.has_value());
    // Differs from the row above in the absent "available" key, which is required, and in the
    // optional device id.
    EXPECT_FALSE(json::decodeJson<VelmoraOwnedRelay>(R"({"relayTenantId":"t","status":"active"})").has_value());
}

namespace {

// Builds a row that is active and available unless told otherwise. For the optional arguments, no
// value means that the row lacks the field, while QString() means a field that is present but
// empty; the two lead to different results below.
VelmoraOwnedRelay relayRow(const char* tenant, std::optional<QString> platform, std::optional<QString> mac,
                           std::optional<QString> publisher, bool available = true, const char* status = "active")
{
    VelmoraOwnedRelay row;
    row.relayTenantId = QString::fromLatin1(tenant);
    row.status = QString::fromLatin1(status);
    row.publisherPlatform = std::move(platform);
    row.macDeviceId = std::move(mac);
    row.publisherDeviceId = std::move(publisher);
    row.available = available;
    return row;
}

} // namespace

TEST(AccountRecords, ARelayRowNamesItsPlatformAndItsPublishingDevice)
{
    // The platform names "Windows PC" and "Computer" are localized, so the English names in the
    // table need the language fixed first.
    LanguageChoice language;
    language.choose(QStringLiteral("en"));
    using Platform = VelmoraRelayPlatform;
    const QString mac = QStringLiteral("mac-device");
    const QString pub = QStringLiteral("publisher-device");
    struct Case {
        const char* name;
        VelmoraOwnedRelay row;
        std::optional<Platform> platform;
        const char* platformName;
        std::optional<QString> publisher;
        bool usable;
    };
    // Without a platform, a mac device id implies a mac; a platform text is matched by exact case.
    // A mac row without a publisher falls back to its mac device, but a publisher that is present
    // and empty is kept as it is and makes the row unusable. A windows row has no such fallback. A
    // row is usable when it has a known platform, a non-empty publisher and the exact status
    // "active".
    const std::vector<Case> cases = {
        {"implied mac", relayRow("t", std::nullopt, mac, std::nullopt), Platform::mac, "Mac", mac, true},
        {"implied mac ignores a publisher", relayRow("t", std::nullopt, mac, pub), Platform::mac, "Mac", pub, true},
        {"nothing named", relayRow("t", std::nullopt, std::nullopt, pub), std::nullopt, "Computer", std::nullopt, false},
        {"mac with both", relayRow("t", QStringLiteral("mac"), mac, pub), Platform::mac, "Mac", pub, true},
        {"mac without a publisher", relayRow("t", QStringLiteral("mac"), mac, std::nullopt), Platform::mac, "Mac", mac, true},
        {"mac with an empty publisher", relayRow("t", QStringLiteral("mac"), mac, QString()), Platform::mac, "Mac", QString(), false},
        {"mac naming no device", relayRow("t", QStringLiteral("mac"), std::nullopt, std::nullopt), Platform::mac, "Mac", std::nullopt, false},
        {"windows", relayRow("t", QStringLiteral("windows"), std::nullopt, pub), Platform::windows, "Windows PC", pub, true},
        {"windows with only a mac", relayRow("t", QStringLiteral("windows"), mac, std::nullopt), Platform::windows, "Windows PC", std::nullopt, false},
        {"upper-case mac", relayRow("t", QStringLiteral("Mac"), mac, pub), std::nullopt, "Computer", std::nullopt, false},
        {"upper-case windows", relayRow("t", QStringLiteral("WINDOWS"), mac, pub), std::nullopt, "Computer", std::nullopt, false},
        {"linux", relayRow("t", QStringLiteral("linux"), mac, pub), std::nullopt, "Computer", std::nullopt, false},
        {"inactive", relayRow("t", QStringLiteral("mac"), mac, pub, true, "revoked"), Platform::mac, "Mac", pub, false},
        {"almost active", relayRow("t", QStringLiteral("mac"), mac, pub, true, "Active"), Platform::mac, "Mac", pub, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.row.platform(), c.platform);
        EXPECT_EQ(c.row.platformName(), QString::fromLatin1(c.platformName));
        EXPECT_EQ(c.row.effectivePublisherDeviceID(), c.publisher);
        EXPECT_EQ(c.row.isUsable(), c.usable);
    }

    // "Mac" is a name; the other two are looked up in the chosen language.
    language.choose(QStringLiteral("ja"));
    EXPECT_EQ(relayRow("t", QStringLiteral("mac"), mac, pub).platformName(), QStringLiteral("Mac"));
    for (const char* platform : {"windows", "linux"}) {
        const QString english = QString::fromLatin1(std::string_view(platform) == "windows" ? "Windows PC" : "Computer");
        const QString shown = relayRow("t", QString::fromLatin1(platform), mac, pub).platformName();
        EXPECT_EQ(shown, localizedText(english, VelmoraLanguage::japanese));
        // A difference from English is demanded for "Computer" alone; for "Windows PC" the lookup
        // is compared, but the result may read the same in both languages.
        if (english == u"Computer") {
            EXPECT_NE(shown, english);
        }
    }
}

// A selected relay wins if it is usable, even when it is unavailable. Otherwise the choice falls
// on the single usable mac, or, among several, on the single one that is available. If that leaves
// no clear answer there is no relay, and a windows relay is used by selection alone.
TEST(AccountRecords, AReceivingDeviceUsesTheSelectedUsableRelayOrTheOneMacThatIsClear)
{
    const QString mac = QStringLiteral("mac-device");
    const QString pub = QStringLiteral("publisher-device");
    const VelmoraOwnedRelay macA = relayRow("a", QStringLiteral("mac"), mac, pub, true);
    // A mac by implication, since it names a device but no platform. It is usable although
    // unavailable: availability does not enter into isUsable and matters just for choosing between
    // several macs.
    const VelmoraOwnedRelay macB = relayRow("b", std::nullopt, mac, std::nullopt, false);
    const VelmoraOwnedRelay macC = relayRow("c", QStringLiteral("mac"), std::nullopt, pub, true);
    const VelmoraOwnedRelay windows = relayRow("w", QStringLiteral("windows"), std::nullopt, pub, true);
    const VelmoraOwnedRelay inactive = relayRow("i", QStringLiteral("mac"), mac, pub, true, "revoked");
    const VelmoraOwnedRelay emptyPublisher = relayRow("e", QStringLiteral("mac"), mac, QString(), true);
    // Fully filled in, but its platform is not a known one, so it is unusable and even a selection
    // cannot bring it in.
    const VelmoraOwnedRelay other = relayRow("o", QStringLiteral("linux"), mac, pub, true);
    struct Case {
        const char* name;
        QList<VelmoraOwnedRelay> relays;
        std::optional<QString> selected;
        std::optional<QString> preferred;
    };
    // With macB and macA both are usable macs and macA alone is available, so "a" is chosen. With
    // macA and macC both are available and nothing is chosen, as taking either would be a guess.
    // When the inactive "i" is selected, the selection is dropped and macB is the one usable mac
    // left, so "b" is chosen even though it is unavailable.
    const std::vector<Case> cases = {
        {"nothing listed", {}, std::nullopt, std::nullopt},
        {"the one mac", {windows, macB}, std::nullopt, QStringLiteral("b")},
        {"one mac, even unavailable", {macB}, std::nullopt, QStringLiteral("b")},
        {"two macs, one available", {macB, macA}, std::nullopt, QStringLiteral("a")},
        {"two macs, both available", {macA, macC}, std::nullopt, std::nullopt},
        {"two macs, none available", {macB, relayRow("d", std::nullopt, mac, std::nullopt, false)}, std::nullopt, std::nullopt},
        {"windows only by selection", {windows}, std::nullopt, std::nullopt},
        {"selected windows", {macA, windows}, QStringLiteral("w"), QStringLiteral("w")},
        {"selected unavailable mac", {macA, macB}, QStringLiteral("b"), QStringLiteral("b")},
        {"selected inactive falls back", {inactive, macB}, QStringLiteral("i"), QStringLiteral("b")},
        {"selected empty publisher falls back", {emptyPublisher, macA}, QStringLiteral("e"), QStringLiteral("a")},
        {"selected without platform, never", {other}, QStringLiteral("o"), std::nullopt},
        {"selected unknown tenant", {macA}, QStringLiteral("zzz"), QStringLiteral("a")},
        {"unusable rows are not counted", {inactive, emptyPublisher, other, macA}, std::nullopt, QStringLiteral("a")},
        {"first usable row of a repeated tenant", {relayRow("a", QStringLiteral("mac"), mac, QString()), macA},
         QStringLiteral("a"), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<VelmoraOwnedRelay> chosen = VelmoraOwnedRelay::preferredRelay(c.relays, c.selected);
        // Ends the test on a mismatch, because the block below dereferences the expected value as
        // soon as a relay was chosen.
        ASSERT_EQ(chosen.has_value(), c.preferred.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->relayTenantId, *c.preferred);
            // In the row with a repeated tenant both relays are called "a", so the id cannot tell
            // them apart. This check shows that the one with the empty publisher was passed over.
            EXPECT_TRUE(chosen->isUsable());
        }
    }
}
