#include "VelmoraRelay/atmosphere/velmora_holographic_weave_request_guard.h"

#include <QMutexLocker>
#include <QWebEngineUrlRequestInfo>

namespace velmora {

VelmoraHolographicWeaveRequestGuard::VelmoraHolographicWeaveRequestGuard(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void VelmoraHolographicWeaveRequestGuard::setOrigin(const QUrl& origin)
{
    QMutexLocker lock(&m_mutex);
    m_origin = origin;
}

bool VelmoraHolographicWeaveRequestGuard::sameOrigin(const QUrl& url, const QUrl& origin)
{
    return origin.isValid() && url.isValid() && url.scheme() == origin.scheme() && url.host() == origin.host()
        && url.port() == origin.port();
}

void VelmoraHolographicWeaveRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    QMutexLocker lock(&m_mutex);
    const QUrl url = info.requestUrl();
    const bool blocked = !sameOrigin(url, m_origin);
    if (blocked)
        info.block(true);
    m_requests << Request{url, blocked};
}

QList<VelmoraHolographicWeaveRequestGuard::Request> VelmoraHolographicWeaveRequestGuard::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

} // namespace velmora
