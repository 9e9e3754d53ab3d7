/*
 * Numbers the publications of one relay scope at a time, matches the bridge's receipts to them and
 * replays a quiet one that got no receipt. A caller obtains a session first, then prepare stamps
 * each body with epoch and sequence, and accept takes the receipt and the delivery work it
 * carries. A quiet publication is kept as the intent, and a watchdog replays it until a receipt
 * closes it or the attempts run out. Coroutines recheck scope, generation and cancellation after
 * suspending, and hold a weak pointer to m_life so that they touch no member once the object is
 * gone.
 */
#include "VelmoraRelay/relay/velmora_publication_recovery.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <boost/json.hpp>

#include <limits>

namespace velmora {

namespace {

using Failure = VelmoraPublicationRecovery::Failure;
using RecoveryError = VelmoraPublicationRecoveryError;

Unexpected<Failure> failure(RecoveryError error) { return unexpected(Failure(error)); }
Unexpected<Failure> accessSuspended() { return unexpected(Failure(VelmoraRelayAuthorizationError::suspended())); }

bool isRecoveryError(const Failure& failure, RecoveryError error)
{
    const auto* recovery = std::get_if<RecoveryError>(&failure);
    return recovery && *recovery == error;
}

void cancel(const VelmoraPublicationRecovery::Cancellation& cancellation)
{
    if (cancellation)
        cancellation->cancel();
}

// Takes the handler by value so that the coroutine frame owns a copy; bind or fence may clear
// m_onWork while the handler is still suspended.
QCoro::Task<void> handOver(VelmoraPublicationRecovery::WorkHandler handler, VelmoraSyncWork work)
{
    co_await handler(std::move(work));
}

} // namespace

// ---- records

VelmoraPublicationRecovery::Session VelmoraPublicationRecovery::Session::fromJson(const json::Decoder& decoder)
{
    // Only the epoch is mandatory. Its range is checked later, in session(), and a session without
    // a recovery capability simply makes prepare treat no publication as quiet.
    const json::KeyedDecoder object = decoder.object();
    Session session;
    session.publisherEpoch = object.required<std::int64_t>("publisherEpoch");
    session.recoveryCapability = object.optional<QString>("recoveryCapability");
    session.work = object.optional<VelmoraSyncWork>("work");
    session.destinationSemanticsVersion = object.optional<std::int64_t>("destinationSemanticsVersion");
    return session;
}

boost::json::value VelmoraPublicationRecovery::Session::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("publisherEpoch", publisherEpoch)
        .putIfPresent("recoveryCapability", recoveryCapability)
        .putIfPresent("work", work)
        .putIfPresent("destinationSemanticsVersion", destinationSemanticsVersion);
    return encoder.take();
}

Expected<VelmoraPublicationRecovery::Session, BridgeFailure> decodePublisherSession(const QByteArray& body)
{
    auto decoded = json::decodeJson<VelmoraPublicationRecovery::Session>(body);
    if (!decoded) {
        RelayTransportError error;
        error.kind = RelayTransportError::Kind::badServerResponse;
        return unexpected(BridgeFailure(error));
    }
    return *decoded;
}

// ---- lifetime

VelmoraPublicationRecovery& VelmoraPublicationRecovery::shared()
{
    static VelmoraPublicationRecovery* recovery = new VelmoraPublicationRecovery(SystemScheduler::shared());
    return *recovery;
}

VelmoraPublicationRecovery::VelmoraPublicationRecovery(Scheduler& scheduler) : m_scheduler(scheduler) { }

VelmoraPublicationRecovery::~VelmoraPublicationRecovery()
{
    // Goes first, so that a coroutine resumed by one of the cancellations below finds its weak
    // pointer expired and leaves without reading members.
    m_life.reset();
    cancel(m_watchdog);
    if (m_bootstrapTask)
        cancel(m_bootstrapTask->cancellation);
    if (m_reconcileTask)
        cancel(m_reconcileTask->cancellation);
}

// ---- binding

bool VelmoraPublicationRecovery::accessIsCurrent(const Access& access, const Cancellation& cancellation) const
{
    return access.isCurrent() && !(cancellation && cancellation->isCancelled());
}

// Makes the access's scope the bound one. The same scope keeps all state; a different one cancels
// the running tasks, restarts the sequence at 0 and drops session, intent and handlers, so attach
// has to be called again. Queries such as isCurrent and acceptedFence come through here too, which
// means that asking with an access of another scope switches the binding. An access that is no
// longer current changes nothing.
Expected<void, Failure> VelmoraPublicationRecovery::bind(const Access& access, const Cancellation& cancellation)
{
    if (!accessIsCurrent(access, cancellation))
        return accessSuspended();
    if (!m_scope || !(*m_scope == access.scope)) {
        // Holders of a fence share its validity object, so this reaches their copies before the
        // member is dropped.
        if (m_acceptedFence)
            m_acceptedFence->validity->setValid(false);
        cancel(m_watchdog);
        if (m_bootstrapTask)
            cancel(m_bootstrapTask->cancellation);
        if (m_reconcileTask)
            cancel(m_reconcileTask->cancellation);
        m_scope = access.scope;
        // Coroutines started under the previous binding carry the old id and fail in
        // ensureCurrent, even if the same scope is bound again later.
        m_generation = QUuid::createUuid();
        m_session.reset();
        m_intent.reset();
        m_bootstrapTask.reset();
        m_reconcileTask.reset();
        m_watchdog.reset();
        m_sequence = 0;
        m_lastAccepted = 0;
        m_work.reset();
        m_lastFingerprint.reset();
        m_lastPrepared.reset();
        m_fenced = false;
        m_acceptedFence.reset();
        m_requestIdentities.clear();
        m_onWork = nullptr;
        m_onExhausted = nullptr;
        m_workAdoption.reset();
    }
    // A fenced scope stays refused until another scope has been bound, since only the reset above
    // clears the flag.
    if (m_fenced)
        return failure(RecoveryError::epochChanged);
    return {};
}

// The check to repeat after each suspension. Access and cancellation are tested first on purpose:
// a run that bind has cancelled then reports `suspended` rather than `epochChanged`, which recover
// would answer by fencing the scope.
Expected<void, Failure> VelmoraPublicationRecovery::ensureCurrent(const Access& access, const QUuid& generation,
                                                                  const Cancellation& cancellation) const
{
    if (!accessIsCurrent(access, cancellation))
        return accessSuspended();
    if (!m_scope || !(*m_scope == access.scope) || m_generation != generation || m_fenced)
        return failure(RecoveryError::epochChanged);
    return {};
}

// Shuts the bound scope down after its epoch was superseded. m_scope is kept, unlike in a rebind,
// so that later calls for this scope meet the fenced flag and fail. A scope that is not bound is
// ignored, so a late caller cannot fence its successor.
void VelmoraPublicationRecovery::fence(const VelmoraRelayScope& scope)
{
    if (!m_scope || !(*m_scope == scope))
        return;
    if (m_acceptedFence)
        m_acceptedFence->validity->setValid(false);
    m_fenced = true;
    m_generation = QUuid::createUuid();
    cancel(m_watchdog);
    if (m_bootstrapTask)
        cancel(m_bootstrapTask->cancellation);
    if (m_reconcileTask)
        cancel(m_reconcileTask->cancellation);
    m_watchdog.reset();
    m_intent.reset();
    m_session.reset();
    m_work.reset();
    m_onWork = nullptr;
    m_onExhausted = nullptr;
}

// ---- handlers, session and work

QCoro::Task<Expected<void, Failure>> VelmoraPublicationRecovery::attach(Access access, WorkHandler onWork,
                                                                        ExhaustedHandler onExhausted,
                                                                        Cancellation cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        co_return unexpected(bound.error());
    m_onWork = std::move(onWork);
    m_onExhausted = std::move(onExhausted);
    // Work that arrived before a handler existed is handed over now. adopt accepts it because an
    // equal revision counts as new enough.
    if (m_work)
        co_return co_await adopt(m_work, access, m_generation, cancellation);
    co_return Expected<void, Failure>();
}

// Returns the stored session or joins the one bootstrap in progress. That bootstrap gets its own
// cancellation, so a caller who cancels fails alone and does not stop it for the others. The first
// waiter to resume stores the session and adopts its work; the rest find m_session set and skip
// that step.
QCoro::Task<Expected<VelmoraPublicationRecovery::Session, Failure>> VelmoraPublicationRecovery::session(
    Access access, Bootstrap bootstrap, Cancellation cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        co_return unexpected(bound.error());
    if (m_session)
        co_return *m_session;
    const QUuid generation = m_generation;
    Running<Expected<Session, Failure>> waitedOn;
    if (m_bootstrapTask) {
        waitedOn = *m_bootstrapTask;
    } else {
        waitedOn = {QUuid::createUuid(), {}, std::make_shared<RelayCancellation>()};
        m_bootstrapTask = waitedOn;
        deliverInto(waitedOn.outcome, bootstrap(waitedOn.cancellation));
    }
    const std::weak_ptr<int> life = m_life;
    const Expected<Session, Failure> result = co_await waitedOn.outcome;
    if (life.expired())
        co_return accessSuspended();

    // Clears the handle so that the next call can start a new bootstrap. The id comparison keeps a
    // late waiter from removing a newer run.
    const auto fail = [&](Failure error) -> Expected<Session, Failure> {
        if (accessIsCurrent(access, cancellation) && m_scope && *m_scope == access.scope && m_generation == generation
            && m_bootstrapTask && m_bootstrapTask->id == waitedOn.id)
            m_bootstrapTask.reset();
        return unexpected(std::move(error));
    };
    if (!result)
        co_return fail(result.error());
    const Session session = *result;
    if (auto current = ensureCurrent(access, generation, cancellation); !current)
        co_return fail(current.error());
    if (session.publisherEpoch < 1)
        co_return fail(RecoveryError::invalidReceipt);
    if (!m_session) {
        m_session = session;
        const Expected<void, Failure> adopted = co_await adopt(session.work, access, generation, cancellation);
        if (life.expired())
            co_return accessSuspended();
        if (!adopted)
            co_return fail(adopted.error());
    }
    if (auto current = ensureCurrent(access, generation, cancellation); !current)
        co_return fail(current.error());
    if (m_bootstrapTask && m_bootstrapTask->id == waitedOn.id)
        m_bootstrapTask.reset();
    co_return session;
}

// Stores work that is not older than what is held, passes it to the handler and returns once no
// hand-off is pending. With revision 7 stored, 7 and 8 are handed over and 6 is ignored. Calls
// with old or no work still wait for a hand-off in progress, so success means the handler has
// finished with what was adopted.
QCoro::Task<Expected<void, Failure>> VelmoraPublicationRecovery::adopt(std::optional<VelmoraSyncWork> work, Access access,
                                                                       QUuid generation, Cancellation cancellation)
{
    if (auto current = ensureCurrent(access, generation, cancellation); !current)
        co_return current;
    // -1 lets a first revision of 0 through.
    const std::int64_t storedRevision = m_work ? m_work->workRevision : -1;
    if (work && work->workRevision >= storedRevision) {
        m_work = work;
        if (m_onWork) {
            const std::pair<QUuid, SharedOutcome<std::monostate>> handOff{QUuid::createUuid(), {}};
            m_workAdoption = handOff;
            deliverInto(handOff.second, handOver(m_onWork, *work));
        }
    }
    const std::weak_ptr<int> life = m_life;
    // Another caller may install a newer hand-off during the wait, hence the loop, and the id test
    // that clears only the hand-off actually awaited.
    while (m_workAdoption) {
        const std::pair<QUuid, SharedOutcome<std::monostate>> waitedOn = *m_workAdoption;
        co_await waitedOn.second;
        if (life.expired())
            co_return accessSuspended();
        if (auto current = ensureCurrent(access, generation, cancellation); !current)
            co_return current;
        if (m_workAdoption && m_workAdoption->first == waitedOn.first)
            m_workAdoption.reset();
    }
    co_return Expected<void, Failure>();
}

// ---- preparation and acceptance

Expected<VelmoraPublicationRecovery::Prepared, Failure> VelmoraPublicationRecovery::prepare(
    RelayRequest request, const QByteArray& body, const Access& access, Replay replay, Reconcile reconcile,
    const Cancellation& cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        return unexpected(bound.error());
    if (!m_session)
        return failure(RecoveryError::invalidReceipt);
    // Quiet needs three things: the bridge's capability, no earlier intent still open, and a
    // handler for the work that comes back. At most one quiet publication is therefore
    // outstanding.
    const bool quiet = m_session->recoveryCapability == QLatin1String(kQuietCapability) && !m_intent && m_onWork;

    // The publisher writes the body itself, so one that is not a JSON object is refused as a
    // malformed publication rather than sent.
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return failure(RecoveryError::invalidReceipt);
    boost::json::object object = std::move(parsed->get_object());
    if (quiet)
        object["quietRecovery"] = true;
    // Hashed before version, epoch and sequence go in, and with sorted keys, so equal content
    // gives an equal fingerprint whatever its key order or number. The quietRecovery flag is
    // already included, so quiet and ordinary forms of the same content differ.
    const auto fingerprinted = json::write(object, {.sortedKeys = true});
    if (!fingerprinted)
        return failure(RecoveryError::invalidReceipt);
    const QByteArray fingerprint = sha256(*fingerprinted);

    // Repeated ordinary content gets the earlier request back under its old sequence. For example,
    // content sent quietly as 1 and again while that intent is open becomes ordinary publication
    // 2; a third call returns 2 again. Quiet ones skip this because each needs an intent of its
    // own.
    if (m_lastFingerprint == fingerprint && m_lastPrepared && !quiet)
        return *m_lastPrepared;
    if (m_sequence == std::numeric_limits<std::int64_t>::max())
        return failure(RecoveryError::invalidReceipt);
    // A new sequence is about to exist, so the last accepted publication is no longer the newest.
    // accept decides about validity again when the next receipt comes.
    if (m_acceptedFence)
        m_acceptedFence->validity->setValid(false);
    m_sequence += 1;
    object["version"] = 2;
    object["publisherEpoch"] = m_session->publisherEpoch;
    object["sequence"] = m_sequence;

    m_requestIdentities[m_sequence] = QUuid::createUuid();
    // Past the limit only the identities that can still matter stay: with newest 40, last accepted
    // 37 and an intent at 35, just those three. A receipt for a dropped sequence still advances
    // m_lastAccepted but creates no new fence.
    if (m_requestIdentities.size() > std::size_t(kKeptRequestIdentities)) {
        const std::int64_t intentSequence = m_intent ? m_intent->prepared.sequence : m_sequence;
        for (auto it = m_requestIdentities.begin(); it != m_requestIdentities.end();) {
            if (it->first == m_sequence || it->first == m_lastAccepted || it->first == intentSequence)
                ++it;
            else
                it = m_requestIdentities.erase(it);
        }
    }

    const auto written = json::write(object, {.sortedKeys = true});
    if (!written)
        return failure(RecoveryError::invalidReceipt);
    request.body = *written;
    Prepared prepared{std::move(request), m_session->publisherEpoch, m_sequence, quiet};
    m_lastPrepared = prepared;
    m_lastFingerprint = fingerprint;

    // The intent keeps the finished request, so a replay carries the same body and sequence. The
    // watchdog's delay runs from here, not from the moment the send ends.
    if (quiet) {
        m_intent = Intent{QUuid::createUuid(), prepared, access, std::move(replay), std::move(reconcile)};
        armWatchdog(*m_intent, kWatchdogDelay);
    }
    return prepared;
}

// Takes a receipt for this epoch and for a sequence that was really issued: with m_sequence at 6,
// only 1 to 6 pass, and work must be present. Its work is adopted before the sequence is recorded,
// so a failed adoption leaves m_lastAccepted and the intent as they were. The result tells whether
// the receipt was the newest so far.
QCoro::Task<Expected<bool, Failure>> VelmoraPublicationRecovery::accept(Receipt receipt, Access access,
                                                                        Cancellation cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        co_return unexpected(bound.error());
    const QUuid generation = m_generation;
    if (!m_session || receipt.epoch != m_session->publisherEpoch || receipt.sequence < 1 || receipt.sequence > m_sequence
        || !receipt.work)
        co_return failure(RecoveryError::invalidReceipt);
    // Remembered before the wait below, during which the intent can be closed and another opened;
    // only the one that was open on entry may be closed by this receipt.
    const std::optional<QUuid> intentID = m_intent ? std::optional<QUuid>(m_intent->id) : std::nullopt;

    const std::weak_ptr<int> life = m_life;
    const Expected<void, Failure> adopted = co_await adopt(receipt.work, access, generation, cancellation);
    if (life.expired())
        co_return accessSuspended();
    if (!adopted)
        co_return unexpected(adopted.error());
    if (auto current = ensureCurrent(access, generation, cancellation); !current)
        co_return unexpected(current.error());

    // A repeat counts as newest, an overtaken receipt does not. With 5 accepted, 5 and 6 give
    // true, while 4 gives false and leaves m_lastAccepted at 5.
    const bool newest = receipt.sequence >= m_lastAccepted;
    m_lastAccepted = std::max(m_lastAccepted, receipt.sequence);
    if (newest) {
        const auto identity = m_requestIdentities.find(receipt.sequence);
        if (identity != m_requestIdentities.end()) {
            if (m_acceptedFence)
                m_acceptedFence->validity->setValid(false);
            m_acceptedFence = AcceptedFence{access.scope, m_session->publisherEpoch, receipt.sequence, identity->second,
                                            std::make_shared<FenceValidity>()};
        }
    }
    // A receipt for a later sequence settles the intent as well: an intent at 3 is closed by 3 or
    // 5 but not by 2. Cancelling the watchdog stops a replay that is still waiting.
    if (m_intent && intentID && m_intent->id == *intentID && receipt.sequence >= m_intent->prepared.sequence) {
        m_intent.reset();
        cancel(m_watchdog);
        m_watchdog.reset();
    }
    // The fence holds only while nothing newer has been prepared and no quiet publication is open.
    if (m_acceptedFence)
        m_acceptedFence->validity->setValid(m_lastAccepted == m_sequence && !m_intent);
    co_return newest;
}

Expected<std::optional<VelmoraPublicationRecovery::AcceptedFence>, Failure> VelmoraPublicationRecovery::acceptedFence(
    std::int64_t epoch, std::int64_t sequence, const Access& access, const Cancellation& cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        return unexpected(bound.error());
    // Only the latest accepted fence is kept, so any other epoch and sequence pair yields an empty
    // optional, which is not an error.
    if (m_acceptedFence && m_acceptedFence->epoch == epoch && m_acceptedFence->sequence == sequence)
        return std::optional<AcceptedFence>(*m_acceptedFence);
    return std::optional<AcceptedFence>();
}

Expected<bool, Failure> VelmoraPublicationRecovery::isCurrent(const AcceptedFence& fence, const Access& access,
                                                              const Cancellation& cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        return unexpected(bound.error());
    // Compares the fence with the live counters as well as its shared validity flag, so a copy
    // from an earlier epoch or an overtaken sequence does not pass.
    const bool stands = fence.scope == access.scope && m_session && fence.epoch == m_session->publisherEpoch
        && m_acceptedFence && *m_acceptedFence == fence && fence.sequence == m_sequence
        && fence.sequence == m_lastAccepted && !m_intent;
    return stands && fence.isValid();
}

// ---- replay and reconciliation

void VelmoraPublicationRecovery::armWatchdog(const Intent& intent, double seconds)
{
    // Stored before the run starts. A non-null m_watchdog is how resume and runReconcile tell that
    // a recovery is already waiting or replaying, so they do not start a second one.
    auto cancellation = std::make_shared<RelayCancellation>();
    m_watchdog = cancellation;
    runWatchdog(intent, m_generation, seconds, cancellation);
}

// Runs detached from its caller, which is why it takes the intent by value: m_intent may be reset
// while it sleeps.
QCoro::Task<void> VelmoraPublicationRecovery::runWatchdog(Intent intent, QUuid generation, double seconds,
                                                          Cancellation cancellation)
{
    const std::weak_ptr<int> life = m_life;
    const bool slept = co_await sleepUnlessCancelled(m_scheduler, secondsAsDelay(seconds), cancellation);
    if (!slept || life.expired())
        co_return;
    co_await recover(std::move(intent), generation, std::move(cancellation));
}

// Replays the intent's request until it is accepted, settled another way or out of attempts. A
// stale sequence leads to reconciliation, a body mismatch to giving up at once, a changed epoch to
// fencing, and a lapsed access or cancellation to a silent end. Other failures are retried after
// the next delay in kReplayDelays.
QCoro::Task<void> VelmoraPublicationRecovery::recover(Intent intent, QUuid generation, Cancellation cancellation)
{
    const std::weak_ptr<int> life = m_life;
    const auto isThisIntent = [&] { return m_intent && m_intent->id == intent.id; };
    std::size_t attempts = 0;
    for (;;) {
        std::optional<Failure> failed;
        if (auto current = ensureCurrent(intent.access, generation, cancellation); !current) {
            failed = current.error();
        } else {
            // An ordinary receipt may have closed the intent during the sleep, leaving nothing to
            // replay.
            if (!isThisIntent())
                co_return;
            const Expected<Receipt, Failure> receipt = co_await intent.replay(intent.prepared.request, cancellation);
            if (life.expired())
                co_return;
            if (!receipt) {
                failed = receipt.error();
            } else if (auto again = ensureCurrent(intent.access, generation, cancellation); !again) {
                failed = again.error();
            } else {
                const Expected<bool, Failure> accepted = co_await accept(*receipt, intent.access, cancellation);
                if (life.expired())
                    co_return;
                if (accepted)
                    co_return;
                failed = accepted.error();
            }
        }

        if (isRecoveryError(*failed, RecoveryError::staleSequence)) {
            // The bridge moved past this sequence: take its delivery work instead of replaying.
            if (ensureCurrent(intent.access, generation, cancellation)) {
                const auto work = co_await intent.reconcile(cancellation);
                if (life.expired())
                    co_return;
                if (work && *work && ensureCurrent(intent.access, generation, cancellation)) {
                    const Expected<void, Failure> adopted = co_await adopt(**work, intent.access, generation, cancellation);
                    if (life.expired())
                        co_return;
                    if (adopted && ensureCurrent(intent.access, generation, cancellation)) {
                        // Adoption suspends, so the intent open by now can be a different one,
                        // which must keep its own watchdog.
                        if (isThisIntent()) {
                            m_intent.reset();
                            m_watchdog.reset();
                        }
                        co_return;
                    }
                }
            }
        } else if (isRecoveryError(*failed, RecoveryError::bodyMismatch)) {
            // Another attempt would send the same body under the same sequence, so the remaining
            // delays are skipped.
            co_await giveUp(intent, generation);
            co_return;
        } else if (isRecoveryError(*failed, RecoveryError::epochChanged)) {
            fence(intent.access.scope);
            co_return;
        } else if (!accessIsCurrent(intent.access, cancellation)) {
            co_return;
        }

        if (m_generation != generation || !isThisIntent())
            co_return;
        // The test comes before the sleep, so the replays number one more than the delays: with
        // three delays, the fourth failure gives up.
        if (attempts == kReplayDelays.size()) {
            co_await giveUp(intent, generation);
            co_return;
        }
        const bool slept = co_await sleepUnlessCancelled(m_scheduler, secondsAsDelay(kReplayDelays[attempts]), cancellation);
        if (!slept)
            co_return;
        if (life.expired())
            co_return;
        ++attempts;
    }
}

// Ends the automatic replays but leaves the intent open; clearing m_watchdog is what allows resume
// or a reconciliation to try again. Until the intent closes, prepare issues nothing quiet and
// accept leaves the fence invalid. The reference parameters live in recover's frame, which is
// suspended on this call.
QCoro::Task<void> VelmoraPublicationRecovery::giveUp(const Intent& intent, const QUuid& generation)
{
    if (m_generation != generation || !m_intent || m_intent->id != intent.id || !intent.access.isCurrent())
        co_return;
    m_watchdog.reset();
    // A local copy, because the member may be replaced or cleared while the handler is suspended.
    if (ExhaustedHandler handler = m_onExhausted)
        co_await handler();
}

Expected<void, Failure> VelmoraPublicationRecovery::resume(const Access& access, const Cancellation& cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        return bound;
    // Restarts an intent that was given up, with no initial delay; one whose watchdog is still set
    // is left alone.
    if (m_intent && !m_watchdog)
        armWatchdog(*m_intent, 0);
    return {};
}

// Callers that arrive during a run share its outcome, and their own bootstrap and reconcileWork go
// unused. The run has its own cancellation, so a caller's cancellation shows only in the final
// ensureCurrent and affects that caller alone.
QCoro::Task<Expected<void, Failure>> VelmoraPublicationRecovery::reconcile(Access access, Bootstrap bootstrap,
                                                                           Reconcile reconcileWork,
                                                                           Cancellation cancellation)
{
    if (auto bound = bind(access, cancellation); !bound)
        co_return bound;
    const QUuid generation = m_generation;
    SharedOutcome<Expected<void, Failure>> outcome;
    if (m_reconcileTask) {
        outcome = m_reconcileTask->outcome;
    } else {
        Running<Expected<void, Failure>> running{QUuid::createUuid(), outcome,
                                                           std::make_shared<RelayCancellation>()};
        // Stored before it starts: a run that finishes at once must find its own handle to clear.
        m_reconcileTask = running;
        deliverInto(running.outcome, runReconcile(access, std::move(bootstrap), std::move(reconcileWork),
                                                  m_session.has_value(), running.id, generation, running.cancellation));
    }
    const std::weak_ptr<int> life = m_life;
    const Expected<void, Failure> result = co_await outcome;
    if (life.expired())
        co_return accessSuspended();
    if (!result)
        co_return unexpected(result.error());
    co_return ensureCurrent(access, generation, cancellation);
}

QCoro::Task<Expected<void, Failure>> VelmoraPublicationRecovery::runReconcile(
    Access access, Bootstrap bootstrap, Reconcile reconcileWork, bool hadSession, QUuid id, QUuid generation,
    Cancellation cancellation)
{
    const std::weak_ptr<int> life = m_life;
    const auto fail = [&](Failure error) -> Expected<void, Failure> {
        if (!life.expired())
            finishReconcile(id, generation);
        return unexpected(std::move(error));
    };
    // Opening a session already adopts the work it brings, so reconcileWork is asked only when a
    // session existed at the start.
    if (!hadSession) {
        const Expected<Session, Failure> session = co_await this->session(access, std::move(bootstrap), cancellation);
        if (life.expired())
            co_return accessSuspended();
        if (!session)
            co_return fail(session.error());
    } else {
        const auto work = co_await reconcileWork(cancellation);
        if (life.expired())
            co_return accessSuspended();
        if (!work)
            co_return fail(work.error());
        const Expected<void, Failure> adopted = co_await adopt(*work, access, generation, cancellation);
        if (life.expired())
            co_return accessSuspended();
        if (!adopted)
            co_return fail(adopted.error());
    }
    if (auto current = ensureCurrent(access, generation, cancellation); !current)
        co_return fail(current.error());
    finishReconcile(id, generation);
    // After a successful reconciliation an intent that had been given up gets a fresh round of
    // replays at once.
    if (m_intent && !m_watchdog)
        armWatchdog(*m_intent, 0);
    co_return Expected<void, Failure>();
}

void VelmoraPublicationRecovery::finishReconcile(const QUuid& id, const QUuid& generation)
{
    // Generation and id must both match, so a run outlived by a rebind cannot clear the handle of
    // its successor.
    if (m_generation == generation && m_reconcileTask && m_reconcileTask->id == id)
        m_reconcileTask.reset();
}

} // namespace velmora
