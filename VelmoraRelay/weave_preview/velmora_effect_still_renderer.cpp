/*
 * Draws effect stills on a serial queue and brings each answer back to the renderer's own thread.
 * Enqueue records the newest generation of a preview before it queues the job, and that record is
 * compared twice: by the worker before drawing and by deliver before answering. The record is
 * shared between both threads and is read and written under its mutex.
 */
#include "VelmoraRelay/weave_preview/velmora_effect_still_renderer.h"

#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

namespace velmora {

struct VelmoraEffectStillRenderer::Latest {
    QMutex mutex;
    QHash<quint32, quint32> generations;
    bool alive = true;

    bool isCurrent(const Request& request)
    {
        QMutexLocker lock(&mutex);
        // A preview with no entry reads as generation 0.
        return alive && generations.value(request.previewID) == request.generation;
    }
};

VelmoraEffectStillRenderer::VelmoraEffectStillRenderer(std::function<void(const Reply&)> deliver, QObject* parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_latest(std::make_shared<Latest>())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral(".effect-stills")))
{
}

VelmoraEffectStillRenderer::~VelmoraEffectStillRenderer()
{
    {
        QMutexLocker lock(&m_latest->mutex);
        m_latest->alive = false;
    }
    // Waits for a drawing under way; the ones still waiting see the flag and return at once.
    m_queue.reset();
}

void VelmoraEffectStillRenderer::enqueue(const Request& request)
{
    {
        QMutexLocker lock(&m_latest->mutex);
        m_latest->generations.insert(request.previewID, request.generation);
    }
    m_queue->async([request, latest = m_latest, self = QPointer(this)] {
        if (!latest->isCurrent(request))
            return;
        const auto library = AtmosphereThemeLibrary::installed();
        Reply reply{request.previewID, request.generation, {}};
        if (library)
            reply.image = library->renderPreview(request.effectID, request.pixelSize);
        // A picture of any other size than the one asked for is answered as null, like an effect
        // that was not drawn.
        if (!reply.image.isNull() && reply.image.size() != request.pixelSize)
            reply.image = {};
        QMetaObject::invokeMethod(self.data(), [self, reply] {
            if (self)
                self->deliver(reply);
        });
    });
}

void VelmoraEffectStillRenderer::deliver(const Reply& reply)
{
    {
        QMutexLocker lock(&m_latest->mutex);
        // A newer request may arrive while the worker draws. If 5 is enqueued during the drawing
        // of 4, the answer for 4 is dropped and the entry stays for 5. Removing an answered entry
        // keeps the table to previews still waiting.
        if (m_latest->generations.value(reply.previewID) != reply.generation)
            return;
        m_latest->generations.remove(reply.previewID);
    }
    // Called with the mutex released, so a callback that enqueues again does not deadlock.
    m_deliver(reply);
}

} // namespace velmora

#include "moc_velmora_effect_still_renderer.cpp"
