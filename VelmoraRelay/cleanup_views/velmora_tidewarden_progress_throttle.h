#pragma once

// Hands a scan's progress to the clean-up page's hero at most once per interval, whatever the rate
// at which the scanner reports it: the first report goes through at once, later ones within the
// interval wait and only the latest of them is delivered when the interval is over. The end of the
// scan (no progress) is delivered at once and drops what waits.

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace velmora {

class VelmoraTidewardenProgressThrottle {
public:
    using Progress = std::optional<TidewardenScanProgress>;
    // Four updates a second.
    static constexpr std::chrono::milliseconds defaultInterval{250};

    VelmoraTidewardenProgressThrottle(Clock& clock, Scheduler& scheduler, QObject* context,
                                      std::function<void(const Progress&)> deliver,
                                      std::chrono::milliseconds interval = defaultInterval);
    ~VelmoraTidewardenProgressThrottle();

    void offer(const Progress& progress);
    const Progress& delivered() const { return m_delivered; }

private:
    void deliver(const Progress& progress);

    Clock& m_clock;
    Scheduler& m_scheduler;
    QObject* m_context;
    std::function<void(const Progress&)> m_deliver;
    std::chrono::milliseconds m_interval;
    std::optional<Clock::Monotonic> m_lastDelivery;
    Progress m_delivered;
    Progress m_waiting;
    ScheduledWork m_pending;
};

} // namespace velmora
