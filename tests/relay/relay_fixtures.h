#pragma once

// Shared pieces of the relay tests: a well-formed binding, scope and proof, and a way to run a
// coroutine to its end on the main thread's event loop.

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_account_device.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"

#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace velmora::relay_test {

inline const QString kSession = QString(64, u'a');
inline const QString kTenant = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
inline const QString kCredential = QString(64, u'c');

inline VelmoraDeviceMemberBinding binding(const QString& endpoint, VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher)
{
    VelmoraDeviceMemberBinding b;
    b.sessionID = kSession;
    b.generation = 3;
    b.memberID = rawValue(profile);
    b.memberGeneration = 7;
    b.ownerAccountID = QStringLiteral("owner-1");
    b.relayTenantID = kTenant;
    b.endpointID = endpoint;
    b.profile = profile;
    b.environment = QStringLiteral("production");
    return b;
}

inline VelmoraRelayScope scopeFor(const VelmoraDeviceMemberBinding& b, const QString& credential = kCredential)
{
    VelmoraRelayScope scope;
    scope.accountID = b.ownerAccountID;
    scope.tenantID = b.relayTenantID;
    scope.endpoint = b.endpointID;
    scope.credentialID = deviceContextDigest(b.endpointID, credential);
    scope.authorizationID = QUuid::createUuid();
    scope.deviceBinding = b;
    return scope;
}

inline VelmoraStoredDeviceProof proofFor(const VelmoraDeviceMemberBinding& b, const QString& credential = kCredential)
{
    return VelmoraStoredDeviceProof{b, credential};
}

// An authority holding a fresh scope for the endpoint; returns the scope through `out`.
inline std::shared_ptr<VelmoraRelayAuthority> authorizedAuthority(
    const QString& endpoint, VelmoraRelayScope* out = nullptr,
    VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher)
{
    auto authority = VelmoraRelayAuthority::make(std::nullopt);
    const VelmoraDeviceMemberBinding b = binding(endpoint, profile);
    const VelmoraRelayScope scope = scopeFor(b);
    const auto authorized = authority->authorize(scope, proofFor(b), [] { return true; });
    EXPECT_TRUE(authorized.has_value());
    if (out)
        *out = scope;
    return authority;
}

// Current reset credits of Codex with the given count.
inline CodexResetCreditsSnapshot currentCredits(std::int64_t available, std::int64_t generatedAt)
{
    CodexResetCreditsSnapshot snapshot;
    snapshot.availableCount = available;
    snapshot.generatedAtEpochSeconds = generatedAt;
    snapshot.availability = CodexResetCreditsAvailability::current;
    snapshot.source = QStringLiteral("Codex");
    return snapshot;
}

// The account session as the relay lifecycle asks it: current for owner-1 at generation 9 (see
// kAccountContext), holding `stored` as this computer's device record.
class FakeAccountSession : public VelmoraRelayAccountSession {
public:
    bool current = true;
    std::optional<VelmoraLocalDeviceRecord> stored;
    bool isCurrent(const VelmoraAccountOperationContext& context) const override
    {
        return current && context.accountID == QStringLiteral("owner-1") && context.generation == 9;
    }
    bool isStoredLocalDevice(const VelmoraLocalDeviceRecord& record) const override { return stored == record; }
};

inline const VelmoraAccountOperationContext kAccountContext{QStringLiteral("owner-1"), 9};

// The account service's active row for this computer on the endpoint.
inline VelmoraAccountDevice deviceRow(const QString& endpoint, VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher)
{
    VelmoraAccountDevice row;
    row.binding = binding(endpoint, profile);
    row.deviceId = row.binding.sessionID;
    row.kind = QStringLiteral("mac");
    row.displayName = QStringLiteral("Studio");
    row.status = QStringLiteral("active");
    row.relayTenantId = row.binding.relayTenantID;
    return row;
}

// This computer's stored device record with kCredential.
inline VelmoraLocalDeviceRecord localRecord()
{
    VelmoraLocalDeviceRecord record;
    record.accountID = QStringLiteral("owner-1");
    record.requestID = QStringLiteral("request-0123456789");
    record.credential = kCredential;
    return record;
}

using testing::await;
using testing::Running;

template <class T>
void start(Running<T>& running, QCoro::Task<T> task)
{
    running.start(std::move(task));
}

} // namespace velmora::relay_test
