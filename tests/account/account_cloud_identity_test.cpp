// The account session as the cloud services' identity client, signed in against the identity
// service's own emulator: the signed-in user, an identity token whose claims name that user, one
// word per change of user, and the adapter installed on the current cloud app.
#include "account_session_fixture.h"
#include "support/identity_emulator.h"

#include "VelmoraRelay/account/velmora_account_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_cloud_app.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::ScriptedReply;

namespace {

// Stands in for the session's connect step. It ignores its arguments and reports success at once,
// so signing up and signing in finish without anything being fetched from the bridge.
QCoro::Task<VelmoraAccountSession::Result<bool>> noConnection(VelmoraAccountAuthentication, std::uint64_t,
                                                               std::optional<VelmoraAccountAuthentication>)
{
    co_return true;
}

} // namespace

TEST(AccountCloudIdentity, FollowsTheSessionsUserTokenAndChanges)
{
    QString whyNot;
    IdentityEmulator* emulator = IdentityEmulator::shared(&whyNot);
    // Without a running emulator the test is skipped with the reason, not failed.
    if (!emulator)
        GTEST_SKIP() << whyNot.toStdString();
    // The emulator is shared, so an account left from earlier use with the same address would make
    // the sign-up below fail.
    ASSERT_TRUE(emulator->clearAccounts());
    LoopbackHttpsServer bridge;
    // The bridge answers 404 to whatever it is asked, so no check below can rest on data from it.
    bridge.setHandler([](const auto&) { return ScriptedReply::json(404, "{}"); });
    SessionParts parts{bridge.baseUrl()};
    auto session = parts.makeSession(emulatorClient(bridge, *emulator));
    session->setConnectStep(noConnection);

    VelmoraAccountCloudIdentity identity(session.get());
    EXPECT_FALSE(identity.currentUser().has_value());
    EXPECT_FALSE(await(identity.idToken()).has_value()) << "signed out, there is no token";
    std::vector<std::optional<VelmoraCloudUser>> heard;
    const int handle = identity.addAuthStateListener([&](const std::optional<VelmoraCloudUser>& user) { heard.push_back(user); });

    ASSERT_TRUE(await(session->signUp(QStringLiteral("lin@example.com"), QStringLiteral("a long password"))))
        << session->errorMessage().toStdString();
    ASSERT_TRUE(identity.currentUser().has_value());
    const QString user = identity.currentUser()->userID;
    EXPECT_EQ(user, session->userID());
    const auto token = await(identity.idToken());
    ASSERT_TRUE(token.has_value()) << token.error().message.toStdString();
    EXPECT_TRUE(token->claimNames.contains(QStringLiteral("user_id")));
    // The claims are read from the token itself, so the user is compared with what the identity
    // service wrote there and not with the session's own copy.
    const auto claims = jsonWebTokenClaims(token->token.reveal());
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ(QString::fromStdString(std::string(claims->at("user_id").as_string())), user);
    // One entry in all: neither registering while signed out nor asking for the token above called
    // the listener.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::optional(VelmoraCloudUser{user}));

    await(session->signOut());
    EXPECT_FALSE(identity.currentUser().has_value());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::nullopt);
    identity.removeAuthStateListener(handle);
    // This change of user comes after the removal, so the count must stay at the two entries from
    // sign-up and sign-out.
    ASSERT_TRUE(await(session->signIn(QStringLiteral("lin@example.com"), QStringLiteral("a long password"))));
    EXPECT_EQ(heard.size(), 2u) << "a removed listener hears nothing";

    // Start-up puts it on the current cloud app, which the document listener asks.
    EXPECT_EQ(installCloudIdentity(session.get(), nullptr), nullptr) << "no cloud project, nothing to install on";
    VelmoraCloudOptions options;
    options.projectID = IdentityEmulator::projectID();
    options.apiKey = QStringLiteral("AIza-emulator");
    VelmoraCloudApps apps;
    const auto app = apps.configure(QString::fromLatin1(VelmoraCloudApp::defaultName), options);
    const auto installed = installCloudIdentity(session.get(), app);
    ASSERT_TRUE(installed);
    EXPECT_EQ(app->identity(), installed);
    // The session is already signed in when this adapter is made, so it must report the present
    // user without having heard a change. The id is the one from sign-up, because the second
    // sign-in used the same account.
    EXPECT_EQ(app->identity()->currentUser(), std::optional(VelmoraCloudUser{user}));
}
