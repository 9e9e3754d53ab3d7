// The account session's device list operations: refresh, rename and revoke.

#include "VelmoraRelay/account/velmora_account_session.h"

#include <QCoroTask>

#include <QPointer>

namespace velmora {

namespace {

// The failure for an account or generation that changed while a call was waiting.
VelmoraAccountFailure superseded() { return VelmoraAccountError::of(VelmoraAccountError::Kind::operationSuperseded); }

} // namespace

// Renews both lists by connecting again with a fresh authentication. While the session is busy or
// signed out it returns at once, without a message.
QCoro::Task<void> VelmoraAccountSession::refreshDevicesAndRelays()
{
    if (m_isBusy || !m_identity)
        co_return;
    const Generation generation = m_generation;
    // The session can be destroyed during any wait below, so `self` is tested before a member is
    // touched again.
    const QPointer<VelmoraAccountSession> self(this);
    setBusy(true);
    auto refreshing = freshAuthentication(generation);
    auto authentication = co_await std::move(refreshing);
    if (!self)
        co_return;
    // Both steps leave their failure here, so that either one passes the generation check before
    // it is shown.
    std::optional<Failure> failure;
    if (!authentication) {
        failure = authentication.error();
    } else {
        auto connecting = connect(*authentication, generation, std::nullopt);
        auto connected = co_await std::move(connecting);
        if (!self)
            co_return;
        if (!connected)
            failure = connected.error();
    }
    // Once the generation has moved on, this call leaves the message and the busy flag alone.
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
    // User and generation are taken before the first wait; later checks compare the session with
    // this pair.
    const VelmoraAccountOperationContext context{m_identity->userID, m_generation};
    const QPointer<VelmoraAccountSession> self(this);
    setBusy(true);
    auto refreshing = freshAuthentication(context.generation);
    auto authentication = co_await std::move(refreshing);
    if (!self)
        co_return false;
    Result<VelmoraDeviceResponse> answer = unexpected(Failure());
    // Checked again before sending, so a rename is not sent once the account has changed during
    // the token refresh.
    if (authentication && isCurrent(context)) {
        VelmoraDeviceUpdateRequest request;
        request.displayName = std::move(displayName);
        auto updating = m_client.updateDevice(*authentication, deviceID, std::move(request));
        answer = co_await std::move(updating);
        if (!self)
            co_return false;
    } else if (authentication) {
        answer = unexpected(superseded());
    } else {
        answer = unexpected(authentication.error());
    }
    // The row belongs to the account that asked: another account's list never takes it.
    if (!isCurrent(context)) {
        failWith(context.generation, superseded(), false);
        co_return false;
    }
    if (!answer) {
        failWith(context.generation, answer.error(), false);
        co_return false;
    }
    // The service's row replaces the whole local row, not just its name. When no row has this
    // identifier the list stays as it was, and the rename still counts as done.
    QList<VelmoraAccountDevice> devices = m_ownedDevices;
    for (VelmoraAccountDevice& row : devices) {
        if (row.deviceId == deviceID) {
            row = answer->device;
            setOwnedDevices(std::move(devices));
            break;
        }
    }
    setBusy(false);
    co_return true;
}

// Gets a fresh authentication, finds out whether the device is this one, revokes it, then either
// signs out or fetches the list again.
QCoro::Task<bool> VelmoraAccountSession::revokeDevice(QString deviceID)
{
    if (m_isBusy || !m_identity)
        co_return false;
    const VelmoraAccountOperationContext context{m_identity->userID, m_generation};
    setBusy(true);
    // After every suspension the call goes on only while the session is still there, for the
    // account and generation that started it: a late answer must neither sign out another
    // account nor list its devices.
    const QPointer<VelmoraAccountSession> self(this);
    // True means the caller must return at once. A destroyed session is tested first because
    // nothing of it may be used; a changed account or generation is reported as superseded.
    const auto abandoned = [&self, &context] {
        if (!self)
            return true;
        if (self->isCurrent(context))
            return false;
        self->failWith(context.generation, superseded(), false);
        return true;
    };
    auto refreshing = freshAuthentication(context.generation);
    auto authentication = co_await std::move(refreshing);
    // Only `self` is tested here, so a failed refresh is reported with its own error and not as
    // superseded.
    if (!self)
        co_return false;
    if (!authentication) {
        failWith(context.generation, authentication.error(), false);
        co_return false;
    }
    if (abandoned())
        co_return false;
    // A record that cannot be read counts as another device.
    bool isThisDevice = false;
    // The store's function may be unset, and the device then counts as another one.
    if (m_durableDevice.store.currentRecord) {
        auto loading = m_durableDevice.store.currentRecord();
        const auto current = co_await std::move(loading);
        // Three conditions in order: the read succeeded, a record exists, and it names this
        // device.
        isThisDevice = current && *current && (*current)->deviceID == deviceID;
        if (abandoned())
            co_return false;
    }
    auto revoking = m_client.revokeDevice(*authentication, deviceID);
    const auto revoked = co_await std::move(revoking);
    if (abandoned())
        co_return false;
    if (!revoked) {
        failWith(context.generation, revoked.error(), false);
        co_return false;
    }
    // Having revoked its own device, the session signs out and does not ask for the list. No
    // member is used after that wait, so `self` needs no further test.
    if (isThisDevice) {
        auto signingOut = signOut();
        co_await std::move(signingOut);
        co_return true;
    }
    // The device is already revoked at this point; false from here on says only that the list was
    // not replaced.
    auto listing = m_client.accountDevices(*authentication);
    const auto listed = co_await std::move(listing);
    if (abandoned())
        co_return false;
    if (!listed) {
        failWith(context.generation, listed.error(), false);
        co_return false;
    }
    setOwnedDevices(QList<VelmoraAccountDevice>(listed->devices.begin(), listed->devices.end()));
    setBusy(false);
    co_return true;
}

} // namespace velmora
