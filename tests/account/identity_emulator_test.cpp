// The identity REST client against the identity service's own emulator: sign-up, sign-in and its
// failures, token refresh, password reset, federated sign-in and account deletion. The bridge side
// of the deletion is the loopback HTTPS server.
#include "account_test_support.h"
#include "support/identity_emulator.h"

#include "VelmoraRelay/platform/json.h"

#include <QDateTime>
#include <QUrlQuery>

#include <functional>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;

namespace {

// GoogleTest builds a new fixture for each test, so the bridge and the client start fresh. The
// emulator comes from shared() and may hold accounts from an earlier test, which is why SetUp
// clears them. The client talks to both: account data deletion goes to the bridge, identity calls
// go to the emulator.
class IdentityEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        emulator = IdentityEmulator::shared(&whyNot);
        // GTEST_SKIP returns from SetUp and the test body does not run, so the null pointer is not
        // dereferenced here or in a test.
        if (!emulator)
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_TRUE(emulator->clearAccounts());
        ASSERT_TRUE(bridge.isListening()) << bridge.errorString().toStdString();
        client = emulatorClient(bridge, *emulator);
    }

    // A refusal is recorded with ADD_FAILURE and an empty authentication is returned, because the
    // ASSERT macros cannot be used in a function that returns a value. The calling test is marked
    // as failed but runs on with empty tokens.
    VelmoraAccountAuthentication signUp(const QString& email, const QString& password)
    {
        const auto result = await(client.signUp(email, password));
        if (!result) {
            ADD_FAILURE() << result.error().localizedDescription().toStdString();
            return {};
        }
        return *result;
    }

    // The identity service's code in the emulator's answer to a request made without the client.
    QString identityCode(const QByteArray& method, const QString& path, const QByteArray& body,
                         const QByteArray& contentType = "application/json") const
    {
        // The status check does not end the function. An unexpected success prints the answer, and
        // an answer in which no code is found gives "<no code>", which matches none of the
        // expected codes.
        const auto [status, answer] = emulator->requestAsClient(method, path, body, contentType);
        EXPECT_GE(status, 400) << answer.toStdString();
        return VelmoraAccountClient::identityErrorCode(answer).value_or(QStringLiteral("<no code>"));
    }

    // The code of the first refusal in the two steps of a refresh: the token exchange, then the
    // lookup of its identity token.
    QString refreshCode(const QString& refreshToken) const
    {
        // The token goes into a form body, where a raw "+", "&" or "=" would change the fields, so
        // it is percent-encoded first.
        const QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
        const auto [status, answer] = emulator->requestAsClient(
            "POST", QStringLiteral("/securetoken.googleapis.com/v1/token?key=k"), form, "application/x-www-form-urlencoded");
        // A refusal of the exchange ends here, and the lookup is not tried. The cases that use
        // this helper therefore do not say which of the two steps refused.
        if (status >= 400)
            return VelmoraAccountClient::identityErrorCode(answer).value_or(QStringLiteral("<no code>"));
        const auto token = json::parse(answer);
        // This check guards the at() call below, which throws on a missing key. The marker text
        // equals no expected code, so the case fails with a readable value.
        if (!token || !token->is_object() || !token->as_object().contains("id_token"))
            return QStringLiteral("<no token>");
        boost::json::object lookup;
        lookup["idToken"] = token->as_object().at("id_token");
        return identityCode("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k"),
                            json::write(lookup).value());
    }

    // Taken from shared() and not deleted by the fixture. It stays null when the test is skipped.
    IdentityEmulator* emulator = nullptr;
    // Declared before the client, so it is destroyed after it.
    LoopbackHttpsServer bridge;
    VelmoraAccountClient client;
};

} // namespace

TEST_F(IdentityEmulatorTest, SignUpThenSignInWithAPasswordThatNeedsEncoding)
{
    // The plus, ampersand, equals sign, space and quotes each mean something in a form, a URL or
    // JSON. The sign-in below has to present the same password that the sign-up stored.
    const QString password = QStringLiteral("pa+ss&word=1 \"q\"");
    const VelmoraAccountAuthentication created = signUp(QStringLiteral("ada@example.com"), password);
    EXPECT_FALSE(created.identity.userID.isEmpty());
    EXPECT_EQ(created.identity.email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(created.idToken.isEmpty());
    EXPECT_FALSE(created.refreshToken.isEmpty());

    const auto signedIn = await(client.signIn(QStringLiteral("ada@example.com"), password));
    ASSERT_TRUE(signedIn.has_value()) << signedIn.error().localizedDescription().toStdString();
    EXPECT_EQ(signedIn->identity, created.identity);
    EXPECT_FALSE(signedIn->isNewUser);
}

TEST_F(IdentityEmulatorTest, SignInAndSignUpFailuresBecomeAccountErrors)
{
    // The returned authentication is not needed. The account just has to exist, so that the wrong
    // password and the second sign-up meet a taken address.
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("wrong-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    // An unknown address gives the same error as a wrong password, so the error does not tell
    // whether the address has an account.
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("nobody@example.com"), QStringLiteral("any-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("ada@example.com"), QStringLiteral("another-password")))),
              VelmoraAccountError::of(Kind::emailAlreadyInUse));
    // The service explains a weak password after its code ("WEAK_PASSWORD : Password should be at
    // least 6 characters"): the code decides.
    EXPECT_EQ(identityCode("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"),
                           R"({"email":"bob@example.com","password":"12345","returnSecureToken":true})"),
              QStringLiteral("WEAK_PASSWORD"));
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("bob@example.com"), QStringLiteral("12345")))),
              VelmoraAccountError::of(Kind::weakPassword));
    EXPECT_EQ(identityCode("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k"),
                           R"({"email":"not-an-address","password":"long-enough-1","returnSecureToken":true})"),
              QStringLiteral("INVALID_EMAIL"));
    // The service's INVALID_EMAIL becomes invalidCredentials for a sign-up too, where there is no
    // stored password to be wrong.
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("not-an-address"), QStringLiteral("long-enough-1")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("not-an-address"), QStringLiteral("long-enough-1")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
}

TEST_F(IdentityEmulatorTest, ARefusedRefreshTokenAsksToSignInAgain)
{
    // Each way the service refuses a stored sign-in, with the code it answers (checked on the wire
    // first, so that each case is the refusal it names).
    struct Case {
        const char* name;
        // A function and not a string, so the account is created and then changed when its case
        // runs, not while the table is being built.
        std::function<QString()> refreshToken; // after the account was set up
        const char* code;
    };
    // The lambdas capture the fixture for signUp and the emulator. The table is local to the test
    // body, so they do not outlive it.
    const std::vector<Case> cases = {
        {"not a token", [] { return QStringLiteral("not-a-refresh-token"); }, "INVALID_REFRESH_TOKEN"},
        {"account deleted", [this] {
             const VelmoraAccountAuthentication created = signUp(QStringLiteral("gone@example.com"), QStringLiteral("correct-password"));
             // The account is deleted with the emulator's administration call, not by the client,
             // so the client still holds a refresh token that was valid when it was issued.
             EXPECT_TRUE(emulator->administer("accounts:delete", created.identity.userID, {}));
             return created.refreshToken.reveal();
         }, "INVALID_REFRESH_TOKEN"},
        {"account disabled", [this] {
             const VelmoraAccountAuthentication created = signUp(QStringLiteral("off@example.com"), QStringLiteral("correct-password"));
             EXPECT_TRUE(emulator->administer("accounts:update", created.identity.userID, R"("disableUser":true)"));
             return created.refreshToken.reveal();
         }, "USER_DISABLED"},
        {"sessions revoked", [this] {
             const VelmoraAccountAuthentication created = signUp(QStringLiteral("revoked@example.com"), QStringLiteral("correct-password"));
             // Every token issued before this time is void.
             const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
             // The hour of margin puts the limit clearly after the token just issued. If the clock
             // reads 1700000000, validSince becomes "1700003600". With the current second as the
             // limit, a token issued in that same second would not be earlier than it.
             EXPECT_TRUE(emulator->administer("accounts:update", created.identity.userID,
                                    QStringLiteral(R"("validSince":"%1")").arg(later).toUtf8()));
             return created.refreshToken.reveal();
         }, "TOKEN_EXPIRED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called once for each case, because the function signs up an account and a second call
        // would meet the address already in use. Both checks below use the same token.
        const QString token = c.refreshToken();
        EXPECT_EQ(refreshCode(token), QString::fromLatin1(c.code));
        // Three different codes lead to one error, since the user's way out is the same in each
        // case: sign in again.
        EXPECT_EQ(accountError(await(client.refresh(token))), signInExpiredError());
    }
}

TEST_F(IdentityEmulatorTest, DeletingWithAnIdentityTokenTheServiceNoLongerTakesAsksToSignInAgain)
{
    const VelmoraAccountAuthentication created = signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));
    // A handler, not a queued reply, because this test calls deleteAccount three times and the
    // bridge has to confirm each one. The empty tenant list means that no local clean-up is asked
    // for.
    bridge.setHandler([](const velmora::testing::RecordedRequest&) {
        return ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})");
    });
    ASSERT_TRUE(await(client.deleteAccount(created)).has_value());
    // The account is gone: its identity token names nobody.
    const QByteArray stale = QStringLiteral(R"({"idToken":"%1"})").arg(created.idToken.reveal()).toUtf8();
    EXPECT_EQ(identityCode("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:delete?key=k"), stale),
              QStringLiteral("USER_NOT_FOUND"));
    // The bridge confirms this deletion as it did the first, so the error comes from the identity
    // step, where the service answers USER_NOT_FOUND.
    EXPECT_EQ(accountError(await(client.deleteAccount(created))), signInExpiredError());

    // A copy with one field changed: the identity and the refresh token stay as issued, so the
    // unreadable identity token alone causes the refusal.
    VelmoraAccountAuthentication garbled = created;
    garbled.idToken = RedactedString(QStringLiteral("not-a-token"));
    EXPECT_EQ(identityCode("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:delete?key=k"),
                           R"({"idToken":"not-a-token"})"),
              QStringLiteral("INVALID_ID_TOKEN"));
    EXPECT_EQ(accountError(await(client.deleteAccount(garbled))), signInExpiredError());
}

TEST_F(IdentityEmulatorTest, RefreshGivesANewTokenForTheSameAccount)
{
    const VelmoraAccountAuthentication created = signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));
    const auto refreshed = await(client.refresh(created.refreshToken.reveal()));
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().localizedDescription().toStdString();
    // The identity is put together again from the service's answers during the refresh, so this
    // shows that the new tokens belong to the same user.
    EXPECT_EQ(refreshed->identity, created.identity);
    EXPECT_FALSE(refreshed->idToken.isEmpty());
    EXPECT_FALSE(refreshed->refreshToken.isEmpty());
    EXPECT_FALSE(refreshed->isNewUser);

    // The refreshed token is good for the next refresh too.
    EXPECT_TRUE(await(client.refresh(refreshed->refreshToken.reveal())).has_value());

    // A refused token affects that call alone. It is tried last, after the client has already
    // refreshed twice.
    EXPECT_EQ(accountError(await(client.refresh(QStringLiteral("not-a-refresh-token")))), signInExpiredError());
}

TEST_F(IdentityEmulatorTest, PasswordResetLeavesACodeForTheAddress)
{
    // The plus in the address is part of the test: turned into a space on the way, it would name
    // another account, and the address checked at the end would differ.
    signUp(QStringLiteral("ada+reset@example.com"), QStringLiteral("correct-password"));
    const auto sent = await(client.sendPasswordReset(QStringLiteral("ada+reset@example.com")));
    ASSERT_TRUE(sent.has_value()) << sent.error().localizedDescription().toStdString();

    // The emulator keeps its out-of-band codes in a list instead of mailing them, so the test
    // reads the list to see what the reset asked for.
    const auto [status, body] = emulator->request("GET", QStringLiteral("/emulator/v1/projects/demo-test/oobCodes"));
    ASSERT_EQ(status, 200) << body.toStdString();
    const auto parsed = json::parse(body);
    ASSERT_TRUE(parsed && parsed->is_object());
    const boost::json::value* codes = parsed->get_object().if_contains("oobCodes");
    ASSERT_TRUE(codes && codes->is_array());
    // One code in the whole list means that the sign-up added none. The check is fatal because the
    // element access below needs an entry.
    ASSERT_EQ(codes->get_array().size(), 1u);
    const boost::json::object& code = codes->get_array()[0].get_object();
    EXPECT_EQ(code.at("email").as_string(), "ada+reset@example.com");
    EXPECT_EQ(code.at("requestType").as_string(), "PASSWORD_RESET");
}

TEST_F(IdentityEmulatorTest, FederatedSignInCreatesTheAccountOnceAndKeepsAPlusInTheToken)
{
    // The emulator takes the identity token's claims unchecked; the "+" must reach it intact.
    const QString idToken = QStringLiteral(R"({"sub":"google-sub-1","email":"ada+google@example.com","email_verified":true})");
    const auto first = await(client.signInWithGoogle(idToken, QStringLiteral("unused-access-token")));
    ASSERT_TRUE(first.has_value()) << first.error().localizedDescription().toStdString();
    EXPECT_EQ(first->identity.email, QStringLiteral("ada+google@example.com"));
    EXPECT_TRUE(first->isNewUser);

    // The second call passes no access token and still succeeds: the identity token alone selects
    // the account.
    const auto second = await(client.signInWithGoogle(idToken, QString()));
    ASSERT_TRUE(second.has_value()) << second.error().localizedDescription().toStdString();
    // The same "sub" claim has to lead back to the account made by the first call, now with
    // isNewUser false.
    EXPECT_EQ(second->identity, first->identity);
    EXPECT_FALSE(second->isNewUser);
}

TEST_F(IdentityEmulatorTest, DeletionRemovesTheIdentityAccountOnlyAfterTheBridgeDeletedItsData)
{
    const VelmoraAccountAuthentication created = signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));

    // A refused receipt keeps the identity account.
    bridge.enqueue(ScriptedReply::json(200, R"({"dataDeleted":false,"retiredTenantIDs":[]})"));
    EXPECT_EQ(accountError(await(client.deleteAccount(created))),
              VelmoraAccountError::service(QStringLiteral("Account data cleanup is incomplete. Your sign-in is preserved for retry.")));
    // Signing in again proves that the account survived the refused deletion, which the error
    // alone would not show.
    EXPECT_TRUE(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"))).has_value());

    bridge.enqueue(ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})"));
    // The same authentication is used for the retry. The refused attempt left the account in
    // place, so its token still works.
    const auto deleted = await(client.deleteAccount(created));
    ASSERT_TRUE(deleted.has_value()) << deleted.error().localizedDescription().toStdString();
    EXPECT_EQ(bridge.requests().back().header("authorization"), "Bearer " + created.idToken.reveal().toUtf8());
    // The service no longer knows the address, which reads as invalidCredentials, the same as for
    // an address that never signed up.
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
}
