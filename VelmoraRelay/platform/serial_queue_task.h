#pragma once

// Blocking work awaited from a thread with an event loop: the work runs on a serial worker queue
// and the awaiting coroutine resumes on its own thread, through a queued call, once the result is
// there. Include where a coroutine awaits runOnQueue.

#include "VelmoraRelay/platform/serial_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

template <class T>
struct QueuedWork {
    std::shared_ptr<SerialQueue> queue;
    std::function<T()> work;
    std::shared_ptr<std::optional<T>> slot = std::make_shared<std::optional<T>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The receiver that stands for the awaiting thread: its event dispatcher lives there.
        QObject* context = QAbstractEventDispatcher::instance();
        if (!context)
            context = QCoreApplication::instance();
        auto result = slot;
        queue->async([work = std::move(work), result, context, handle] {
            *result = work();
            if (!context || !QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection))
                handle.resume(); // no event loop to go back to: resume where the result arrived
        });
    }
    T await_resume() { return std::move(**slot); }
};

// `work` on `queue`, after everything queued there before it.
template <class T>
QCoro::Task<T> runOnQueue(std::shared_ptr<SerialQueue> queue, std::function<T()> work)
{
    // (A named awaitable rather than a temporary inside co_await: g++ 12 mishandles the latter.)
    QueuedWork<T> call{std::move(queue), std::move(work)};
    T result = co_await call;
    co_return result;
}

} // namespace velmora
