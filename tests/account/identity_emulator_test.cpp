// The identity REST client against the identity service's own emulator: sign-up, sign-in and its
// failures, token refresh, password reset, federated sign-in and account deletion. The bridge side
// of the deletion is the loopback HTTPS server.
#include "account_test_support.h"
#include "identity_emulator.h"

#include "VelmoraRelay/platform/json.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;

namespace {

class IdentityEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        emulator = IdentityEmulator::shared(&whyNot);
        if (!emulator)
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_TRUE(emulator->clearAccounts());
        ASSERT_TRUE(bridge.isListening()) << bridge.errorString().toStdString();
        client = emulatorClient(bridge, *emulator);
    }

    VelmoraAccountAuthentication signUp(const QString& email, const QString& password)
    {
        const auto result = await(client.signUp(email, password));
        if (!result) {
            ADD_FAILURE() << result.error().localizedDescription().toStdString();
            return {};
        }
        return *result;
    }

    IdentityEmulator* emulator = nullptr;
    LoopbackHttpsServer bridge;
    VelmoraAccountClient client;
};

} // namespace

TEST_F(IdentityEmulatorTest, SignUpThenSignInWithAPasswordThatNeedsEncoding)
{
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
    signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("wrong-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("nobody@example.com"), QStringLiteral("any-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("ada@example.com"), QStringLiteral("another-password")))),
              VelmoraAccountError::of(Kind::emailAlreadyInUse));
    // The service explains a weak password after its code ("WEAK_PASSWORD : ..."); only exact codes
    // are recognised, so this one reads as the service being unavailable.
    const VelmoraAccountError weak = accountError(await(client.signUp(QStringLiteral("bob@example.com"), QStringLiteral("12345"))));
    EXPECT_EQ(weak.kind, Kind::service);
    EXPECT_EQ(accountError(await(client.signUp(QStringLiteral("not-an-address"), QStringLiteral("long-enough-1")))),
              VelmoraAccountError::service(QStringLiteral("The account service is unavailable. Please try again.")));
}

TEST_F(IdentityEmulatorTest, RefreshGivesANewTokenForTheSameAccount)
{
    const VelmoraAccountAuthentication created = signUp(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"));
    const auto refreshed = await(client.refresh(created.refreshToken.reveal()));
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().localizedDescription().toStdString();
    EXPECT_EQ(refreshed->identity, created.identity);
    EXPECT_FALSE(refreshed->idToken.isEmpty());
    EXPECT_FALSE(refreshed->refreshToken.isEmpty());
    EXPECT_FALSE(refreshed->isNewUser);

    // The refreshed token is good for the next refresh too.
    EXPECT_TRUE(await(client.refresh(refreshed->refreshToken.reveal())).has_value());

    const VelmoraAccountError bad = accountError(await(client.refresh(QStringLiteral("not-a-refresh-token"))));
    EXPECT_EQ(bad, VelmoraAccountError::service(QStringLiteral("The account service is unavailable. Please try again.")));
}

TEST_F(IdentityEmulatorTest, PasswordResetLeavesACodeForTheAddress)
{
    signUp(QStringLiteral("ada+reset@example.com"), QStringLiteral("correct-password"));
    const auto sent = await(client.sendPasswordReset(QStringLiteral("ada+reset@example.com")));
    ASSERT_TRUE(sent.has_value()) << sent.error().localizedDescription().toStdString();

    const auto [status, body] = emulator->request("GET", QStringLiteral("/emulator/v1/projects/demo-test/oobCodes"));
    ASSERT_EQ(status, 200) << body.toStdString();
    const auto parsed = json::parse(body);
    ASSERT_TRUE(parsed && parsed->is_object());
    const boost::json::value* codes = parsed->get_object().if_contains("oobCodes");
    ASSERT_TRUE(codes && codes->is_array());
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

    const auto second = await(client.signInWithGoogle(idToken, QString()));
    ASSERT_TRUE(second.has_value()) << second.error().localizedDescription().toStdString();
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
    EXPECT_TRUE(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct-password"))).has_value());

    bridge.enqueue(ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})"));
    const auto deleted = await(client.deleteAccount(created));
    ASSERT_TRUE(deleted.has_value()) << deleted.error().localizedDescription().toStdString();
    EXPECT_EQ(bridge.requests().back().header("authorization"), "Bearer " + created.idToken.reveal().toUtf8());
    EXPECT_EQ(accountError(await(client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct-password")))),
              VelmoraAccountError::of(Kind::invalidCredentials));
}
