#pragma once

// A browser for the sign-in tests: it records the pages the flows open and makes plain GET
// requests (trusting the loopback server's CA, following no redirect, through no proxy).

#include "VelmoraRelay/account/velmora_url_opener.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>

namespace velmora::account_test {

struct BrowserResponse {
    // 0 when no HTTP answer came (connection refused, for instance).
    int status = 0;
    QByteArray location;
    QByteArray body;
};

class TestBrowser final : public VelmoraURLOpener {
public:
    bool open(const QUrl& url) override;

    // The pages opened so far.
    QList<QUrl> opened;
    // Whether open() succeeds.
    bool starts = true;
    // Called with each page opened (after it is recorded).
    std::function<void(const QUrl&)> onOpen;

    // One GET of the URL; runs the event loop until the answer (or the failure) is in.
    static BrowserResponse get(const QUrl& url);
    // Whether a TCP connection to the address and port is made (the system completes one whether
    // or not the listening program has taken it yet); waits up to 5 s.
    static bool connects(const QString& address, quint16 port);
};

} // namespace velmora::account_test
