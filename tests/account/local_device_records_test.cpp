// The local device records the account session awaits, over the local device store in the real
// Secret Service: every operation runs on the worker queue and its result comes back on the main
// thread.
#include "device_store_test_support.h"

#include "VelmoraRelay/account/velmora_local_device_records.h"

#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include "support/coroutine_run.h"

#include <QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace velmora;
using namespace velmora::device_test;
using velmora::testing::await;

namespace {

const QString kAccountA = QStringLiteral("account-a");
const QString kAccountB = QStringLiteral("account-b");

class LocalDeviceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = secretServiceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        store = temporaryLocalDeviceStore();
        records = VelmoraLocalDeviceRecords::offMainThread(store);
    }
    void TearDown() override { removeStoredDevice(store); }

    VelmoraLocalDeviceRecord prepare(const QString& account)
    {
        auto prepared = await(records.prepareRegistration(account, VelmoraDeviceProfile::publisher));
        EXPECT_TRUE(prepared.has_value());
        EXPECT_TRUE(isMainThread());
        return prepared.value_or(VelmoraLocalDeviceRecord{});
    }
    QList<VelmoraPendingDeviceRevocation> pending(const QString& account)
    {
        return await(records.pendingRevocations(account)).value();
    }

    VelmoraLocalDeviceStore store;
    VelmoraLocalDeviceRecords records;
};

} // namespace

// The keychain refuses blocking calls on the main thread, so each success here is work that ran on
// the worker; each result is checked back on the main thread.
TEST_F(LocalDeviceRecordsTest, RegistrationStatesThroughTheKeychain)
{
    EXPECT_EQ(await(records.currentRecord()).value(), std::nullopt);

    VelmoraLocalDeviceRecord record = prepare(kAccountA);
    EXPECT_EQ(await(records.currentRecord()).value(), record);
    EXPECT_TRUE(await(records.isCurrent(record)));
    EXPECT_TRUE(isMainThread());

    record.relayTenantID = hex64('e');
    record.deviceID = hex64('d');
    ASSERT_TRUE(await(records.saveCurrent(record)).has_value());
    EXPECT_TRUE(await(records.isCurrent(record)));
    EXPECT_EQ(prepare(kAccountA), record) << "the registered record of the same account is kept";

    // The same account keeps its record; another account retires it with a queued revocation.
    ASSERT_TRUE(await(records.retireOtherAccount(kAccountA)).has_value());
    EXPECT_TRUE(await(records.isCurrent(record)));
    ASSERT_TRUE(await(records.retireOtherAccount(kAccountB)).has_value());
    EXPECT_EQ(await(records.currentRecord()).value(), std::nullopt);
    const QList<VelmoraPendingDeviceRevocation> queued{{kAccountA, record.requestID}};
    EXPECT_EQ(pending(kAccountA), queued);
    EXPECT_TRUE(pending(kAccountB).isEmpty());

    // While A's revocation is pending A cannot register; once removed, A reuses its relay tenant.
    EXPECT_FALSE(await(records.prepareRegistration(kAccountA, VelmoraDeviceProfile::publisher)).has_value());
    ASSERT_TRUE(await(records.removePendingRevocation(kAccountA, record.requestID)).has_value());
    const VelmoraLocalDeviceRecord again = prepare(kAccountA);
    EXPECT_EQ(again.relayTenantID, record.relayTenantID);
    EXPECT_NE(again.credential, record.credential);
    EXPECT_EQ(again.deviceID, std::nullopt);

    ASSERT_TRUE(await(records.forgetAccount(kAccountA)).has_value());
    EXPECT_EQ(await(records.currentRecord()).value(), std::nullopt);
    EXPECT_FALSE(prepare(kAccountA).relayTenantID.has_value()) << "the forgotten account's selection is gone";
}

TEST_F(LocalDeviceRecordsTest, DroppingTheRecordQueuesNoRevocationButKeepsTheRelay)
{
    VelmoraLocalDeviceRecord record = prepare(kAccountA);
    record.relayTenantID = hex64('e');
    record.deviceID = hex64('d');
    ASSERT_TRUE(await(records.saveCurrent(record)).has_value());

    ASSERT_TRUE(await(records.dropCurrentRecord()).has_value());
    EXPECT_EQ(await(records.currentRecord()).value(), std::nullopt);
    EXPECT_TRUE(pending(kAccountA).isEmpty());
    const VelmoraLocalDeviceRecord fresh = prepare(kAccountA);
    EXPECT_EQ(fresh.relayTenantID, record.relayTenantID);
    EXPECT_NE(fresh.requestID, record.requestID);
    EXPECT_NE(fresh.credential, record.credential);
}

TEST_F(LocalDeviceRecordsTest, RetiringWhatReachedTheServiceQueuesItsRevocationOnce)
{
    VelmoraLocalDeviceRecord record = prepare(kAccountA);
    record.relayTenantID = hex64('e');
    ASSERT_TRUE(await(records.saveCurrent(record)).has_value());
    ASSERT_TRUE(await(records.retireCurrentDevice()).has_value());
    ASSERT_TRUE(await(records.retireCurrentDevice()).has_value());
    EXPECT_EQ(pending(kAccountA), (QList<VelmoraPendingDeviceRevocation>{{kAccountA, record.requestID}}));

    // A record that never reached the service goes without a revocation.
    ASSERT_TRUE(await(records.removePendingRevocation(kAccountA, record.requestID)).has_value());
    prepare(kAccountB);
    ASSERT_TRUE(await(records.retireOtherAccount(kAccountA)).has_value());
    EXPECT_TRUE(pending(kAccountB).isEmpty());
}

// Store work never runs on the main thread, and a storage failure reaches the awaiting caller.
TEST(LocalDeviceRecordsThreads, WorkRunsOnTheWorkerAndFailuresComeBack)
{
    std::atomic<int> onMain{0};
    std::atomic<int> calls{0};
    VelmoraLocalDeviceStore store;
    store.loadData = [&]() -> Expected<std::optional<QByteArray>, VelmoraRelayLifecycleError> {
        ++calls;
        if (isMainThread())
            ++onMain;
        return unexpected(VelmoraRelayLifecycleError::storage());
    };
    const VelmoraLocalDeviceRecords records = VelmoraLocalDeviceRecords::offMainThread(store);
    EXPECT_FALSE(await(records.currentRecord()).has_value());
    EXPECT_FALSE(await(records.retireCurrentDevice()).has_value());
    EXPECT_FALSE(await(records.prepareRegistration(kAccountA, VelmoraDeviceProfile::publisher)).has_value());
    EXPECT_FALSE(await(records.isCurrent(VelmoraLocalDeviceRecord{})));
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(onMain.load(), 0);
}
