#pragma once

// The operations of one local device store that the account session uses, each awaited on the
// main thread. `offMainThread` supplies them over a VelmoraLocalDeviceStore: the blocking keychain
// work runs on a serial worker queue, one operation after the other in the order they were asked
// for, and every result is handed back to the main thread with a queued call.

#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account/velmora_local_device_store.h"

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"
#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/expected.h"

#include <QList>
#include <QString>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SerialQueue;

struct VelmoraLocalDeviceRecords {
    template <class T>
    using Result = Expected<T, VelmoraRelayLifecycleError>;

    // The stored current record, none when there is none.
    std::function<QCoro::Task<Result<std::optional<VelmoraLocalDeviceRecord>>>()> currentRecord;
    // Removes the current record, queueing its revocation when it had been registered.
    std::function<QCoro::Task<Result<void>>()> retireCurrentDevice;
    // The queued revocations of the account, in stored order.
    std::function<QCoro::Task<Result<QList<VelmoraPendingDeviceRevocation>>>(QString accountID)> pendingRevocations;
    std::function<QCoro::Task<Result<void>>(QString accountID, QString requestID)> removePendingRevocation;
    // Removes the account's current record, queued revocations and relay selections.
    std::function<QCoro::Task<Result<void>>(QString accountID)> forgetAccount;

    // ---- registration of this device ----

    // Retires the current record as retireCurrentDevice does when it belongs to another account
    // than `accountID`; nothing otherwise.
    std::function<QCoro::Task<Result<void>>(QString accountID)> retireOtherAccount;
    // The record to register with (VelmoraLocalDeviceStore::prepareRegistration).
    std::function<QCoro::Task<Expected<VelmoraLocalDeviceRecord, VelmoraAccountFailure>>(QString accountID,
                                                                                          VelmoraDeviceProfile profile)>
        prepareRegistration;
    std::function<QCoro::Task<Result<void>>(VelmoraLocalDeviceRecord record)> saveCurrent;
    // Drops the current record without queueing a revocation, its relay tenant remembered.
    std::function<QCoro::Task<Result<void>>()> dropCurrentRecord;
    // Whether `record` is the stored current record (a failing load counts as none stored).
    std::function<QCoro::Task<bool>(VelmoraLocalDeviceRecord record)> isCurrent;

    // Every operation over `store`, run on `queue` (a queue of its own when null).
    static VelmoraLocalDeviceRecords offMainThread(VelmoraLocalDeviceStore store,
                                                   std::shared_ptr<SerialQueue> queue = nullptr);
};

} // namespace velmora
