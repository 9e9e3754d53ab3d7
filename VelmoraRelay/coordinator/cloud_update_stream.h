#pragma once

// The hand-over between the cloud document listener's callbacks and the coordinator's listener
// task: it keeps only the newest batch not yet taken (older ones are dropped) and the end of the
// subscription. The task awaits next(); a callback never resumes it inline, only in a later turn
// of the main thread's event loop. Main thread only.

#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorofwd.h>

#include <memory>
#include <optional>

namespace velmora {

class Cancellation;

class CloudUpdateStream {
public:
    using Batch = QList<VelmoraDeviceSync::Update>;

    // What next() gives: a batch, the end of the subscription, or nothing when the waiting task
    // was cancelled.
    struct Item {
        std::optional<Batch> batch;
        std::optional<VelmoraSyncChannelEnd> end;
    };

    CloudUpdateStream() = default;
    CloudUpdateStream(const CloudUpdateStream&) = delete;
    CloudUpdateStream& operator=(const CloudUpdateStream&) = delete;

    // Replaces the batch not yet taken. Ignored after the end.
    void push(Batch batch);
    // The first end counts; a batch still waiting is delivered before it.
    void finish(VelmoraSyncChannelEnd end);

    // The next batch or the end; an empty item as soon as `task` is cancelled.
    static QCoro::Task<Item> next(std::shared_ptr<CloudUpdateStream> stream, std::shared_ptr<Cancellation> task);

    // Consumer callbacks that hold the stream weakly.
    static std::function<void(const Batch&)> yielder(const std::shared_ptr<CloudUpdateStream>& stream);
    static std::function<void(const VelmoraSyncChannelEnd&)> finisher(const std::shared_ptr<CloudUpdateStream>& stream);

private:
    void wake();

    QObject m_context;
    std::optional<Batch> m_batch;
    std::optional<VelmoraSyncChannelEnd> m_end;
    std::optional<SharedOutcome<bool>> m_waiter;
};

} // namespace velmora
