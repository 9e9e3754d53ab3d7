// The account session's whole journey against the identity service's own emulator, with the
// bridge's account paths and the document store on the loopback HTTPS server: sign up, sign out,
// sign in, restart from the stored refresh token, read another computer, sign out, sign in again
// and delete the account. Nothing written to the log holds a password or a token.
#include "account_session_fixture.h"
#include "support/identity_emulator.h"

#include "VelmoraRelay/platform/json.h"

#include <QMutex>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;

namespace {

const QString kTenant = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");
const QString kRequestID = QStringLiteral("journey-request-000001");

QMutex logMutex;
QStringList* logLines = nullptr;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker locker(&logMutex);
    if (logLines)
        logLines->append(message);
}

// The account connection of this test: lists the account's relays over the bridge and publishes
// them while the sign-in is current.
QCoro::Task<VelmoraAccountSession::Result<bool>> listRelays(VelmoraAccountSession* session,
                                                            VelmoraAccountAuthentication authentication,
                                                            std::uint64_t generation)
{
    const VelmoraAccountOperationContext context{authentication.identity.userID, generation};
    auto listing = session->client().accountRelays(authentication);
    auto listed = co_await std::move(listing);
    if (!listed)
        co_return unexpected(listed.error());
    QList<VelmoraOwnedRelay> relays(listed->relays.begin(), listed->relays.end());
    co_return session->publishAccountLists(context, std::move(relays), {});
}

ScriptedReply bridgeAnswer(const RecordedRequest& request)
{
    const std::string base = "projects/demo-test/databases/(default)/documents/velmoraTenants/" + kTenant.toStdString();
    if (request.method == "GET" && request.path == "/v1/account/relays") {
        const QString mac(64, u'a');
        return ScriptedReply::json(200, QStringLiteral(R"({"relays":[{"relayTenantId":"%1","status":"active",)"
                                                       R"("macDeviceId":"%2","available":true,"publisherPlatform":"mac"}]})")
                                            .arg(kTenant, mac)
                                            .toUtf8());
    }
    if (request.method == "POST" && request.path == "/store/v1/projects/demo-test/databases/(default)/documents:batchGet") {
        const std::string state = R"({"mapValue":{"fields":{"generatedAtEpochSeconds":{"integerValue":"1234"},"tasks":{"arrayValue":{"values":[]}}}}})";
        return ScriptedReply::json(200, QByteArray::fromStdString(R"([{"found":{"name":")" + base
                                                                  + R"(/sync/status","fields":{"latestState":)" + state
                                                                  + R"(}}},{"missing":")" + base + R"(/sync/health"}])"));
    }
    if (request.method == "DELETE" && request.path == "/v1/account/devices") {
        auto body = json::parse(request.body);
        QString requestID;
        if (body && body->is_object() && body->as_object().contains("requestID"))
            requestID = QString::fromUtf8(body->as_object().at("requestID").as_string().c_str());
        return ScriptedReply::json(200, QStringLiteral(R"({"requestID":"%1","revoked":true})").arg(requestID).toUtf8());
    }
    if (request.method == "DELETE" && request.path == "/v1/account/data")
        return ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})");
    return ScriptedReply::json(404, "{}");
}

class AccountSessionJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        emulator = IdentityEmulator::shared(&whyNot);
        if (!emulator)
            GTEST_SKIP() << whyNot.toStdString();
        ASSERT_TRUE(emulator->clearAccounts());
        ASSERT_TRUE(bridge.isListening()) << bridge.errorString().toStdString();
        bridge.setHandler(bridgeAnswer);
        {
            QMutexLocker locker(&logMutex);
            logLines = &lines;
        }
        previousHandler = qInstallMessageHandler(captureLog);
    }

    void TearDown() override
    {
        if (!emulator)
            return;
        qInstallMessageHandler(previousHandler);
        QMutexLocker locker(&logMutex);
        logLines = nullptr;
    }

    std::unique_ptr<VelmoraAccountSession> start()
    {
        auto session = parts.makeSession(emulatorClient(bridge, *emulator));
        VelmoraAccountSession* raw = session.get();
        session->setConnectStep([raw](VelmoraAccountAuthentication authentication, std::uint64_t generation,
                                      std::optional<VelmoraAccountAuthentication>) {
            return listRelays(raw, std::move(authentication), generation);
        });
        return session;
    }

    // Every secret the journey handled, to look for in the log and the shown texts.
    void noteSecrets(VelmoraAccountSession& session)
    {
        secrets.append(parts.storedRefreshToken());
        for (const RecordedRequest& request : bridge.requests())
            if (request.hasHeader("authorization"))
                secrets.append(QString::fromUtf8(request.header("authorization")).section(u' ', 1));
        secrets.removeAll(QString());
        Q_UNUSED(session);
    }

    IdentityEmulator* emulator = nullptr;
    LoopbackHttpsServer bridge;
    SessionParts parts{bridge.baseUrl()};
    QStringList lines;
    QStringList secrets;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(AccountSessionJourneyTest, SignUpSignInRestartReadSignOutAndDelete)
{
    const QString email = QStringLiteral("ada@example.com");
    const QString password = QStringLiteral("correct \U0001F40E battery"); // 17 characters
    secrets.append(password);
    QStringList shown;

    auto session = start();
    await(session->restore());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    EXPECT_FALSE(session->isSignedIn());

    // Sign up: the new account is signed in and its refresh token kept in the relay keychain item.
    ASSERT_TRUE(await(session->signUp(QStringLiteral("  ") + email, password))) << session->errorMessage().toStdString();
    const QString userID = session->userID();
    EXPECT_FALSE(userID.isEmpty());
    EXPECT_EQ(session->email(), email);
    EXPECT_FALSE(parts.storedRefreshToken().isEmpty());
    EXPECT_EQ(parts.keychain->itemCount(), 1);
    ASSERT_EQ(session->ownedRelays().size(), 1);
    noteSecrets(*session);

    // Sign out with a registered device: its registration is revoked with the bridge.
    parts.devices.current = registeredRecord(userID, kRequestID);
    await(session->signOut());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(parts.storedRefreshToken(), QString());
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return parts.devices.pending.isEmpty(); },
                                                    std::chrono::seconds(30)));

    // A wrong password shows the fixed text; the right one signs in.
    EXPECT_FALSE(await(session->signIn(email, QStringLiteral("wrong password"))));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("The email or password is incorrect."));
    shown.append(session->errorMessage());
    ASSERT_TRUE(await(session->signIn(email, password))) << session->errorMessage().toStdString();
    EXPECT_EQ(session->userID(), userID);
    const QString stored = parts.storedRefreshToken();
    EXPECT_FALSE(stored.isEmpty());
    noteSecrets(*session);

    // Restart: a new session restores the account from the stored refresh token alone.
    session.reset();
    session = start();
    await(session->restore());
    EXPECT_TRUE(session->hasCompletedInitialRestore());
    ASSERT_EQ(session->userID(), userID) << session->errorMessage().toStdString();
    EXPECT_EQ(session->email(), email);
    EXPECT_FALSE(session->isBusy());
    EXPECT_FALSE(parts.storedRefreshToken().isEmpty());
    ASSERT_EQ(session->ownedRelays().size(), 1);
    noteSecrets(*session);

    // Another computer of the account, read with the restored identity token.
    const int before = bridge.requestCount();
    const auto snapshot = await(session->remoteComputerSnapshot(kTenant));
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->has_value());
    EXPECT_EQ((*snapshot)->observedAt, 1234);
    ASSERT_EQ(bridge.requestCount(), before + 1);
    // The identity token the restore got (unsigned, from the emulator) still has long to run: reused.
    EXPECT_EQ(bridge.requests().back().header("authorization"), bridge.requests()[before - 1].header("authorization"));
    // A relay the account does not own is refused without a request.
    const auto foreign = await(session->remoteComputerSnapshot(QString(64, u'0')));
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(std::get<VelmoraRemoteComputerError>(foreign.error()).kind, VelmoraRemoteComputerError::Kind::accessDenied);
    EXPECT_EQ(bridge.requestCount(), before + 1);

    await(session->signOut());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(parts.storedRefreshToken(), QString());

    // Delete: the bridge data, then the local traces, then the identity account.
    ASSERT_TRUE(await(session->signIn(email, password))) << session->errorMessage().toStdString();
    noteSecrets(*session);
    ASSERT_TRUE(await(session->deleteAccount())) << session->errorMessage().toStdString();
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Your Velmora account has been deleted."));
    EXPECT_EQ(parts.storedRefreshToken(), QString());
    EXPECT_EQ(parts.keychain->itemCount(), 0);
    EXPECT_EQ(parts.lifecycle->statusMessage(), QStringLiteral("This account has been deleted."));
    bool dataDeleted = false;
    for (const RecordedRequest& request : bridge.requests())
        dataDeleted |= request.method == "DELETE" && request.path == "/v1/account/data";
    EXPECT_TRUE(dataDeleted);

    // The identity account is gone.
    EXPECT_FALSE(await(session->signIn(email, password)));
    EXPECT_EQ(session->errorMessage(), QStringLiteral("The email or password is incorrect."));
    shown.append(session->errorMessage());
    shown.append(session->statusMessage());

    QMutexLocker locker(&logMutex);
    ASSERT_GE(secrets.size(), 3);
    for (const QString& secret : std::as_const(secrets)) {
        for (const QString& line : std::as_const(lines))
            EXPECT_FALSE(line.contains(secret)) << "a secret in the log: " << line.toStdString();
        for (const QString& text : std::as_const(shown))
            EXPECT_FALSE(text.contains(secret));
    }
}
