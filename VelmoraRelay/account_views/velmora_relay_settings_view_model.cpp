/*
 * Supplies the computer connections panel with status, device rows and the rename and revoke
 * dialogs. Relays and devices are read from the session on every call; the model itself keeps only
 * the local device ID, the grid setting and the state of the dialogs. Session signals are
 * forwarded as changed(), and some also start a new asynchronous read of the local device ID.
 * Rename and revoke take two steps: a begin call stores a copy of the device, which opens the
 * dialog's state, and the confirming call takes that copy out and starts the session's operation.
 */
#include "VelmoraRelay/account_views/velmora_relay_settings_view_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QSet>

namespace velmora {

namespace velmora_relay_settings {

// Lists the active devices that publish at least one usable relay, in the order of `devices`. With
// a usable relay from d1 and an unusable one from d2, active devices d1, d2 and d3 give only d1.
QList<VelmoraAccountDevice> computerDevices(const QList<VelmoraOwnedRelay>& relays,
                                            const QList<VelmoraAccountDevice>& devices)
{
    // A set, so a device that publishes several relays is still listed once.
    QSet<QString> publishers;
    // The publisher ID is dereferenced without a check of its own, which relies on a usable relay
    // having one.
    for (const VelmoraOwnedRelay& relay : relays)
        if (relay.isUsable())
            publishers.insert(*relay.effectivePublisherDeviceID());
    QList<VelmoraAccountDevice> listed;
    if (publishers.isEmpty())
        return listed;
    for (const VelmoraAccountDevice& device : devices)
        if (device.status == u"active" && publishers.contains(device.deviceId))
            listed.append(device);
    return listed;
}

// Any kind not named here, including an empty one, gets the phone symbol.
QString deviceSymbolName(const QString& kind)
{
    if (kind == u"mac")
        return QStringLiteral("desktopcomputer");
    if (kind == u"windows")
        return QStringLiteral("pc");
    if (kind == u"watch")
        return QStringLiteral("applewatch");
    if (kind == u"ipad")
        return QStringLiteral("ipad");
    return QStringLiteral("iphone");
}

} // namespace velmora_relay_settings

namespace {

QColor settingsSecondaryColor() { return srgbColor(1, 1, 1, 0.6); }

} // namespace

VelmoraRelaySettingsViewModel::VelmoraRelaySettingsViewModel(QObject* parent) : QObject(parent) { }

VelmoraRelaySettingsViewModel::~VelmoraRelaySettingsViewModel() = default;

void VelmoraRelaySettingsViewModel::setSession(VelmoraAccountSession* session)
{
    if (m_session == session)
        return;
    // Without this the old session would keep refreshing the panel and restarting the device ID
    // read.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        // All of these feed values the getters compute on demand, so forwarding the signal is
        // enough and nothing has to be copied.
        for (auto signal : {&VelmoraAccountSession::isBusyChanged, &VelmoraAccountSession::errorMessageChanged,
                            &VelmoraAccountSession::ownedRelaysChanged, &VelmoraAccountSession::ownedDevicesChanged,
                            &VelmoraAccountSession::verifiedOwnerContextChanged,
                            &VelmoraAccountSession::selectedRelayTenantIDChanged})
            connect(session, signal, this, &VelmoraRelaySettingsViewModel::changed);
        // This computer's record changes with the account and with its registration.
        for (auto signal : {&VelmoraAccountSession::identityChanged, &VelmoraAccountSession::ownedDevicesChanged})
            connect(session, signal, this, &VelmoraRelaySettingsViewModel::reloadLocalDeviceID);
        connect(session, &VelmoraAccountSession::identityChanged, this, &VelmoraRelaySettingsViewModel::changed);
    }
    // Needed for a null session too: the read then yields no ID and clears the one left from the
    // previous session.
    reloadLocalDeviceID();
    emit changed();
}

QObject* VelmoraRelaySettingsViewModel::sessionObject() const { return m_session; }

void VelmoraRelaySettingsViewModel::setSessionObject(QObject* session)
{
    setSession(qobject_cast<VelmoraAccountSession*>(session));
}

// The wording of the "this device" label in computers() depends on this flag, so the rows have to
// be read again.
void VelmoraRelaySettingsViewModel::setShowsDeviceGrid(bool grid)
{
    if (m_showsDeviceGrid == grid)
        return;
    m_showsDeviceGrid = grid;
    emit changed();
}

void VelmoraRelaySettingsViewModel::reloadLocalDeviceID()
{
    // Superseded reads are dropped by their generation.
    const std::uint64_t generation = ++m_localReadGeneration;
    track(readLocalDeviceID(this, generation));
}

// Static, with a weak pointer, because the model may be destroyed while the session is looking up
// the ID.
QCoro::Task<void> VelmoraRelaySettingsViewModel::readLocalDeviceID(QPointer<VelmoraRelaySettingsViewModel> self,
                                                                  std::uint64_t generation)
{
    if (!self)
        co_return;
    QPointer<VelmoraAccountSession> session = self->m_session;
    // Starts empty, so without a session the comparison below clears a stored ID.
    std::optional<QString> id;
    if (session)
        id = co_await session->localDeviceID();
    // Reads can finish out of order. If read 1 is still waiting when a reload starts read 2, the
    // counter is 2, so read 1 returns here and cannot overwrite the newer result.
    if (!self || self->m_localReadGeneration != generation)
        co_return;
    // Emits only on a real difference, since most reloads may well find the same ID.
    if (self->m_localDeviceID != id) {
        self->m_localDeviceID = id;
        emit self->changed();
    }
}

bool VelmoraRelaySettingsViewModel::isSignedIn() const { return m_session && m_session->isSignedIn(); }

bool VelmoraRelaySettingsViewModel::isBusy() const { return m_session && m_session->isBusy(); }

QString VelmoraRelaySettingsViewModel::errorMessage() const { return m_session ? m_session->errorMessage() : QString(); }

bool VelmoraRelaySettingsViewModel::showsStatusHeader() const
{
    // The header is hidden only when the user is signed in, the selected relay is verified and
    // there is no error. The first test also guards the use of m_session in the second.
    return !isSignedIn() || !m_session->hasVerifiedSelectedRelay() || !errorMessage().isEmpty();
}

// The order decides the result. A verified relay is tested before busy state, so refreshing the
// devices of a working computer keeps "available" and does not switch to "settingUp". Text,
// colour, weight and symbol all derive from this one value.
QString VelmoraRelaySettingsViewModel::statusState() const
{
    if (!isSignedIn())
        return QStringLiteral("signedOut");
    if (m_session->hasVerifiedSelectedRelay())
        return QStringLiteral("available");
    if (m_session->isBusy())
        return QStringLiteral("settingUp");
    return QStringLiteral("needsAttention");
}

QString VelmoraRelaySettingsViewModel::statusText() const
{
    const QString state = statusState();
    if (state == u"signedOut")
        return localizedText(u"Sign in under Account to make this computer available.");
    if (state == u"available")
        return localizedText(u"This computer is available to your account");
    if (state == u"settingUp")
        return localizedText(u"Setting up this computer…");
    return localizedText(u"This computer needs attention");
}

QColor VelmoraRelaySettingsViewModel::statusColor() const
{
    const QString state = statusState();
    if (state == u"available")
        return VelmoraSystemColor::green();
    if (state == u"needsAttention")
        return VelmoraSystemColor::orange();
    // Signed out and setting up share the muted colour, as neither is a success or a problem.
    return settingsSecondaryColor();
}

bool VelmoraRelaySettingsViewModel::statusIsBold() const
{
    const QString state = statusState();
    return state == u"available" || state == u"needsAttention";
}

QUrl VelmoraRelaySettingsViewModel::statusSymbol() const
{
    const QString state = statusState();
    if (state == u"available")
        return velmora_symbol_image::url(u"checkmark.circle.fill", statusColor());
    if (state == u"needsAttention")
        return velmora_symbol_image::url(u"exclamationmark.triangle.fill", statusColor());
    if (state == u"signedOut")
        return velmora_symbol_image::url(u"person.crop.circle", statusColor());
    // Setting up has no symbol, so the URL is empty in that state.
    return {};
}

// Worked out again on every call, so the rows and listedDevice() follow the session's current
// lists.
QList<VelmoraAccountDevice> VelmoraRelaySettingsViewModel::computerDevices() const
{
    if (!m_session)
        return {};
    return velmora_relay_settings::computerDevices(m_session->ownedRelays(), m_session->ownedDevices());
}

QVariantList VelmoraRelaySettingsViewModel::computers() const
{
    QVariantList rows;
    // No rows are given while signed out, even if the session still holds device lists.
    if (!isSignedIn())
        return rows;
    const QColor text = VelmoraSystemColor::white();
    for (const VelmoraAccountDevice& device : computerDevices()) {
        // Until the local ID has been read no row is marked; readLocalDeviceID() emits changed()
        // when it arrives.
        const bool isThis = m_localDeviceID && *m_localDeviceID == device.deviceId;
        // Every row carries the label text, and isThisComputer tells which row it applies to.
        rows.append(QVariantMap{
            {QStringLiteral("deviceId"), device.deviceId},
            {QStringLiteral("name"), device.displayName},
            {QStringLiteral("symbol"),
             velmora_symbol_image::url(velmora_relay_settings::deviceSymbolName(device.kind), text)},
            {QStringLiteral("isThisComputer"), isThis},
            {QStringLiteral("thisComputerText"),
             m_showsDeviceGrid ? localizedText(u"This device") : localizedText(u"THIS DEVICE")},
            {QStringLiteral("optionsLabel"), localizedFormat(u"%@ options", {device.displayName})},
            {QStringLiteral("objectName"), QStringLiteral("DeviceWidget.") + device.deviceId},
        });
    }
    return rows;
}

// Searches only the computers shown in the panel, so a rename or revoke cannot begin for another
// device. The result is a copy that stays valid when the session's list changes.
std::optional<VelmoraAccountDevice> VelmoraRelaySettingsViewModel::listedDevice(const QString& deviceID) const
{
    for (const VelmoraAccountDevice& device : computerDevices())
        if (device.deviceId == deviceID)
            return device;
    return std::nullopt;
}

// Falls back to a general wording when no device is chosen, for instance when the title is read
// again after the dialog's device was cleared: "Revoke this device?".
QString VelmoraRelaySettingsViewModel::revokeTitle() const
{
    const QString name = m_deviceToRevoke ? m_deviceToRevoke->displayName : localizedText(u"this device");
    return localizedFormat(u"Revoke %@?", {name});
}

void VelmoraRelaySettingsViewModel::setRenamedDeviceName(const QString& name)
{
    if (m_renamedDeviceName == name)
        return;
    m_renamedDeviceName = name;
    emit changed();
}

void VelmoraRelaySettingsViewModel::refresh()
{
    // Skipped while the session is busy, so repeated presses do not stack up requests.
    if (m_session && !isBusy())
        track(m_session->refreshDevicesAndRelays());
}

void VelmoraRelaySettingsViewModel::beginRename(const QString& deviceID)
{
    const auto device = listedDevice(deviceID);
    // The device may have left the list since the row was drawn, in which case no dialog opens.
    if (!device || isBusy())
        return;
    // The field is filled with the current name before changed() is emitted, so the dialog opens
    // with it and not with text from an earlier rename.
    m_renamedDeviceName = device->displayName;
    m_deviceToRename = device;
    emit changed();
}

void VelmoraRelaySettingsViewModel::saveRename()
{
    if (!m_deviceToRename)
        return;
    // Takes the device out and clears the member in one step. That closes the dialog's state, and
    // a second call returns at the check above instead of renaming twice.
    const VelmoraAccountDevice device = *std::exchange(m_deviceToRename, std::nullopt);
    // Surrounding spaces are dropped: "  Desk " becomes "Desk". A name of spaces only becomes
    // empty and ends the rename without a request.
    const QString name = m_renamedDeviceName.trimmed();
    // Emitted before the checks below, so the dialog also closes when nothing is sent.
    emit changed();
    if (name.isEmpty() || !m_session)
        return;
    // A coroutine keeps its parameters alive but not the lambda object it was called on, which is
    // gone once this method returns. Everything is therefore passed by value, and nothing may be
    // captured.
    auto renaming = [](QPointer<VelmoraAccountSession> session, QString id, QString name) -> QCoro::Task<void> {
        if (session)
            co_await session->renameDevice(id, name);
    };
    track(renaming(m_session, device.deviceId, name));
}

void VelmoraRelaySettingsViewModel::cancelRename()
{
    // The typed name is left in place; beginRename() overwrites it next time.
    m_deviceToRename.reset();
    emit changed();
}

void VelmoraRelaySettingsViewModel::beginRevoke(const QString& deviceID)
{
    const auto device = listedDevice(deviceID);
    if (!device || isBusy())
        return;
    // Stores a copy, so the title and the ID to revoke stay the same while the dialog is open,
    // whatever a refresh brings.
    m_deviceToRevoke = device;
    emit changed();
}

void VelmoraRelaySettingsViewModel::confirmRevoke()
{
    if (!m_deviceToRevoke)
        return;
    // As in saveRename(), the member is emptied first, so confirming twice sends one request.
    const VelmoraAccountDevice device = *std::exchange(m_deviceToRevoke, std::nullopt);
    emit changed();
    if (!m_session)
        return;
    // No captures here either, for the same lifetime reason as in saveRename().
    auto revoking = [](QPointer<VelmoraAccountSession> session, QString id) -> QCoro::Task<void> {
        if (session)
            co_await session->revokeDevice(id);
    };
    track(revoking(m_session, device.deviceId));
}

void VelmoraRelaySettingsViewModel::cancelRevoke()
{
    // Only the pending choice is dropped; the session is not involved until confirmRevoke().
    m_deviceToRevoke.reset();
    emit changed();
}

// The revoke dialog's title is missing here on purpose of its content: it contains the device's
// name, so revokeTitle() builds it.
QVariantMap VelmoraRelaySettingsViewModel::texts() const
{
    return {
        {QStringLiteral("title"), localizedText(u"Computer connections")},
        {QStringLiteral("refresh"), localizedText(u"Refresh devices")},
        {QStringLiteral("retry"), localizedText(u"Retry")},
        {QStringLiteral("rename"), localizedText(u"Rename")},
        {QStringLiteral("revoke"), localizedText(u"Revoke")},
        {QStringLiteral("revokeMessage"), localizedText(u"This device will lose access.")},
        {QStringLiteral("revokeAction"), localizedText(u"Revoke device")},
        {QStringLiteral("cancel"), localizedText(u"Cancel")},
        {QStringLiteral("renameTitle"), localizedText(u"Rename device")},
        {QStringLiteral("renameField"), localizedText(u"Device name")},
        {QStringLiteral("renameMessage"), localizedText(u"This name is shown on every signed-in device on your account.")},
        {QStringLiteral("save"), localizedText(u"Save")},
    };
}

// Fixed colours and symbols only. Those that follow the connection state come from statusColor()
// and statusSymbol().
QVariantMap VelmoraRelaySettingsViewModel::styles() const
{
    const QColor secondary = settingsSecondaryColor();
    return {
        {QStringLiteral("text"), VelmoraSystemColor::white()},
        {QStringLiteral("secondaryText"), secondary},
        {QStringLiteral("error"), VelmoraSystemColor::red()},
        {QStringLiteral("destructive"), VelmoraSystemColor::red()},
        {QStringLiteral("accent"), VelmoraPalette::accent()},
        {QStringLiteral("divider"), srgbColor(1, 1, 1, 0.12)},
        {QStringLiteral("tileFill"), srgbColor(1, 1, 1, 0.08)},
        {QStringLiteral("tileBorder"), srgbColor(1, 1, 1, 0.1)},
        {QStringLiteral("buttonFill"), srgbColor(1, 1, 1, 0.12)},
        {QStringLiteral("dialogFill"), srgbColor(0.12, 0.12, 0.13)},
        {QStringLiteral("dialogBorder"), srgbColor(1, 1, 1, 0.18)},
        {QStringLiteral("fieldFill"), srgbColor(1, 1, 1, 0.08)},
        {QStringLiteral("fieldBorder"), srgbColor(1, 1, 1, 0.25)},
        {QStringLiteral("scrim"), srgbColor(0, 0, 0, 0.45)},
        {QStringLiteral("refreshSymbol"), velmora_symbol_image::url(u"arrow.clockwise", VelmoraSystemColor::white())},
        {QStringLiteral("optionsSymbol"), velmora_symbol_image::url(u"ellipsis", VelmoraSystemColor::white())},
    };
}

} // namespace velmora

#include "moc_velmora_relay_settings_view_model.cpp"
