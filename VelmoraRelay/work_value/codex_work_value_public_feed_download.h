#pragma once

// The download of one public price feed under fixed limits: a single GET that follows no
// redirect, accepts only an HTTP 200 answer whose URL is the one requested, refuses a declared
// length over 20,971,520 bytes and stops the transfer as soon as the body would grow past it.
// Any refusal cancels the transfer and the fetch fails as cancelled; transfer errors are passed
// on as they are. Nothing is retried, and a fetch is completed exactly once.
//
// Tests reach a loopback server by handing its CA in `tls`; production passes nothing and trusts
// only the system's certificate store.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;

namespace velmora {

class Cancellation;

struct CodexWorkValuePublicFeedFailure {
    enum class Kind {
        // The transfer was cancelled: by a refused answer, an oversized body or the caller.
        cancelled,
        // The network failed (connection, TLS, time-out, a cut body).
        transport,
    };
    Kind kind = Kind::transport;
    QString message;
};

class CodexWorkValuePublicFeedDownload {
public:
    static constexpr std::int64_t kBodyLimit = 20'971'520;

    // What the response check looks at.
    struct Response {
        bool isHTTP = false;
        int statusCode = 0;
        // Absent when the platform gives no URL.
        std::optional<QUrl> responseURL;
        std::optional<QUrl> requestURL;
        // -1 when the answer declares no length.
        std::int64_t expectedContentLength = -1;
    };
    enum class Decision { allow, cancel };

    // Status 200 over HTTP only; then exactly one URL absent, or two that differ, cancels; then a
    // declared length above the limit cancels (an unknown length passes).
    static Decision check(const Response& response);
    // Whether a chunk of `chunk` bytes may join `held` bytes without passing the limit.
    static bool acceptsChunk(std::int64_t held, std::int64_t chunk);

    using Result = Expected<QByteArray, CodexWorkValuePublicFeedFailure>;
    using Completion = std::function<void(Result)>;
    // Fetches one feed's body; `cancellation` (may be null) stops it, failing as cancelled.
    using Transport = std::function<void(const QUrl& url, std::shared_ptr<Cancellation> cancellation,
                                         Completion completion)>;

    struct Configuration {
        // The TLS settings; absent means the system's default configuration.
        std::shared_ptr<const QSslConfiguration> tls;
    };
    // The transport over the network. Call it on a thread with an event loop (the main thread);
    // the completion runs there.
    static Transport transport(Configuration configuration = {});
};

} // namespace velmora
