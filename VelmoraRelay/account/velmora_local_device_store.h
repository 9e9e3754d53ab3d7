#pragma once

// What this computer knows about its own registration as a device of the user's account: the
// current local device record, the registrations still to be revoked at the account service, and
// the relay tenant last bound per account and profile. All of it is one JSON document in one
// keychain item ("current-device" under "<prefix>.account-device-v1"). Every operation loads the
// document afresh, changes it in memory and saves it confirmed by reading it back; none holds a
// lock, so the account session calls them one after another. They block on the keychain: call
// them off the main thread.

#include "VelmoraRelay/account/velmora_account_failure.h"

#include "VelmoraRelay/relay/velmora_account_device.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class KeychainStore;

// A registration dropped locally that still has to be revoked. JSON: "accountID", "requestID".
struct VelmoraPendingDeviceRevocation {
    QString accountID;
    QString requestID;
    bool operator==(const VelmoraPendingDeviceRevocation&) const = default;
    static VelmoraPendingDeviceRevocation fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// The relay tenant last bound for an account and profile. JSON: "accountID", "profile",
// "relayTenantID".
struct VelmoraSavedRelaySelection {
    QString accountID;
    VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher;
    QString relayTenantID;
    bool operator==(const VelmoraSavedRelaySelection&) const = default;
    static VelmoraSavedRelaySelection fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// The stored document (version 2). "current" and "relaySelections" are left out while absent.
struct VelmoraLocalDeviceState {
    int version = 2;
    std::optional<VelmoraLocalDeviceRecord> current;
    QList<VelmoraPendingDeviceRevocation> pendingRevocations;
    std::optional<QList<VelmoraSavedRelaySelection>> relaySelections;

    bool operator==(const VelmoraLocalDeviceState&) const = default;
    static VelmoraLocalDeviceState fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    // Keeps the record's relay tenant as the selection of its account and profile, replacing an
    // older one; a record without a relay tenant changes nothing.
    void rememberRelaySelection(const VelmoraLocalDeviceRecord& record);
};

// `storage` unless version 1, a non-empty account, a valid request identifier, a 64-hex
// credential, and 64-hex device and relay tenant identifiers where present.
Expected<void, VelmoraRelayLifecycleError> validate(const VelmoraLocalDeviceRecord& record);

struct VelmoraLocalDeviceStore {
    using Error = VelmoraRelayLifecycleError;

    std::function<Expected<std::optional<QByteArray>, Error>()> loadData;
    std::function<Expected<void, Error>(const QByteArray&)> saveData;
    std::function<Expected<void, Error>()> removeData;
    // The secure random source for new credentials; none when it fails.
    std::function<std::optional<QByteArray>(qsizetype)> randomBytes;

    // Over the keychain item "current-device" of `service` (with the QA suffix under the
    // process's QA configuration). `store` null means the process-wide keychain.
    static VelmoraLocalDeviceStore keychain(const QString& service, std::shared_ptr<KeychainStore> store = nullptr);
    // "<prefix>.account-device-v1".
    static QString defaultService();

    // The stored state: the empty state when nothing is stored, a migrated state for a bare
    // record of the older form (not written back), `storage` for anything else that is not valid.
    Expected<VelmoraLocalDeviceState, Error> loadState() const;
    Expected<void, Error> saveState(const VelmoraLocalDeviceState& state) const;

    // The record to register with: the current one when it is of that account and profile, else a
    // new one (fresh credential and request identifier, a saved relay tenant reused) stored as
    // current. Refused while the account has revocations pending.
    Expected<VelmoraLocalDeviceRecord, VelmoraAccountFailure> prepareRegistration(const QString& accountID,
                                                                                  VelmoraDeviceProfile profile) const;
    // Stores the record as current; a record whose revocation is pending never becomes current.
    Expected<void, Error> saveCurrent(const VelmoraLocalDeviceRecord& record) const;
    // Drops the current record, queueing its revocation when it reached the account service.
    Expected<void, Error> forgetCurrentDevice() const;
    Expected<QList<VelmoraPendingDeviceRevocation>, Error> pendingRevocations(const QString& accountID) const;
    Expected<void, Error> removePendingRevocation(const QString& accountID, const QString& requestID) const;
    // Removes the account's current record, pending revocations and relay selections.
    Expected<void, Error> forgetAccount(const QString& accountID) const;
    // Whether `record` equals the stored current record (a failing load counts as none stored).
    bool isCurrent(const std::optional<VelmoraLocalDeviceRecord>& record) const;
};

} // namespace velmora
