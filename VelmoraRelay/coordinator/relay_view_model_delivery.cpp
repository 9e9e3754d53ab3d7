// Device-update delivery: the coordinator keeps the newest delivery-work record the bridge named,
// sleeps until its next-work time and asks the bridge to deliver ("v2/delivery-work"); a failed
// request is tried again at most three times, after 15, 60 and 300 s or the bridge's retry-after.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/relay/shared_outcome.h"

#include <QCoroTask>

#include <array>
#include <cmath>

namespace velmora {

namespace {

constexpr std::array<double, 3> kDeliveryRetryDelays{15, 60, 300};
constexpr std::int64_t kLastDeliveryAttempt = 3;
// The longest the delivery task sleeps toward a next-work time: 31 days.
constexpr double kLongestDeliveryWait = 2'678'400;
// The scheduler's waits are cut into pieces no longer than this (its timers count 32-bit
// milliseconds).
constexpr std::int64_t kLongestSchedulerWaitMs = 20LL * 24 * 3600 * 1000;

bool accessIsCurrent(const BridgePublisher& publisher)
{
    const auto& access = publisher.authorization();
    return access && access->isCurrent();
}

// A work record may replace the stored one: its revision is at least the stored one's (any
// revision from -1 when none is stored).
bool mayReplace(const std::optional<VelmoraSyncWork>& stored, const VelmoraSyncWork& work)
{
    return stored ? work.workRevision >= stored->workRevision : work.workRevision >= -1;
}

// Client errors other than 408 and 429 are final.
bool isFinal(const BridgeFailure& failure)
{
    const auto* bridge = std::get_if<BridgeError>(&failure);
    if (!bridge || bridge->kind != BridgeError::Kind::rejected)
        return false;
    return bridge->status >= 400 && bridge->status <= 499 && bridge->status != 408 && bridge->status != 429;
}

// Sleeps `seconds` (already capped) in pieces the scheduler can time; false when cancelled.
QCoro::Task<bool> sleepFor(Scheduler& scheduler, double seconds, std::shared_ptr<Cancellation> task)
{
    std::int64_t remaining = std::int64_t(std::ceil(seconds * 1000.0 - 1e-6));
    do {
        const std::int64_t piece = std::clamp<std::int64_t>(remaining, 0, kLongestSchedulerWaitMs);
        auto nap = sleepUnlessCancelled(scheduler, std::chrono::milliseconds(piece), task);
        const bool slept = co_await std::move(nap);
        if (!slept)
            co_return false;
        remaining -= piece;
    } while (remaining > 0);
    co_return true;
}

} // namespace

void RelayViewModel::deliverDeviceUpdates(const VelmoraSyncWork& work, const BridgePublisher& publisher,
                                          std::int64_t attempt, const std::optional<QDateTime>& notBefore)
{
    if (!accessIsCurrent(publisher))
        return;
    if (!mayReplace(m_deliveryWork, work))
        return;
    m_deliveryWork = work;
    if (work.failedDeliveryCount >= 1)
        assign(m_bridgeMessage, localizedText(u"Some device updates could not be delivered. Use Refresh to retry."));
    if (m_deliveryWorkInFlight)
        return;
    if (m_deliveryWorkTask)
        m_deliveryWorkTask->cancel();
    m_deliveryWorkTask.reset();
    if (!work.nextWorkAtEpochSeconds)
        return;
    const QUuid taskID = QUuid::createUuid();
    m_deliveryWorkTaskID = taskID;
    auto task = std::make_shared<Cancellation>();
    m_deliveryWorkTask = task;
    runDeliveryWork(notBefore, QPointer<RelayViewModel>(this), publisher, taskID, attempt,
                    *work.nextWorkAtEpochSeconds, task);
}

void RelayViewModel::resetDeviceUpdateDelivery()
{
    if (m_deliveryWorkTask)
        m_deliveryWorkTask->cancel();
    m_deliveryWorkTask.reset();
    m_deliveryWork.reset();
    m_deliveryWorkInFlight = false;
    m_deliveryWorkTaskID.reset();
}

QCoro::Task<void> RelayViewModel::runDeliveryWork(std::optional<QDateTime> notBeforeTime, QPointer<RelayViewModel> owner,
                                                  BridgePublisher taskPublisher, QUuid id, std::int64_t taskAttempt,
                                                  double nextWorkAtEpochSeconds, std::shared_ptr<Cancellation> taskFlag)
{
    // Copies of the parameters: the lambdas and the awaited calls below use only these.
    const QPointer<RelayViewModel> self = owner;
    const BridgePublisher publisher = taskPublisher;
    const QUuid taskID = id;
    const std::int64_t attempt = taskAttempt;
    const std::shared_ptr<Cancellation> task = taskFlag;
    const std::optional<QDateTime> notBefore = notBeforeTime;
    if (!self)
        co_return;

    double target = nextWorkAtEpochSeconds;
    if (notBefore)
        target = std::max(double(notBefore->toMSecsSinceEpoch()) / 1000.0, target);
    double wait = target - self->m_clock.nowSecondsSinceEpoch();
    if (!(wait > 0))
        wait = 0;
    wait = std::min(wait, kLongestDeliveryWait);
    auto sleeping = sleepFor(self->m_scheduler, wait, task);
    const bool slept = co_await std::move(sleeping);
    if (!slept || !self || task->isCancelled() || !accessIsCurrent(publisher) || task->isCancelled())
        co_return;
    if (self->m_deliveryWorkTaskID != taskID)
        co_return;

    self->m_deliveryWorkInFlight = true;
    auto requesting = publisher.requestDeliveryWork(false);
    const BridgePublisher::Result<std::optional<VelmoraSyncWork>> answer = co_await std::move(requesting);
    if (!self || self->m_deliveryWorkTaskID != taskID)
        co_return;
    RelayViewModel& c = *self;
    c.m_deliveryWorkInFlight = false;
    c.m_deliveryWorkTask.reset();
    c.m_deliveryWorkTaskID.reset();
    if (task->isCancelled() || !accessIsCurrent(publisher))
        co_return;

    if (answer) {
        if (const std::optional<VelmoraSyncWork>& work = *answer; work && mayReplace(c.m_deliveryWork, *work))
            c.m_deliveryWork = *work;
        if (c.m_deliveryWork) {
            const VelmoraSyncWork stored = *c.m_deliveryWork;
            c.deliverDeviceUpdates(stored, publisher, 0, std::nullopt);
        }
        co_return;
    }

    const BridgeFailure& failure = answer.error();
    if (isFinal(failure)) {
        c.assign(c.m_bridgeMessage, localizedDescription(failure));
        co_return;
    }
    if (attempt < kLastDeliveryAttempt && attempt >= 0 && c.m_deliveryWork) {
        double delay = kDeliveryRetryDelays[std::size_t(attempt)];
        if (const auto* bridge = std::get_if<BridgeError>(&failure); bridge && bridge->kind == BridgeError::Kind::rateLimited)
            delay = bridge->retryAfter;
        const QDateTime retryAt = c.m_clock.now().addMSecs(std::int64_t(std::ceil(delay * 1000.0)));
        const VelmoraSyncWork stored = *c.m_deliveryWork;
        c.deliverDeviceUpdates(stored, publisher, attempt + 1, retryAt);
        co_return;
    }
    c.assign(c.m_bridgeMessage,
             localizedText(u"Device delivery work is paused after bounded retries. Use Refresh to retry."));
}

namespace {

QCoro::Task<void> finished()
{
    co_return;
}

// Installs the handlers through a copy of the publisher that lives as long as the call.
QCoro::Task<void> installHandlers(BridgePublisher publisher, BridgePublicationRecovery::WorkHandler onWork,
                                  BridgePublicationRecovery::ExhaustedHandler onExhausted)
{
    const BridgePublisher held = publisher;
    auto installing = held.installRecoveryHandlers(std::move(onWork), std::move(onExhausted));
    co_await std::move(installing);
}

} // namespace

void RelayViewModel::installDeliveryRecoveryHandlers(const BridgePublisher& publisher)
{
    const std::optional<VelmoraRelayAuthority::Access> access = publisher.authorization();
    if (!access)
        return;
    const QPointer<RelayViewModel> self(this);
    // The recovery calls its handlers from tasks of its own; each hops to the main thread before it
    // reads or writes the coordinator.
    BridgePublicationRecovery::WorkHandler onWork = [self, access, publisher](VelmoraSyncWork work) {
        runOnMainThread([self, access, publisher, work] {
            if (self && access->isCurrent())
                self->deliverDeviceUpdates(work, publisher, 0, std::nullopt);
        });
        return finished();
    };
    BridgePublicationRecovery::ExhaustedHandler onExhausted = [self, access] {
        runOnMainThread([self, access] {
            if (self && access->isCurrent())
                self->assign(self->m_bridgeMessage,
                             localizedText(u"Couldn’t confirm device updates after bounded recovery. Use Refresh to retry."));
        });
        return finished();
    };
    installHandlers(publisher, std::move(onWork), std::move(onExhausted));
}

} // namespace velmora
