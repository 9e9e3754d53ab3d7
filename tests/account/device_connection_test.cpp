// This computer's account connection over the loopback HTTPS server acting as the bridge, with the
// local device records in the real Secret Service and a real relay lifecycle: registration as the
// publisher of its own relay, the stored registration adopted after a restart, a lost registration
// made again, a device signed out elsewhere, records of another account retired, and superseded
// connections and connections whose session went away that store nothing.
#include "account_session_fixture.h"
#include "device_store_test_support.h"
#include "fake_device_bridge.h"

#include "VelmoraRelay/account/velmora_device_connection.h"
#include "VelmoraRelay/account/velmora_local_device_records.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <boost/json/array.hpp>

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::account_test;
using velmora::device_test::onWorker;
using velmora::device_test::removeStoredDevice;
using velmora::device_test::temporaryLocalDeviceStore;
using velmora::device_test::secretServiceUnavailableReason;
using velmora::testing::await;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;
using Kind = VelmoraAccountError::Kind;

namespace {

const QString kUser = QStringLiteral("user-1");
const QString kOther = QStringLiteral("user-2");

// Joins a loopback server, a fake bridge, the real keychain and a real lifecycle. What has to
// survive a restart (tokens, lifecycle, stored device) lives outside the session, so rebuild can
// replace the session alone.
class DeviceConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        store = temporaryLocalDeviceStore();
        // The bridge has to report the endpoint that the lifecycle trusts, so that the relays it
        // hands out can be connected by that lifecycle.
        bridge.endpoint = parts.lifecycle->trustedEndpoint();
        server.setHandler([this](const RecordedRequest& request) { return bridge.answer(request); });
        rebuild();
    }
    void TearDown() override { removeStoredDevice(store); }
    // A new session over the same keychain item, as after a restart.
    void rebuild()
    {
        // The old session goes before its successor is built, as in a real restart, so the two
        // never work on the same stored device side by side.
        session.reset();
        VelmoraDurableDeviceConfiguration device;
        device.store = VelmoraLocalDeviceRecords::offMainThread(store);
        // Reads the member when the name is asked for, not when the session is built, so a test
        // can change displayName later.
        device.metadata.displayName = [this] { return displayName; };
        // 70 characters, 6 more than a registration keeps; the first test expects 64 to arrive.
        // The display name is likewise 100 characters, of which 80 arrive.
        device.metadata.appVersion = [] { return QString(70, u'v'); };
        device.metadata.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12"); };
        // A plain pointer: the lifecycle stays with parts, which is declared before the session
        // and so is destroyed after it.
        device.lifecycle = parts.lifecycle.get();
        session = std::make_unique<VelmoraAccountSession>(loopbackClient(server), parts.tokens, std::move(device),
                                                          std::nullopt);
        // The step is made from the session's own pointer, so it can only be set once the session
        // exists, and it has to be made again for each new session.
        session->setConnectStep(VelmoraDeviceConnection::connectStep(session.get()));
        session->setProductEventSink([this](const QString& event) { events.append(event); });
    }
    bool signIn(const QString& user = kUser)
    {
        bridge.account = user;
        return await(session->signIn(user + QStringLiteral("@example.com"), QStringLiteral("a password")));
    }
    // Reads the stored state straight from the keychain on a worker thread, past the session, so
    // the tests see what was really saved and not what the session remembers.
    VelmoraLocalDeviceState state() { return onWorker([&] { return store.loadState(); }).value(); }
    int requests(const QByteArray& method, const QByteArray& path) const
    {
        int n = 0;
        // The comparison yields a bool, which adds 1 for each request whose method and path both
        // match exactly.
        for (const auto& r : server.requests())
            n += r.method == method && r.path == path;
        return n;
    }

    LoopbackHttpsServer server;
    SessionParts parts{server.baseUrl()};
    FakeBridge bridge;
    VelmoraLocalDeviceStore store;
    std::unique_ptr<VelmoraAccountSession> session;
    QStringList events;
    QString displayName = QString(100, u'n');
};

} // namespace

TEST_F(DeviceConnectionTest, RegistersAsThePublisherOfItsOwnRelayAndAdoptsItAfterARestart)
{
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();

    const auto current = state().current;
    ASSERT_TRUE(current.has_value());
    ASSERT_EQ(bridge.registrations.size(), 1);
    const boost::json::object& body = bridge.registrations.front();
    // The bridge receives only the SHA-256 of the credential as hex. Comparing it with the stored
    // credential ties the registration to what is in the keychain.
    EXPECT_EQ(QString::fromStdString(std::string(body.at("credentialHash").as_string())),
              sha256Hex(current->credential.toUtf8()));
    EXPECT_EQ(QString::fromStdString(std::string(body.at("requestID").as_string())), current->requestID);
    EXPECT_EQ(body.at("profile").as_string(), "publisher");
    EXPECT_EQ(body.at("environment").as_string(), "production");
    EXPECT_EQ(body.at("displayName").as_string().size(), 80u);
    EXPECT_EQ(body.at("appVersion").as_string().size(), 64u);
    EXPECT_FALSE(body.contains("parentDeviceId"));
    // Looks through the body of each recorded request, not just the registration, for the plain
    // credential.
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.body.contains(current->credential.toUtf8())) << "the credential is never sent";

    // The identifiers in the stored record come from the bridge's answers, so the record is
    // completed after the registration and not only written before it.
    EXPECT_EQ(current->deviceID, bridge.devices.front().deviceId);
    EXPECT_EQ(current->relayTenantID, bridge.relays.front().relayTenantId);
    EXPECT_EQ(events.count(QStringLiteral("relay_linked")), 1);
    EXPECT_EQ(session->selectedRelayTenantID(), current->relayTenantID);
    ASSERT_TRUE(session->verifiedOwnerContext().has_value());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("This computer is available to your signed-in devices."));
    ASSERT_EQ(session->ownedRelays().size(), 1);
    EXPECT_TRUE(session->ownedRelays().front().available);
    EXPECT_EQ(session->ownedRelays().front().publisherDeviceId, current->deviceID);
    EXPECT_EQ(session->ownedDevices().size(), 1);
    EXPECT_TRUE(parts.lifecycle->activeConnection().has_value());

    // After a restart the stored registration is adopted: nothing is created or registered again.
    rebuild();
    // Signs in from the stored tokens without a password. The counters below must stay at one
    // registration and one created relay, which a second registration under the same account would
    // break.
    await(session->restore());
    EXPECT_TRUE(session->isSignedIn()) << session->errorMessage().toStdString();
    EXPECT_EQ(session->errorMessage(), QString());
    EXPECT_EQ(bridge.registrations.size(), 1);
    EXPECT_EQ(bridge.created, 1);
    EXPECT_EQ(state().current, current);
    EXPECT_EQ(session->selectedRelayTenantID(), current->relayTenantID);
}

TEST_F(DeviceConnectionTest, ALostRegistrationRegistersAgainOnTheSameRelayWithoutARevocation)
{
    ASSERT_TRUE(signIn());
    const VelmoraLocalDeviceRecord first = state().current.value();
    // The bridge forgets the device entirely but keeps the relay. This is not the same as a device
    // marked revoked, which signs the session out in ADeviceRevokedElsewhereSignsOut.
    bridge.devices.clear();

    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    const VelmoraLocalDeviceRecord second = state().current.value();
    // A new registration needs a new request identifier and a new credential; the lost ones are
    // not used again. The relay is still active, so it is kept and the created count stays at 1.
    EXPECT_NE(second.requestID, first.requestID);
    EXPECT_NE(second.credential, first.credential);
    EXPECT_EQ(second.relayTenantID, first.relayTenantID);
    EXPECT_EQ(bridge.created, 1);
    EXPECT_EQ(bridge.registrations.size(), 2);
    // The bridge no longer knows the old device, so no revocation is queued or sent for it.
    EXPECT_TRUE(state().pendingRevocations.isEmpty());
    EXPECT_TRUE(bridge.revokedRequests.isEmpty());
}

TEST_F(DeviceConnectionTest, AnInactiveRelayIsReplacedByANewOne)
{
    ASSERT_TRUE(signIn());
    const VelmoraLocalDeviceRecord first = state().current.value();
    // The stored relay is still listed but no longer active. With the device gone as well, the
    // next sign-in has to register and must not pick this relay for it.
    bridge.relays.front().status = QStringLiteral("retired");
    bridge.devices.clear();

    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    EXPECT_EQ(bridge.created, 2);
    EXPECT_NE(state().current->relayTenantID, first.relayTenantID);
    // The event counts relays linked and not sign-ins: one for the first relay and one for its
    // replacement.
    EXPECT_EQ(events.count(QStringLiteral("relay_linked")), 2);
}

TEST_F(DeviceConnectionTest, ADeviceRevokedElsewhereSignsOut)
{
    ASSERT_TRUE(signIn());
    // The row stays and only its status changes. That tells the session that the device was signed
    // out on purpose, so it must clear its record and sign out instead of registering again.
    bridge.devices.front().status = QStringLiteral("revoked");
    rebuild();
    await(session->restore());
    EXPECT_FALSE(session->isSignedIn()) << session->errorMessage().toStdString();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("This device was signed out from another device."));
    EXPECT_FALSE(state().current.has_value());
}

TEST_F(DeviceConnectionTest, AnotherAccountsRecordIsRetiredAndRevokedOnce)
{
    ASSERT_TRUE(signIn(kOther));
    // Kept because the next account's sign-in retires this record; its request identifier is all
    // that is needed to find the revocation again.
    const VelmoraLocalDeviceRecord theirs = state().current.value();
    // The bridge refuses the revocation, so the entry stays queued across two sign-ins.
    bridge.failsPendingRevocation = true;
    rebuild();
    EXPECT_TRUE(signIn(kUser));
    rebuild();
    EXPECT_TRUE(signIn(kUser));
    const VelmoraLocalDeviceState stored = state();
    // Exactly one entry after two sign-ins of the other account: retiring is not repeated, and an
    // entry that belongs to another account does not stop kUser from connecting.
    EXPECT_EQ(stored.pendingRevocations,
              (QList<VelmoraPendingDeviceRevocation>{{kOther, theirs.requestID}}));
    ASSERT_TRUE(stored.relaySelections.has_value());
    // The relay choice of the retired account is remembered next to the queued revocation, even
    // though the current record now belongs to kUser.
    EXPECT_EQ(stored.relaySelections->front().accountID, kOther);
    EXPECT_EQ(stored.current->accountID, kUser);

    // Once the bridge answers again, the next sign-in of that account finishes its revocation.
    bridge.failsPendingRevocation = false;
    rebuild();
    ASSERT_TRUE(signIn(kOther)) << session->errorMessage().toStdString();
    EXPECT_TRUE(bridge.revokedRequests.contains(theirs.requestID));
}

TEST_F(DeviceConnectionTest, AFailedPendingRevocationStillPublishesTheListsButDoesNotConnect)
{
    ASSERT_TRUE(signIn());
    await(session->signOut());
    // Signing out moves the registration into the queue. Unlike in the test above, the entry
    // belongs to the account that signs in next, so it has to be finished before this computer may
    // register again.
    ASSERT_EQ(state().pendingRevocations.size(), 1);
    bridge.failsPendingRevocation = true;

    EXPECT_FALSE(signIn());
    EXPECT_EQ(session->errorMessage(),
              QStringLiteral("Couldn’t finish signing out your previous device connection. Refresh Devices to try "
                             "again before reconnecting."));
    // The lists are published before the revocation stops the connection, so the user can still
    // see the devices and the relay while there is no verified owner context.
    EXPECT_EQ(session->ownedDevices().size(), 1);
    EXPECT_EQ(session->ownedRelays().size(), 1);
    EXPECT_FALSE(session->verifiedOwnerContext().has_value());
    // Still the one from the first sign-in: no second registration is made while the old one may
    // still be valid on the bridge.
    EXPECT_EQ(bridge.registrations.size(), 1);
}

TEST_F(DeviceConnectionTest, ASupersededConnectionStoresNothing)
{
    bridge.account = kUser;
    bridge.holdsRelayList = true;
    // Started without waiting for the result, because the sign-in cannot finish while the bridge
    // holds the relay list back.
    velmora::testing::Running<bool> first;
    first.start(session->signIn(kUser + QStringLiteral("@example.com"), QStringLiteral("a password")));
    // Sign-in answered and the relay list held back: a sign-out now supersedes the connection.
    ASSERT_TRUE(server.waitForRequests(2));
    await(session->signOut());
    // The held answer now reaches a connection that was superseded. It has to notice this before
    // its next step, so no device is posted and no record is stored.
    server.releaseHeld();
    first.wait();
    EXPECT_FALSE(*first.outcome);
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(requests("POST", "/v1/account/devices"), 0);
    EXPECT_FALSE(state().current.has_value());
    EXPECT_TRUE(session->ownedDevices().isEmpty());
}

TEST_F(DeviceConnectionTest, AConnectionWhoseSessionWentAwayStopsAndStoresNothing)
{
    // Signed in and registered once, so that a restore has a stored token and records to check.
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    const auto registered = state().current;
    ASSERT_TRUE(registered.has_value());

    struct Case {
        const char* name;
        // Where the connection waits when the session goes.
        bool onTheKeychain;
    };
    for (const Case& c : {Case{"restore waiting on the keychain", true}, Case{"sign-in waiting on the relay list", false}}) {
        SCOPED_TRACE(c.name);
        rebuild();
        // Becomes null when the session is destroyed, so the test can wait for that moment without
        // keeping the session alive.
        QPointer<VelmoraAccountSession> watched(session.get());
        int keychainCalls = 0;
        if (c.onTheKeychain) {
            // The session goes from the event loop while the connection's first keychain call (the
            // records of another account) is on its way to the Secret Service: the destruction is
            // posted before the call, so it comes before the call's answer.
            VelmoraDurableDeviceConfiguration device = session->durableDevice();
            const auto retire = device.store.retireOtherAccount;
            device.store.retireOtherAccount = [this, retire, &keychainCalls](QString accountID) {
                // Only the first call posts the destruction. Later calls would still be counted,
                // and the expectation of exactly 1 below catches a connection that carries on
                // without its session.
                if (keychainCalls++ == 0)
                    QMetaObject::invokeMethod(qApp, [this] { session.reset(); }, Qt::QueuedConnection);
                return retire(std::move(accountID));
            };
            session = std::make_unique<VelmoraAccountSession>(loopbackClient(server), parts.tokens, std::move(device),
                                                              std::nullopt);
            session->setConnectStep(VelmoraDeviceConnection::connectStep(session.get()));
            session->setProductEventSink([this](const QString& event) { events.append(event); });
            // The session was replaced just above, so the pointer must follow the new one. The old
            // pointer is already null and would end the wait below at once.
            watched = session.get();
        }
        // Only the sign-in case needs the relay list held back; the restore case is stopped by the
        // wrapped keychain call.
        bridge.holdsRelayList = !c.onTheKeychain;
        bool restored = false;
        std::optional<QCoro::Task<void>> restoring;
        velmora::testing::Running<bool> signingIn;
        if (c.onTheKeychain)
            restoring.emplace(velmora::testing::keepDone(session->restore(), &restored));
        else
            signingIn.start(session->signIn(kUser + QStringLiteral("@example.com"), QStringLiteral("a password")));
        // The two cases finish through different means: a flag set when the restore ends, and the
        // state of the running sign-in.
        const auto done = [&] { return c.onTheKeychain ? restored : signingIn.done(); };
        if (c.onTheKeychain) {
            ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !watched; }, std::chrono::seconds(20)));
        } else {
            // One held request means that the connection is waiting for the relay list. Destroying
            // the session earlier would test another point of the sign-in.
            ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return server.heldCount() == 1; }, std::chrono::seconds(20)));
            session.reset();
        }
        // Taken after the session is gone and before the held answer is released, so whatever is
        // counted beyond these numbers was done by a connection without a session.
        const int requestsBefore = server.requestCount();
        const int eventsBefore = int(events.size());
        server.releaseHeld();
        // The coroutine has to run to its end and not hang on an answer that its session will
        // never take.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(done, std::chrono::seconds(20)));
        if (c.onTheKeychain) {
            EXPECT_EQ(keychainCalls, 1) << "a keychain call after the session went";
        } else {
            EXPECT_FALSE(*signingIn.outcome);
        }
        EXPECT_EQ(server.requestCount(), requestsBefore) << "a request after the session went";
        EXPECT_EQ(int(events.size()), eventsBefore);
        // The record from the first sign-in is unchanged: the abandoned connection neither cleared
        // it nor replaced it.
        EXPECT_EQ(state().current, registered);
        EXPECT_EQ(bridge.registrations.size(), 1);
        // Otherwise a sign-in or restore that followed would wait for a relay list that is never
        // released.
        bridge.holdsRelayList = false;
    }
}

TEST_F(DeviceConnectionTest, ListsRenamesAndRevokesDevicesAndRevokingItselfSignsOut)
{
    // hexOf turns the number into an identifier that the session accepts. The letters in it
    // matter, because toUpper() below must yield a different, malformed one.
    const QString phoneID = hexOf(0xabcdef);
    VelmoraAccountDevice phone = bridge.row(phoneID, hexOf(0x7001));
    phone.kind = QStringLiteral("iphone");
    // Added before the sign-in, so the phone is the first row and this computer's own registration
    // the second; the rename below checks index 0.
    bridge.devices.append(phone);
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    ASSERT_EQ(session->ownedDevices().size(), 2);
    const VelmoraLocalDeviceRecord mine = state().current.value();

    // A refresh adopts the stored registration again.
    await(session->refreshDevicesAndRelays());
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->errorMessage(), QString());
    EXPECT_EQ(bridge.registrations.size(), 1);

    ASSERT_TRUE(await(session->renameDevice(phoneID, QStringLiteral("Pocket"))));
    // The PATCH is the last request, so the new name shows in the published list without the list
    // being fetched again.
    const RecordedRequest& patch = server.requests().back();
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_EQ(bodyObject(patch), (boost::json::object{{"displayName", "Pocket"}}));
    EXPECT_EQ(session->ownedDevices().at(0).displayName, QStringLiteral("Pocket"));
    EXPECT_FALSE(session->isBusy());

    // A malformed identifier is refused before anything is sent.
    EXPECT_FALSE(await(session->renameDevice(phoneID.toUpper(), QStringLiteral("x"))));
    // 63 characters, one short of a full identifier. The loop below makes sure that neither
    // malformed form reached a request path.
    EXPECT_FALSE(await(session->revokeDevice(phoneID.left(63))));
    for (const RecordedRequest& request : server.requests())
        EXPECT_FALSE(request.path.contains(phoneID.toUpper().toUtf8()) || request.path.endsWith(phoneID.left(63).toUtf8()))
            << request.path.toStdString();
    EXPECT_FALSE(session->errorMessage().isEmpty());
    EXPECT_FALSE(session->isBusy());

    ASSERT_TRUE(await(session->revokeDevice(phoneID)));
    EXPECT_EQ(session->ownedDevices().size(), 1);
    EXPECT_TRUE(session->isSignedIn());
    // Revoking another device must leave this computer's own stored registration as it was.
    EXPECT_EQ(state().current, mine);

    // Revoking this computer signs it out; its registration is queued and then revoked.
    ASSERT_TRUE(await(session->revokeDevice(*mine.deviceID)));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_FALSE(state().current.has_value());
    // The identifier is well formed, so it is the missing sign-in that refuses the call and not
    // the format check.
    EXPECT_FALSE(await(session->revokeDevice(*mine.deviceID))) << "nothing while signed out";
    EXPECT_FALSE(await(session->renameDevice(*mine.deviceID, QStringLiteral("x"))));
}

TEST(DeviceRegistrationRequest, CutsTheMetadataAndSendsOnlyTheCredentialsDigest)
{
    VelmoraLocalDeviceRecord record;
    record.accountID = kUser;
    record.requestID = QStringLiteral("request-0123456789");
    record.credential = hexOf(0xabc);
    record.relayTenantID = hexOf(0x7001);
    VelmoraDeviceMetadata metadata;
    metadata.displayName = [] { return QString(100, u'd'); };
    // 65 characters, just one over the limit, so the cut to 64 is checked at its edge. The app
    // version is left without a function and must come out as an empty string.
    metadata.osVersion = [] { return QString(65, u'o'); };
    const VelmoraRegisterDeviceRequest request =
        VelmoraDeviceConnection::registrationRequest(record, QStringLiteral("sandbox"), metadata);
    EXPECT_EQ(request.displayName, QString(80, u'd'));
    EXPECT_EQ(request.appVersion, QString());
    EXPECT_EQ(request.osVersion, QString(64, u'o'));
    // Compared with a digest computed here from the same text. It covers the UTF-8 bytes of the
    // credential's text, not the bytes that its hex digits stand for.
    EXPECT_EQ(request.credentialHash, sha256Hex(hexOf(0xabc).toUtf8()));
    EXPECT_EQ(request.credentialHash.size(), 64);
    EXPECT_EQ(request.profile, QStringLiteral("publisher"));
    EXPECT_EQ(request.environment, QStringLiteral("sandbox"));
    EXPECT_FALSE(request.parentDeviceId.has_value());
}

// The relay's binding asks the session whether the operation that bound it is still current,
// also from worker threads (the desktop widgets' stores ask there): it answers as the session
// does, and no longer once the session signed out or went away.
TEST_F(DeviceConnectionTest, TheBindingAnswersForTheSessionOnAWorkerThreadToo)
{
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    const std::optional<VelmoraAccountOperationContext> context = session->currentContext();
    ASSERT_TRUE(context.has_value());
    // The scope comes from the relay's side of the binding and the context from the session's
    // side; both must be current after the same sign-in.
    const std::optional<VelmoraRelayScope> scope = parts.lifecycle->authority()->currentScope();
    ASSERT_TRUE(scope.has_value());
    EXPECT_TRUE(parts.lifecycle->authority()->isCurrent(*scope)) << "the binding holds a valid proof";
    // Shared ownership keeps this object usable after the lifecycle drops the binding, so it can
    // still be asked, and must answer no, once the session has signed out.
    const std::shared_ptr<VelmoraRelayAccountSession> bound = parts.lifecycle->boundSession();
    ASSERT_NE(bound, nullptr);
    const auto onWorkerIsCurrent = [&](const VelmoraAccountOperationContext& asked) {
        return onWorker([&] { return bound->isCurrent(asked); });
    };

    EXPECT_TRUE(bound->isCurrent(*context));
    EXPECT_TRUE(onWorkerIsCurrent(*context));
    VelmoraAccountOperationContext earlier = *context;
    // One generation back stands for an operation that was replaced. The rest of the context still
    // matches, so the generation alone must make it stale.
    earlier.generation -= 1;
    EXPECT_FALSE(onWorkerIsCurrent(earlier));

    await(session->signOut());
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_FALSE(bound->isCurrent(*context));
    EXPECT_FALSE(onWorkerIsCurrent(*context));

    // Signed in again: a new operation, so the old binding's context stays superseded.
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    EXPECT_FALSE(onWorkerIsCurrent(*context));
    // Fetched again, because a new sign-in makes a new binding. Together with its new context it
    // answers yes, while the earlier context remains refused.
    const std::shared_ptr<VelmoraRelayAccountSession> rebound = parts.lifecycle->boundSession();
    const std::optional<VelmoraAccountOperationContext> again = session->currentContext();
    ASSERT_NE(rebound, nullptr);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(onWorker([&] { return rebound->isCurrent(*again); }));

    session.reset();
    // The binding outlives the session here, so its answer must not depend on the session still
    // being there, on a worker thread either.
    EXPECT_FALSE(onWorker([&] { return rebound->isCurrent(*again); }));
}
