/*
 * Decides by origin whether a request may pass and lists what was asked. The origin and the list
 * share one mutex, so the owner can set or read them while another thread asks.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_request_guard.h"

#include <QMutexLocker>

namespace velmora {

VelmoraHolographicWeaveRequestGuard::VelmoraHolographicWeaveRequestGuard(QObject* parent)
    : QObject(parent)
{
}

void VelmoraHolographicWeaveRequestGuard::setOrigin(const QUrl& origin)
{
    QMutexLocker lock(&m_mutex);
    m_origin = origin;
}

bool VelmoraHolographicWeaveRequestGuard::sameOrigin(const QUrl& url, const QUrl& origin)
{
    // An unset origin is invalid and matches nothing. Ports compare as written: an absent one is
    // -1 and differs from an explicit 80.
    return origin.isValid() && url.isValid() && url.scheme() == origin.scheme() && url.host() == origin.host()
        && url.port() == origin.port();
}

bool VelmoraHolographicWeaveRequestGuard::blocks(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    const bool blocked = !sameOrigin(url, m_origin);
    m_requests << Request{url, blocked};
    return blocked;
}

QList<VelmoraHolographicWeaveRequestGuard::Request> VelmoraHolographicWeaveRequestGuard::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

} // namespace velmora

#include "moc_velmora_holographic_weave_request_guard.cpp"
