/*
 * Passes batches from callbacks to a waiting coroutine through a single slot. push and finish
 * store their value before calling wake, and the wake-up itself carries no data: next loops and
 * looks at the stored values again. There is room for one waiter, so only one task at a time may
 * await next.
 */
#include "VelmoraRelay/coordinator/cloud_update_stream.h"

#include "VelmoraRelay/platform/cancellation.h"

#include <QCoroTask>
#include <QMetaObject>

namespace velmora {

void CloudUpdateStream::push(Batch batch)
{
    if (m_end)
        return;
    m_batch = std::move(batch);
    wake();
}

void CloudUpdateStream::finish(VelmoraSyncChannelEnd end)
{
    if (m_end)
        return;
    m_end = std::move(end);
    wake();
}

void CloudUpdateStream::wake()
{
    if (!m_waiter)
        return;
    SharedOutcome<bool> waiter = *m_waiter;
    // Cleared before the call is queued, so two pushes in one turn complete the waiter once.
    m_waiter.reset();
    QMetaObject::invokeMethod(&m_context, [waiter]() mutable { waiter.set(true); }, Qt::QueuedConnection);
}

QCoro::Task<CloudUpdateStream::Item> CloudUpdateStream::next(std::shared_ptr<CloudUpdateStream> given,
                                                             std::shared_ptr<Cancellation> cancellation)
{
    const std::shared_ptr<CloudUpdateStream> stream = given;
    const std::shared_ptr<Cancellation> task = cancellation;
    for (;;) {
        if (task && task->isCancelled())
            co_return Item{};
        if (stream->m_batch) {
            Item item{std::move(stream->m_batch), std::nullopt};
            // Moving from an optional leaves it engaged; without the reset the following call
            // would deliver a moved-from batch.
            stream->m_batch.reset();
            co_return item;
        }
        if (stream->m_end) {
            co_return Item{std::nullopt, stream->m_end};
        }
        SharedOutcome<bool> waiter;
        // Stored before the cancel handler is added, so a wake from either side finds it.
        stream->m_waiter = waiter;
        int handler = 0;
        if (task) {
            const std::weak_ptr<CloudUpdateStream> weak = stream;
            handler = task->onCancel([weak] {
                if (const auto held = weak.lock())
                    held->wake();
            });
        }
        co_await waiter;
        // Removed after each wait, or handlers would pile up on a long-lived task.
        if (task && handler != 0)
            task->removeHandler(handler);
    }
}

std::function<void(const CloudUpdateStream::Batch&)> CloudUpdateStream::yielder(
    const std::shared_ptr<CloudUpdateStream>& stream)
{
    const std::weak_ptr<CloudUpdateStream> weak = stream;
    return [weak](const Batch& batch) {
        if (const auto held = weak.lock())
            held->push(batch);
    };
}

std::function<void(const VelmoraSyncChannelEnd&)> CloudUpdateStream::finisher(
    const std::shared_ptr<CloudUpdateStream>& stream)
{
    const std::weak_ptr<CloudUpdateStream> weak = stream;
    return [weak](const VelmoraSyncChannelEnd& end) {
        if (const auto held = weak.lock())
            held->finish(end);
    };
}

} // namespace velmora
