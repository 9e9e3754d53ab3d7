#include "VelmoraRelay/platform/scheduler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>

namespace velmora {

struct ScheduledWork::State {
    explicit State(std::function<void()> work) : work(std::move(work)) { }

    // Hands out the work once, unless it was cancelled.
    std::function<void()> take()
    {
        std::lock_guard lock(mutex);
        if (cancelled || started)
            return {};
        started = true;
        return std::move(work);
    }

    bool pending()
    {
        std::lock_guard lock(mutex);
        return !started && !cancelled;
    }

    std::mutex mutex;
    std::function<void()> work;
    bool started = false;
    bool cancelled = false;
    // The system scheduler's pending timer and its thread, for cancel() to stop it there.
    QPointer<QTimer> timer;
    QThread* timerThread = nullptr;
};

bool ScheduledWork::cancel()
{
    if (!m_state)
        return false;
    std::function<void()> released;
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->started || m_state->cancelled)
            return false;
        m_state->cancelled = true;
        released = std::move(m_state->work);
        // A timer is stopped at once from its own thread; from another one it fires and finds the
        // work cancelled.
        if (m_state->timerThread == QThread::currentThread()) {
            timer = m_state->timer.data();
            m_state->timer.clear();
        }
    }
    // Deleted at once: a timer that is firing has already given up its place in the state (see
    // schedule()), so the timer found here is not inside its own signal. A later deletion would
    // post an event, and wake the thread's event loop, for every cancelled deadline.
    delete timer;
    // The work's captures are released here, outside the lock.
    return true;
}

bool ScheduledWork::isPending() const
{
    return m_state && m_state->pending();
}

namespace {

// The receiver that stands for "the calling thread" when no context is given: the thread's event
// dispatcher lives on that thread and goes away with it.
QObject* resolveContext(QObject* context)
{
    if (context)
        return context;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        return dispatcher;
    return QCoreApplication::instance();
}

struct SleepAwaiter {
    Scheduler& scheduler;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        scheduler.schedule(delay, nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

std::chrono::milliseconds nonNegative(std::chrono::milliseconds delay)
{
    return delay < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : delay;
}

} // namespace

QCoro::Task<void> Scheduler::sleep(std::chrono::milliseconds delay)
{
    co_await SleepAwaiter{*this, delay};
}

// ---- SystemScheduler

SystemScheduler& SystemScheduler::shared()
{
    static SystemScheduler scheduler;
    return scheduler;
}

ScheduledWork SystemScheduler::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    auto state = std::make_shared<ScheduledWork::State>(std::move(work));
    QObject* target = resolveContext(context);
    if (!target) {
        qWarning("SystemScheduler: no thread to run scheduled work on; dropped");
        ScheduledWork(state).cancel();
        return ScheduledWork(state);
    }
    delay = nonNegative(delay);
    auto start = [state, delay, target] {
        if (delay == std::chrono::milliseconds::zero()) {
            QTimer::singleShot(delay, Qt::PreciseTimer, target, [state] {
                if (std::function<void()> work = state->take())
                    work();
            });
            return;
        }
        // A timer of its own, so that cancelling the work unregisters it instead of leaving it to
        // fire for nothing (a listener cancels a deadline for every request it answers). A
        // precise timer: coarse timers may fire up to 5 % early or late and reorder work. A child
        // of the target, it goes away with it.
        auto* timer = new QTimer(target);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled) {
                delete timer;
                return;
            }
            state->timer = timer;
            state->timerThread = QThread::currentThread();
        }
        QObject::connect(timer, &QTimer::timeout, timer, [state, timer] {
            timer->deleteLater();
            {
                std::lock_guard lock(state->mutex);
                state->timer.clear();
            }
            if (std::function<void()> work = state->take())
                work();
        });
        timer->start(delay);
    };
    // The timer must be created on the target's thread; the calling thread may have no event loop.
    if (target->thread() == QThread::currentThread())
        start();
    else
        QMetaObject::invokeMethod(target, std::move(start), Qt::QueuedConnection);
    return ScheduledWork(state);
}

// ---- ManualScheduler

struct ManualScheduler::Entry {
    std::shared_ptr<ScheduledWork::State> state;
    QPointer<QObject> context;
    bool hadContext = false;
};

ManualScheduler::ManualScheduler(ManualClock& clock)
    : m_clock(clock)
{
    m_clock.attach(this);
}

ManualScheduler::~ManualScheduler()
{
    m_clock.detach(this);
}

ScheduledWork ManualScheduler::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    auto state = std::make_shared<ScheduledWork::State>(std::move(work));
    auto entry = std::make_unique<Entry>();
    entry->state = state;
    entry->context = resolveContext(context);
    entry->hadContext = !entry->context.isNull();
    const Clock::Monotonic due = m_clock.monotonic() + nonNegative(delay);
    std::lock_guard lock(m_mutex);
    m_entries.emplace(Key{due, m_nextSequence++}, std::move(entry));
    return ScheduledWork(state);
}

void ManualScheduler::runDue()
{
    runUntil(m_clock.monotonic());
}

int ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    dropCancelledLocked();
    return int(m_entries.size());
}

std::optional<std::chrono::milliseconds> ManualScheduler::nextDueIn() const
{
    Clock::Monotonic due;
    {
        std::lock_guard lock(m_mutex);
        dropCancelledLocked();
        if (m_entries.empty())
            return std::nullopt;
        due = m_entries.begin()->first.first;
    }
    const Clock::Monotonic now = m_clock.monotonic();
    if (due <= now)
        return std::chrono::milliseconds::zero();
    return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

void ManualScheduler::dropCancelledLocked() const
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second->state->pending())
            ++it;
        else
            it = m_entries.erase(it);
    }
}

void ManualScheduler::runUntil(Clock::Monotonic target)
{
    for (;;) {
        std::unique_ptr<Entry> entry;
        Clock::Monotonic due;
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty() || m_entries.begin()->first.first > target)
                return;
            auto first = m_entries.begin();
            due = first->first.first;
            entry = std::move(first->second);
            m_entries.erase(first);
        }
        m_clock.moveTo(due);

        QObject* context = entry->context.data();
        std::function<void()> work = entry->state->take();
        if (!work)
            continue; // cancelled
        if (!context) {
            if (entry->hadContext)
                continue; // its context is gone
            work();       // scheduled where no event loop exists: run it here
        } else if (context->thread() == QThread::currentThread()) {
            work();
        } else {
            QMetaObject::invokeMethod(context, std::move(work), Qt::BlockingQueuedConnection);
        }
    }
}

} // namespace velmora
