/*
 * A report goes straight to the callback or into one waiting slot that a single scheduled call
 * empties, and both routes end in deliver, which stamps the time the next wait counts from.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_progress_throttle.h"

namespace velmora {

VelmoraTidewardenProgressThrottle::VelmoraTidewardenProgressThrottle(Clock& clock, Scheduler& scheduler, QObject* context,
                                                                     std::function<void(const Progress&)> deliver,
                                                                     std::chrono::milliseconds interval)
    : m_clock(clock), m_scheduler(scheduler), m_context(context), m_deliver(std::move(deliver)), m_interval(interval)
{
}

VelmoraTidewardenProgressThrottle::~VelmoraTidewardenProgressThrottle() { m_pending.cancel(); }

void VelmoraTidewardenProgressThrottle::deliver(const Progress& progress)
{
    // Stamped before the comparison, so an unchanged value also starts a new interval.
    m_lastDelivery = m_clock.monotonic();
    if (progress == m_delivered)
        return;
    m_delivered = progress;
    m_deliver(progress);
}

void VelmoraTidewardenProgressThrottle::offer(const Progress& progress)
{
    if (!progress) {
        m_pending.cancel();
        m_waiting.reset();
        deliver(progress);
        return;
    }
    const Clock::Monotonic now = m_clock.monotonic();
    if (!m_pending.isPending() && (!m_lastDelivery || now - *m_lastDelivery >= m_interval)) {
        deliver(progress);
        return;
    }
    m_waiting = progress;
    if (m_pending.isPending())
        return;
    // m_lastDelivery is set by now, since a first report returned above; 100 ms into a 250 ms
    // interval, the wait is 150 ms.
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(*m_lastDelivery + m_interval - now);
    m_pending = m_scheduler.schedule(std::max(due, std::chrono::milliseconds(0)), m_context, [this] {
        // Emptied before delivering, so a report offered from inside the callback is not wiped.
        const Progress waiting = m_waiting;
        m_waiting.reset();
        if (waiting)
            deliver(waiting);
    });
}

} // namespace velmora
