#pragma once

// Makes status publications fenced and replayable for the relay binding in use. It holds the
// publisher session the bridge handed out (epoch, recovery capability, delivery work), numbers
// every status publication with a strictly increasing sequence, remembers what it prepared, turns
// the bridge's receipts into an accepted fence that others can test without asking it, replays a
// quiet publication byte for byte when no receipt arrives within 15 s (again after 15, 60 and
// 300 s, then it gives up and tells the exhaustion handler), and reconciles with the bridge's
// delivery work when a sequence went stale.
//
// It lives on the main thread: its methods run one at a time there, and its asynchronous ones
// check, after every wait, that the binding (scope, generation, fence) they started under still
// holds; a change of relay scope resets everything. What it sends goes through the closures the
// bridge publisher gives it (bootstrap, replay, reconcile), each handed the cancellation of the
// task it runs in; its own waits go through the injected scheduler.

#include "VelmoraRelay/relay/bridge_error.h"
#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_transport.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace velmora {

class Scheduler;

class VelmoraPublicationRecovery {
public:
    using RecoveryError = VelmoraPublicationRecoveryError;
    using Access = VelmoraRelayAuthority::Access;
    using Cancellation = std::shared_ptr<RelayCancellation>;
    // Every failure of an operation: the authorization error when the access is no longer
    // current, the recovery's own errors, and whatever the closures failed with.
    using Failure = BridgeFailure;

    static constexpr const char* kQuietCapability = "immutable-replay-v1";
    static constexpr double kWatchdogDelay = 15;
    static constexpr std::array<double, 3> kReplayDelays{15, 60, 300};
    static constexpr int kKeptRequestIdentities = 8;

    // The publisher session, read from the bridge's answer to the publication-session request.
    struct Session {
        std::int64_t publisherEpoch = 0;
        std::optional<QString> recoveryCapability;
        std::optional<VelmoraSyncWork> work;
        std::optional<std::int64_t> destinationSemanticsVersion;

        bool operator==(const Session&) const = default;
        // "publisherEpoch" is required; the others may be missing; other keys are ignored.
        static Session fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // What the bridge answered to one accepted status publication.
    struct Receipt {
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        std::optional<VelmoraSyncWork> work;
    };

    // One publication ready to send: the request with its final body.
    struct Prepared {
        RelayRequest request;
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        bool quiet = false;
    };

    // Sends a prepared request again, unchanged, and gives the receipt of its answer.
    using Replay = std::function<QCoro::Task<Expected<Receipt, Failure>>(RelayRequest request, Cancellation)>;
    // Fetches the bridge's current delivery work (nothing when the answer carries none).
    using Reconcile = std::function<QCoro::Task<Expected<std::optional<VelmoraSyncWork>, Failure>>(Cancellation)>;
    // Asks the bridge for a publisher session.
    using Bootstrap = std::function<QCoro::Task<Expected<Session, Failure>>(Cancellation)>;
    using WorkHandler = std::function<QCoro::Task<void>(VelmoraSyncWork)>;
    using ExhaustedHandler = std::function<QCoro::Task<void>()>;

    // The outstanding quiet publication that will be replayed.
    struct Intent {
        QUuid id;
        Prepared prepared;
        Access access;
        Replay replay;
        Reconcile reconcile;
    };

    // The shared flag of one accepted fence; any thread may read it.
    class FenceValidity {
    public:
        bool valid() const
        {
            std::lock_guard guard(m_lock);
            return m_valid;
        }
        void setValid(bool valid)
        {
            std::lock_guard guard(m_lock);
            m_valid = valid;
        }

    private:
        mutable std::mutex m_lock;
        bool m_valid = false;
    };

    // Proof that one status publication was accepted. Copies share the validity flag; two fences
    // are equal only when they share it too.
    struct AcceptedFence {
        VelmoraRelayScope scope;
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        QUuid requestIdentity;
        std::shared_ptr<FenceValidity> validity;

        bool isValid() const { return validity && validity->valid(); }
        bool operator==(const AcceptedFence& other) const
        {
            return scope == other.scope && epoch == other.epoch && sequence == other.sequence
                && requestIdentity == other.requestIdentity && validity == other.validity;
        }
    };

    // The process-wide recovery over the system scheduler, made on first use.
    static VelmoraPublicationRecovery& shared();

    explicit VelmoraPublicationRecovery(Scheduler& scheduler);
    ~VelmoraPublicationRecovery();
    VelmoraPublicationRecovery(const VelmoraPublicationRecovery&) = delete;
    VelmoraPublicationRecovery& operator=(const VelmoraPublicationRecovery&) = delete;

    // Every operation that takes an access binds to it first: a new relay scope resets the whole
    // state; a fenced binding refuses with epochChanged until the scope changes. `cancellation`
    // is the calling task's: once cancelled, the access no longer counts as current.
    Expected<void, Failure> bind(const Access& access, const Cancellation& cancellation = {});
    // epochChanged unless the access's scope is bound under `generation` and not fenced.
    Expected<void, Failure> ensureCurrent(const Access& access, const QUuid& generation,
                                          const Cancellation& cancellation = {}) const;

    // Installs the work and exhaustion handlers; a stored work is handed to the new work handler
    // before this returns.
    QCoro::Task<Expected<void, Failure>> attach(Access access, WorkHandler onWork, ExhaustedHandler onExhausted,
                                                Cancellation cancellation = {});
    // The held session, or one bootstrap shared by every concurrent caller.
    QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap, Cancellation cancellation = {});
    // Keeps the work unless its revision is below the stored one's and hands it to the work
    // handler; returns once every hand-over under way has finished.
    QCoro::Task<Expected<void, Failure>> adopt(std::optional<VelmoraSyncWork> work, Access access, QUuid generation,
                                               Cancellation cancellation = {});

    // Numbers a status body (a JSON object) and fingerprints it; an unchanged body prepared
    // again while nothing is outstanding gives the earlier request byte for byte.
    Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access& access,
                                        Replay replay, Reconcile reconcile, const Cancellation& cancellation = {});
    // Checks a receipt, adopts its work and records the fence; true when no later sequence was
    // accepted before.
    QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access access, Cancellation cancellation = {});
    Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t epoch, std::int64_t sequence,
                                                                  const Access& access,
                                                                  const Cancellation& cancellation = {});
    Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access& access,
                                      const Cancellation& cancellation = {});

    // Starts the replay of the intent after `seconds` (replacing the held watchdog, whose task
    // then ends on its own).
    void armWatchdog(const Intent& intent, double seconds);
    // Bootstraps a missing session, or else fetches and adopts the delivery work, then restarts an
    // outstanding replay at once. Concurrent callers share one run.
    QCoro::Task<Expected<void, Failure>> reconcile(Access access, Bootstrap bootstrap, Reconcile reconcile,
                                                   Cancellation cancellation = {});
    // Restarts an outstanding replay at once unless one is armed.
    Expected<void, Failure> resume(const Access& access, const Cancellation& cancellation = {});
    // The bridge said this publisher's epoch changed: everything of the scope is refused from now on.
    void fence(const VelmoraRelayScope& scope);

    // For tests and diagnostics.
    std::int64_t sequence() const { return m_sequence; }
    std::int64_t lastAccepted() const { return m_lastAccepted; }
    const std::optional<Session>& currentSession() const { return m_session; }
    const std::optional<Intent>& intent() const { return m_intent; }
    bool hasWatchdog() const { return m_watchdog != nullptr; }
    bool isFenced() const { return m_fenced; }
    bool hasWorkHandler() const { return bool(m_onWork); }
    const std::optional<VelmoraSyncWork>& work() const { return m_work; }
    const std::optional<AcceptedFence>& heldFence() const { return m_acceptedFence; }
    const std::map<std::int64_t, QUuid>& requestIdentities() const { return m_requestIdentities; }

private:
    template <class T>
    struct Running {
        QUuid id;
        SharedOutcome<T> outcome;
        Cancellation cancellation;
    };

    bool accessIsCurrent(const Access& access, const Cancellation& cancellation) const;
    QCoro::Task<void> recover(Intent intent, QUuid generation, Cancellation cancellation);
    QCoro::Task<void> giveUp(const Intent& intent, const QUuid& generation);
    void finishReconcile(const QUuid& id, const QUuid& generation);
    QCoro::Task<Expected<void, Failure>> runReconcile(Access access, Bootstrap bootstrap, Reconcile reconcile,
                                                                bool hadSession, QUuid id, QUuid generation,
                                                                Cancellation cancellation);
    QCoro::Task<void> runWatchdog(Intent intent, QUuid generation, double seconds, Cancellation cancellation);

    Scheduler& m_scheduler;
    // Tasks hold the recovery through this, weakly.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

    std::optional<VelmoraRelayScope> m_scope;
    QUuid m_generation = QUuid::createUuid();
    std::optional<Session> m_session;
    std::optional<Running<Expected<Session, Failure>>> m_bootstrapTask;
    std::optional<Running<Expected<void, Failure>>> m_reconcileTask;
    Cancellation m_watchdog;
    std::optional<Intent> m_intent;
    std::int64_t m_sequence = 0;
    std::int64_t m_lastAccepted = 0;
    std::optional<AcceptedFence> m_acceptedFence;
    std::map<std::int64_t, QUuid> m_requestIdentities;
    std::optional<VelmoraSyncWork> m_work;
    std::optional<std::pair<QUuid, SharedOutcome<std::monostate>>> m_workAdoption;
    std::optional<QByteArray> m_lastFingerprint;
    std::optional<Prepared> m_lastPrepared;
    bool m_fenced = false;
    WorkHandler m_onWork;
    ExhaustedHandler m_onExhausted;
};

// Reads the bridge's answer to the publication-session request; an answer that does not decode
// is a bad server response.
Expected<VelmoraPublicationRecovery::Session, BridgeFailure> decodePublisherSession(const QByteArray& body);

} // namespace velmora
