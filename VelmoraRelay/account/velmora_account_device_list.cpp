// The account session's device list operations: refresh, rename and revoke.

#include "VelmoraRelay/account/velmora_account_session.h"

#include <QCoroTask>

namespace velmora {

QCoro::Task<void> VelmoraAccountSession::refreshDevicesAndRelays()
{
    if (m_isBusy || !m_identity)
        co_return;
    const Generation generation = m_generation;
    setBusy(true);
    auto refreshing = freshAuthentication(generation);
    auto authentication = co_await std::move(refreshing);
    std::optional<Failure> failure;
    if (!authentication) {
        failure = authentication.error();
    } else {
        auto connecting = connect(*authentication, generation, std::nullopt);
        auto connected = co_await std::move(connecting);
        if (!connected)
            failure = connected.error();
    }
    if (!isGenerationCurrent(generation))
        co_return;
    if (failure)
        setErrorMessage(failure->localizedDescription());
    setBusy(false);
}

QCoro::Task<bool> VelmoraAccountSession::renameDevice(QString deviceID, QString displayName)
{
    if (m_isBusy || !m_identity)
        co_return false;
    const Generation generation = m_generation;
    setBusy(true);
    auto refreshing = freshAuthentication(generation);
    auto authentication = co_await std::move(refreshing);
    Result<VelmoraDeviceResponse> answer = unexpected(Failure());
    if (authentication) {
        VelmoraDeviceUpdateRequest request;
        request.displayName = std::move(displayName);
        auto updating = m_client.updateDevice(*authentication, deviceID, std::move(request));
        answer = co_await std::move(updating);
    } else {
        answer = unexpected(authentication.error());
    }
    if (answer) {
        QList<VelmoraAccountDevice> devices = m_ownedDevices;
        for (VelmoraAccountDevice& row : devices) {
            if (row.deviceId == deviceID) {
                row = answer->device;
                setOwnedDevices(std::move(devices));
                break;
            }
        }
    } else if (isGenerationCurrent(generation)) {
        setErrorMessage(answer.error().localizedDescription());
    }
    if (isGenerationCurrent(generation))
        setBusy(false);
    co_return bool(answer);
}

QCoro::Task<bool> VelmoraAccountSession::revokeDevice(QString deviceID)
{
    if (m_isBusy || !m_identity)
        co_return false;
    const Generation generation = m_generation;
    setBusy(true);
    auto refreshing = freshAuthentication(generation);
    auto authentication = co_await std::move(refreshing);
    if (!authentication) {
        failWith(generation, authentication.error(), false);
        co_return false;
    }
    // A record that cannot be read counts as another device.
    bool isThisDevice = false;
    if (m_durableDevice.store.currentRecord) {
        auto loading = m_durableDevice.store.currentRecord();
        const auto current = co_await std::move(loading);
        isThisDevice = current && *current && (*current)->deviceID == deviceID;
    }
    auto revoking = m_client.revokeDevice(*authentication, deviceID);
    const auto revoked = co_await std::move(revoking);
    if (!revoked) {
        failWith(generation, revoked.error(), false);
        co_return false;
    }
    if (isThisDevice) {
        auto signingOut = signOut();
        co_await std::move(signingOut);
        co_return true;
    }
    auto listing = m_client.accountDevices(*authentication);
    const auto listed = co_await std::move(listing);
    if (!listed) {
        failWith(generation, listed.error(), false);
        co_return false;
    }
    setOwnedDevices(QList<VelmoraAccountDevice>(listed->devices.begin(), listed->devices.end()));
    if (isGenerationCurrent(generation))
        setBusy(false);
    co_return true;
}

} // namespace velmora
