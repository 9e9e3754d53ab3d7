#pragma once

#include <QtGlobal>

#include <chrono>
#include <mutex>

class QDateTime;

namespace velmora {

class ManualScheduler;

// The source of time for everything that reads the wall clock or measures elapsed time. Code takes
// a `Clock&` (default `SystemClock::shared()`) so that tests can drive time with a ManualClock.
// All members are safe to call from any thread.
class Clock {
public:
    // Monotonic time: only differences are meaningful; never goes backwards.
    using Monotonic = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Wall-clock time in milliseconds since the Unix epoch (UTC).
    virtual qint64 nowEpochMilliseconds() const = 0;
    virtual Monotonic monotonic() const = 0;

    // The same instant as a UTC QDateTime.
    QDateTime now() const;
    // Whole seconds since the epoch, truncated toward zero (-1.5 s gives -1).
    qint64 nowEpochSeconds() const;
    // Seconds since the epoch with the fraction, for "timestamp=" style values.
    double nowSecondsSinceEpoch() const;
};

// The real clock: the system's wall clock and std::chrono::steady_clock.
class SystemClock final : public Clock {
public:
    // The process-wide instance.
    static SystemClock& shared();

    qint64 nowEpochMilliseconds() const override;
    Monotonic monotonic() const override;
};

// A clock for tests that moves only when told. Wall time and monotonic time move together through
// `advance`; `setNow` changes only the wall time (like the user changing the system clock).
// When a ManualScheduler is attached, `advance` runs its due work (see ManualScheduler).
class ManualClock final : public Clock {
public:
    // Starts at 2023-11-14T22:13:20Z (epoch 1 700 000 000 s), monotonic zero.
    static constexpr qint64 kDefaultEpochMilliseconds = 1'700'000'000'000;

    explicit ManualClock(qint64 epochMilliseconds = kDefaultEpochMilliseconds);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    qint64 nowEpochMilliseconds() const override;
    Monotonic monotonic() const override;

    void setNow(const QDateTime& now);
    void setNowEpochMilliseconds(qint64 epochMilliseconds);

    // Moves both times forward by `by` (negative values count as zero). Work of the attached
    // scheduler that falls due on the way runs first, each item with the clock set to its due time;
    // work it schedules runs in the same call when it falls due before the end. Call it from the
    // test's thread, never from inside scheduled work on another thread.
    void advance(std::chrono::milliseconds by);

private:
    friend class ManualScheduler;
    void attach(ManualScheduler* scheduler);
    void detach(ManualScheduler* scheduler);
    // Moves to the given monotonic time when it lies ahead, the wall time by the same amount.
    void moveTo(Monotonic monotonic);

    mutable std::mutex m_mutex;
    qint64 m_epochMilliseconds;
    Monotonic m_monotonic{0};
    ManualScheduler* m_scheduler = nullptr;
};

} // namespace velmora
