#pragma once

// Small pieces for the relay's main-thread state holders: a result that any number of coroutines
// can await, a way to start a coroutine whose outcome lands in one, and a wait on the scheduler
// that a cancellation ends early.

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class Cancellation;
using RelayCancellation = Cancellation;
class Scheduler;

// A one-shot outcome. Copies share it. Awaiting it before it is set suspends until `set`;
// awaiting it afterwards continues at once. Waiters are resumed inline by `set`, in the order
// they started waiting. Only for one thread (the one that owns the state using it).
template <class T>
class SharedOutcome {
public:
    SharedOutcome() : m_state(std::make_shared<State>()) { }

    bool isReady() const { return m_state->value.has_value(); }
    const T& value() const { return *m_state->value; }

    // The first call sets the outcome and resumes the waiters; later calls change nothing.
    void set(T value)
    {
        const std::shared_ptr<State> state = m_state;
        if (state->value)
            return;
        state->value.emplace(std::move(value));
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(state->waiters);
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    bool operator==(const SharedOutcome& other) const { return m_state == other.m_state; }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<typename SharedOutcome::State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state;
};

namespace shared_outcome_detail {
template <class T>
QCoro::Task<void> deliver(QCoro::Task<T> task, SharedOutcome<T> outcome)
{
    T value = co_await std::move(task);
    outcome.set(std::move(value));
}
inline QCoro::Task<void> deliverVoid(QCoro::Task<void> task, SharedOutcome<std::monostate> outcome)
{
    co_await std::move(task);
    outcome.set(std::monostate{});
}
} // namespace shared_outcome_detail

// Lets `task` run on by itself and sets `outcome` when it finishes. (A coroutine of QCoro must not
// `co_return std::monostate{}` into a Task of some other type: QCoro stores a bare monostate as
// "no result yet" and the awaiter then throws. Name the result type instead.) The task has already run up
// to its first suspension when this returns (and may have finished).
template <class T>
void deliverInto(SharedOutcome<T> outcome, QCoro::Task<T> task)
{
    shared_outcome_detail::deliver(std::move(task), std::move(outcome));
}
inline void deliverInto(SharedOutcome<std::monostate> outcome, QCoro::Task<void> task)
{
    shared_outcome_detail::deliverVoid(std::move(task), std::move(outcome));
}

// Waits `seconds` (negative counts as zero) on the scheduler, on the calling thread, which must
// run a Qt event loop. Gives true when the time passed and false as soon as `cancellation` is
// cancelled (at once when it already is); the caller resumes on its own thread in a later turn
// of its event loop, never inside the call that cancelled.
QCoro::Task<bool> sleepUnlessCancelled(Scheduler& scheduler, std::chrono::milliseconds delay,
                                       std::shared_ptr<RelayCancellation> cancellation);

// Seconds as a delay for the scheduler: whole milliseconds, rounded up, never negative;
// anything not finite counts as zero.
std::chrono::milliseconds secondsAsDelay(double seconds);

} // namespace velmora
