#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;
class QThread;

namespace velmora {

// A serial work queue: one worker thread with its own Qt event loop.
//
// Work items run one at a time, in the order they were queued (items queued from several threads
// run in the order they reached the queue). Objects created inside a work item live on the worker
// thread; `context()` is a QObject on that thread, usable as the receiver of
// QMetaObject::invokeMethod, queued connections and timers, or as the parent of worker-side
// objects (they are deleted on the worker when the queue stops).
//
// The label is the application's reverse-domain prefix followed by the role, e.g.
// SerialQueue(".app-server").label() == "app.velmora.relay.app-server". The worker thread carries
// the label as its object name.
//
// Destruction lets the work already queued run, drops everything queued after that (including
// delayed work that is not yet due), deletes the context and its children on the worker and joins
// the thread: it returns once the worker has ended, its thread-local and thread-specific data
// destroyed too (libraries that keep state per thread, such as a GL context made current by a
// renderer, release it there), so a program may end at once. As the application object goes,
// Qt delivers no queued work any more: every queue then lets the item that is running finish,
// drops the rest and ends its worker before the application object is gone, so that no worker is
// still delivering work while it goes; a queue destroyed after that only frees what is left. It
// must not be destroyed from a work item on the same queue.
class SerialQueue {
public:
    explicit SerialQueue(const QString& role);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const { return m_label; }

    // Queues `work` and returns at once; also when called on the queue itself.
    void async(std::function<void()> work);

    // Runs `work` on the queue once `delay` has passed (a precise timer on the worker). Items with
    // equal delays queued from one thread run in queueing order; there is no ordering against
    // plain `async` items. For time-outs and protocol delays that tests must drive, use an injected
    // Scheduler instead.
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);

    // Runs `work` on the queue and blocks until it has run, returning (a copy of) its result. Runs
    // inline when called on the queue itself. Two queues (or a queue and the main thread) that sync
    // into each other at the same time deadlock, as with any blocking hand-off.
    template <typename F>
    auto sync(F&& work) -> std::decay_t<std::invoke_result_t<F&>>
    {
        using Result = std::decay_t<std::invoke_result_t<F&>>;
        if constexpr (std::is_void_v<Result>) {
            syncImpl([&work] { work(); });
        } else {
            std::optional<Result> result;
            syncImpl([&work, &result] { result.emplace(work()); });
            Q_ASSERT_X(result.has_value(), "SerialQueue::sync", "the queue is being destroyed");
            return std::move(*result);
        }
    }

    // Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    QObject* context() const { return m_context; }
    QThread* thread() const;

private:
    struct Worker;
    void syncImpl(const std::function<void()>& work);
    // Run by the application object's destructor before it is gone: Qt would otherwise let a
    // worker start delivering an item while the application object goes under it.
    static void stopEveryWorkerAsTheApplicationGoes();

    QString m_label;
    // Shared with the stop that runs as the application object goes.
    std::shared_ptr<Worker> m_worker;
    QObject* m_context = nullptr;
};

} // namespace velmora
