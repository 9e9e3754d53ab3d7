// An account session destroyed while one of its operations waits (on the keychain, on the identity
// service, on the bridge, on the connect step): the operation's coroutine still resumes when the
// answer comes, ends with a neutral result and touches nothing of the session any more: no further
// request, no keychain call, no connect step, no product event, and no crash.
#include "account_session_fixture.h"
#include "fake_device_bridge.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::account_test;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using velmora::testing::runEventLoopUntil;
using velmora::testing::ScriptedReply;

namespace {

// An answer the test hands over when it chooses, the way a keychain or a slow peer resumes its
// caller later. While shut, every await of it suspends.
struct LifetimeGate {
    // A gate starts open, so an await on it goes straight through; a case shuts just the one it
    // wants its operation to wait at.
    bool shut = false;
    std::vector<std::coroutine_handle<>> waiting;

    // Lets the waiting coroutines run on, from inside this call. The gate is marked open and its
    // list emptied before the first resume, so a coroutine that awaits the same gate again passes
    // through and cannot change the vector being walked.
    void open()
    {
        shut = false;
        for (std::coroutine_handle<> handle : std::exchange(waiting, {}))
            handle.resume();
    }
};

// The awaitable behind a gate: an open gate counts as ready and nothing suspends; a shut one
// stores the caller's handle until open() resumes it. It holds a bare pointer, so the gate must
// outlive the wait.
struct LifetimeGateWait {
    LifetimeGate* gate;
    bool await_ready() const noexcept { return !gate->shut; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};

// What the session may call: the token store, the connect step and the product events, each
// counted and each with its gate. The session keeps only plain functions that call these with a
// pointer to the probe, so nothing the session owns is needed once they run.
struct LifetimeProbe {
    // The refresh token as a keychain would keep it. It outlives each session, so what one case
    // leaves here would reach the next unless it is set again.
    QString stored;
    LifetimeGate load, save, remove, connect;
    int tokenCalls = 0;
    int connects = 0;
    int events = 0;

    // One sum for comparing before and after. It grows if a load, save, remove, connect or event
    // happens in between, whichever it is.
    int calls() const { return tokenCalls + connects + events; }
};

// Counts the call before waiting, so a load already parked when the session goes is part of the
// baseline and not taken for a late call. The pointer parameter is copied into the coroutine's own
// frame and stays usable once the lambda that made the call is gone.
QCoro::Task<QString> probedLoad(LifetimeProbe* probe)
{
    ++probe->tokenCalls;
    co_await LifetimeGateWait{&probe->load};
    co_return probe->stored;
}

// The token is taken by value so the suspended frame owns it. It reaches `stored` after the gate
// opens; while a save waits, the earlier token is still there.
QCoro::Task<void> probedSave(LifetimeProbe* probe, QString token)
{
    ++probe->tokenCalls;
    co_await LifetimeGateWait{&probe->save};
    probe->stored = std::move(token);
}

QCoro::Task<void> probedRemove(LifetimeProbe* probe)
{
    ++probe->tokenCalls;
    co_await LifetimeGateWait{&probe->remove};
    probe->stored.clear();
}

// Stands in for connecting the account: the call is counted, waits at its gate and then succeeds,
// so a sign-in parked here has nothing left to fail on.
QCoro::Task<VelmoraAccountSession::Result<bool>> probedConnect(LifetimeProbe* probe)
{
    ++probe->connects;
    co_await LifetimeGateWait{&probe->connect};
    co_return true;
}

// Wraps an operation so the test can see it end. The inner task moves into this coroutine's frame
// and is awaited there; its result is dropped, and `done` turns true once the operation has run to
// its end.
template <class T>
QCoro::Task<void> finishing(QCoro::Task<T> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// The one device the bridge lists and the tenant of its relay. The rename, revoke and read cases
// all name these two, so they reach the network and are not turned away for an unknown target.
const QString kOtherDevice = hexOf(0x5151);
const QString kLifetimeTenant = hexOf(0x7777);

class AccountSessionLifetimeTest : public ::testing::Test {
protected:
    // Wires the server to the fake bridge. The deletion of account data is answered here, and
    // every other request goes to the bridge.
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        bridge.endpoint = parts.lifecycle->trustedEndpoint();
        bridge.devices.append(bridge.row(kOtherDevice, kLifetimeTenant));
        // The reply is worked out first and then perhaps held, so a held request still gets its
        // proper answer on release. Just the first match is held, which lets the test wait for a
        // held count of exactly 1. While `holdMethod` is empty no request matches.
        server.setHandler([this](const RecordedRequest& request) {
            ScriptedReply reply = request.path == "/v1/account/data"
                ? ScriptedReply::json(200, R"({"dataDeleted":true,"retiredTenantIDs":[]})")
                : bridge.answer(request);
            if (holdMethod == request.method && request.path.startsWith(holdPath) && !heldOne) {
                heldOne = true;
                reply.held = true;
            }
            return reply;
        });
    }

    // A new session over the probe, as at a launch.
    void makeSession()
    {
        // Each case destroys its session, so each builds another over the same server, parts and
        // probe. The callbacks capture the probe's pointer by value and refer to nothing in the
        // session.
        VelmoraDurableDeviceConfiguration device;
        device.store = parts.devices.records();
        device.lifecycle = parts.lifecycle.get();
        VelmoraAccountTokenStore tokens;
        LifetimeProbe* p = &probe;
        tokens.loadRefreshToken = [p] { return probedLoad(p); };
        tokens.saveRefreshToken = [p](QString token) { return probedSave(p, std::move(token)); };
        tokens.removeRefreshToken = [p] { return probedRemove(p); };
        session = std::make_unique<VelmoraAccountSession>(loopbackClient(server), std::move(tokens), std::move(device),
                                                          std::nullopt);
        session->setConnectStep([p](VelmoraAccountAuthentication, std::uint64_t, std::optional<VelmoraAccountAuthentication>) {
            return probedConnect(p);
        });
        session->setProductEventSink([p](const QString&) { ++p->events; });
    }

    // Members are built in this order and destroyed in reverse: `parts` needs the server's
    // address, and the session comes last so that it goes before the probe, parts and server it
    // uses.
    LoopbackHttpsServer server;
    SessionParts parts{server.baseUrl()};
    velmora::account_test::FakeBridge bridge;
    LifetimeProbe probe;
    QByteArray holdMethod;
    QByteArray holdPath;
    bool heldOne = false;
    std::unique_ptr<VelmoraAccountSession> session;
};

} // namespace

// Each case parks an operation at a known point, destroys the session, takes the counts, lets the
// answer through and checks that the operation ended without raising them.
TEST_F(AccountSessionLifetimeTest, AnOperationWhoseSessionWentAwayTouchesNothingWhenItsAnswerComes)
{
    using Start = std::function<QCoro::Task<void>(VelmoraAccountSession&, bool* done)>;
    // Gives operations of different result types one signature. The session method is called when
    // the case starts it, and its task goes to finishing(), which works out the result type.
    const auto neutral = [](auto operation) -> Start {
        return [operation](VelmoraAccountSession& s, bool* done) { return finishing(operation(s), done); };
    };
    struct Case {
        const char* name;
        // Signs in before anything is shut or held, for operations that need an account.
        bool signedInFirst;
        // Where the operation waits: a gate of the probe, else the first request of this method
        // whose path starts so, held back by the server.
        LifetimeGate LifetimeProbe::*gate;
        QByteArray method;
        QByteArray path;
        Start start;
    };
    // A case with a gate leaves method and path empty; one with a null gate names the request to
    // hold. The rename case, for instance, holds the first PATCH whose path starts with
    // "/v1/account/devices/", whatever device ID follows.
    const std::vector<Case> cases = {
        {"restore waiting on the stored token", false, &LifetimeProbe::load, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.restore(); })},
        {"restore waiting on the token service", false, nullptr, "POST", "/identity/v1/accounts:lookup",
         neutral([](VelmoraAccountSession& s) { return s.restore(); })},
        {"restore waiting on saving the rotated token", false, &LifetimeProbe::save, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.restore(); })},
        {"restore waiting on the connect step", false, &LifetimeProbe::connect, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.restore(); })},
        {"sign-in waiting on the identity service", false, nullptr, "POST", "/identity/v1/accounts:signInWithPassword",
         neutral([](VelmoraAccountSession& s) { return s.signIn(QStringLiteral("user-1@example.com"), QStringLiteral("pw")); })},
        {"sign-in waiting on storing the token", false, &LifetimeProbe::save, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.signIn(QStringLiteral("user-1@example.com"), QStringLiteral("pw")); })},
        {"sign-in waiting on the connect step", false, &LifetimeProbe::connect, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.signIn(QStringLiteral("user-1@example.com"), QStringLiteral("pw")); })},
        {"password reset waiting on the identity service", false, nullptr, "POST", "/identity/v1/accounts:sendOobCode",
         neutral([](VelmoraAccountSession& s) { return s.sendPasswordReset(QStringLiteral("user-1@example.com")); })},
        {"device refresh waiting on the token service", true, nullptr, "POST", "/identity/v1/accounts:lookup",
         neutral([](VelmoraAccountSession& s) { return s.refreshDevicesAndRelays(); })},
        {"device refresh waiting on the connect step", true, &LifetimeProbe::connect, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.refreshDevicesAndRelays(); })},
        {"rename waiting on the bridge", true, nullptr, "PATCH", "/v1/account/devices/",
         neutral([](VelmoraAccountSession& s) { return s.renameDevice(kOtherDevice, QStringLiteral("Attic")); })},
        {"revoke waiting on the bridge", true, nullptr, "DELETE", "/v1/account/devices/",
         neutral([](VelmoraAccountSession& s) { return s.revokeDevice(kOtherDevice); })},
        {"deletion waiting on the identity service", true, nullptr, "POST", "/identity/v1/accounts:delete",
         neutral([](VelmoraAccountSession& s) { return s.deleteAccount(); })},
        {"another computer's read waiting on the document store", true, nullptr, "POST", "/store/",
         neutral([](VelmoraAccountSession& s) { return s.remoteComputerSnapshot(kLifetimeTenant); })},
        {"sign-out waiting on the keychain", true, &LifetimeProbe::remove, {}, {},
         neutral([](VelmoraAccountSession& s) { return s.signOut(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSession();
        // Set again for each case, since sign-ins overwrite the token and a sign-out clears it,
        // while the restore cases need one to start from.
        probe.stored = QStringLiteral("refresh-stored");
        if (c.signedInFirst) {
            ASSERT_TRUE(velmora::testing::await(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("pw"))))
                << session->errorMessage().toStdString();
            // The other computer's relay, for the read.
            VelmoraOwnedRelay relay;
            // The read is refused without a request unless the account owns an active relay for
            // this tenant, so the list is published by hand for the current sign-in.
            relay.relayTenantId = kLifetimeTenant;
            relay.status = QStringLiteral("active");
            relay.publisherPlatform = QStringLiteral("mac");
            relay.publisherDeviceId = kOtherDevice;
            ASSERT_TRUE(session->publishAccountLists(*session->currentContext(), {relay}, bridge.devices));
        }
        // Shut after the sign-in above, which itself saves a token and runs the connect step and
        // would otherwise park here. The same holds for the request filter.
        if (c.gate)
            (probe.*c.gate).shut = true;
        holdMethod = c.method;
        holdPath = c.path;

        bool done = false;
        QCoro::Task<void> running = c.start(*session, &done);
        // Waits until the operation is really parked, seen as a stored handle or a held request.
        // Destroying the session sooner could miss the point under test.
        if (c.gate)
            ASSERT_TRUE(runEventLoopUntil([&] { return !(probe.*c.gate).waiting.empty(); }, std::chrono::seconds(20)));
        else
            ASSERT_TRUE(runEventLoopUntil([&] { return server.heldCount() == 1; }, std::chrono::seconds(20)));
        ASSERT_FALSE(done);

        // The session goes while the coroutine is suspended. The counts are taken after that, so
        // anything its destructor does falls into the baseline and what follows can come from the
        // resumed operation alone.
        session.reset();
        const int requests = server.requestCount();
        const int calls = probe.calls();
        if (c.gate)
            (probe.*c.gate).open();
        else
            server.releaseHeld();
        // The counts are compared once the operation has finished; sooner, a late call could still
        // be on its way.
        ASSERT_TRUE(runEventLoopUntil([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_EQ(server.requestCount(), requests) << "a request after the session went";
        EXPECT_EQ(probe.calls(), calls) << "the token store, the connect step or the events used after the session went";
        // Without this the next case's own sign-in could be held, or its awaited request let
        // through because one was held already. A gate needs no such reset, as open() leaves it
        // open.
        holdMethod.clear();
        holdPath.clear();
        heldOne = false;
    }
}
