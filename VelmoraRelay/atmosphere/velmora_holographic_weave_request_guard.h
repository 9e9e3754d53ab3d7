#pragma once

// What the weave's web profile may load: requests to the page's loopback origin, nothing else.
// Every other request is blocked before it leaves the engine (the profile asks `blocks` for each),
// and every request is recorded so that the owner (and the tests) can tell what the page asked for.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

namespace velmora {

class VelmoraHolographicWeaveRequestGuard : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        bool blocked = false;
    };

    explicit VelmoraHolographicWeaveRequestGuard(QObject* parent = nullptr);

    // The origin requests may go to; none is allowed before it is known.
    void setOrigin(const QUrl& origin);
    // Whether a request for `url` is blocked; recorded either way.
    bool blocks(const QUrl& url);
    QList<Request> requests() const;

    // Whether `url` has the scheme, host and port of `origin`.
    static bool sameOrigin(const QUrl& url, const QUrl& origin);

private:
    mutable QMutex m_mutex;
    QUrl m_origin;
    QList<Request> m_requests;
};

} // namespace velmora
