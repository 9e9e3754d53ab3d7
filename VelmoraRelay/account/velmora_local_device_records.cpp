/*
 * Wraps a blocking device store in awaitable operations. offMainThread() fills a table of
 * functions, each of which posts one job to the same serial queue and returns a task for its
 * result. Because the jobs share that queue, a load followed by a save inside one job cannot be
 * interleaved with another operation of the same table. Store errors are passed through as
 * results.
 */
#include "VelmoraRelay/account/velmora_local_device_records.h"

#include "VelmoraRelay/platform/serial_queue_task.h"

#include <utility>

namespace velmora {

namespace {

using Error = VelmoraRelayLifecycleError;
template <class T>
using RecordsResult = Expected<T, Error>;
using Record = VelmoraLocalDeviceRecord;

// The store's state without the current record, its relay tenant remembered; no revocation queued.
RecordsResult<void> dropCurrent(const VelmoraLocalDeviceStore& store)
{
    // A failed load ends here, so nothing is written over a state that could not be read.
    auto state = store.loadState();
    if (!state)
        return unexpected(state.error());
    // With no current record there is nothing to change, and the save is skipped.
    if (!state->current)
        return {};
    // Must precede the reset, which destroys the record the relay selection is taken from.
    state->rememberRelaySelection(*state->current);
    state->current.reset();
    return store.saveState(*state);
}

} // namespace

VelmoraLocalDeviceRecords VelmoraLocalDeviceRecords::offMainThread(VelmoraLocalDeviceStore store,
                                                                   std::shared_ptr<SerialQueue> queue)
{
    // Passing one queue to several tables puts their operations in a common order; with null, this
    // table is ordered only within itself.
    if (!queue)
        queue = std::make_shared<SerialQueue>(QStringLiteral(".account-device"));
    VelmoraLocalDeviceRecords records;
    // The functions hold their own copies of the store and a share of the queue, so they stay
    // usable after `records` is copied or the caller's store is gone.
    records.currentRecord = [store, queue] {
        return runOnQueue<RecordsResult<std::optional<Record>>>(queue, [store]() -> RecordsResult<std::optional<Record>> {
            auto state = store.loadState();
            if (!state)
                return unexpected(state.error());
            return state->current;
        });
    };
    records.retireCurrentDevice = [store, queue] {
        return runOnQueue<RecordsResult<void>>(queue, [store] { return store.forgetCurrentDevice(); });
    };
    records.pendingRevocations = [store, queue](QString accountID) {
        return runOnQueue<RecordsResult<QList<VelmoraPendingDeviceRevocation>>>(
            queue, [store, accountID] { return store.pendingRevocations(accountID); });
    };
    records.removePendingRevocation = [store, queue](QString accountID, QString requestID) {
        return runOnQueue<RecordsResult<void>>(
            queue, [store, accountID, requestID] { return store.removePendingRevocation(accountID, requestID); });
    };
    records.forgetAccount = [store, queue](QString accountID) {
        return runOnQueue<RecordsResult<void>>(queue, [store, accountID] { return store.forgetAccount(accountID); });
    };
    // The comparison and the removal form one job, so the record cannot change between them
    // through this queue. With a current record of account "A", a call for "A" leaves it alone and
    // a call for "B" retires it.
    records.retireOtherAccount = [store, queue](QString accountID) {
        return runOnQueue<RecordsResult<void>>(queue, [store, accountID]() -> RecordsResult<void> {
            const auto state = store.loadState();
            if (!state)
                return unexpected(state.error());
            if (!state->current || state->current->accountID == accountID)
                return {};
            return store.forgetCurrentDevice();
        });
    };
    // Fails with the wider VelmoraAccountFailure, unlike its neighbours, which answer with
    // lifecycle errors.
    records.prepareRegistration = [store, queue](QString accountID, VelmoraDeviceProfile profile) {
        return runOnQueue<Expected<Record, VelmoraAccountFailure>>(
            queue, [store, accountID, profile] { return store.prepareRegistration(accountID, profile); });
    };
    records.saveCurrent = [store, queue](Record record) {
        return runOnQueue<RecordsResult<void>>(queue, [store, record] { return store.saveCurrent(record); });
    };
    records.dropCurrentRecord = [store, queue] {
        return runOnQueue<RecordsResult<void>>(queue, [store] { return dropCurrent(store); });
    };
    // Answers a plain bool, so a caller cannot tell a different record from a store that failed to
    // load.
    records.isCurrent = [store, queue](Record record) {
        return runOnQueue<bool>(queue, [store, record] { return store.isCurrent(record); });
    };
    return records;
}

} // namespace velmora
