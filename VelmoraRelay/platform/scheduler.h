#pragma once

#include "VelmoraRelay/platform/clock.h"

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QObject;

namespace velmora {

// Handle of one piece of scheduled work. Copies share the work; dropping every handle does not
// cancel it. A default-constructed handle refers to nothing.
class ScheduledWork {
public:
    ScheduledWork() = default;

    // Prevents the work from running. Returns true when this call stopped it; false when it has
    // already started or run, or was cancelled before. Safe from any thread: once cancel() has
    // returned, the work does not start.
    bool cancel();
    // True until the work starts running or is cancelled.
    bool isPending() const;

    struct State;

private:
    friend class SystemScheduler;
    friend class ManualScheduler;
    explicit ScheduledWork(std::shared_ptr<State> state) : m_state(std::move(state)) { }
    std::shared_ptr<State> m_state;
};

// Something that can suspend a coroutine for a while. The poll loops take a `Sleeper&` so that
// tests drive their rhythm through a ManualScheduler.
class Sleeper {
public:
    virtual ~Sleeper() = default;

    // Resumes the awaiting coroutine on the thread that started the sleep (which must run a Qt event
    // loop: the main thread, a SerialQueue, a QThread) once `delay` has passed. There is no
    // cancellation: after every co_await, re-check whether the work is still wanted.
    // (Include <QCoroTask> where you co_await it.)
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds delay) = 0;
};

// Runs work after a delay; the seam for time-outs, back-offs and paced retries.
class Scheduler : public Sleeper {
public:
    // Runs `work` on the thread of `context` once `delay` has passed (negative delays count as
    // zero; a zero delay still waits for the next turn of the event loop). When `context` is
    // destroyed first, the work is dropped. A null context means the thread calling schedule(),
    // which must run a Qt event loop. Work due at the same time runs in scheduling order.
    virtual ScheduledWork schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) = 0;

    // Implemented through schedule().
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
};

// The real scheduler: a precise single-shot QTimer on the context's thread.
class SystemScheduler final : public Scheduler {
public:
    // The process-wide instance.
    static SystemScheduler& shared();

    ScheduledWork schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override;
};

// A scheduler for tests, driven by a ManualClock: nothing runs until the test advances the clock
// (ManualClock::advance, or runDue() for work that is due now). Due work runs in due-time order,
// FIFO among equal times, each item with the clock set to its due time; cancelled work never runs.
// Work whose context lives on the advancing thread runs inline; work for another thread is handed
// to that thread and advance() waits for it (that thread's event loop must be running).
// One scheduler per clock; destroy the scheduler before its clock.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock);
    ~ManualScheduler() override;
    ManualScheduler(const ManualScheduler&) = delete;
    ManualScheduler& operator=(const ManualScheduler&) = delete;

    ScheduledWork schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override;

    // Runs the work that is due at the current time without moving the clock.
    void runDue();

    // Work waiting to run (cancelled work not counted).
    int pendingCount() const;
    // How long until the earliest waiting work is due (zero when it is due now), if there is any.
    std::optional<std::chrono::milliseconds> nextDueIn() const;

    ManualClock& clock() const { return m_clock; }

private:
    friend class ManualClock;
    struct Entry;
    using Key = std::pair<Clock::Monotonic, std::uint64_t>;

    // Runs every item due at or before `target`, in order, stepping the clock to each due time.
    void runUntil(Clock::Monotonic target);
    void dropCancelledLocked() const;

    ManualClock& m_clock;
    mutable std::mutex m_mutex;
    mutable std::map<Key, std::unique_ptr<Entry>> m_entries;
    std::uint64_t m_nextSequence = 0;
};

} // namespace velmora
