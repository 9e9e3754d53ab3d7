// The account session against the identity service's own emulator when accounts change under it:
// device answers that come back after another account signed in, stored sign-ins the service
// refuses, and identities of the cloud document listener. The bridge's account paths are the
// loopback HTTPS server, which answers per account (it reads the account from the identity token
// it is given, as the bridge does).
#include "account_session_fixture.h"
#include "support/identity_emulator.h"

#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include "VelmoraRelay/platform/json.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::Running;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");
const QString kThisComputer = QString(64, u'1');
const QString kPhone = QString(64, u'2');
const QString kOtherPhone = QString(64, u'3');

QString deviceRow(const QString& deviceID, const QString& name)
{
    return QStringLiteral(R"({"deviceId":"%1","kind":"iphone","displayName":"%2","status":"active",)"
                          R"("appVersion":"1.0","osVersion":"18","createdAtEpochSeconds":10,)"
                          R"("lastSeenAtEpochSeconds":20,"binding":{"sessionID":"s","generation":1,"memberID":"m",)"
                          R"("memberGeneration":2,"ownerAccountID":"o","relayTenantID":"t","endpointID":"e",)"
                          R"("profile":"publisher","environment":"production"}})")
        .arg(deviceID, name);
}

// The bridge's account paths, per account. Revocations and renames can be held back.
struct AccountPathsBridge {
    LoopbackHttpsServer server;
    // Each account's devices, by identifier, as (identifier, name).
    std::map<QString, QList<std::pair<QString, QString>>> devices;
    bool holdsChanges = false;

    AccountPathsBridge()
    {
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
    }

    static QString accountOf(const RecordedRequest& request)
    {
        const QString bearer = QString::fromUtf8(request.header("authorization")).section(u' ', 1);
        const auto claims = jsonWebTokenClaims(bearer);
        if (!claims || !claims->contains("user_id") || !claims->at("user_id").is_string())
            return {};
        return QString::fromUtf8(claims->at("user_id").as_string().c_str());
    }

    QByteArray list(const QString& account) const
    {
        QStringList rows;
        const auto it = devices.find(account);
        if (it != devices.end())
            for (const auto& [id, name] : it->second)
                rows.append(deviceRow(id, name));
        return (QStringLiteral(R"({"devices":[)") + rows.join(u',') + QStringLiteral("]}")).toUtf8();
    }

    ScriptedReply answer(const RecordedRequest& request)
    {
        const QString account = accountOf(request);
        if (account.isEmpty())
            return ScriptedReply::json(401, R"({"error":"unauthorized"})");
        const QByteArray prefix = "/v1/account/devices/";
        if (request.method == "GET" && request.path == "/v1/account/relays")
            return ScriptedReply::json(200, R"({"relays":[]})");
        if (request.method == "GET" && request.path == "/v1/account/devices")
            return ScriptedReply::json(200, list(account));
        if (request.path.startsWith(prefix)) {
            const QString id = QString::fromUtf8(request.path.mid(prefix.size()));
            auto& rows = devices[account];
            ScriptedReply reply = ScriptedReply::json(404, R"({"error":"not_found"})");
            if (request.method == "DELETE") {
                rows.removeIf([&](const auto& row) { return row.first == id; });
                reply = ScriptedReply::json(200, QStringLiteral(R"({"deviceId":"%1","revoked":true})").arg(id).toUtf8());
            } else if (request.method == "PATCH") {
                const auto body = json::parse(request.body);
                const QString name = QString::fromUtf8(body->as_object().at("displayName").as_string().c_str());
                for (auto& row : rows)
                    if (row.first == id)
                        row.second = name;
                reply = ScriptedReply::json(200, (QStringLiteral(R"({"device":)") + deviceRow(id, name) + u'}').toUtf8());
            }
            reply.held = holdsChanges;
            return reply;
        }
        return ScriptedReply::json(404, R"({"error":"not_found"})");
    }
};

// The account connection of these tests: lists the account's devices over the bridge and publishes
// them while the sign-in is current.
QCoro::Task<VelmoraAccountSession::Result<bool>> listDevices(VelmoraAccountSession* session,
                                                             VelmoraAccountAuthentication authentication,
                                                             std::uint64_t generation)
{
    const VelmoraAccountOperationContext context{authentication.identity.userID, generation};
    auto listing = session->client().accountDevices(authentication);
    auto listed = co_await std::move(listing);
    if (!listed)
        co_return unexpected(listed.error());
    QList<VelmoraAccountDevice> devices(listed->devices.begin(), listed->devices.end());
    co_return session->publishAccountLists(context, {}, std::move(devices));
}

QStringList namesOf(const QList<VelmoraAccountDevice>& devices)
{
    QStringList names;
    for (const VelmoraAccountDevice& device : devices)
        names.append(device.displayName);
    return names;
}

class AccountSessionAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        emulator = IdentityEmulator::shared(&whyNot);
        if (!emulator)
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_TRUE(emulator->clearAccounts());
        ASSERT_TRUE(bridge.server.isListening()) << bridge.server.errorString().toStdString();
        session = start();
    }

    std::unique_ptr<VelmoraAccountSession> start()
    {
        auto made = parts.makeSession(emulatorClient(bridge.server, *emulator));
        VelmoraAccountSession* raw = made.get();
        made->setConnectStep([raw](VelmoraAccountAuthentication authentication, std::uint64_t generation,
                                   std::optional<VelmoraAccountAuthentication>) {
            return listDevices(raw, std::move(authentication), generation);
        });
        return made;
    }

    // An account of the emulator; its identifier.
    QString createAccount(const QString& email)
    {
        const auto created = await(emulatorClient(bridge.server, *emulator).signUp(email, kPassword));
        if (!created) {
            ADD_FAILURE() << created.error().localizedDescription().toStdString();
            return {};
        }
        return created->identity.userID;
    }

    IdentityEmulator* emulator = nullptr;
    AccountPathsBridge bridge;
    SessionParts parts{bridge.server.baseUrl()};
    std::unique_ptr<VelmoraAccountSession> session;
};

} // namespace

TEST_F(AccountSessionAccountsTest, ARevocationAnsweredAfterAnotherSignInLeavesThatAccountAlone)
{
    for (const bool revokesThisComputer : {true, false}) {
        SCOPED_TRACE(revokesThisComputer ? "this computer" : "a phone");
        ASSERT_TRUE(emulator->clearAccounts());
        const QString ada = createAccount(QStringLiteral("ada@example.com"));
        const QString bob = createAccount(QStringLiteral("bob@example.com"));
        bridge.devices = {{ada, {{kThisComputer, QStringLiteral("Ada's desk")}, {kPhone, QStringLiteral("Ada's phone")}}},
                          {bob, {{kOtherPhone, QStringLiteral("Bob's phone")}}}};
        bridge.holdsChanges = false;
        ASSERT_TRUE(await(session->signIn(QStringLiteral("ada@example.com"), kPassword))) << session->errorMessage().toStdString();
        ASSERT_EQ(namesOf(session->ownedDevices()), (QStringList{QStringLiteral("Ada's desk"), QStringLiteral("Ada's phone")}));
        parts.devices.current = registeredRecord(ada, QStringLiteral("request-0123456789"));
        parts.devices.current->deviceID = kThisComputer;

        // Ada revokes; the bridge has done it but its answer is still on the way when Bob signs in.
        bridge.holdsChanges = true;
        Running<bool> revoking;
        revoking.start(session->revokeDevice(revokesThisComputer ? kThisComputer : kPhone));
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return bridge.server.heldCount() == 1; }));
        bridge.holdsChanges = false;
        ASSERT_TRUE(await(session->signIn(QStringLiteral("bob@example.com"), kPassword))) << session->errorMessage().toStdString();
        const QString bobsToken = parts.storedRefreshToken();
        ASSERT_FALSE(bobsToken.isEmpty());

        bridge.server.releaseHeld();
        EXPECT_FALSE(revoking.wait());
        // Bob stays signed in with his own devices and token; nothing of Ada's answer reached him.
        EXPECT_EQ(session->userID(), bob);
        EXPECT_EQ(namesOf(session->ownedDevices()), QStringList{QStringLiteral("Bob's phone")});
        EXPECT_EQ(parts.storedRefreshToken(), bobsToken);
        EXPECT_FALSE(session->isBusy());
        EXPECT_EQ(session->errorMessage(), QString());
        EXPECT_TRUE(parts.devices.current.has_value());
        // The revocation itself went through for Ada.
        EXPECT_EQ(bridge.devices[ada].size(), 1);
        await(session->signOut());
    }
}

TEST_F(AccountSessionAccountsTest, ARenameAnsweredAfterAnotherSignInLeavesThatAccountsListAlone)
{
    const QString ada = createAccount(QStringLiteral("ada@example.com"));
    const QString bob = createAccount(QStringLiteral("bob@example.com"));
    // The same phone is registered with both accounts.
    bridge.devices = {{ada, {{kPhone, QStringLiteral("Phone")}}}, {bob, {{kPhone, QStringLiteral("Phone")}}}};
    ASSERT_TRUE(await(session->signIn(QStringLiteral("ada@example.com"), kPassword))) << session->errorMessage().toStdString();

    bridge.holdsChanges = true;
    Running<bool> renaming;
    renaming.start(session->renameDevice(kPhone, QStringLiteral("Ada's phone")));
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return bridge.server.heldCount() == 1; }));
    bridge.holdsChanges = false;
    ASSERT_TRUE(await(session->signIn(QStringLiteral("bob@example.com"), kPassword))) << session->errorMessage().toStdString();

    bridge.server.releaseHeld();
    EXPECT_FALSE(renaming.wait());
    EXPECT_EQ(session->userID(), bob);
    EXPECT_EQ(namesOf(session->ownedDevices()), QStringList{QStringLiteral("Phone")});
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(), QString());

    // While the account stays, the answered row replaces the listed one.
    EXPECT_TRUE(await(session->renameDevice(kPhone, QStringLiteral("Bob's phone"))));
    EXPECT_EQ(namesOf(session->ownedDevices()), QStringList{QStringLiteral("Bob's phone")});
    EXPECT_FALSE(session->isBusy());
}

TEST_F(AccountSessionAccountsTest, AStoredSignInTheServiceRefusesIsForgottenAndAsksToSignInAgain)
{
    const QString expired = QStringLiteral("Your sign-in expired. Sign in again.");
    struct Case {
        const char* name;
        const char* operation;
        QByteArray members;
    };
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    const std::vector<Case> cases = {
        {"account deleted", "accounts:delete", {}},
        {"account disabled", "accounts:update", R"("disableUser":true)"},
        {"sessions revoked", "accounts:update", QStringLiteral(R"("validSince":"%1")").arg(later).toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator->clearAccounts());
        const QString ada = createAccount(QStringLiteral("ada@example.com"));
        bridge.devices = {{ada, {{kPhone, QStringLiteral("Phone")}}}};
        session = start();
        ASSERT_TRUE(await(session->signIn(QStringLiteral("ada@example.com"), kPassword))) << session->errorMessage().toStdString();
        ASSERT_EQ(namesOf(session->ownedDevices()), QStringList{QStringLiteral("Phone")});
        const QString token = parts.storedRefreshToken();
        ASSERT_FALSE(token.isEmpty());
        EXPECT_TRUE(emulator->administer(c.operation, ada, c.members));

        // Signed in: the next operation that needs a fresh token finds it refused, and the sign-in
        // ends with it.
        const int requestsBefore = bridge.server.requestCount();
        await(session->refreshDevicesAndRelays());
        EXPECT_EQ(session->errorMessage(), expired);
        EXPECT_EQ(parts.storedRefreshToken(), QString());
        EXPECT_FALSE(session->isBusy());
        EXPECT_FALSE(session->isSignedIn());
        EXPECT_TRUE(session->ownedDevices().isEmpty());
        EXPECT_TRUE(session->ownedRelays().isEmpty());
        EXPECT_EQ(session->selectedRelayTenantID(), std::nullopt);
        EXPECT_EQ(parts.lifecycle->statusMessage(), QStringLiteral("Sign in to connect Velmora."));
        // What the user does next asks nothing of the service and leaves the text as it is.
        EXPECT_FALSE(await(session->renameDevice(kPhone, QStringLiteral("Ada's phone"))));
        await(session->refreshDevicesAndRelays());
        EXPECT_EQ(session->errorMessage(), expired);
        EXPECT_FALSE(session->isBusy());
        EXPECT_EQ(bridge.server.requestCount(), requestsBefore);

        // Had it been kept, the next start would meet the same refusal: not an outage, and the
        // token goes.
        await(parts.tokens.saveRefreshToken(token));
        session = start();
        await(session->restore());
        EXPECT_TRUE(session->hasCompletedInitialRestore());
        EXPECT_FALSE(session->isSignedIn());
        EXPECT_FALSE(session->isBusy());
        EXPECT_EQ(session->errorMessage(), expired);
        EXPECT_EQ(parts.storedRefreshToken(), QString());

        // The start after that finds nothing to restore and shows nothing.
        session = start();
        await(session->restore());
        EXPECT_TRUE(session->hasCompletedInitialRestore());
        EXPECT_EQ(session->errorMessage(), QString());
    }
}

TEST_F(AccountSessionAccountsTest, IdentitiesOfTheDocumentListenerAreNeverAdmitted)
{
    const QString refused = QStringLiteral("The email or password is incorrect.");
    // An identity whose identifier marks it as the listener's.
    const QByteArray listener = R"({"localId":"vm-sync-relay-1","email":"relay@example.com","password":")"
        + kPassword.toUtf8() + R"("})";
    const auto [status, answer] =
        emulator->request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp"), listener);
    ASSERT_EQ(status, 200) << answer.toStdString();
    EXPECT_FALSE(await(session->signIn(QStringLiteral("relay@example.com"), kPassword)));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(session->errorMessage(), refused);
    EXPECT_EQ(parts.storedRefreshToken(), QString());

    // An owner's account, then one that carries the listener's claim in its identity token.
    const QString ada = createAccount(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(await(session->signIn(QStringLiteral("ada@example.com"), kPassword))) << session->errorMessage().toStdString();
    const QString adasToken = parts.storedRefreshToken();
    const QString claimed = createAccount(QStringLiteral("claimed@example.com"));
    EXPECT_TRUE(emulator->administer("accounts:update", claimed, R"("customAttributes":"{\"vmSync\":true}")"));
    EXPECT_FALSE(await(session->signIn(QStringLiteral("claimed@example.com"), kPassword)));
    EXPECT_EQ(session->errorMessage(), refused);
    // The owner who was signed in is put back, and her token was never replaced.
    EXPECT_EQ(session->userID(), ada);
    EXPECT_EQ(parts.storedRefreshToken(), adasToken);

    // A stored sign-in whose account gained the claim since is refused at the next start.
    EXPECT_TRUE(emulator->administer("accounts:update", ada, R"("customAttributes":"{\"vmSync\":true}")"));
    session = start();
    await(session->restore());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(session->errorMessage(), refused);
}
