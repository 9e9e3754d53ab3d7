// The publication task: the one main-thread task that drains the publication queue to the bridge,
// napping at most 1 s so that a newer state, a reset or termination is noticed promptly. Beside it
// the reconnect task and the main-thread hop of the sleep and wake notifications.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include <QCoroTask>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using Stage = VelmoraSyncDiagnostics::PublicationStage;
using Origin = VelmoraPublicationAttribution::Origin;
using Entry = RelayPublicationQueue::Entry;

constexpr double kLongestNap = 1.0;
// Used for failures that planFor does not single out, such as an error that is no BridgeError, a
// 408 or a 503.
constexpr double kRetryDelay = 15.0;

// A nap of `seconds` (at most 1 s) for the scheduler: whole milliseconds, never below 1 ms so that
// a wait that is due in a fraction of a millisecond still lets time pass.
std::chrono::milliseconds napDelay(double seconds)
{
    // The small subtraction keeps floating-point noise from adding a millisecond: 0.25 s gives 250
    // ms even if the product comes out a hair above 250. A wait of 0.0004 s becomes 1 ms, one of
    // 12 s becomes 1000 ms.
    const double milliseconds = std::ceil(std::min(seconds, kLongestNap) * 1000.0 - 1e-6);
    return std::chrono::milliseconds(std::max<std::int64_t>(1, std::int64_t(milliseconds)));
}

// Two absent forms count as different, so a state without comparison data is never taken for a
// duplicate.
bool sameContent(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    return a && b && *a == *b;
}

// The entry's credits count as unchanged: both absent, or the entry's match the stored ones.
bool sameCredits(const std::optional<CodexResetCreditsSnapshot>& stored,
                 const std::optional<CodexResetCreditsSnapshot>& entry)
{
    if (!entry)
        return !stored;
    return entry->matchesContent(stored);
}

// What the drain loop does with a failed entry: requeue offers it to the queue again after a
// delay, final gives up on it and goes on with the rest, publisherReplaced empties the queue and
// ends the task.
enum class FailureAction { requeue, final, publisherReplaced };

struct FailurePlan {
    FailureAction action = FailureAction::requeue;
    double delay = kRetryDelay;
    bool rateLimited = false;
};

// Chooses by the kind of error. An empty plan stands for the defaults of FailurePlan: re-queue
// after 15 s, not rate limited.
FailurePlan planFor(const BridgeFailure& failure)
{
    const auto* bridge = std::get_if<BridgeError>(&failure);
    if (!bridge)
        return {};
    switch (bridge->kind) {
    case BridgeError::Kind::rejected: {
        const int status = bridge->status;
        // A 4xx refusal is final because the same request would meet it again, for example a 404.
        // A 408 or 429 can pass with time, so these, like a 503, are retried.
        if (status >= 400 && status <= 499 && status != 408 && status != 429)
            return {FailureAction::final, 0, false};
        return {};
    }
    case BridgeError::Kind::rateLimited:
        // The wait is the one the bridge asked for instead of the fixed delay, and the flag makes
        // the loop replace the error's text with the rate-limit message.
        return {FailureAction::requeue, bridge->retryAfter, true};
    case BridgeError::Kind::deliveryFailed:
    case BridgeError::Kind::noRegisteredActivities:
        return {FailureAction::final, 0, false};
    case BridgeError::Kind::publisherReplaced:
        return {FailureAction::publisherReplaced, 0, false};
    case BridgeError::Kind::invalidURL:
        break;
    }
    return {};
}

// A publisher without an authorization counts as not current.
bool accessIsCurrent(const PendingRelayPublication& publication)
{
    const auto& access = publication.publisher.authorization();
    return access && access->isCurrent();
}

} // namespace

VelmoraSyncDiagnostics& RelayViewModel::syncDiagnostics() const
{
    return m_syncDiagnostics ? *m_syncDiagnostics : VelmoraSyncDiagnostics::shared();
}

double RelayViewModel::uptimeSeconds() const
{
    // Read from the monotonic clock, so a change of the wall clock cannot shift when queued
    // entries fall due. The waits, the choice of the next entry and the re-queue must all use this
    // same time base.
    return std::chrono::duration<double>(m_clock.monotonic()).count();
}

void RelayViewModel::startPublicationTask()
{
    // A running task looks at the queue anew on every pass, so it also picks up entries added
    // after it started.
    if (m_publicationTask)
        return;
    // The handle is stored before the task starts: a task that ends before its first suspension
    // clears it itself.
    auto task = std::make_shared<Cancellation>();
    m_publicationTask = task;
    drainPublicationQueue(QPointer<RelayViewModel>(this), m_publicationRevision, task);
}

void RelayViewModel::resetPublicationTask()
{
    // The new revision ends a task that is suspended in an await: when it resumes, its own
    // revision no longer matches and it leaves without touching the coordinator's fields.
    ++m_publicationRevision;
    if (m_publicationTask)
        m_publicationTask->cancel();
    m_publicationTask.reset();
    m_publicationQueue.pending.clear();
    // With the last accepted state forgotten, the next entry can neither be dropped as a duplicate
    // nor reuse a stored digest.
    m_lastAcceptedPublicationFence.reset();
    m_lastPublishedStatus.reset();
    m_lastPublishedStatusDigest.reset();
    m_lastPublishedCredits.reset();
    m_lastPublishedCreditDigest.reset();
}

// Each pass either naps until the earliest entry is due or handles one due entry: drop it as a
// duplicate, or send it, record the receipt and deal with a failure. The coordinator can be
// destroyed, reset or terminated during any await, so liveness is tested again after each one
// before a member is touched.
QCoro::Task<void> RelayViewModel::drainPublicationQueue(QPointer<RelayViewModel> owner, std::int64_t taskRevision,
                                                        std::shared_ptr<Cancellation> taskFlag)
{
    // The lambdas below capture these copies, never the parameters.
    const QPointer<RelayViewModel> self = owner;
    const std::int64_t revision = taskRevision;
    const std::shared_ptr<Cancellation> task = taskFlag;
    if (!self)
        co_return;
    // Whether the task may still change anything: the coordinator exists, its revision is the
    // task's, the application goes on and the task was not cancelled.
    const auto live = [&self, &revision, &task] {
        // The pointer must be tested first, since the other conditions read through it.
        return self && self->m_publicationRevision == revision && !self->m_isTerminating && !task->isCancelled();
    };
    const auto stillFor = [&live](const PendingRelayPublication& publication) {
        return live() && accessIsCurrent(publication);
    };

    while (live()) {
        // Valid only until the next await; the pass that follows a nap takes a fresh reference
        // after live() has checked the pointer.
        RelayViewModel& c = *self;
        const double now = c.uptimeSeconds();
        const std::vector<double> waits = c.m_publicationQueue.waitTimes(now);
        if (waits.empty())
            break;
        // Zero or less means that an entry is due now. With waits of 4.2 and 0.3 s the nap lasts
        // 300 ms; with a single wait of 12 s it lasts 1 s and the waits are then computed again.
        const double wait = *std::min_element(waits.begin(), waits.end());
        if (wait > 0) {
            auto nap = sleepUnlessCancelled(c.m_scheduler, napDelay(wait), task);
            const bool slept = co_await std::move(nap);
            if (!slept)
                break;
            continue;
        }
        std::optional<Entry> taken = c.m_publicationQueue.next(now);
        if (!taken)
            continue;
        Entry entry = std::move(*taken);
        // This refers into `entry`, so it must not be read once the entry is moved into
        // requeueFailed below.
        const PendingRelayPublication& publication = entry.value;
        if (!stillFor(publication))
            break;

        // The attribution is rebuilt against what the bridge last accepted, because that may have
        // changed while the entry waited in the queue. Only the observation and the
        // explicit-refresh cause are carried over from the queued one.
        std::optional<VelmoraPublicationAttribution> attribution;
        if (publication.attribution) {
            const std::optional<QByteArray> previousForm =
                c.m_lastPublishedStatus ? c.m_lastPublishedStatus->comparisonData() : std::nullopt;
            const std::optional<QByteArray> currentForm = publication.state.comparisonData();
            bool changed = !c.m_lastPublishedStatus || !sameContent(previousForm, currentForm);
            // Credits missing from the entry do not count as a change here, whereas the duplicate
            // test below treats missing and stored credits as different.
            if (publication.resetCredits && !publication.resetCredits->matchesContent(c.m_lastPublishedCredits))
                changed = true;
            const bool explicitRefresh = publication.attribution->causes.contains(
                VelmoraPublicationAttribution::Reason::explicitPresentationRefresh);
            attribution = VelmoraPublicationAttribution(
                publication.attribution->observation, c.m_lastPublishedStatus ? &*c.m_lastPublishedStatus : nullptr,
                publication.state, c.m_lastPublishedCredits, publication.resetCredits, explicitRefresh, changed);
        }
        const bool force = publication.forceDelivery || entry.forceDelivery;
        const std::optional<Origin> origin = entry.failures > 0 ? std::optional<Origin>(Origin::retry) : std::nullopt;

        // Equal to what the bridge last accepted, whose receipt is still current: nothing to send.
        const auto isDuplicate = [&c, &entry, &force, &publication] {
            // A forced entry or one that has failed before is never a duplicate, even when its
            // content equals the last accepted state.
            return c.m_lastAcceptedPublicationFence && entry.failures == 0 && !force && c.m_lastPublishedStatus
                && sameContent(c.m_lastPublishedStatus->comparisonData(), publication.state.comparisonData())
                && sameCredits(c.m_lastPublishedCredits, publication.resetCredits);
        };
        if (isDuplicate()) {
            // Copied so that the member can be compared with it once the publisher has answered.
            const VelmoraPublicationRecovery::AcceptedFence fence = *c.m_lastAcceptedPublicationFence;
            const BridgePublisher::Result<bool> current = publication.publisher.isFenceCurrent(fence);
            // An error or a negative answer falls through to a normal send.
            if (current && *current) {
                if (!stillFor(publication))
                    break;
                // The test is repeated after the call, so the entry is dropped only if the content
                // still matches and the fence is the very one that was asked about.
                if (isDuplicate() && *c.m_lastAcceptedPublicationFence == fence && fence.isValid()) {
                    c.syncDiagnostics().recordPublication(Stage::duplicateDropped, attribution);
                    continue;
                }
            }
        }

        c.syncDiagnostics().recordPublication(Stage::submitted, attribution, origin);
        const std::optional<QByteArray> entryForm = publication.state.comparisonData();
        std::optional<QString> stateDigest;
        // A stored digest is handed over only for the part that is unchanged. If just the credits
        // differ, the state's digest is passed and the credits' one is left empty.
        if (c.m_lastPublishedStatus && sameContent(c.m_lastPublishedStatus->comparisonData(), entryForm))
            stateDigest = c.m_lastPublishedStatusDigest;
        std::optional<QString> creditDigest;
        if (publication.resetCredits && publication.resetCredits->matchesContent(c.m_lastPublishedCredits))
            creditDigest = c.m_lastPublishedCreditDigest;

        auto sending = publication.publisher.publishStatus(publication.state, stateDigest, publication.resetCredits,
                                                           creditDigest, force || entry.failures > 0);
        BridgePublisher::Result<BridgePublisher::StatusPublication> answer = co_await std::move(sending);
        // Neither `c` nor any other member may be used before this test, as the coordinator may be
        // gone after the await.
        if (!stillFor(publication))
            break;
        RelayViewModel& after = *self;

        std::optional<BridgeFailure> failure;
        Stage failureStage = Stage::failed;
        if (answer) {
            const BridgePublisher::StatusPublication& accepted = *answer;
            // A receipt that is no longer current leaves the last accepted values as they are, and
            // the entry is not re-queued.
            if (!accepted.isCurrentReceipt)
                continue;
            after.syncDiagnostics().recordPublication(Stage::accepted, attribution, origin);
            // These five fields describe one acceptance and must change together: the duplicate
            // test and the choice of digests compare the contents and then rely on the matching
            // fence and digests.
            after.m_lastAcceptedPublicationFence = accepted.receiptFence;
            after.m_lastPublishedStatus = publication.state;
            after.m_lastPublishedStatusDigest = accepted.stateDigest;
            after.m_lastPublishedCredits = publication.resetCredits;
            after.m_lastPublishedCreditDigest = accepted.creditDigest;
            const QLocale locale = velmora_language::locale(velmora_language::current());
            const QString summary = locale.toLower(publication.state.activitySummary(after.nowEpochSeconds()));
            after.assign(after.m_bridgeMessage, localizedFormat(u"Saved %@", {summary}));
            if (accepted.work)
                after.deliverDeviceUpdates(*accepted.work, publication.publisher, 0, std::nullopt);
            if (!accepted.deliveryError)
                continue;
            // Delivering may have ended the task's revision or the entry's access.
            if (!stillFor(publication))
                break;
            // The state itself was accepted and recorded above; only its delivery failed, and that
            // goes through the same plan as a failed send.
            failure = *accepted.deliveryError;
            failureStage = Stage::deliveryFailed;
        } else {
            failure = answer.error();
        }

        // Failure handling: the error's own text, then re-queue, give up or stop.
        after.syncDiagnostics().recordPublication(failureStage, attribution, origin);
        // Set first as the general text; the rate-limit and the bounded-retries messages below
        // replace it where they apply.
        after.assign(after.m_bridgeMessage, localizedDescription(*failure));
        const FailurePlan plan = planFor(*failure);
        if (plan.action == FailureAction::publisherReplaced) {
            after.m_publicationQueue.pending.clear();
            break;
        }
        if (plan.action == FailureAction::final)
            continue;
        if (plan.rateLimited)
            after.assign(after.m_bridgeMessage,
                         localizedText(u"Device updates are temporarily limited. The latest state will retry automatically."));
        // A forced publication stays forced when a newer state takes its place.
        entry.forceDelivery = force;
        // Must be read before the entry is moved away. It tells whether a newer state already
        // holds the channel, which decides between recording a superseded and a queued retry.
        const bool newerWaiting = after.m_publicationQueue.pending.contains(entry.channel);
        if (after.m_publicationQueue.requeueFailed(std::move(entry), after.uptimeSeconds(), plan.delay)) {
            after.syncDiagnostics().recordPublication(newerWaiting ? Stage::retrySuperseded : Stage::retryQueued,
                                                      attribution, Origin::retry);
        } else {
            after.assign(after.m_bridgeMessage,
                         localizedText(u"Couldn’t save device updates after bounded retries. Use Refresh to retry."));
        }
    }

    // The handle is cleared only if it is still this task's own; after a reset it may belong to a
    // successor, which must stay registered.
    if (self && self->m_publicationRevision == revision && self->m_publicationTask == task)
        self->m_publicationTask.reset();
}

// ---- Reconnect task ----

void RelayViewModel::startReconnectTask(double delaySeconds)
{
    // At most one reconnect waits at a time: a new request replaces the earlier one and its delay.
    cancelReconnectTask();
    auto task = std::make_shared<Cancellation>();
    m_reconnectTask = task;
    runReconnect(QPointer<RelayViewModel>(this), delaySeconds, task);
}

void RelayViewModel::cancelReconnectTask()
{
    if (m_reconnectTask)
        m_reconnectTask->cancel();
    m_reconnectTask.reset();
}

QCoro::Task<void> RelayViewModel::runReconnect(QPointer<RelayViewModel> self, double delaySeconds,
                                               std::shared_ptr<Cancellation> task)
{
    if (!self)
        co_return;
    auto wait = sleepUnlessCancelled(self->m_scheduler, secondsAsDelay(delaySeconds), task);
    const bool slept = co_await std::move(wait);
    // All of this may have changed during the wait; without a configuration there is nothing to
    // reconnect to.
    if (!slept || !self || task->isCancelled() || !self->m_currentConfiguration)
        co_return;
    // The handle is released before connecting, so from here on cancelReconnectTask no longer
    // reaches this task.
    if (self->m_reconnectTask == task)
        self->m_reconnectTask.reset();
    // A copy, so that connecting may replace the stored configuration without changing the
    // argument under it.
    const RelayLaunchConfiguration configuration = *self->m_currentConfiguration;
    self->connect(configuration);
}

// ---- Sleep and wake ----

void RelayViewModel::hopToMainThread(const QPointer<RelayViewModel>& self, void (RelayViewModel::*handler)())
{
    // The pointer is tested when the job runs, not when it is posted, so a coordinator destroyed
    // in between turns the hop into a no-op.
    runOnMainThread([self, handler] {
        if (self)
            (self.data()->*handler)();
    });
}

} // namespace velmora
