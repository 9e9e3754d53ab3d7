// Feeds arbitrary bytes to the mappers of the additional providers' usage answers (the first byte
// picks the provider; CodeBuddy's billing meter, envelope and stored session readers take the
// rest too) and checks: no crash or undefined behaviour; an accepted answer gives at least one
// window, each with an identity, a label and a finite share used.

#include "VelmoraRelay/provider_usage/additional_usage_reading.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage.h"
#include "fuzz_support.h"

#include <boost/json.hpp>

#include <cmath>

using namespace velmora;

namespace {

void checkWindows(const QList<AdditionalUsageWindow>& windows)
{
    fuzz::check(!windows.isEmpty(), "an accepted answer without a window");
    for (const AdditionalUsageWindow& window : windows) {
        fuzz::check(!window.id.isEmpty() && !window.label.isEmpty(), "a window without identity or label");
        fuzz::check(std::isfinite(window.usedPercent), "a share used that is not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    const QByteArray body = fuzz::bytesOf(data + 1, size - 1);
    const AdditionalUsageProvider providers[] = {AdditionalUsageProvider::cursor, AdditionalUsageProvider::antigravity,
                                                 AdditionalUsageProvider::glm, AdditionalUsageProvider::opencode};
    const AdditionalUsageProvider provider = providers[data[0] % std::size(providers)];
    if (const auto windows = additional_usage_reading::windows(body, provider))
        checkWindows(*windows);

    const double now = 1'700'000'000;
    if (const auto windows = codebuddy_usage::windows(body, now)) {
        checkWindows(*windows);
        fuzz::check(windows->size() <= 12, "more than 12 CodeBuddy windows");
    }
    if (const auto object = codebuddy_usage::payload(body)) {
        (void)codebuddy_usage::session(*object, QStringLiteral("user"), now, QStringLiteral("www.codebuddy.ai"));
        if (const auto authorization = codebuddy_usage::authorization(*object, QStringLiteral("www.codebuddy.ai")))
            fuzz::check(authorization->pageURL.scheme() == u"https" && authorization->pageURL.host() == u"www.codebuddy.ai",
                        "a sign-in page off the service host");
    }
    if (const auto stored = codebuddy_usage::decodeSession(body)) {
        const auto again = codebuddy_usage::decodeSession(codebuddy_usage::encode(*stored));
        fuzz::check(again.has_value(), "a stored session that does not read back");
    }
    return 0;
}
