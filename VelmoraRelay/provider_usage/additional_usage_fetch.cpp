#include "VelmoraRelay/provider_usage/additional_usage_fetch.h"

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/provider_usage/additional_usage_background.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"

#include <QCoroTask>

namespace velmora::additional_usage_fetch {

namespace {

using Result = Expected<AdditionalUsageReading, AdditionalUsageFailure>;
using CredentialResult = Expected<AdditionalUsageCredential, AdditionalUsageFailure>;

AdditionalUsageFailure cancelled()
{
    return AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::cancelled,
                                         QStringLiteral("The usage reading was cancelled"));
}

// Opening the grant and reading a database or a file blocks: done on a thread of its own. (Not a
// coroutine itself, so that the work owns plain copies of its inputs.)
QFuture<CredentialResult> readCredential(const AdditionalUsageAccess& access, AdditionalUsageProvider provider,
                                             const AdditionalUsageServiceBases& bases)
{
    return additional_usage_background::run<CredentialResult>(
        [access, provider, bases] { return additional_usage_credential::read(access, provider, bases); });
}

} // namespace

QCoro::Task<Result> fetch(AdditionalUsageProvider provider, AdditionalUsageAccess access, Options options)
{
    const std::shared_ptr<Cancellation> cancellation = options.transport.cancellation;
    const auto isCancelled = [&cancellation] { return cancellation && cancellation->isCancelled(); };
    if (isCancelled())
        co_return unexpected(cancelled());
    if (!additional_usage_provider::supports(provider, access.source))
        co_return unexpected(AdditionalUsageFailure(AdditionalUsageError::needsSetup()));

    if (provider == AdditionalUsageProvider::antigravity) {
        antigravity_local_server::Options search = options.antigravity;
        search.transport = options.transport;
        search.clock = options.clock;
        co_return co_await antigravity_local_server::fetch(std::move(search));
    }
    if (provider == AdditionalUsageProvider::codebuddy) {
        CodeBuddyUsageClient& client = options.codeBuddy ? *options.codeBuddy : CodeBuddyUsageClient::shared();
        co_return co_await client.reading(cancellation);
    }

    const CredentialResult credential = co_await readCredential(access, provider, options.bases);
    if (!credential)
        co_return unexpected(credential.error());
    if (isCancelled())
        co_return unexpected(cancelled());

    const auto answer = co_await additional_usage_transport::send(*credential, options.transport);
    if (!answer)
        co_return unexpected(answer.error());
    auto windows = additional_usage_reading::windows(answer->body, provider);
    if (!windows)
        co_return unexpected(windows.error());
    const Clock& clock = options.clock ? *options.clock : SystemClock::shared();
    co_return AdditionalUsageReading{std::move(*windows), clock.nowSecondsSinceEpoch(),
                                     additional_usage_source::title(access.source)};
}

} // namespace velmora::additional_usage_fetch
