/*
 * Plays the browser's part without loading pages: open() only notes the URL and passes it to a
 * callback. Fetching is a separate step through get(), which keeps the event loop running so that
 * a server on the same thread can answer. connects() blocks without that loop and sends no
 * request.
 */
#include "account/test_browser.h"

#include "support/event_loop_wait.h"
#include "support/loopback_https_server.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTcpSocket>

namespace velmora::account_test {

bool TestBrowser::open(const QUrl& url)
{
    if (!starts)
        return false;
    // Recorded before the callback runs, so onOpen already finds the URL last in the list; a
    // refused open leaves no entry.
    opened.push_back(url);
    if (onOpen)
        onOpen(url);
    return true;
}

BrowserResponse TestBrowser::get(const QUrl& url)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(velmora::testing::LoopbackHttpsServer::clientConfiguration());
    QNetworkReply* reply = manager.get(request);
    bool done = false;
    QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
    velmora::testing::runEventLoopUntil([&done] { return done; }, std::chrono::seconds(30));
    BrowserResponse response;
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.location = reply->rawHeader("Location");
    response.body = reply->readAll();
    reply->deleteLater();
    return response;
}

bool TestBrowser::connects(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress(address), port);
    const bool connected = socket.waitForConnected(5000);
    socket.abort();
    return connected;
}

} // namespace velmora::account_test
