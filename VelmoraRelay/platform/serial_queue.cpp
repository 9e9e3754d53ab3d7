#include "VelmoraRelay/platform/serial_queue.h"

#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace velmora {

SerialQueue::SerialQueue(const QString& role)
    : m_label(reverseDomainName(role))
    , m_thread(std::make_unique<QThread>())
    , m_context(new QObject)
{
    m_thread->setObjectName(m_label);
    m_context->setObjectName(m_label);
    m_context->moveToThread(m_thread.get());
    // Emitted on the worker before anything queued runs there.
    QObject::connect(
        m_thread.get(), &QThread::started, m_context,
        [this] { m_workerID.store(int(::gettid()), std::memory_order_release); }, Qt::DirectConnection);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT_X(!isCurrent(), "SerialQueue", "a queue cannot be destroyed from its own worker");
    if (!QCoreApplication::instance()) {
        // Once the application object has gone, Qt delivers no queued call to any thread, so
        // neither the work still waiting nor a stop queued behind it would ever run. The item
        // running now finishes, the loop ends at once and the rest is dropped; the context goes
        // here, after its thread.
        m_stopping.store(true, std::memory_order_release);
        m_thread->quit();
        m_thread->wait();
        waitUntilTheWorkerHasEnded();
        delete m_context;
        return;
    }
    // Queued behind everything already waiting: from here on, work that is still delivered is
    // skipped, the context (and its children) is deleted on the worker when the thread finishes.
    QObject* context = m_context;
    std::atomic<bool>* stopping = &m_stopping;
    QMetaObject::invokeMethod(
        m_context,
        [context, stopping] {
            stopping->store(true, std::memory_order_release);
            context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    waitUntilTheWorkerHasEnded();
}

void SerialQueue::waitUntilTheWorkerHasEnded()
{
    // Qt's threads are detached: its wait() returns when run() has finished, while the thread
    // still destroys its thread-local objects and runs the destructors of its thread-specific
    // keys. Those may belong to libraries the program unloads as it ends (the GL dispatch a
    // renderer made current on the worker is released there), so the queue is gone only once
    // the kernel no longer knows the thread (thread ids are handed out in turn over the whole
    // id range, so the id is not another thread's this soon).
    const int worker = m_workerID.load(std::memory_order_acquire);
    if (worker == 0)
        return; // never started
    const pid_t process = ::getpid();
    while (::tgkill(process, pid_t(worker), 0) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void SerialQueue::async(std::function<void()> work)
{
    if (!work)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this, work = std::move(work)] {
            if (!m_stopping.load(std::memory_order_acquire))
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
        QTimer::singleShot(delay, Qt::PreciseTimer, m_context, [this, work] {
            if (!m_stopping.load(std::memory_order_acquire))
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
    return QThread::currentThread() == m_thread.get();
}

} // namespace velmora
