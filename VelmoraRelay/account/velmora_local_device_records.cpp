#include "VelmoraRelay/account/velmora_local_device_records.h"

#include "VelmoraRelay/platform/serial_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>

#include <coroutine>
#include <utility>

namespace velmora {

namespace {

using Error = VelmoraRelayLifecycleError;
template <class T>
using RecordsResult = Expected<T, Error>;
using Record = VelmoraLocalDeviceRecord;

// One store operation on the worker queue; the awaiting coroutine resumes on its own thread
// through a queued call once the result is there.
template <class T>
struct QueuedStoreCall {
    std::shared_ptr<SerialQueue> queue;
    std::function<T()> work;
    std::shared_ptr<std::optional<T>> slot = std::make_shared<std::optional<T>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject* context = QAbstractEventDispatcher::instance();
        if (!context)
            context = QCoreApplication::instance();
        auto result = slot;
        queue->async([work = std::move(work), result, context, handle] {
            *result = work();
            if (!context || !QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection))
                handle.resume(); // no event loop to go back to: resume where the result arrived
        });
    }
    T await_resume() { return std::move(**slot); }
};

template <class T>
QCoro::Task<T> onQueue(std::shared_ptr<SerialQueue> queue, std::function<T()> work)
{
    // (A named awaitable rather than a temporary inside co_await: g++ 12 mishandles the latter.)
    QueuedStoreCall<T> call{std::move(queue), std::move(work)};
    T result = co_await call;
    co_return result;
}

// The store's state without the current record, its relay tenant remembered; no revocation queued.
RecordsResult<void> dropCurrent(const VelmoraLocalDeviceStore& store)
{
    auto state = store.loadState();
    if (!state)
        return unexpected(state.error());
    if (!state->current)
        return {};
    state->rememberRelaySelection(*state->current);
    state->current.reset();
    return store.saveState(*state);
}

} // namespace

VelmoraLocalDeviceRecords VelmoraLocalDeviceRecords::offMainThread(VelmoraLocalDeviceStore store,
                                                                   std::shared_ptr<SerialQueue> queue)
{
    if (!queue)
        queue = std::make_shared<SerialQueue>(QStringLiteral(".account-device"));
    VelmoraLocalDeviceRecords records;
    records.currentRecord = [store, queue] {
        return onQueue<RecordsResult<std::optional<Record>>>(queue, [store]() -> RecordsResult<std::optional<Record>> {
            auto state = store.loadState();
            if (!state)
                return unexpected(state.error());
            return state->current;
        });
    };
    records.retireCurrentDevice = [store, queue] {
        return onQueue<RecordsResult<void>>(queue, [store] { return store.forgetCurrentDevice(); });
    };
    records.pendingRevocations = [store, queue](QString accountID) {
        return onQueue<RecordsResult<QList<VelmoraPendingDeviceRevocation>>>(
            queue, [store, accountID] { return store.pendingRevocations(accountID); });
    };
    records.removePendingRevocation = [store, queue](QString accountID, QString requestID) {
        return onQueue<RecordsResult<void>>(
            queue, [store, accountID, requestID] { return store.removePendingRevocation(accountID, requestID); });
    };
    records.forgetAccount = [store, queue](QString accountID) {
        return onQueue<RecordsResult<void>>(queue, [store, accountID] { return store.forgetAccount(accountID); });
    };
    records.retireOtherAccount = [store, queue](QString accountID) {
        return onQueue<RecordsResult<void>>(queue, [store, accountID]() -> RecordsResult<void> {
            const auto state = store.loadState();
            if (!state)
                return unexpected(state.error());
            if (!state->current || state->current->accountID == accountID)
                return {};
            return store.forgetCurrentDevice();
        });
    };
    records.prepareRegistration = [store, queue](QString accountID, VelmoraDeviceProfile profile) {
        return onQueue<Expected<Record, VelmoraAccountFailure>>(
            queue, [store, accountID, profile] { return store.prepareRegistration(accountID, profile); });
    };
    records.saveCurrent = [store, queue](Record record) {
        return onQueue<RecordsResult<void>>(queue, [store, record] { return store.saveCurrent(record); });
    };
    records.dropCurrentRecord = [store, queue] {
        return onQueue<RecordsResult<void>>(queue, [store] { return dropCurrent(store); });
    };
    records.isCurrent = [store, queue](Record record) {
        return onQueue<bool>(queue, [store, record] { return store.isCurrent(record); });
    };
    return records;
}

} // namespace velmora
