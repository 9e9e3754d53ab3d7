#pragma once

// Requests that keep nothing between them and go only where they were sent: no cookies loaded or
// saved, no cache read or written, no stored credentials reused, and no redirect followed (a 3xx
// comes back as the answer).

#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

class QNetworkRequest;

namespace velmora {

void makeEphemeral(QNetworkRequest& request);

// A cookie jar that neither keeps nor gives any cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace velmora
