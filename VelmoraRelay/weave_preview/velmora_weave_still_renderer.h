#pragma once

// Draws the frozen holographic weave page off the screen for the preview helper: the weave's own
// page view (VelmoraHolographicWeavePage, frozen) in a window that is never shown, rendered through
// a render control into an OpenGL framebuffer, or with the software scene graph grabbed as an
// image. When the picture is taken is the judge's (velmora_weave_still_judge.h): after the page
// has reported a drawn frame, from what has come through to the view, never a plain fill.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"
#include "VelmoraRelay/weave_preview/velmora_weave_still_judge.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <optional>
#include <QObject>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickRenderControl;
class QQuickWindow;
class QTimer;

namespace velmora {

class VelmoraWeaveStillRenderer : public QObject {
    Q_OBJECT

public:
    using Reply = holographic_weave_preview::Reply;
    using Request = holographic_weave_preview::Request;

    explicit VelmoraWeaveStillRenderer(std::function<void(const Reply&)> deliver, QObject* parent = nullptr);
    ~VelmoraWeaveStillRenderer() override;

    // Queues a request; a newer one for the same preview replaces a queued older one.
    void enqueue(const Request& request);

private:
    void startNext();
    void build(const Request& request);
    void tearDown();
    void tick();
    QImage capture();
    void finish(const QImage& image);

    std::function<void(const Reply&)> m_deliver;
    bool m_software = false;
    QList<Request> m_queue;
    std::optional<Request> m_current;
    QQmlEngine* m_engine = nullptr;
    QQmlComponent* m_component = nullptr;
    QQuickRenderControl* m_control = nullptr;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_item = nullptr;
    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_framebuffer;
    QTimer* m_ticker = nullptr;
    QElapsedTimer m_started;
    VelmoraWeaveStillJudge m_judge;
    qint64 m_holdMs = 0;
    qint64 m_heldSinceMs = -1;
};

} // namespace velmora
