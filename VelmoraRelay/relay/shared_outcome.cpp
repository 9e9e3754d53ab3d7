/*
 * Turns seconds into a bounded scheduler delay and suspends a coroutine for a delay, with the
 * timer and the cancellation competing to set one shared outcome whose first value wins.
 */
#include "VelmoraRelay/relay/shared_outcome.h"

#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include "VelmoraRelay/platform/scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cmath>
#include <limits>

namespace velmora {

std::chrono::milliseconds secondsAsDelay(double seconds)
{
    // Infinity ends here as zero, not at the cap below.
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds::zero();
    const double milliseconds = std::ceil(seconds * 1000.0);
    // Compared as a double before the cast, because converting an out-of-range double to an
    // integer is undefined. For example, 0.0004 s gives 1 ms and 3000000 s gives the cap,
    // 2147483647 ms.
    if (milliseconds >= double(std::numeric_limits<std::int32_t>::max()))
        return std::chrono::milliseconds(std::numeric_limits<std::int32_t>::max());
    return std::chrono::milliseconds(std::int64_t(milliseconds));
}

QCoro::Task<bool> sleepUnlessCancelled(Scheduler& scheduler, std::chrono::milliseconds delay,
                                       std::shared_ptr<RelayCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        co_return false;
    // The wake-up and the cancellation both land on this object, so the waiter always resumes
    // on its own thread from the event loop.
    auto* context = new QObject();
    const QPointer<QObject> guard(context);
    SharedOutcome<bool> woken;
    ScheduledWork work = scheduler.schedule(delay, context, [woken]() mutable { woken.set(true); });
    int handler = 0;
    if (cancellation) {
        // Setting the outcome resumes the waiter inline, so the handler queues that step;
        // otherwise the coroutine would continue inside the canceller's call.
        handler = cancellation->onCancel([guard, woken, work]() mutable {
            work.cancel();
            if (guard) {
                QMetaObject::invokeMethod(
                    guard.data(), [woken]() mutable { woken.set(false); }, Qt::QueuedConnection);
            }
        });
    }
    const bool slept = co_await woken;
    if (cancellation && handler != 0)
        cancellation->removeHandler(handler);
    work.cancel();
    // The coroutine may be running inside a call delivered to this object, so its deletion waits
    // for the event loop.
    context->deleteLater();
    co_return slept;
}

} // namespace velmora
