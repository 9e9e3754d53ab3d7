/*
 * Drives a relay lifecycle through connect, display writes and disconnect, and checks after each
 * step that the authority, the widget store on disk, the observers and the status texts agree. The
 * fixture shares one authority and one fake session with the lifecycle, and keeps its own handle
 * on the widget store so that it can look at the disk without asking the lifecycle. A connect
 * creates an authorization whose ID also names the display scope, and ending it puts that ID on
 * the store's denial list. Several tests read the result from a child process, which shares
 * nothing with this one but the folder. The last test replaces the counted reload with real calls
 * on a private message bus.
 */
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/relay/velmora_reset_widget_storage.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "relay_fixtures.h"
#include "support/desktop_widget_reader_child.h"

#include "support/event_loop_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace velmora;
using namespace velmora::relay_test;

VELMORA_DESKTOP_WIDGET_READER_CHILD_TEST()

namespace {

const QString kLifecycleEndpoint = QStringLiteral("https://bridge.example");

using FakeSession = FakeAccountSession;

// Takes only a profile, so a call without an endpoint can pick no other overload. The row matches
// the fixture's session, credential and local record, which makes it the good starting point that
// tests then change.
VelmoraAccountDevice deviceRow(VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher)
{
    // The qualification is needed: inside this namespace the plain name would find only the
    // function being defined.
    return relay_test::deviceRow(kLifecycleEndpoint, profile);
}

const VelmoraAccountOperationContext kContext = kAccountContext;

// Time and preview are what the child process prints back, so tests give each state its own pair
// to tell which one is shown.
VelmoraContentState contentState(std::int64_t generatedAt, const QString& preview)
{
    return velmora::testing::stateWithPreview(generatedAt, preview);
}

// The lifecycle starts without widget storage. Tests that need a display call install() first, and
// the others run without one.
class RelayLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can rely on the
        // folder and the lifecycle.
        ASSERT_TRUE(container.isValid());
        // Must equal the record that connect() hands over, because the session confirms a local
        // device by comparing the two.
        session->stored = localRecord();
        lifecycle = std::make_unique<VelmoraRelayLifecycle>(QUrl(kLifecycleEndpoint), authority, VelmoraDeviceAccessStore{});
        store = *VelmoraDesktopWidgetStorage::inContainer(container.path(), std::nullopt);
    }

    void install(std::optional<VelmoraDesktopWidgetStorage> storage)
    {
        // The callback only counts. Installing causes a reload itself, so tests compare with a
        // count taken afterwards rather than with zero.
        lifecycle->installDesktopWidgetStorage(std::move(storage), [this] { ++reloads; });
    }

    // Row, credential and context can be varied, while session and local record stay the
    // fixture's. Tests change the account's answer through the session object instead.
    Expected<void, VelmoraRelayLifecycle::ConnectError> connect(const VelmoraAccountDevice& row = deviceRow(),
                                                               const QString& credential = kCredential,
                                                               const VelmoraAccountOperationContext& context = kContext)
    {
        return lifecycle->connect(row, credential, context, session, localRecord());
    }

    // Reads the current scope from the store itself, inside a transaction. No scope gives nullopt,
    // and so does a failed read, but that one also fails the test.
    std::optional<VelmoraDesktopWidgetStorage::DisplayScope> storeScope()
    {
        std::optional<VelmoraDesktopWidgetStorage::DisplayScope> result;
        EXPECT_TRUE(store.storage.transaction([&]() -> DesktopWidgetResult<void> {
                             auto scope = store.currentScope();
                             if (!scope)
                                 return unexpected(scope.error());
                             // The transaction body returns only success or an error, so the scope
                             // leaves through the captured variable.
                             result = *scope;
                             return {};
                         }).has_value());
        return result;
    }

    // Declared first and so destroyed last: the folder is still there while the lifecycle and the
    // store are torn down.
    QTemporaryDir container;
    std::shared_ptr<VelmoraRelayAuthority> authority = VelmoraRelayAuthority::make(std::nullopt);
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::unique_ptr<VelmoraRelayLifecycle> lifecycle;
    // Empty until SetUp fills it. Lifecycles get copies, and a test may replace functions in its
    // copy while this one keeps working on the same folder.
    VelmoraDesktopWidgetStorage store;
    int reloads = 0;
};

} // namespace

// Trimming comes before checking and hashing, so the ID is the digest of the clean address and
// credential, whatever blanks were pasted around them.
TEST(RelayConnection, KeepsTrimmedValuesAndPrintsRedacted)
{
    const auto connection = VelmoraRelayConnection::make(QStringLiteral("  https://bridge.example/base \n"),
                                                         QStringLiteral(" ") + kCredential + QStringLiteral("\t"));
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->bridgeURL, QStringLiteral("https://bridge.example/base"));
    EXPECT_EQ(connection->credential, kCredential);
    EXPECT_EQ(connection->id, deviceContextDigest(u"https://bridge.example/base", kCredential));
    // The printed form is a fixed text, which keeps address and credential out of logs and of the
    // messages of failed tests.
    std::ostringstream printed;
    printed << *connection;
    EXPECT_EQ(printed.str(), "VelmoraRelayConnection(<redacted>)");

    // Each address breaks one rule: the scheme, a missing host, user information, a query, a
    // fragment.
    for (const char* url : {"ftp://bridge.example", "https://", "https://user@bridge.example", "https://bridge.example?q",
                            "https://bridge.example#f"})
        EXPECT_FALSE(VelmoraRelayConnection::make(QString::fromLatin1(url), kCredential)) << url;
    // Upper case, 63 characters and 65 characters. Only 64 lower-case hexadecimal digits get
    // through, and here nothing is folded to lower case.
    for (const QString& credential : {kCredential.toUpper(), kCredential.left(63), kCredential + u'c'})
        EXPECT_FALSE(VelmoraRelayConnection::make(kLifecycleEndpoint, credential));
    // Plain http is accepted, so the scheme check lets both web schemes pass.
    EXPECT_TRUE(VelmoraRelayConnection::make(QStringLiteral("http://bridge.example"), kCredential));
}

TEST_F(RelayLifecycle, StartsUnboundAndClearsTheAuthority)
{
    VelmoraRelayScope scope;
    // An authority of the test's own that already holds a scope. The fixture's is empty, so it
    // could not show that the constructor clears one.
    auto held = authorizedAuthority(kLifecycleEndpoint, &scope);
    ASSERT_TRUE(held->currentScope().has_value());
    VelmoraRelayLifecycle fresh(QUrl(kLifecycleEndpoint), held, VelmoraDeviceAccessStore{});
    EXPECT_FALSE(held->currentScope().has_value());
    EXPECT_FALSE(fresh.isConnected());
    EXPECT_EQ(fresh.statusMessage(), localizedText(u"Sign in to connect Velmora."));
    EXPECT_EQ(fresh.deviceStatusMessage(), localizedText(u"This device is not connected."));
    EXPECT_EQ(fresh.trustedEndpoint(), kLifecycleEndpoint);
    // An endpoint with a scheme that is not accepted still constructs, but leaves the trusted
    // endpoint empty.
    EXPECT_EQ(VelmoraRelayLifecycle(QUrl(QStringLiteral("ftp://bridge.example")), held, {}).trustedEndpoint(), QString());
}

// Each case spoils one thing in a row and credential that would otherwise connect, so the refusal
// can come from nothing else. Mismatches with the session, tenant, endpoint or credential give
// invalidReceipt. Bindings with bad values of their own give the account's invalidResponse.
TEST_F(RelayLifecycle, ConnectRefusesRowsCredentialsAndBindingsThatDoNotMatch)
{
    using Change = std::function<void(VelmoraAccountDevice&, QString&, VelmoraAccountOperationContext&)>;
    struct Case {
        const char* name;
        Change change;
        bool invalidReceipt; // else the account's invalidResponse
    };
    const std::vector<Case> cases = {
        {"inactive row", [](auto& row, auto&, auto&) { row.status = QStringLiteral("revoked"); }, true},
        {"another account", [](auto& row, auto&, auto&) { row.binding.ownerAccountID = QStringLiteral("owner-2"); }, true},
        {"session is not the device", [](auto& row, auto&, auto&) { row.deviceId = QString(64, u'b'); }, true},
        {"no tenant", [](auto& row, auto&, auto&) { row.relayTenantId.reset(); }, true},
        {"first tenant differs though the selected one matches",
         [](auto& row, auto&, auto&) {
             // The order matters: the selected tenant takes the good value before the first one is
             // overwritten. It then still matches the binding, and the case shows that this is not
             // enough.
             row.selectedRelayTenantId = row.relayTenantId;
             row.relayTenantId = QString(64, u'e');
         },
         true},
        {"other endpoint", [](auto& row, auto&, auto&) { row.binding.endpointID = QStringLiteral("https://other.example"); }, true},
        {"upper-case credential", [](auto&, auto& credential, auto&) { credential = credential.toUpper(); }, true},
        {"63 digits", [](auto&, auto& credential, auto&) { credential.chop(1); }, true},
        {"65 digits", [](auto&, auto& credential, auto&) { credential += u'c'; }, true},
        {"padded credential", [](auto&, auto& credential, auto&) { credential = u' ' + credential; }, true},
        {"generation 0", [](auto& row, auto&, auto&) { row.binding.generation = 0; }, false},
        {"generation 2^53", [](auto& row, auto&, auto&) { row.binding.generation = 9'007'199'254'740'992ULL; }, false},
        {"member is not the profile", [](auto& row, auto&, auto&) { row.binding.memberID = QStringLiteral("phone"); }, false},
        {"empty environment", [](auto& row, auto&, auto&) { row.binding.environment.clear(); }, false},
    };
    for (const Case& c : cases) {
        // Row, credential and context are made anew for each case, so one change cannot carry over
        // into the next.
        VelmoraAccountDevice row = deviceRow();
        QString credential = kCredential;
        VelmoraAccountOperationContext context = kContext;
        c.change(row, credential, context);
        // Taken before the attempt, because a refused connect must leave the revision as it was,
        // along with the authority and the connected state.
        const QUuid revision = lifecycle->revision();
        const auto connected = connect(row, credential, context);
        ASSERT_FALSE(connected.has_value()) << c.name;
        if (c.invalidReceipt) {
            // The error is one of two types. The pointer is null for the other one, so it is
            // checked before use.
            const auto* error = std::get_if<VelmoraRelayLifecycleError>(&connected.error());
            ASSERT_NE(error, nullptr) << c.name;
            EXPECT_EQ(error->kind, VelmoraRelayLifecycleError::Kind::invalidReceipt) << c.name;
        } else {
            const auto* error = std::get_if<VelmoraAccountError>(&connected.error());
            ASSERT_NE(error, nullptr) << c.name;
            EXPECT_EQ(error->kind, VelmoraAccountError::Kind::invalidResponse) << c.name;
        }
        EXPECT_FALSE(lifecycle->isConnected()) << c.name;
        EXPECT_FALSE(authority->currentScope().has_value()) << c.name;
        EXPECT_EQ(lifecycle->revision(), revision) << c.name;
    }

    // A 2^53 - 1 generation passes; a superseded session does not.
    VelmoraAccountDevice largest = deviceRow();
    largest.binding.generation = 9'007'199'254'740'991ULL;
    EXPECT_TRUE(connect(largest).has_value());
    // The row is the good one again. Only the session's answer has changed, and that alone refuses
    // the connect.
    session->current = false;
    EXPECT_FALSE(connect().has_value());
}

TEST_F(RelayLifecycle, ConnectBindsResumesObserversAndActivatesTheWidgetDisplay)
{
    // Installed before connecting, so that the connect has a store in which to activate its
    // display.
    install(store);
    std::vector<QString> events;
    lifecycle->addObserver({[&] { events.push_back(QStringLiteral("suspend")); },
                            [&](const VelmoraRelayConnection& c) { events.push_back(QStringLiteral("resume ") + c.bridgeURL); }});
    const QUuid before = lifecycle->revision();
    // Counted after the install, whose own reload must not be taken for the connect's.
    const int reloadsBefore = reloads;

    ASSERT_TRUE(connect().has_value());
    EXPECT_TRUE(lifecycle->isConnected());
    EXPECT_EQ(lifecycle->activeConnection()->bridgeURL, kLifecycleEndpoint);
    EXPECT_EQ(lifecycle->statusMessage(), QStringLiteral("Connected."));
    EXPECT_EQ(lifecycle->deviceStatusMessage(), localizedFormat(u"This device is connected as %@.", {QStringLiteral("Studio")}));
    // One event only: a first connect has nothing to suspend, so observers hear just the resume,
    // with the new connection.
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("resume ") + kLifecycleEndpoint});
    EXPECT_NE(lifecycle->revision(), before);

    const std::optional<VelmoraRelayScope> scope = authority->currentScope();
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(scope->endpoint, kLifecycleEndpoint);
    EXPECT_EQ(scope->credentialID, deviceContextDigest(kLifecycleEndpoint, kCredential));
    ASSERT_TRUE(lifecycle->activeDesktopWidgetScope().has_value());
    // The display scope carries the authorization ID of the relay scope. That shared ID is what
    // later appears among the store's denials.
    EXPECT_EQ(lifecycle->activeDesktopWidgetScope()->authorizationID, scope->authorizationID);
    EXPECT_EQ(storeScope(), lifecycle->activeDesktopWidgetScope());
    EXPECT_EQ(reloads, reloadsBefore + 1);

    // The durable record going away ends the proof at once: writes then do nothing at all.
    session->stored.reset();
    // No lifecycle call lies between this and the reset above. The authority asks the session
    // again when its scope is read, so the scope ends as soon as the record is gone.
    EXPECT_FALSE(authority->currentScope().has_value());
    const int quiet = reloads;
    lifecycle->writeDesktopWidgetDisplay(contentState(10, QStringLiteral("x")));
    EXPECT_EQ(reloads, quiet);
    // Losing the proof does not disconnect: the lifecycle stays bound while its writes have no
    // effect.
    EXPECT_TRUE(lifecycle->isConnected());
}

TEST_F(RelayLifecycle, AStateWrittenThroughTheLifecycleIsReadByTheWidgetSideInAnotherProcess)
{
    install(store);
    ASSERT_TRUE(connect().has_value());
    lifecycle->writeDesktopWidgetDisplay(contentState(1'700'000'123, QStringLiteral("Merged the fix")));
    EXPECT_EQ(lifecycle->deviceStatusMessage(), localizedFormat(u"This device is connected as %@.", {QStringLiteral("Studio")}));
    // The child opens the folder on its own and prints the word STATE, the time and the preview.
    // That proves the state is on disk and readable without anything held in this process.
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "STATE 1700000123 Merged the fix");

    lifecycle->disconnect(QStringLiteral("Signed out."));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
    // Unbound, the store's current scope is this computer's own again.
    ASSERT_TRUE(lifecycle->localDesktopWidgetScope().has_value());
    // After the disconnect a local scope is current again, but it has no state yet, which is why
    // the child printed NONE.
    EXPECT_EQ(storeScope(), lifecycle->localDesktopWidgetScope());
}

// Follows one store through local, relay, local and a binding without a display. At each switch
// the widgets have to show nothing until the new scope has a state of its own.
TEST_F(RelayLifecycle, WithoutARelayTheWidgetsShowThisComputerAndSwitchScopesWithoutStaleData)
{
    install(store);
    // Unbound: a local scope is current and takes the states.
    ASSERT_TRUE(lifecycle->localDesktopWidgetScope().has_value());
    // A copy, because the connect below ends this scope and its ID is needed afterwards to find
    // the denial.
    const auto firstLocal = *lifecycle->localDesktopWidgetScope();
    EXPECT_EQ(storeScope(), firstLocal);
    // The authorization ID determines the whole local scope: building one from it again gives an
    // equal value, cache ID included.
    EXPECT_EQ(firstLocal, VelmoraDesktopWidgetStorage::DisplayScope::local(firstLocal.authorizationID));
    EXPECT_TRUE(VelmoraDesktopWidgetStorage::isValidCacheID(firstLocal.cacheID));
    const int before = reloads;
    lifecycle->writeDesktopWidgetDisplay(contentState(1'700'000'001, QStringLiteral("local reply")));
    EXPECT_EQ(reloads, before + 1);
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "STATE 1700000001 local reply");

    // A relay binds: its scope takes over, the local one is denied with its cache, and nothing is
    // shown until the relay's own state is written.
    ASSERT_TRUE(connect().has_value());
    EXPECT_FALSE(lifecycle->localDesktopWidgetScope().has_value());
    const auto relay = *lifecycle->activeDesktopWidgetScope();
    EXPECT_EQ(storeScope(), relay);
    EXPECT_TRUE(store.storage.loadDenials()->contains(firstLocal.authorizationID));
    // The local state was on show until now. If the switch kept it, the child would still print
    // "local reply" here.
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
    lifecycle->writeDesktopWidgetDisplay(contentState(1'700'000'002, QStringLiteral("relay reply")));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "STATE 1700000002 relay reply");

    // Unbound again: a new local scope; the relay's state is not shown under it.
    lifecycle->disconnect(QStringLiteral("Signed out."));
    ASSERT_TRUE(lifecycle->localDesktopWidgetScope().has_value());
    const auto secondLocal = *lifecycle->localDesktopWidgetScope();
    // Both IDs are new. The first local ID is on the denial list, so using it again would leave
    // the new scope denied from the start.
    EXPECT_NE(secondLocal.authorizationID, firstLocal.authorizationID);
    EXPECT_NE(secondLocal.cacheID, firstLocal.cacheID);
    EXPECT_TRUE(store.storage.loadDenials()->contains(relay.authorizationID));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
    lifecycle->writeDesktopWidgetDisplay(contentState(1'700'000'003, QStringLiteral("local again")));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "STATE 1700000003 local again");

    // A binding without a display of its own still ends the local one.
    ASSERT_TRUE(connect(deviceRow(VelmoraDeviceProfile::watch)).has_value());
    // A watch binding ends the local display but brings none of its own, so the write below has no
    // scope to go to and must not reach the disk.
    EXPECT_FALSE(lifecycle->localDesktopWidgetScope().has_value());
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
    lifecycle->writeDesktopWidgetDisplay(contentState(1'700'000'004, QStringLiteral("never shown")));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
}

// Connecting twice without a disconnect must retire the first display as thoroughly as ending it
// would: denied, and its cache file deleted.
TEST_F(RelayLifecycle, ASecondConnectDeniesTheEarlierDisplayAndKeepsBothKnownPairs)
{
    install(store);
    ASSERT_TRUE(connect().has_value());
    const auto first = *lifecycle->activeDesktopWidgetScope();
    // Puts a cache file on disk for the first scope, so that the check for its removal below means
    // something.
    lifecycle->writeDesktopWidgetDisplay(contentState(1, QStringLiteral("first")));
    ASSERT_TRUE(connect().has_value());
    const auto second = *lifecycle->activeDesktopWidgetScope();
    ASSERT_NE(first.authorizationID, second.authorizationID);
    EXPECT_EQ(storeScope(), second);
    EXPECT_TRUE(store.storage.loadDenials()->contains(first.authorizationID));
    EXPECT_FALSE(QFile::exists(VelmoraDesktopWidgetStorage::storeFolder(container.path(), std::nullopt) + QStringLiteral("/cache/")
                               + first.cacheID + QStringLiteral(".json")));
    // The first pair stays known although it is already denied. The disconnect below takes out
    // only the pair that is ending, so the count goes from two to one and the first remains.
    ASSERT_EQ(lifecycle->knownDesktopWidgetScopes().size(), 2u);

    lifecycle->disconnect(QStringLiteral("Signed out."));
    ASSERT_EQ(lifecycle->knownDesktopWidgetScopes().size(), 1u);
    EXPECT_EQ(lifecycle->knownDesktopWidgetScopes()[0].second, first);
    EXPECT_TRUE(store.storage.loadDenials()->contains(second.authorizationID));
}

// A run may end without a disconnect and leave its scope current on disk. The next lifecycle to
// install the store has to deny it before anything is shown.
TEST_F(RelayLifecycle, InstallingTheStoreRevokesWhatAnEarlierRunLeftCurrent)
{
    install(store);
    ASSERT_TRUE(connect().has_value());
    const auto left = *lifecycle->activeDesktopWidgetScope();
    lifecycle->writeDesktopWidgetDisplay(contentState(5, QStringLiteral("old run")));

    // The next run's lifecycle.
    VelmoraRelayLifecycle next(QUrl(kLifecycleEndpoint), authority, VelmoraDeviceAccessStore{});
    // Counts separately, so that reloads of the first lifecycle cannot be mistaken for those of
    // the second.
    int nextReloads = 0;
    next.installDesktopWidgetStorage(store, [&] { ++nextReloads; });
    EXPECT_EQ(nextReloads, 1);
    // Some other scope may be current by now, but not the one left behind.
    EXPECT_NE(storeScope(), std::optional(left));
    EXPECT_TRUE(store.storage.loadDenials()->contains(left.authorizationID));
    EXPECT_EQ(velmora::testing::readInChildProcess(container.path()), "NONE");
}

TEST_F(RelayLifecycle, AWriteOvertakenInsideTheStoreShowsNoFailureButReloads)
{
    // A store whose cache write lets the authority lose its scope, as another thread would.
    VelmoraDesktopWidgetStorage racing = store;
    // The real save runs first and succeeds, and only then is the scope lost, so the bytes are
    // already on disk when the store finds itself overtaken. The captured function is a copy of
    // the original, which keeps the replacement from calling itself.
    racing.storage.saveCache = [this, inner = store.storage.saveCache](const QString& id, const QByteArray& bytes) {
        auto saved = inner(id, bytes);
        authority->clear();
        return saved;
    };
    install(racing);
    ASSERT_TRUE(connect().has_value());
    const QString connected = lifecycle->deviceStatusMessage();
    // Copied before the write, during which the authority loses the scope, to look up its denial
    // at the end.
    const auto display = *lifecycle->activeDesktopWidgetScope();
    const int before = reloads;
    lifecycle->writeDesktopWidgetDisplay(contentState(3, QStringLiteral("late")));
    EXPECT_EQ(lifecycle->deviceStatusMessage(), connected);
    // The reload still has to happen, because the write changed what the widgets may show even
    // though no failure is reported.
    EXPECT_EQ(reloads, before + 1);
    // The store denied the overtaken scope.
    EXPECT_TRUE(store.storage.loadDenials()->contains(display.authorizationID));
}

// A store that fails costs the display, not the connection. Record and cache fail separately here,
// since activating and revoking a scope need the record while writing a state needs the cache.
TEST_F(RelayLifecycle, StoreFailuresBecomeStatusTextsAndNeverFailTheConnect)
{
    // The replaced functions hold these flags by reference, so the test can switch a failure on
    // and off after the store has been installed. Record saving fails from the start, the install
    // included.
    bool recordFails = true;
    bool cacheFails = false;
    VelmoraDesktopWidgetStorage flaky = store;
    const auto failure = [] {
        return unexpected(VelmoraDesktopWidgetStorageError::of(VelmoraDesktopWidgetStorageError::Kind::fileSystem));
    };
    flaky.storage.saveRecord = [&, inner = store.storage.saveRecord](const std::optional<QByteArray>& bytes) -> DesktopWidgetResult<void> {
        if (recordFails)
            return failure();
        return inner(bytes);
    };
    flaky.storage.saveCache = [&, inner = store.storage.saveCache](const QString& id, const QByteArray& bytes) -> DesktopWidgetResult<void> {
        if (cacheFails)
            return failure();
        return inner(id, bytes);
    };
    install(flaky);

    // The activation fails: the connect still binds, without a display.
    int before = reloads;
    ASSERT_TRUE(connect().has_value());
    EXPECT_TRUE(lifecycle->isConnected());
    EXPECT_FALSE(lifecycle->activeDesktopWidgetScope().has_value());
    // A display that was not activated is not remembered either, so no pair is left to clean up
    // later.
    EXPECT_TRUE(lifecycle->knownDesktopWidgetScopes().empty());
    EXPECT_EQ(reloads, before + 1);

    // A write that fails while its scope stays current shows the write's text and reloads.
    recordFails = false;
    // With the record working again, a new connect is enough to get a display. The store need not
    // be installed again.
    ASSERT_TRUE(connect().has_value());
    ASSERT_TRUE(lifecycle->activeDesktopWidgetScope().has_value());
    // Only the cache fails now, so the scope stays current. That is the difference from an
    // overtaken write, which shows no failure text.
    cacheFails = true;
    before = reloads;
    lifecycle->writeDesktopWidgetDisplay(contentState(2, QStringLiteral("lost")));
    EXPECT_EQ(lifecycle->deviceStatusMessage(),
              localizedText(u"The device remains connected, but the desktop widget cache is unavailable."));
    EXPECT_EQ(reloads, before + 1);

    // Revoking fails too: the disconnect's own text replaces the failure text, the active scope is gone.
    recordFails = true;
    // The denial cannot be saved, yet the lifecycle drops its active scope all the same.
    lifecycle->disconnect(QStringLiteral("Signed out."));
    EXPECT_FALSE(lifecycle->activeDesktopWidgetScope().has_value());
    EXPECT_EQ(lifecycle->deviceStatusMessage(), localizedText(u"This device is not connected."));
}

TEST_F(RelayLifecycle, OnlyPublisherBindingsGetADisplay)
{
    install(store);
    VelmoraAccountDevice watch = deviceRow(VelmoraDeviceProfile::watch);
    ASSERT_TRUE(connect(watch).has_value());
    EXPECT_FALSE(lifecycle->activeDesktopWidgetScope().has_value());
    // Not even a local scope remains in the store: any binding ends the local display, whether or
    // not it has one of its own.
    EXPECT_EQ(storeScope(), std::nullopt);
}

TEST_F(RelayLifecycle, DisconnectCleansTheEndingScopeUpAndSuspendsObservers)
{
    auto defaults = std::make_shared<DefaultsStore>(container.path() + QStringLiteral("/group-defaults.json"));
    // The clean-up is handed the scope that is ending and removes what the defaults store holds
    // under that scope's key.
    lifecycle->setCleanup(VelmoraResetWidgetStorage::scopeCleanup(defaults));
    int suspended = 0;
    lifecycle->addObserver({[&] { ++suspended; }, [](const VelmoraRelayConnection&) {}});

    // Without a scope: no clean-up, but observers are told and the revision moves.
    QUuid revision = lifecycle->revision();
    lifecycle->disconnect(QStringLiteral("Sign in to connect Velmora."));
    EXPECT_EQ(suspended, 1);
    EXPECT_NE(lifecycle->revision(), revision);

    ASSERT_TRUE(connect().has_value());
    // Copied while connected. After the disconnect the authority has no scope, and the key could
    // not be formed any more.
    const VelmoraRelayScope scope = *authority->currentScope();
    // Stands in for stored widget data; without an entry the check after the disconnect would pass
    // even if no clean-up ran.
    ASSERT_TRUE(defaults->set(VelmoraResetWidgetStorage::key(scope), QByteArray("{}")).has_value());
    revision = lifecycle->revision();
    lifecycle->disconnect(QStringLiteral("Signed out."));
    EXPECT_FALSE(defaults->contains(VelmoraResetWidgetStorage::key(scope)));
    EXPECT_FALSE(authority->currentScope().has_value());
    EXPECT_FALSE(lifecycle->isConnected());
    EXPECT_EQ(lifecycle->statusMessage(), QStringLiteral("Signed out."));
    EXPECT_EQ(lifecycle->deviceStatusMessage(), localizedText(u"This device is not connected."));
    // One suspend per disconnect, the first of which had no scope to end.
    EXPECT_EQ(suspended, 2);
    EXPECT_NE(lifecycle->revision(), revision);
}

// The access store is replaced by four functions around one variable, which shows what the
// lifecycle saves on connect and what it switches off on disconnect.
TEST_F(RelayLifecycle, APhoneBindingKeepsItsWidgetAccessUntilDisconnect)
{
    std::optional<VelmoraDeviceAccessRecord> stored;
    VelmoraDeviceAccessStore access;
    // Runs the body directly: everything here happens on one thread, so there is nothing to lock
    // out.
    access.transaction = [](const std::function<VelmoraDeviceAccessStore::Result()>& body) { return body(); };
    access.loadRecord = [&]() -> Expected<std::optional<VelmoraDeviceAccessRecord>, VelmoraRelayLifecycleError> { return stored; };
    access.saveRecord = [&](const VelmoraDeviceAccessRecord& record, const std::function<bool()>& check) -> VelmoraDeviceAccessStore::Result {
        // The check is asked right before storing, so a connect that has been superseded meanwhile
        // leaves no record behind.
        if (!check())
            return unexpected(VelmoraRelayLifecycleError{VelmoraRelayLifecycleError::Kind::superseded});
        stored = record;
        return {};
    };
    access.disableRecord = [&](const VelmoraRelayScope& scope) -> VelmoraDeviceAccessStore::Result {
        // Only the record of the ending scope is switched off. One that a later connect had saved
        // would keep its access.
        if (stored && stored->scope == scope)
            stored->enabled = false;
        return {};
    };
    // Needs a lifecycle of its own, because the fixture's was built with an empty access store. It
    // is declared after the record and the functions, so they outlive it.
    VelmoraRelayLifecycle phone(QUrl(kLifecycleEndpoint), authority, access);
    ASSERT_TRUE(phone.connect(deviceRow(VelmoraDeviceProfile::phone), kCredential, kContext, session, localRecord()).has_value());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->version, 4);
    EXPECT_TRUE(stored->enabled);
    EXPECT_EQ(stored->accessCredential, kCredential);
    EXPECT_EQ(stored->scope, *authority->currentScope());
    phone.disconnect(QStringLiteral("Signed out."));
    // The record is disabled, not deleted, so it can still be read here.
    EXPECT_FALSE(stored->enabled);
}

namespace {

// The widget host's side of the reload on a message bus of the test's own: it records, at each
// call, what the store shows then.
class RecordingWidgetHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.WidgetHost")

public:
    // Called inside the slot, so the list holds what a host would have read at the moment of each
    // reload, not what is there when the test looks.
    std::function<QString()> shownNow;
    QStringList shownAtReloads;

public slots:
    // Exported on the bus under this very name, which callers use to reach it; the class info
    // above gives the interface.
    void ReloadAllTimelines() { shownAtReloads.append(shownNow()); }
};

} // namespace

// The application's writes reach the host as one reload call per burst, sent after the writes,
// over the session bus (here a private one).
TEST_F(RelayLifecycle, ABurstOfWritesAsksTheHostOnceOnTheBusAfterTheLastWrite)
{
    // A bus of its own keeps the test away from the user's session. Without forking, the daemon
    // stays this process's child and can be ended below, and it prints its address on standard
    // output, where it is read next.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(10'000))
        GTEST_SKIP() << "dbus-daemon is not installed (tools/setup.sh installs it)";
    ASSERT_TRUE(daemon.waitForReadyRead(10'000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Both connections live in this inner block because a bus connection closes only once its
        // last object is gone. They have to be destroyed before the disconnects by name after the
        // block.
        QDBusConnection app = QDBusConnection::connectToBus(address, QStringLiteral("lifecycle-reload-app"));
        QDBusConnection hostBus = QDBusConnection::connectToBus(address, QStringLiteral("lifecycle-reload-host"));
        ASSERT_TRUE(app.isConnected() && hostBus.isConnected());
        RecordingWidgetHost host;
        // Reads through the fixture's own store. Each step that can be missing, from the snapshot
        // to the reply preview, gives "none" rather than a bad access.
        host.shownNow = [&] {
            const auto read = store.readDisplaySnapshot();
            if (!read || !*read || (*read)->state.rosterTasks.empty() || !(*read)->state.rosterTasks.front().replyPreview)
                return QStringLiteral("none");
            return (*read)->state.rosterTasks.front().replyPreview->text;
        };
        ASSERT_TRUE(hostBus.registerService(QString::fromLatin1(VelmoraWidgetCenter::kService)));
        ASSERT_TRUE(hostBus.registerObject(QString::fromLatin1(VelmoraWidgetCenter::kPath), &host, QDBusConnection::ExportAllSlots));
        // Replaces a hook shared by the process and keeps the previous one, which is put back
        // before the connection captured here goes away.
        const auto before = VelmoraWidgetCenter::setReloadAllTimelines([&] { EXPECT_TRUE(VelmoraWidgetCenter::sendReload(app)); });

        // Installing the store and three writes in one turn of the event loop: one call, after
        // the last write.
        lifecycle->installDesktopWidgetStorage(store, VelmoraWidgetCenter::coalescedReload(lifecycle.get()));
        // Raised before each use, so the burst carries 1700000101 to 1700000103 and the later
        // write 1700000104: each state is newer than the one before.
        std::int64_t generatedAt = 1'700'000'100;
        for (const char* preview : {"first", "second", "third"})
            lifecycle->writeDesktopWidgetDisplay(contentState(++generatedAt, QString::fromLatin1(preview)));
        EXPECT_TRUE(host.shownAtReloads.isEmpty()) << "the reload waits for the event loop";
        // Turning the loop first lets the queued reload run and then brings the call to the host,
        // which is served on this same thread.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !host.shownAtReloads.isEmpty(); }));
        // A round trip on the bus: anything still queued would have come before it.
        ASSERT_TRUE(app.interface()->isServiceRegistered(QString::fromLatin1(VelmoraWidgetCenter::kService)));
        // Delivers whatever the round trip has brought in. Without it a second reload could still
        // be waiting, and the check for a single one would pass too early.
        QCoreApplication::processEvents();
        // A single entry proves the burst was merged, and "third" proves the call came after the
        // last write.
        EXPECT_EQ(host.shownAtReloads, QStringList{QStringLiteral("third")});

        // A later write is a call of its own.
        lifecycle->writeDesktopWidgetDisplay(contentState(++generatedAt, QStringLiteral("fourth")));
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return host.shownAtReloads.size() == 2; }));
        EXPECT_EQ(host.shownAtReloads.last(), QStringLiteral("fourth"));

        // Once the lifecycle is gone, a reload it asked for is not sent.
        auto reload = VelmoraWidgetCenter::coalescedReload(lifecycle.get());
        reload();
        // Destroyed after the reload was asked for but before the event loop could run it, which
        // is the gap this step is about.
        lifecycle.reset();
        QCoreApplication::processEvents();
        ASSERT_TRUE(app.interface()->isServiceRegistered(QString::fromLatin1(VelmoraWidgetCenter::kService)));
        QCoreApplication::processEvents();
        // Still the two calls from before, after the same round trip and event processing that
        // would have shown a third.
        EXPECT_EQ(host.shownAtReloads.size(), 2);
        VelmoraWidgetCenter::setReloadAllTimelines(before);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lifecycle-reload-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("lifecycle-reload-host"));
    daemon.terminate();
    // Waits for the daemon to be gone, so that the process object is not destroyed while it still
    // runs.
    daemon.waitForFinished(10'000);
}

#include "relay_lifecycle_test.moc"
