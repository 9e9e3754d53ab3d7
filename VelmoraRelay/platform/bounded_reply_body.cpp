#include "VelmoraRelay/platform/bounded_reply_body.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

namespace velmora {

struct BoundedReplyBody::State {
    qsizetype limit = 0;
    QByteArray bytes;
    bool oversized = false;
    std::function<void()> overLimit;

    // Takes what fits plus one byte; whether the body is still within the limit.
    bool readFrom(QNetworkReply& reply)
    {
        if (oversized)
            return false;
        bytes += reply.read(limit + 1 - bytes.size());
        if (bytes.size() <= limit)
            return true;
        oversized = true;
        bytes.clear();
        return false;
    }
};

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qsizetype limit, std::function<void()> overLimit)
    : m_state(std::make_shared<State>())
{
    m_state->limit = limit;
    m_state->overLimit = std::move(overLimit);
    const QPointer<QNetworkReply> guarded(reply);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [guarded, state = m_state] {
        if (!guarded || state->oversized || state->readFrom(*guarded))
            return;
        if (auto overLimit = std::exchange(state->overLimit, {}))
            overLimit();
        if (guarded && guarded->isRunning())
            guarded->abort();
    });
}

bool BoundedReplyBody::isOversized() const { return m_state->oversized; }

QByteArray BoundedReplyBody::take(QNetworkReply* reply)
{
    if (reply && !m_state->readFrom(*reply))
        return {};
    if (m_state->oversized)
        return {};
    return std::exchange(m_state->bytes, {});
}

} // namespace velmora
