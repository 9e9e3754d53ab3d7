/*
 * Gives device store tests a store backed by the real Secret Service, together with a member
 * binding and a relay scope that agree with each other. Each store gets a keychain item named with
 * a fresh UUID, so tests running side by side do not read one another's records. A test that has
 * stored something ends with removeStoredDevice, because the item lives outside the process.
 */
#pragma once

// Record fixtures of the device store tests.

#include "VelmoraRelay/account/velmora_local_device_store.h"

#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/reverse_domain.h"

#include "VelmoraRelay/platform/secret_service_keychain.h"

#include "support/keychain_test_support.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmora::device_test {

using velmora::testing::onWorker;
using velmora::testing::secretServiceUnavailableReason;

// A local device store over a keychain item of its own in the real Secret Service.
inline VelmoraLocalDeviceStore temporaryLocalDeviceStore()
{
    const QString role = QStringLiteral(".tests.account-device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return VelmoraLocalDeviceStore::keychain(reverseDomainName(role),
                                             std::make_shared<SecretServiceKeychain>(std::chrono::seconds(20)));
}

// Removes what the test stored.
inline void removeStoredDevice(const VelmoraLocalDeviceStore& store)
{
    // removeData is a callable that may be unset; a store without one is left as it is.
    if (store.removeData) {
        EXPECT_TRUE(onWorker([&] { return store.removeData(); }).has_value());
    }
}

inline QString hex64(char digit)
{
    return QString(64, QLatin1Char(digit));
}

// Account and tenant have the same values as in scope(), so change them in both places.
inline VelmoraDeviceMemberBinding binding(VelmoraDeviceProfile profile = VelmoraDeviceProfile::phone)
{
    return {QStringLiteral("session-1"), 3, QStringLiteral("member-1"), 7, QStringLiteral("owner-account"),
            hex64('a'), QStringLiteral("endpoint-1"), profile, QStringLiteral("production")};
}

// The default authorization is drawn anew on each call; pass one in to get two scopes that compare
// alike.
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
