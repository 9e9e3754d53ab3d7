#pragma once

// Shared pieces of the device store tests: the real Secret Service (skipped with a message when
// none can store here), work on a worker thread (blocking keychain calls refuse the main thread),
// and small record fixtures.

#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "support/coroutine_run.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace velmora::device_test {

inline QString secretServiceUnavailableReason()
{
    static const QString reason = [] {
        if (!SecretServiceKeychain::isServiceReachable())
            return QStringLiteral("no Secret Service on the session bus (tools/test.sh runs one under dbus-run-session)");
        SecretServiceKeychain probe(std::chrono::seconds(20));
        const QString service = reverseDomainName(QStringLiteral(".tests.device-probe"));
        auto saved = velmora::testing::await(probe.saveAsync(service, QStringLiteral("probe"), "probe"));
        if (!saved)
            return QStringLiteral("the Secret Service cannot store items here: ") + saved.error().message;
        velmora::testing::await(probe.removeAsync(service, QStringLiteral("probe")));
        return QString();
    }();
    return reason;
}

template <class F>
auto onWorker(F&& work)
{
    std::optional<std::invoke_result_t<F&>> result;
    std::thread([&] { result.emplace(work()); }).join();
    return std::move(*result);
}

inline QString hex64(char digit)
{
    return QString(64, QLatin1Char(digit));
}

inline VelmoraDeviceMemberBinding binding(VelmoraDeviceProfile profile = VelmoraDeviceProfile::phone)
{
    return {QStringLiteral("session-1"), 3, QStringLiteral("member-1"), 7, QStringLiteral("owner-account"),
            hex64('a'), QStringLiteral("endpoint-1"), profile, QStringLiteral("production")};
}

inline VelmoraRelayScope scope(QUuid authorization = QUuid::createUuid(), bool withBinding = true)
{
    VelmoraRelayScope s;
    s.accountID = QStringLiteral("owner-account");
    s.tenantID = hex64('a');
    s.endpoint = QStringLiteral("https://relay.example.test");
    s.credentialID = QStringLiteral("credential-1");
    s.authorizationID = authorization;
    if (withBinding)
        s.deviceBinding = binding();
    return s;
}

} // namespace velmora::device_test
