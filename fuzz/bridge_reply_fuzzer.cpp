// Feeds arbitrary bytes to the bridge's reply check and its Retry-After reader (two bytes pick
// the status, the first line is the Retry-After header, the rest the body) and checks: no crash
// or undefined behaviour; only a 429 asks for a wait, always between 1 s and the longest wait;
// a 2xx reply gives its body; the retry delay of any failure stays within the longest wait.

#include "VelmoraRelay/relay/bridge_error.h"
#include "fuzz_support.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    // Mostly the statuses that matter, now and then any.
    const int statuses[] = {200, 204, 299, 408, 409, 429, 500, 503};
    const int status = data[0] < 128 ? statuses[data[0] % std::size(statuses)] : int(data[0]) * 4 + data[1] % 4;
    const auto [retryAfter, body] = fuzz::firstLine(fuzz::bytesOf(data + 2, size - 2));

    RelayResponse response;
    response.status = status;
    response.url = QUrl(QStringLiteral("https://relay.example/v2/status"));
    if (data[1] & 1)
        response.headers.append(RelayHeader("Retry-After", retryAfter));
    response.body = body;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    const std::optional<double> wait = publicationRetryAfter(response, now);
    fuzz::check(wait.has_value() == (status == 429), "a wait for another status than 429");
    if (wait)
        fuzz::check(std::isfinite(*wait) && *wait >= 1 && *wait <= kLongestRetryAfterSeconds, "a wait out of bounds");

    int fenced = 0;
    const auto checked = checkBridgeReply(VelmoraRelayTransport::Result(response), now, [&] { ++fenced; });
    if (status >= 200 && status <= 299) {
        fuzz::check(checked.has_value() && *checked == body, "a 2xx reply without its body");
        return 0;
    }
    fuzz::check(!checked.has_value(), "a failed reply taken");
    fuzz::check(fenced <= 1, "the fence recovery ran twice");
    if (const std::optional<double> delay = bridgeRetryDelay(checked.error()))
        fuzz::check(std::isfinite(*delay) && *delay >= 0 && *delay <= kLongestRetryAfterSeconds, "a retry delay out of bounds");
    return 0;
}
