#pragma once

// Keychain tests: whether the real Secret Service can store items here, and blocking calls run on
// a worker thread (the blocking keychain forms refuse the main thread).

#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "support/coroutine_run.h"

#include <QString>

#include <optional>
#include <thread>
#include <type_traits>

namespace velmora::testing {

// Empty when the Secret Service can be used here, else the reason to skip. A Secret Service that
// is on the bus but cannot store (a locked keyring and no one to unlock it) counts as absent.

inline QString secretServiceUnavailableReason()
{
    static const QString reason = [] {
        if (!SecretServiceKeychain::isServiceReachable())
            return QStringLiteral("no Secret Service on the session bus (tools/test.sh runs one under dbus-run-session)");
        SecretServiceKeychain probe(std::chrono::seconds(20));
        const QString service = reverseDomainName(QStringLiteral(".tests.probe"));
        auto saved = await(probe.saveAsync(service, QStringLiteral("probe"), "probe"));
        if (!saved)
            return QStringLiteral("the Secret Service cannot store items here: ") + saved.error().message;
        await(probe.removeAsync(service, QStringLiteral("probe")));
        return QString();
    }();
    return reason;
}

// Runs a blocking call on a worker thread and gives its result.
template <class F>
auto onWorker(F&& work)
{
    std::optional<std::invoke_result_t<F&>> result;
    std::thread([&] { result.emplace(work()); }).join();
    return std::move(*result);
}

} // namespace velmora::testing
