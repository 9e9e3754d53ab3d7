#pragma once

// What the bridge publisher uses of the process-wide publication pacer and publication recovery.
// The publisher reaches both through these interfaces only; the application hands it the shared
// pacer and recovery (`VelmoraBridgePublicationRecovery` over the real one), tests may hand it
// stand-ins. The records are the recovery's own.

#include "VelmoraRelay/relay/bridge_error.h"
#include "VelmoraRelay/relay/velmora_publication_pacer.h"
#include "VelmoraRelay/relay/velmora_publication_recovery.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>

#include <qcoro/qcorofwd.h>

#include <cstdint>
#include <optional>

namespace velmora {

// Sequences, replays and fences the status publications of one relay scope at a time.
class BridgePublicationRecovery {
public:
    using Access = VelmoraRelayAuthority::Access;
    using Cancellation = VelmoraPublicationRecovery::Cancellation;
    using Failure = BridgeFailure;
    using Session = VelmoraPublicationRecovery::Session;
    using Receipt = VelmoraPublicationRecovery::Receipt;
    using Prepared = VelmoraPublicationRecovery::Prepared;
    using AcceptedFence = VelmoraPublicationRecovery::AcceptedFence;
    using Replay = VelmoraPublicationRecovery::Replay;
    using Reconcile = VelmoraPublicationRecovery::Reconcile;
    using Bootstrap = VelmoraPublicationRecovery::Bootstrap;
    using WorkHandler = VelmoraPublicationRecovery::WorkHandler;
    using ExhaustedHandler = VelmoraPublicationRecovery::ExhaustedHandler;

    virtual ~BridgePublicationRecovery() = default;

    virtual Expected<void, Failure> bind(const Access& access) = 0;
    // The session held for the access's scope, or the one `bootstrap` opens; epochChanged while fenced.
    virtual QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap) = 0;
    // Stamps the body with the session's epoch and the next sequence and keeps it for replay.
    virtual Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access& access,
                                                Replay replay, Reconcile reconcile) = 0;
    // Whether the receipt of a 2xx status reply is the current one; invalidReceipt when it cannot be.
    virtual QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access access) = 0;
    // Binds, then gives the accepted fence when it is that of `epoch` and `sequence` (one turn).
    virtual Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t epoch, std::int64_t sequence,
                                                                          const Access& access) = 0;
    virtual Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access& access) = 0;
    // Stops the scope's publications until the recovery is bound to another scope.
    virtual void fence(const VelmoraRelayScope& scope) = 0;
    virtual QCoro::Task<Expected<void, Failure>> attach(Access access, WorkHandler onWork,
                                                        ExhaustedHandler onExhausted) = 0;
    // Binds and restarts the watchdog of a pending intent that has none.
    virtual Expected<void, Failure> resume(const Access& access) = 0;
    // Opens a missing session, or else fetches and adopts the bridge's delivery work; concurrent
    // callers share one run. Fails unless the access's scope is still bound afterwards.
    virtual QCoro::Task<Expected<void, Failure>> reconcile(Access access, Bootstrap bootstrap, Reconcile reconcile) = 0;
};

// The publication recovery itself behind the publisher's interface.
class VelmoraBridgePublicationRecovery final : public BridgePublicationRecovery {
public:
    explicit VelmoraBridgePublicationRecovery(VelmoraPublicationRecovery& recovery) : m_recovery(recovery) {}

    Expected<void, Failure> bind(const Access& access) override { return m_recovery.bind(access); }
    QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap) override;
    Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access& access, Replay replay,
                                        Reconcile reconcile) override
    {
        return m_recovery.prepare(std::move(request), body, access, std::move(replay), std::move(reconcile));
    }
    QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access access) override;
    Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t epoch, std::int64_t sequence,
                                                                  const Access& access) override
    {
        return m_recovery.acceptedFence(epoch, sequence, access);
    }
    Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access& access) override
    {
        return m_recovery.isCurrent(fence, access);
    }
    void fence(const VelmoraRelayScope& scope) override { m_recovery.fence(scope); }
    QCoro::Task<Expected<void, Failure>> attach(Access access, WorkHandler onWork, ExhaustedHandler onExhausted) override;
    Expected<void, Failure> resume(const Access& access) override { return m_recovery.resume(access); }
    QCoro::Task<Expected<void, Failure>> reconcile(Access access, Bootstrap bootstrap, Reconcile reconcile) override;

private:
    VelmoraPublicationRecovery& m_recovery;
};

} // namespace velmora
