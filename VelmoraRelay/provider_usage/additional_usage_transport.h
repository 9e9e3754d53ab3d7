#pragma once

// The one way a usage request of the additional providers goes out: a connection set of its own
// per request that keeps no cookies, cache or credentials and uses no proxy, never follows a
// redirect (a 3xx comes back and counts as unavailable), gives up after 15 s and refuses answers
// over 4 MiB. Requests go only over https: a credential never travels in the clear. A self-signed
// certificate is accepted only from 127.0.0.1 on the one loopback port the caller names (the
// local language server of an editor).
//
// Tests reach a loopback server by handing its CA in `Options::tls`, and drive the time-out with
// a ManualScheduler.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

class Cancellation;
class Clock;
class Scheduler;

struct AdditionalUsageResponse {
    int status = 0;
    QByteArray body;
};

namespace additional_usage_transport {

inline constexpr std::chrono::milliseconds kTimeout{15'000};
inline constexpr qsizetype kMaximumBodyBytes = 4 * 1024 * 1024;
// The shortest wait after a rate limit.
inline constexpr double kMinimumRetrySeconds = 300;
// The longest: one day.
inline constexpr double kLongestRetrySeconds = 86'400;

struct Options {
    // Where the time-out is timed; null means the real scheduler.
    Scheduler* scheduler = nullptr;
    // The current time for Retry-After dates; null means the system clock.
    const Clock* clock = nullptr;
    // The TLS settings of the request; none means the system's defaults.
    std::optional<QSslConfiguration> tls;
    // Lets plain http reach a loopback host (tests only).
    bool allowsPlainLoopback = false;
    // Ends the request early (from any thread) with a cancelled failure.
    std::shared_ptr<Cancellation> cancellation;
};

using Result = Expected<AdditionalUsageResponse, AdditionalUsageFailure>;

// Sends the request (its own time-out is replaced by 15 s) and gives the body of an accepted
// answer. Loading errors (refused connections, time-outs, untrusted certificates) come back as
// network failures; statuses are judged by validate(); a body over the limit is invalidResponse.
// A cancellation before or during the request is a cancelled failure.
QCoro::Task<Result> data(QNetworkRequest request, std::optional<int> localPort, Options options = {});
// The same for a POST of `body`.
QCoro::Task<Result> post(QNetworkRequest request, QByteArray body, std::optional<int> localPort, Options options = {});

// A GET of the credential's endpoint carrying "<header>: <prefix><token>".
QCoro::Task<Result> send(const AdditionalUsageCredential& credential, Options options = {});

// 2xx is accepted; 401 and 403 are needsAuth; 429 is rateLimited with the wait of Retry-After;
// everything else (redirects included) is unavailable.
Expected<void, AdditionalUsageError> validate(int status, const QByteArray& retryAfter, double nowSecondsSince1970);

// The wait a Retry-After header asks for: a decimal number of seconds, or an HTTP date less the
// current time; 300 s when neither reads or the wait is not finite; never less than 300 s and
// never more than a day.
double retryAfterSeconds(const QByteArray& retryAfter, double nowSecondsSince1970);

// A retry date no further ahead of now than the longest wait, whether it comes from an answer or
// from a stored setting: a date years ahead (a wrong clock, an edited file) would stop the
// provider for good. Earlier dates stand as they are; one that is not finite counts as the
// shortest wait from now.
double boundedRetryDate(double date, double nowSecondsSince1970);

} // namespace additional_usage_transport

} // namespace velmora
