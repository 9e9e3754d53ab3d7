// Relay keychain items against the real Secret Service (skipped with a message when none can
// store here) and the failure paths with a keychain that misbehaves on purpose.
#include "relay_fixtures.h"

#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/keychain.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/secret_service_keychain.h"
#include "VelmoraRelay/platform/velmora_relay_keychain.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle_error_description.h"

#include "support/keychain_test_support.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::relay_test;
using velmora::testing::onWorker;
using velmora::testing::secretServiceUnavailableReason;

namespace {

// Answers loads with other bytes than were saved, as if another process wrote in between.
class OverwritingKeychain final : public KeychainStore {
protected:
    // Loads answer with fixed bytes and the other kinds with an empty success. A save is therefore
    // reported as done, and only a caller that reads the item back can notice that its bytes are
    // not there.
    void start(KeychainRequest request, Completion done) override
    {
        if (request.kind == KeychainRequest::Kind::Load)
            done(std::optional<QByteArray>(QByteArray("written by someone else")));
        else
            done(std::optional<QByteArray>());
    }
};

} // namespace

// Walks one item through missing, written, replaced and removed, with a QA keychain beside it on
// the same store. It ends by removing both items, because they live in the real Secret Service and
// would outlast the test.
TEST(RelayKeychain, DataItemsInTheSecretService)
{
    if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const auto store = std::make_shared<SecretServiceKeychain>(std::chrono::seconds(20));
    // The random part gives each run a service name of its own, so the first read can expect
    // nothing stored.
    const QString role = QStringLiteral(".tests.device-access-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    VelmoraRelayKeychain keychain{reverseDomainName(role), std::nullopt, store};
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("fixture");
    // Built from the same base service as the first keychain. The QA namespace alone keeps the two
    // apart, by the suffix checked next.
    VelmoraRelayKeychain qaKeychain{keychain.service, qa, store};
    EXPECT_EQ(qaKeychain.resolvedService(), keychain.service + QStringLiteral(".qa.fixture"));

    const QString account = QStringLiteral("device");
    EXPECT_FALSE(await(keychain.readAsync(account)).value().has_value());
    ASSERT_TRUE(await(keychain.writeAsync("first", account)).has_value());
    // A second write to the same account has to replace the item, neither failing nor leaving the
    // first value to be found.
    ASSERT_TRUE(await(keychain.writeAsync("second", account)).has_value());
    EXPECT_EQ(await(keychain.readAsync(account)).value(), QByteArray("second"));
    // The blocking form, on a worker, sees the same item.
    EXPECT_EQ(onWorker([&] { return keychain.read(account); }).value(), QByteArray("second"));

    // A QA run neither sees nor changes the user's item.
    EXPECT_FALSE(await(qaKeychain.readAsync(account)).value().has_value());
    // Same account name and other bytes: if the suffix were dropped, the next read would return
    // "qa" instead of "second".
    ASSERT_TRUE(await(qaKeychain.writeAsync("qa", account)).has_value());
    EXPECT_EQ(await(keychain.readAsync(account)).value(), QByteArray("second"));

    ASSERT_TRUE(await(keychain.removeAsync(account)).has_value());
    ASSERT_TRUE(await(qaKeychain.removeAsync(account)).has_value());
    EXPECT_FALSE(await(keychain.readAsync(account)).value().has_value());
    EXPECT_TRUE(await(keychain.removeAsync(account)).has_value()); // a missing item is no error
}

TEST(RelayKeychain, StringItemsUnderTheRelayService)
{
    if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const auto store = std::make_shared<SecretServiceKeychain>(std::chrono::seconds(20));
    EXPECT_EQ(relayKeychainStringService(std::nullopt), QStringLiteral("app.velmora.relay.relay"));
    // The service name is fixed for string items, so here the account carries the random part that
    // keeps runs apart.
    const QString account = QStringLiteral("tests-token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(await(loadKeychainStringAsync(account, store)), QString());
    // The ø takes two bytes in UTF-8, so a wrong encoding on either side would change the text
    // read back.
    EXPECT_TRUE(await(saveKeychainStringAsync(QStringLiteral("refresh-tøken"), account, store)));
    EXPECT_EQ(await(loadKeychainStringAsync(account, store)), QStringLiteral("refresh-tøken"));
    EXPECT_EQ(onWorker([&] { return loadKeychainString(account, store); }), QStringLiteral("refresh-tøken"));

    // Bytes that are not UTF-8 read as nothing stored.
    ASSERT_TRUE(await(store->saveAsync(relayKeychainStringService(std::nullopt), account, QByteArray("\xff\xfe", 2))));
    // The save before this went straight to the store, past the string helper, which is how bytes
    // that are no text get there.
    EXPECT_EQ(await(loadKeychainStringAsync(account, store)), QString());

    await(deleteKeychainStringAsync(account, store));
    // Asks the store itself, since the string helper gives an empty string for unreadable bytes as
    // well and could not show that the item is gone.
    EXPECT_FALSE(await(store->loadAsync(relayKeychainStringService(std::nullopt), account)).value().has_value());
}

// Both ways to fail, a store that reports an error and a write that does not read back, have to
// reach callers as the one storage error.
TEST(RelayKeychain, FailuresAreTheStorageError)
{
    // A read-back that finds other bytes is a failed write.
    VelmoraRelayKeychain overwritten{reverseDomainName(QStringLiteral(".tests.relay")), std::nullopt,
                                     std::make_shared<OverwritingKeychain>()};
    const auto written = await(overwritten.writeAsync("mine", QStringLiteral("device")));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), VelmoraRelayLifecycleError::storage());
    // The blocking write goes through the same read-back and fails too.
    EXPECT_FALSE(onWorker([&] { return overwritten.write("mine", QStringLiteral("device")); }).has_value());

    auto failing = std::make_shared<InMemoryKeychain>();
    // From here on requests to this store fail with the platform error. Its text "locked" and code
    // 1 do not reach the caller, who gets the storage error instead.
    failing->setFailure(PlatformError{QStringLiteral("locked"), 1});
    VelmoraRelayKeychain locked{reverseDomainName(QStringLiteral(".tests.relay")), std::nullopt, failing};
    EXPECT_EQ(await(locked.readAsync(QStringLiteral("device"))).error(), VelmoraRelayLifecycleError::storage());
    EXPECT_EQ(await(locked.removeAsync(QStringLiteral("device"))).error(), VelmoraRelayLifecycleError::storage());
    EXPECT_FALSE(await(saveKeychainStringAsync(QStringLiteral("x"), QStringLiteral("a"), failing)));
    // A failed load of a string looks the same as nothing stored: an empty string. Saving does
    // tell, by returning false.
    EXPECT_EQ(await(loadKeychainStringAsync(QStringLiteral("a"), failing)), QString());
    EXPECT_EQ(errorDescription(VelmoraRelayLifecycleError::storage()),
              QStringLiteral("Secure device storage is unavailable. Unlock this device and retry."));
}
