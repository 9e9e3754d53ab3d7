// The device access store against the real Secret Service and real files in a temporary home:
// saving, denial for good, the read-back checks, the lock that never waits, and the relay
// lifecycle clearing the record from the main thread.
#include "device_store_test_support.h"

#include "VelmoraRelay/account/velmora_device_access_store.h"

#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include "support/log_capture.h"

#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using namespace velmora::device_test;

namespace {

using LifecycleKind = VelmoraRelayLifecycleError::Kind;

// Gives each test an empty record in the real Secret Service and a temporary home for the denials
// file. The keychain item lives outside that home, so it has to be removed by hand before and
// after a test, while the files go with the home.
class DeviceAccessStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here and the test body is not run, but TearDown still is.
        // keychainStore is then still null, which is why TearDown checks it before removing the
        // item.
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        keychainStore = std::make_shared<SecretServiceKeychain>(std::chrono::seconds(20));
        // An earlier run that was stopped halfway can have left its record behind; the saves below
        // that expect nothing stored would then be refused.
        removeItem();
        store = VelmoraDeviceAccessPersistence::keychain(keychainStore);
    }
    void TearDown() override
    {
        if (keychainStore)
            removeItem();
    }
    void removeItem()
    {
        // The service name and the account below have to name the item the persistence writes.
        // With another name the removal would still succeed, but records would leak from one test
        // into the next.
        const VelmoraRelayKeychain item{reverseDomainName(QStringLiteral(".device-access-v4")), std::nullopt,
                                        keychainStore};
        // Removing an item that does not exist must count as success, since SetUp calls this
        // before anything is stored. The call goes through onWorker, as do the tests' other direct
        // keychain calls.
        ASSERT_TRUE(onWorker([&] { return item.remove(QStringLiteral("current-member")); }).has_value());
    }
    QString denialsPath() const { return deviceAccessDenialsFilePath().value(); }

    // Built with the fixture, so the temporary home is in place before SetUp and before
    // denialsPath() is first resolved.
    velmora::testing::TempHome home;
    std::shared_ptr<SecretServiceKeychain> keychainStore;
    VelmoraDeviceAccessPersistence store;
};

// An enabled version 4 record, the form that saving accepts. The tests derive their refused
// records from it by changing one field, for example the version to 3 or 5.
VelmoraDeviceAccessRecord record(const VelmoraRelayScope& s)
{
    return {4, s, hex64('c'), true};
}

// Stands in for the caller's check that its operation is still current, with an answer that never
// changes. CurrencyLostDuringTheSave uses counters instead, because there the answer has to change
// between two checks.
std::function<bool()> always(bool answer)
{
    return [answer] { return answer; };
}

} // namespace

TEST(DeviceAccessRecord, CodingEqualityAndRedaction)
{
    const VelmoraDeviceAccessRecord enabled = record(scope());
    const auto bytes = json::encodeJson(enabled).value();
    // The encoding is compact, on a single line, and decoding it must give back an equal record.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(json::decodeJson<VelmoraDeviceAccessRecord>(bytes).value(), enabled);
    VelmoraDeviceAccessRecord disabled = enabled;
    // Only the flag differs, so this proves that equality includes it. Later tests rely on that
    // when they compare a loaded record with its disabled copy.
    disabled.enabled = false;
    EXPECT_NE(disabled, enabled);

    // All four keys are required.
    for (const char* key : {"version", "scope", "accessCredential", "enabled"}) {
        // Parsed afresh on each pass, so exactly one key is missing at a time and a failure points
        // at the key that is named.
        auto object = json::parse(bytes).value().as_object();
        object.erase(key);
        EXPECT_FALSE(json::decodeJson<VelmoraDeviceAccessRecord>(json::write(object).value()).has_value()) << key;
    }

    std::ostringstream printed;
    // Streaming a record must reveal neither its scope nor its credential, because the text ends
    // up in logs and in the messages of failed expectations.
    printed << enabled;
    EXPECT_EQ(printed.str(), "VelmoraDeviceAccessRecord(<redacted>)");
}

TEST_F(DeviceAccessStoreTest, EmptyStoreLoadsNothingAndCreatesNoFile)
{
    // Two levels: value() asserts that the load itself succeeded, and has_value() then asks
    // whether there was a record. An empty store is an ordinary answer and not an error.
    EXPECT_FALSE(onWorker([&] { return loadDeviceAccessRecord(store); }).value().has_value());
    EXPECT_TRUE(store.loadDenials().value().isEmpty());
    // Reading the denials must not leave an empty file behind; the file first appears with a
    // denial.
    EXPECT_FALSE(QFileInfo::exists(denialsPath()));
}

TEST_F(DeviceAccessStoreTest, SaveDenyAndNeverEnableAgain)
{
    const VelmoraRelayScope s = scope();
    const VelmoraDeviceAccessRecord r = record(s);
    // The nullopt says that the caller expects nothing to be stored yet. Save and transaction run
    // together on the worker, so the lock is taken and released on the thread that does the
    // keychain work.
    ASSERT_TRUE(onWorker([&] { return store.transaction([&] { return saveDeviceAccessRecord(store, r, std::nullopt, always(true)); }); }).has_value());
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), r);

    // Denying takes the scope and not the record, and does two things: it notes the authorization
    // in the denials file and switches the stored record off. The checks below look at each half.
    ASSERT_TRUE(onWorker([&] { return store.transaction([&] { return denyDeviceAccess(store, s); }); }).has_value());
    auto disabled = r;
    disabled.enabled = false;
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), disabled);

    // The denials file: a compact array of the upper-case identifier, 0600 in a 0700 folder.
    QFile file(denialsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so the format is pinned down to the byte: no spaces, no braces
    // round the identifier and no newline at the end.
    EXPECT_EQ(file.readAll(), "[\"" + s.authorizationID.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\"]");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(denialsPath()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions alone
    // to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(denialsPath()).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A denied authorization is never stored again, with or without an expected record.
    const auto again = onWorker([&] { return saveDeviceAccessRecord(store, r, std::nullopt, always(true)); });
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, LifecycleKind::superseded);
    // Here the expected record does match the stored one and the caller is current, so nothing but
    // the denial is left to refuse the save.
    EXPECT_EQ(onWorker([&] { return saveDeviceAccessRecord(store, r, disabled, always(true)); }).error().kind, LifecycleKind::superseded);
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), disabled);
}

// Each case breaks one condition of a save and keeps the others. The answer is superseded in all
// of them, and the store must still be empty afterwards, which also gives the next case its clean
// start.
TEST_F(DeviceAccessStoreTest, RefusedSavesWriteNothing)
{
    // The false asks for a scope without a device binding; the record is otherwise one that could
    // be saved.
    VelmoraDeviceAccessRecord noBinding = record(scope(QUuid::createUuid(), false));
    VelmoraDeviceAccessRecord off = record(scope());
    off.enabled = false;
    VelmoraDeviceAccessRecord oldVersion = record(scope());
    oldVersion.version = 3;
    const VelmoraDeviceAccessRecord fine = record(scope());
    struct Case {
        const char* name;
        VelmoraDeviceAccessRecord record;
        std::optional<VelmoraDeviceAccessRecord> expected;
        bool current;
    } cases[] = {
        {"no device binding", noBinding, std::nullopt, true},
        {"disabled", off, std::nullopt, true},
        {"version 3", oldVersion, std::nullopt, true},
        {"not current", fine, std::nullopt, false},
        {"expected record while nothing is stored", fine, fine, true},
    };
    // The last case passes the record itself as the expected one. An expected record also has to
    // exist, so an empty store does not match it.
    for (const Case& c : cases) {
        const auto saved = onWorker([&] { return saveDeviceAccessRecord(store, c.record, c.expected, always(c.current)); });
        ASSERT_FALSE(saved.has_value()) << c.name;
        EXPECT_EQ(saved.error().kind, LifecycleKind::superseded) << c.name;
        EXPECT_FALSE(onWorker([&] { return loadDeviceAccessRecord(store); }).value().has_value()) << c.name;
    }
}

TEST_F(DeviceAccessStoreTest, CurrencyLostDuringTheSave)
{
    const VelmoraDeviceAccessRecord r = record(scope());
    // Current for the first check only: refused before anything is written.
    int asked = 0;
    // The first check answers true and the second false. The save asks a second time before it
    // writes, so the refusal is superseded and the store stays empty.
    auto once = [&] { return ++asked <= 1; };
    EXPECT_EQ(onWorker([&] { return saveDeviceAccessRecord(store, r, std::nullopt, once); }).error().kind, LifecycleKind::superseded);
    EXPECT_FALSE(onWorker([&] { return loadDeviceAccessRecord(store); }).value().has_value());
    // Current until after the write: storage, and the bytes stay written.
    asked = 0;
    // With the counter back at 0, checks one and two pass and the third, after the write, fails.
    // The kind changes to storage because the bytes are already in the keychain: a caller must not
    // read this error as nothing written.
    auto twice = [&] { return ++asked <= 2; };
    EXPECT_EQ(onWorker([&] { return saveDeviceAccessRecord(store, r, std::nullopt, twice); }).error().kind, LifecycleKind::storage);
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), r);
}

TEST_F(DeviceAccessStoreTest, ExpectedRecordMustMatch)
{
    const VelmoraDeviceAccessRecord first = record(scope());
    const VelmoraDeviceAccessRecord second = record(scope());
    ASSERT_TRUE(onWorker([&] { return saveDeviceAccessRecord(store, first, std::nullopt, always(true)); }).has_value());
    // The stored record is first, so expecting second is refused. The save below names first and
    // goes through: the expected record works as a compare and swap against a writer that got in
    // between.
    EXPECT_EQ(onWorker([&] { return saveDeviceAccessRecord(store, second, second, always(true)); }).error().kind, LifecycleKind::superseded);
    ASSERT_TRUE(onWorker([&] { return saveDeviceAccessRecord(store, second, first, always(true)); }).has_value());
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), second);
}

TEST_F(DeviceAccessStoreTest, DenyingAnotherScopeLeavesTheRecordEnabled)
{
    const VelmoraDeviceAccessRecord r = record(scope());
    const VelmoraRelayScope other = scope();
    ASSERT_TRUE(onWorker([&] { return saveDeviceAccessRecord(store, r, std::nullopt, always(true)); }).has_value());
    ASSERT_TRUE(onWorker([&] { return denyDeviceAccess(store, other); }).has_value());
    // The record belongs to another scope, so the denial must leave its enabled flag alone, yet
    // the denied identifier is still noted for later saves.
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), r);
    EXPECT_EQ(store.loadDenials().value(), QSet<QUuid>{other.authorizationID});
}

TEST_F(DeviceAccessStoreTest, AFailedDenialStillDisablesTheRecord)
{
    const VelmoraRelayScope s = scope();
    const VelmoraDeviceAccessRecord r = record(s);
    ASSERT_TRUE(onWorker([&] { return saveDeviceAccessRecord(store, r, std::nullopt, always(true)); }).has_value());
    // A folder where the denials file belongs: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(denialsPath()));
    // The denial cannot be noted, but the record must be disabled all the same: access is cut off
    // as far as possible and the failure is still reported. Stopping at the first error would
    // leave the record enabled.
    const auto denied = onWorker([&] { return denyDeviceAccess(store, s); });
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error().kind, LifecycleKind::storage);
    EXPECT_FALSE(onWorker([&] { return loadDeviceAccessRecord(store); }).value()->enabled);
}

TEST_F(DeviceAccessStoreTest, StoredRecordOfAnotherVersionIsStorage)
{
    VelmoraDeviceAccessRecord r = record(scope());
    r.version = 5;
    // saveData writes raw bytes past the checks of saveDeviceAccessRecord, which would refuse
    // version 5 and leave nothing to load.
    ASSERT_TRUE(onWorker([&] { return store.saveData(json::encodeJson(r).value()); }).has_value());
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).error().kind, LifecycleKind::storage);
    ASSERT_TRUE(onWorker([&] { return store.saveData("not json"); }).has_value());
    // Bytes that cannot be decoded get the same kind as a wrong version, and neither is passed off
    // as an empty store.
    EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).error().kind, LifecycleKind::storage);
}

TEST_F(DeviceAccessStoreTest, TransactionsNeverWait)
{
    bool innerRan = false;
    // Optional, so that an inner transaction that never returned can be told from one that
    // returned an error.
    std::optional<VelmoraDeviceAccessPersistence::Result> inner;
    bool outerBodyFinished = false;
    const auto outer = store.transaction([&]() -> VelmoraDeviceAccessPersistence::Result {
        // The lock is already held by the outer call on this same thread. Waiting for it would
        // block forever, so the inner call must fail at once and without running its body.
        inner = store.transaction([&] {
            innerRan = true;
            return VelmoraDeviceAccessPersistence::Result{};
        });
        // Another process's view: the lock file is held.
        const auto elsewhere = FileLock::acquire(denialsPath() + QStringLiteral(".lock"), FileLock::Mode::Exclusive,
                                                 FileLock::Wait::Try);
        EXPECT_FALSE(elsewhere.has_value());
        // Shows that the outer body ran to its end after the inner refusal, so a refused nested
        // call does not abort the transaction around it.
        outerBodyFinished = true;
        return {};
    });
    EXPECT_TRUE(outer.has_value());
    EXPECT_TRUE(outerBodyFinished);
    ASSERT_TRUE(inner.has_value());
    ASSERT_FALSE(inner->has_value());
    EXPECT_EQ(inner->error().kind, LifecycleKind::storage);
    EXPECT_FALSE(innerRan);
    // Released afterwards; the body's failure is the transaction's.
    const auto failing = store.transaction([] {
        return VelmoraDeviceAccessPersistence::Result(unexpected(VelmoraRelayLifecycleError{LifecycleKind::superseded}));
    });
    // Getting superseded here proves two things: the lock was free again, or the answer would be
    // storage, and the body's own error kind passes through unchanged.
    EXPECT_EQ(failing.error().kind, LifecycleKind::superseded);
    struct stat info {};
    // The lock file outlives the transactions; what is released is the lock on it, not the file.
    ASSERT_EQ(::stat(QFile::encodeName(denialsPath() + QStringLiteral(".lock")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DeviceAccessStoreTest, TheLifecycleStoreDeniesWhenItDisables)
{
    const VelmoraDeviceAccessStore lifecycleStore = makeDeviceAccessStore(store);
    const VelmoraRelayScope s = scope();
    const VelmoraDeviceAccessRecord r = record(s);
    ASSERT_TRUE(onWorker([&] { return lifecycleStore.transaction([&] { return lifecycleStore.saveRecord(r, always(true)); }); }).has_value());
    ASSERT_TRUE(onWorker([&] { return lifecycleStore.transaction([&] { return lifecycleStore.disableRecord(s); }); }).has_value());
    // saveRecord takes no expected record from its caller, so this repeats the save that worked
    // above. It is refused now because disableRecord also denied the scope for good.
    EXPECT_EQ(onWorker([&] { return lifecycleStore.saveRecord(r, always(true)); }).error().kind, LifecycleKind::superseded);
    EXPECT_FALSE(onWorker([&] { return lifecycleStore.loadRecord(); }).value()->enabled);
}

// Signing in, signing out and every other end of a binding disconnect the relay lifecycle on the
// main thread. The stored phone record is cleared there all the same (disabled, its scope denied
// for good) and the keychain never refuses a call; a record the store cannot read shows as the
// device status once the disconnect is over.
TEST_F(DeviceAccessStoreTest, DisconnectOnTheMainThreadClearsTheStoredRecord)
{
    struct Case {
        const char* name;
        bool readable;
    };
    for (const Case& c : {Case{"phone record", true}, Case{"unreadable record", false}}) {
        SCOPED_TRACE(c.name);
        // The first case leaves a disabled record behind. The denials file is not cleared between
        // the cases, so each one checks only the identifier of its own new scope.
        removeItem();
        const VelmoraRelayScope s = scope();
        VelmoraDeviceAccessRecord stored = record(s);
        if (!c.readable)
            stored.version = 3;
        // Raw bytes again, because the version 3 record of the second case could not be stored
        // through the checked save.
        ASSERT_TRUE(onWorker([&] { return store.saveData(json::encodeJson(stored).value()); }).has_value());

        velmora::testing::LogCapture logs;
        const VelmoraDeviceAccessStore access = makeDeviceAccessStore(store);
        ASSERT_TRUE(access.queue);
        VelmoraRelayLifecycle lifecycle(QUrl(QStringLiteral("https://relay.example.test")),
                                        VelmoraRelayAuthority::make(std::nullopt), access);
        lifecycle.disconnect(QStringLiteral("Signed out."));
        // The queue runs its work in order: once this has run, so has the clearing, and its answer
        // waits among the main thread's posted events.
        access.queue->sync([] {});
        // Delivers the queued answer now, without running an event loop. The status messages below
        // are read after this, when the lifecycle has heard how the clearing ended.
        QCoreApplication::sendPostedEvents();

        EXPECT_FALSE(logs.contains(QStringLiteral("relay.keychain_failed"))) << logs.text().toStdString();
        const auto denials = onWorker([&] { return store.loadDenials(); });
        ASSERT_TRUE(denials.has_value());
        if (c.readable) {
            VelmoraDeviceAccessRecord disabled = stored;
            disabled.enabled = false;
            EXPECT_EQ(onWorker([&] { return loadDeviceAccessRecord(store); }).value(), disabled);
            EXPECT_TRUE(denials->contains(s.authorizationID));
            EXPECT_EQ(lifecycle.deviceStatusMessage(), localizedText(u"This device is not connected."));
        } else {
            // A record that cannot be read gives no scope to deny, so nothing is added for it and
            // the failure shows in the status message instead.
            EXPECT_FALSE(denials->contains(s.authorizationID));
            EXPECT_EQ(lifecycle.deviceStatusMessage(),
                      localizedText(u"This device's widget access could not be cleared."));
        }
    }
}
