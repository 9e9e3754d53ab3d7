#pragma once

// One request to the cloud document store's REST interface and its answer. Requests carry the
// identity token as a Bearer credential, so they go over https only; each goes on a connection
// set of its own without cookies, cache, proxy or redirects, and its answer body is refused as
// soon as more than the limit has arrived.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class Cancellation;

struct VelmoraDocumentStoreRequest {
    QUrl url;
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{15'000};
    // Plain http is sent only to a loopback host, and only when this is set: the document store's
    // emulator on this computer.
    bool allowsPlainLoopback = false;
};

struct VelmoraDocumentStoreAnswer {
    int status = 0;
    std::optional<QByteArray> retryAfter;
    QByteArray body;
};

struct VelmoraDocumentStoreFailure {
    enum class Kind {
        notSecure, // not an https URL: nothing was sent
        oversized, // the answer is larger than the limit
        noAnswer,  // no HTTP answer (connection, TLS, time-out)
        cancelled,
    };
    Kind kind = Kind::noAnswer;
    // The network layer's text, for logs only (never holds a header).
    QString detail;
};

// The largest answer body read.
inline constexpr qsizetype kDocumentStoreMaximumBodyBytes = 3'145'728;

// `base` + "/" + `path` (the base's own trailing slash kept single).
QUrl documentStoreURL(const QUrl& base, const QString& path);

// Sends the request (GET, or POST with its body). Must be awaited on a thread that runs a Qt event
// loop. `tls` absent means the system's defaults (tests hand their loopback CA). Cancelling
// aborts the request.
QCoro::Task<Expected<VelmoraDocumentStoreAnswer, VelmoraDocumentStoreFailure>> sendDocumentStoreRequest(
    VelmoraDocumentStoreRequest request, std::optional<QSslConfiguration> tls,
    std::shared_ptr<Cancellation> cancellation = nullptr);

} // namespace velmora
