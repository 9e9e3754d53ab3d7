/*
 * Backs a session with state the test can read and alter directly. The closures handed out by the
 * record store act on the same fields a test sets or inspects, and every session built from one
 * set of parts shares those records, the keychain and the lifecycle. Replacing the session while
 * keeping the parts therefore behaves like a restart over what was stored before. The parts must
 * outlive their sessions, which hold pointers into them.
 */
#pragma once

// What the account session tests share: local device records in memory (with a switch that makes
// their saves fail), the refresh token in an in-memory keychain through the real keychain token
// store, a real relay lifecycle, and a session over a client of the loopback HTTPS server.

#include "account_test_support.h"

#include "VelmoraRelay/account/velmora_account_session.h"

#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include "VelmoraRelay/platform/in_memory_keychain.h"

#include <QCoroTask>

#include <memory>

namespace velmora::account_test {

// Taking the value by copy moves it into the coroutine frame, so callers may pass locals and
// temporaries. T is deduced from the argument, which is why the closures below wrap their values
// in Result explicitly.
template <class T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// One local device store in memory.
struct MemoryDeviceRecords {
    using Error = VelmoraRelayLifecycleError;
    template <class T>
    using Result = Expected<T, Error>;

    std::optional<VelmoraLocalDeviceRecord> current;
    QList<VelmoraPendingDeviceRevocation> pending;
    // Affects only the closures that change records; reading the current record or the pending
    // list still succeeds.
    bool failsSaving = false;
    int forgetCalls = 0;

    Result<void> saveFailure() const
    {
        if (failsSaving)
            return unexpected(Error::storage());
        return {};
    }

    // Each closure captures this, so the object must stay at its address while they are in use.
    // Their changes happen during the call itself, before the returned task is awaited.
    VelmoraLocalDeviceRecords records()
    {
        VelmoraLocalDeviceRecords r;
        r.currentRecord = [this] { return ready(Result<std::optional<VelmoraLocalDeviceRecord>>(current)); };
        r.retireCurrentDevice = [this] {
            if (failsSaving)
                return ready(saveFailure());
            // Only a record with a device or tenant identifier leaves a revocation behind. One
            // from registeredRecord("a", "r") has a deviceID, so it queues {a, r}; with just a
            // requestID it would simply be dropped.
            if (current && (current->deviceID || current->relayTenantID)) {
                const VelmoraPendingDeviceRevocation entry{current->accountID, current->requestID};
                if (!pending.contains(entry))
                    pending.append(entry);
            }
            current.reset();
            return ready(Result<void>());
        };
        r.pendingRevocations = [this](QString accountID) {
            QList<VelmoraPendingDeviceRevocation> of;
            for (const auto& entry : std::as_const(pending))
                if (entry.accountID == accountID)
                    of.append(entry);
            return ready(Result<QList<VelmoraPendingDeviceRevocation>>(of));
        };
        r.removePendingRevocation = [this](QString accountID, QString requestID) {
            if (failsSaving)
                return ready(saveFailure());
            pending.removeIf([&](const auto& e) { return e.accountID == accountID && e.requestID == requestID; });
            return ready(Result<void>());
        };
        r.forgetAccount = [this](QString accountID) {
            // Counted before the failure check, so failed attempts are included.
            ++forgetCalls;
            if (failsSaving)
                return ready(saveFailure());
            if (current && current->accountID == accountID)
                current.reset();
            pending.removeIf([&](const auto& e) { return e.accountID == accountID; });
            return ready(Result<void>());
        };
        return r;
    }
};

inline VelmoraLocalDeviceRecord registeredRecord(const QString& accountID, const QString& requestID)
{
    VelmoraLocalDeviceRecord record;
    record.accountID = accountID;
    record.requestID = requestID;
    record.credential = QString(64, u'c');
    record.deviceID = QString(64, u'd');
    return record;
}

// Declaration order matters: tokens is built from keychain, and lifecycle from authority.
struct SessionParts {
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    VelmoraAccountTokenStore tokens = VelmoraAccountTokenStore::keychain(keychain);
    MemoryDeviceRecords devices;
    std::shared_ptr<VelmoraRelayAuthority> authority = VelmoraRelayAuthority::make(std::nullopt);
    std::unique_ptr<VelmoraRelayLifecycle> lifecycle;

    explicit SessionParts(const QUrl& bridge)
        : lifecycle(std::make_unique<VelmoraRelayLifecycle>(bridge, authority, VelmoraDeviceAccessStore{}))
    {
    }

    std::unique_ptr<VelmoraAccountSession> makeSession(VelmoraAccountClient client,
                                                       std::optional<VelmoraQAConfiguration> qa = std::nullopt,
                                                       Clock* clock = nullptr)
    {
        VelmoraDurableDeviceConfiguration device;
        device.store = devices.records();
        // A raw pointer; ownership of the lifecycle stays here.
        device.lifecycle = lifecycle.get();
        return std::make_unique<VelmoraAccountSession>(std::move(client), tokens, std::move(device), std::move(qa), clock);
    }

    QString storedRefreshToken() { return velmora::testing::await(tokens.loadRefreshToken()); }
};

} // namespace velmora::account_test
