#pragma once

// Draws the stills of the theme library's shader effects for the preview helper, one at a time on
// a worker of its own (the renderer blocks while it draws), and hands each answer to `deliver` on
// the thread the renderer was made on. A request that a newer one of the same preview has replaced
// before its turn is skipped; an effect that cannot be drawn is answered with a null picture.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora {

class SerialQueue;

class VelmoraEffectStillRenderer : public QObject {
    Q_OBJECT

public:
    using Reply = holographic_weave_preview::Reply;
    using Request = holographic_weave_preview::Request;

    explicit VelmoraEffectStillRenderer(std::function<void(const Reply&)> deliver, QObject* parent = nullptr);
    ~VelmoraEffectStillRenderer() override;

    void enqueue(const Request& request);

private:
    void deliver(const Reply& reply);

    struct Latest;

    std::function<void(const Reply&)> m_deliver;
    // The latest generation asked for, per preview, and whether the renderer still stands; read
    // by the worker.
    std::shared_ptr<Latest> m_latest;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace velmora
