#include "VelmoraRelay/platform/serial_queue.h"

#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace velmora {

struct SerialQueue::Worker {
    QThread thread;
    std::atomic<bool> stopping{false};
    // The worker's kernel thread id, known once it has started.
    std::atomic<int> id{0};

    // Lets the item that is running finish, drops the rest and waits until the thread has ended.
    void stopNow()
    {
        stopping.store(true, std::memory_order_release);
        thread.quit();
        thread.wait();
        waitUntilEnded();
    }

    void waitUntilEnded() const
    {
        // Qt's threads are detached: QThread::wait() returns when run() has finished, while the
        // thread still destroys its thread-local objects and runs the destructors of its
        // thread-specific keys. Those may belong to libraries the program unloads as it ends (the
        // GL dispatch a renderer made current on the worker is released there), so the worker
        // has ended only once the kernel no longer knows the thread (thread ids are handed out in
        // turn over the whole id range, so the id is not another thread's this soon).
        const int worker = id.load(std::memory_order_acquire);
        if (worker == 0)
            return; // never started
        const pid_t process = ::getpid();
        while (::tgkill(process, pid_t(worker), 0) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

namespace {

// Every queue's worker, for the stop as the application object goes.
struct LiveWorkers {
    std::mutex mutex;
    std::vector<std::weak_ptr<void>> workers;
    bool hooked = false;
};

LiveWorkers& liveWorkers()
{
    static auto* live = new LiveWorkers; // still there while static objects go away
    return *live;
}

} // namespace

SerialQueue::SerialQueue(const QString& role)
    : m_label(reverseDomainName(role))
    , m_worker(std::make_shared<Worker>())
    , m_context(new QObject)
{
    m_worker->thread.setObjectName(m_label);
    m_context->setObjectName(m_label);
    m_context->moveToThread(&m_worker->thread);
    // Emitted on the worker before anything queued runs there.
    Worker* worker = m_worker.get();
    QObject::connect(
        &worker->thread, &QThread::started, m_context,
        [worker] { worker->id.store(int(::gettid()), std::memory_order_release); }, Qt::DirectConnection);
    {
        LiveWorkers& live = liveWorkers();
        std::lock_guard lock(live.mutex);
        std::erase_if(live.workers, [](const auto& weak) { return weak.expired(); });
        live.workers.push_back(std::shared_ptr<void>(m_worker, m_worker.get()));
        if (!live.hooked) {
            live.hooked = true;
            qAddPostRoutine(stopEveryWorkerAsTheApplicationGoes);
        }
    }
    m_worker->thread.start();
}

void SerialQueue::stopEveryWorkerAsTheApplicationGoes()
{
    std::vector<std::shared_ptr<void>> workers;
    {
        LiveWorkers& live = liveWorkers();
        std::lock_guard lock(live.mutex);
        live.hooked = false; // the next application object gets the stop again
        for (const auto& weak : live.workers) {
            if (auto worker = weak.lock())
                workers.push_back(std::move(worker));
        }
        live.workers.clear();
    }
    // All are told first, so that they end side by side; none is waited for under the lock, as
    // the item still running may make or destroy a queue.
    for (const auto& worker : workers) {
        auto* w = static_cast<Worker*>(worker.get());
        w->stopping.store(true, std::memory_order_release);
        w->thread.quit();
    }
    for (const auto& worker : workers)
        static_cast<Worker*>(worker.get())->stopNow();
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT_X(!isCurrent(), "SerialQueue", "a queue cannot be destroyed from its own worker");
    if (!QCoreApplication::instance() || m_worker->stopping.load(std::memory_order_acquire)) {
        // Once the application object goes, Qt delivers no queued call to any thread, so neither
        // the work still waiting nor a stop queued behind it would ever run. The item running now
        // finishes, the loop ends at once and the rest is dropped (already done when the
        // application object went); the context goes here, after its thread.
        m_worker->stopNow();
        delete m_context;
        return;
    }
    // Queued behind everything already waiting: from here on, work that is still delivered is
    // skipped, the context (and its children) is deleted on the worker when the thread finishes.
    QObject* context = m_context;
    std::atomic<bool>* stopping = &m_worker->stopping;
    QMetaObject::invokeMethod(
        m_context,
        [context, stopping] {
            stopping->store(true, std::memory_order_release);
            context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_worker->thread.wait();
    m_worker->waitUntilEnded();
}

QThread* SerialQueue::thread() const { return &m_worker->thread; }

void SerialQueue::async(std::function<void()> work)
{
    if (!work)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker.get(), work = std::move(work)] {
            if (!worker->stopping.load(std::memory_order_acquire))
                work();
        },
        Qt::QueuedConnection);
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    if (!work)
        return;
    if (delay < std::chrono::milliseconds::zero())
        delay = std::chrono::milliseconds::zero();
    // The timer is created on the worker, so callers need no event loop of their own.
    async([this, delay, work = std::move(work)] {
        QTimer::singleShot(delay, Qt::PreciseTimer, m_context, [worker = m_worker.get(), work] {
            if (!worker->stopping.load(std::memory_order_acquire))
                work();
        });
    });
}

void SerialQueue::syncImpl(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_context, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == &m_worker->thread;
}

} // namespace velmora
