#include "VelmoraRelay/provider_usage/additional_usage_transport.h"

#include "VelmoraRelay/platform/bounded_reply_body.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/ephemeral_network_request.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

#include <QCoroNetworkReply>
#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string_view>
#include <memory>
#include <mutex>

namespace velmora::additional_usage_transport {

namespace {

AdditionalUsageFailure networkFailure(QString detail, int code = 0)
{
    return AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::network, std::move(detail), code);
}

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The whole text as a decimal number in the C locale's form: no white space around it, nothing
// after it, no hexadecimal form.
std::optional<double> decimalSeconds(const QByteArray& text)
{
    std::string_view digits(text.constData(), std::size_t(text.size()));
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

AdditionalUsageFailure cancelledFailure()
{
    return AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled,
                                         QStringLiteral("The usage request was cancelled"));
}

// What a cancellation from another thread may touch: the reply only while it exists, and only
// through a queued call on the reply's own thread.
struct CancelBox {
    std::mutex lock;
    bool cancelled = false;
    QNetworkReply* reply = nullptr;

    void cancel()
    {
        std::lock_guard guard(lock);
        cancelled = true;
        if (reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    void release()
    {
        std::lock_guard guard(lock);
        reply = nullptr;
    }
    bool wasCancelled()
    {
        std::lock_guard guard(lock);
        return cancelled;
    }
};

QCoro::Task<Result> exchange(QNetworkRequest request, std::optional<QByteArray> body, std::optional<int> localPort,
                             Options options);

} // namespace

double retryAfterSeconds(const QByteArray& retryAfter, double now)
{
    double wait = kMinimumRetrySeconds;
    if (const auto seconds = decimalSeconds(retryAfter))
        wait = *seconds;
    else if (const auto date = parseImfFixdate(std::string_view(retryAfter.constData(), std::size_t(retryAfter.size()))))
        wait = double(*date) - now;
    if (!std::isfinite(wait))
        wait = kMinimumRetrySeconds;
    // A wait of years would stop the provider for good: a day is the most one answer may ask.
    return std::clamp(wait, kMinimumRetrySeconds, kLongestRetrySeconds);
}

double boundedRetryDate(double date, double now)
{
    if (!std::isfinite(date))
        return now + kMinimumRetrySeconds;
    return std::min(date, now + kLongestRetrySeconds);
}

Expected<void, AdditionalUsageError> validate(int status, const QByteArray& retryAfter, double now)
{
    if (status >= 200 && status <= 299)
        return {};
    if (status == 401 || status == 403)
        return unexpected(AdditionalUsageError::needsAuth());
    if (status == 429)
        return unexpected(AdditionalUsageError::rateLimited(retryAfterSeconds(retryAfter, now)));
    return unexpected(AdditionalUsageError::unavailable());
}

QCoro::Task<Result> data(QNetworkRequest request, std::optional<int> localPort, Options options)
{
    return exchange(std::move(request), std::nullopt, localPort, std::move(options));
}

QCoro::Task<Result> post(QNetworkRequest request, QByteArray body, std::optional<int> localPort, Options options)
{
    return exchange(std::move(request), std::move(body), localPort, std::move(options));
}

namespace {

QCoro::Task<Result> exchange(QNetworkRequest request, std::optional<QByteArray> body, std::optional<int> localPort,
                             Options options)
{
    const QUrl url = request.url();
    const bool https = url.scheme() == QLatin1String("https");
    const bool plainLoopback =
        options.allowsPlainLoopback && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || (!https && !plainLoopback))
        co_return unexpected(networkFailure(QStringLiteral("Usage requests are sent only over https")));

    Scheduler& scheduler = options.scheduler ? *options.scheduler : SystemScheduler::shared();
    const Clock& clock = options.clock ? *options.clock : SystemClock::shared();

    // One connection set per request, with nothing kept between requests.
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setCookieJar(new NoCookieJar(manager.get()));
    manager->setProxy(QNetworkProxy::NoProxy);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setAutoDeleteReplies(false);
    makeEphemeral(request);
    request.setTransferTimeout(0); // timed below, on the scheduler
    if (https)
        request.setSslConfiguration(options.tls ? *options.tls : QSslConfiguration::defaultConfiguration());

    const std::shared_ptr<Cancellation> cancellation = options.cancellation;
    if (cancellation && cancellation->isCancelled())
        co_return unexpected(cancelledFailure());
    std::unique_ptr<QNetworkReply> reply(body ? manager->post(request, *body) : manager->get(request));
    auto cancelBox = std::make_shared<CancelBox>();
    cancelBox->reply = reply.get();
    const int cancelHandler = cancellation ? cancellation->onCancel([cancelBox] { cancelBox->cancel(); }) : 0;
    struct State {
        bool timedOut = false;
        bool oversized = false;
    };
    auto state = std::make_shared<State>();
    QNetworkReply* raw = reply.get();
    if (localPort) {
        // Only the named loopback port may present a certificate nobody vouches for.
        const bool trusted = url.host() == QLatin1String("127.0.0.1") && url.port() == *localPort;
        QObject::connect(raw, &QNetworkReply::sslErrors, raw, [raw, trusted](const QList<QSslError>&) {
            if (trusted)
                raw->ignoreSslErrors();
        });
    }
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, state] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaximumBodyBytes) {
            state->oversized = true;
            raw->abort();
        }
    });
    BoundedReplyBody bounded(raw, kMaximumBodyBytes, [state] { state->oversized = true; });
    ScheduledWork timeout = scheduler.schedule(kTimeout, raw, [raw, state] {
        state->timedOut = true;
        raw->abort();
    });
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    timeout.cancel();
    if (cancellation)
        cancellation->removeHandler(cancelHandler);
    cancelBox->release();

    if (cancelBox->wasCancelled())
        co_return unexpected(cancelledFailure());

    if (state->oversized)
        co_return unexpected(AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    if (state->timedOut)
        co_return unexpected(networkFailure(QStringLiteral("The usage request timed out"), int(QNetworkReply::TimeoutError)));
    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (raw->error() != QNetworkReply::NoError)
            co_return unexpected(networkFailure(raw->errorString(), int(raw->error())));
        co_return unexpected(AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    }
    const int status = statusAttribute.toInt();
    // A body cut short is a loading error even when a status arrived.
    if (raw->error() == QNetworkReply::RemoteHostClosedError || raw->error() == QNetworkReply::UnknownNetworkError)
        co_return unexpected(networkFailure(raw->errorString(), int(raw->error())));
    const QByteArray answer = bounded.take(raw);
    if (bounded.isOversized())
        co_return unexpected(AdditionalUsageFailure(AdditionalUsageError::invalidResponse()));
    const auto valid = validate(status, raw->rawHeader("Retry-After"), clock.nowSecondsSinceEpoch());
    if (!valid)
        co_return unexpected(AdditionalUsageFailure(valid.error()));
    co_return AdditionalUsageResponse{status, answer};
}

} // namespace

QCoro::Task<Result> send(const AdditionalUsageCredential& credential, Options options)
{
    QNetworkRequest request(credential.endpoint);
    request.setRawHeader(credential.header.toUtf8(), (credential.prefix + credential.token.reveal()).toUtf8());
    request.setRawHeader("Accept", "application/json");
    co_return co_await data(request, std::nullopt, std::move(options));
}

} // namespace velmora::additional_usage_transport
