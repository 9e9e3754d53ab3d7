#pragma once

// The connection set of the account client. Each request goes on a connection set of its own that
// keeps no cookies, cache or credentials and never follows a redirect (a 3xx comes back as the
// answer), over https only; plain http reaches a loopback host only when `allowsPlainLoopback` is
// set, which only tests do (the identity service's emulator speaks plain http).
//
// Tests reach the loopback HTTPS server by handing its CA in `tls`, and time the 60 s time-out on a
// ManualScheduler.

#include "VelmoraRelay/account/velmora_account_failure.h"

#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include "VelmoraRelay/platform/expected.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;

namespace velmora {

class Scheduler;

struct VelmoraAccountURLSession {
    // The TLS settings; absent means the system's default configuration (the system store).
    std::shared_ptr<const QSslConfiguration> tls;
    // Where request time-outs are timed; null means the real scheduler.
    Scheduler* scheduler = nullptr;
    bool allowsPlainLoopback = false;
    // The cloud platform's application attestation token, asked for before every request; this
    // platform has no attestation client, so by default there is none and no header is sent.
    std::function<std::optional<QString>()> attestationToken;

    // https, or plain http to a loopback host when allowed.
    bool admits(const QUrl& url) const;
    std::optional<QString> currentAttestationToken() const;

    // Sends the request as built and gives the HTTP answer whatever its status. Must be awaited on
    // a thread that runs a Qt event loop. Include <QCoroTask> to await it.
    QCoro::Task<Expected<RelayResponse, VelmoraAccountTransportError>> data(RelayRequest request) const;

    // The process-wide session of the application: system trust, real time, https only.
    static const VelmoraAccountURLSession& shared();
};

} // namespace velmora
