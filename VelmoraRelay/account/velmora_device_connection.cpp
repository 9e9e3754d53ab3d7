/*
 * Takes a signed-in account session from authentication to a device that is registered, stored and
 * bound to a relay. connectAccount retires records of other accounts, revokes queued devices,
 * publishes the account's lists, and then either reactivates the stored device or registers anew,
 * creating a relay when there is no active one; both routes end in activate. The session can end
 * or change during a co_await, so it is checked again after a wait before it is used. BoundDevice
 * carries the outcome on to the relay lifecycle, which asks it whether the connection still holds.
 */
#include "VelmoraRelay/account/velmora_device_connection.h"

#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_product_event.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QCoroTask>

#include <mutex>

namespace velmora {

namespace {

using AccountErrorKind = VelmoraAccountError::Kind;
using Failure = VelmoraAccountFailure;
using Record = VelmoraLocalDeviceRecord;
template <class T>
using ConnectionResult = Expected<T, Failure>;

const QString kActive = QStringLiteral("active");

Failure connectionSuperseded() { return VelmoraAccountError::of(AccountErrorKind::operationSuperseded); }
Failure invalidResponse() { return VelmoraAccountError::of(AccountErrorKind::invalidResponse); }

QString textOf(const std::function<QString()>& source) { return source ? source() : QString(); }

// The session is still the one that started the connection, for the same account.
bool stillCurrent(const QPointer<VelmoraAccountSession>& session, VelmoraAccountSession::Generation generation,
                  const QString& userID)
{
    return session && session->generation() == generation && session->isSignedIn() && session->userID() == userID;
}

// The stores the connection works on: the main one, then the watch's when there is one.
QList<VelmoraLocalDeviceRecords> storesOf(const VelmoraDurableDeviceConfiguration& device)
{
    QList<VelmoraLocalDeviceRecords> stores{device.store};
    if (device.watchStore)
        stores.append(*device.watchStore);
    return stores;
}

// Connect errors come in three kinds. The first two pass through as they are; the authorization
// error is reduced to its localized text and travels as a service error, so its kind is lost to
// callers.
Failure connectFailure(const VelmoraRelayLifecycle::ConnectError& error)
{
    if (const auto* lifecycle = std::get_if<VelmoraRelayLifecycleError>(&error))
        return *lifecycle;
    if (const auto* account = std::get_if<VelmoraAccountError>(&error))
        return *account;
    return VelmoraAccountError::service(std::get<VelmoraRelayAuthorizationError>(error).localizedDescription());
}

// What the relay lifecycle asks while it holds the binding: whether the operation that bound it is
// still the session's, and whether the record it bound is the one this connection stored last.
// The stored record is mirrored here because the question comes with the relay authority's lock
// held, where no keychain call may be made; every sign-out disconnects the lifecycle anyway.
class BoundDevice final : public VelmoraRelayAccountSession {
public:
    BoundDevice(QPointer<VelmoraAccountSession> session, VelmoraAccountOperationContext context, Record record)
        : m_session(std::move(session)),
          m_mirror(m_session ? m_session->contextMirror() : nullptr),
          m_context(std::move(context)),
          m_record(std::move(record))
    {
    }
    // Off the main thread the session itself may not be read: its mirror answers instead (cleared
    // once the session is gone).
    bool isCurrent(const VelmoraAccountOperationContext& context) const override
    {
        // A context other than the bound one is refused without asking the session or its mirror,
        // even if it is the session's current one.
        if (!(context == m_context))
            return false;
        if (!isMainThread())
            return m_mirror && m_mirror->isCurrent(context);
        return m_session && m_session->isCurrent(context);
    }
    bool isStoredLocalDevice(const Record& record) const override
    {
        std::lock_guard lock(m_mutex);
        return record == m_record;
    }

private:
    // Has to stay declared before m_mirror: members are initialised in declaration order, and the
    // mirror is fetched through this pointer.
    QPointer<VelmoraAccountSession> m_session;
    std::shared_ptr<const VelmoraAccountContextMirror> m_mirror;
    VelmoraAccountOperationContext m_context;
    mutable std::mutex m_mutex;
    // Fixed at construction. A record stored later with other contents no longer equals it, so the
    // answer stays false for that record until a new connection binds a new object.
    Record m_record;
};

// Activation of this device from its row and its record: the record stored with the device and
// relay tenant, the relay lifecycle bound, the lists, the verified relay and the status published.
QCoro::Task<ConnectionResult<bool>> activate(QPointer<VelmoraAccountSession> session, VelmoraAccountDevice device,
                                   Record record, VelmoraAccountSession::Generation generation)
{
    if (!stillCurrent(session, generation, record.accountID))
        co_return unexpected(invalidResponse());
    const VelmoraDurableDeviceConfiguration configuration = session->durableDevice();
    // The device's own relay tenant wins over the selected one: with A as its own and B selected,
    // A is used, and B only when there is no own one. With neither, activation fails below.
    const std::optional<QString> relay = device.relayTenantId ? device.relayTenantId : device.selectedRelayTenantId;
    if (record.profile != configuration.profile || device.binding.profile != configuration.profile
        || device.status != kActive || !relay)
        co_return unexpected(invalidResponse());

    // The completed record is the one saved and also the one given to BoundDevice, so
    // isStoredLocalDevice compares against what was put in the store. Change the record after the
    // save and the two would disagree.
    record.deviceID = device.deviceId;
    record.relayTenantID = *relay;
    auto saving = configuration.store.saveCurrent(record);
    const auto saved = co_await std::move(saving);
    if (!saved)
        co_return unexpected(Failure(saved.error()));
    if (!stillCurrent(session, generation, record.accountID))
        co_return unexpected(connectionSuperseded());

    const VelmoraAccountOperationContext context{record.accountID, generation};
    // Without a lifecycle the binding is skipped and the lists are still published. When
    // connecting fails, the record saved above is not taken back, and nothing is published.
    if (configuration.lifecycle) {
        const auto bound = std::make_shared<BoundDevice>(session, context, record);
        const auto connected = configuration.lifecycle->connect(device, record.credential, context, bound, record);
        if (!connected)
            co_return unexpected(connectFailure(connected.error()));
    }

    // The session's lists are edited, not fetched again: a row with the same identifier is
    // replaced, otherwise one is added. Two listed devices stay two on reactivation and become
    // three after a new registration.
    QList<VelmoraAccountDevice> devices = session->ownedDevices();
    const auto listed = std::find_if(devices.begin(), devices.end(),
                                     [&](const VelmoraAccountDevice& row) { return row.deviceId == device.deviceId; });
    if (listed != devices.end())
        *listed = device;
    else
        devices.append(device);
    QList<VelmoraOwnedRelay> relays = session->ownedRelays();
    // A publisher is its own relay, so its relay row is built from the device row. A relay created
    // moments ago is missing from the lists fetched earlier and is appended here.
    if (configuration.profile == VelmoraDeviceProfile::publisher) {
        VelmoraOwnedRelay own;
        own.relayTenantId = *relay;
        own.status = kActive;
        own.macDeviceId = device.deviceId;
        own.displayName = device.displayName;
        own.lastSeenAtEpochSeconds = device.lastSeenAtEpochSeconds;
        own.available = true;
        own.publisherDeviceId = device.deviceId;
        own.publisherPlatform = QStringLiteral("mac");
        const auto row = std::find_if(relays.begin(), relays.end(),
                                      [&](const VelmoraOwnedRelay& r) { return r.relayTenantId == *relay; });
        if (row != relays.end())
            *row = own;
        else
            relays.append(own);
    }
    // No co_await lies between the check after the save and these calls; adding one would need
    // another check first.
    session->publishVerifiedRelay(context, *relay);
    session->publishAccountLists(context, std::move(relays), std::move(devices));
    session->showStatusMessage(localizedText(u"This Mac is available to your signed-in devices."));
    session->showErrorMessage(QString());
    co_return true;
}

} // namespace

VelmoraRegisterDeviceRequest VelmoraDeviceConnection::registrationRequest(const Record& record,
                                                                          const QString& environment,
                                                                          const VelmoraDeviceMetadata& metadata)
{
    VelmoraRegisterDeviceRequest request;
    request.requestID = record.requestID;
    request.relayTenantId = record.relayTenantID.value_or(QString());
    request.profile = rawValue(record.profile);
    request.environment = environment;
    // The request carries the SHA-256 of the credential, 64 hex characters, and not the credential
    // itself, which activate hands to the lifecycle.
    request.credentialHash = sha256Hex(record.credential.toUtf8());
    // Cut by graphemes, so a name longer than 80 ends on a whole visible character and not inside
    // a combined one.
    request.displayName = prefixGraphemes(textOf(metadata.displayName), 80);
    request.appVersion = prefixGraphemes(textOf(metadata.appVersion), 64);
    request.osVersion = prefixGraphemes(textOf(metadata.osVersion), 64);
    return request;
}

VelmoraAccountSession::ConnectStep VelmoraDeviceConnection::connectStep(VelmoraAccountSession* session)
{
    // The step holds a weak pointer, so keeping it does not keep the session alive, and running it
    // after the session is gone ends as superseded.
    QPointer<VelmoraAccountSession> guarded(session);
    return [guarded](Authentication authentication, Generation generation, std::optional<Authentication> previous) {
        return connectAccount(guarded, std::move(authentication), generation, std::move(previous));
    };
}

QCoro::Task<ConnectionResult<bool>> VelmoraDeviceConnection::connectAccount(QPointer<VelmoraAccountSession> session,
                                                                  Authentication authentication,
                                                                  Generation generation,
                                                                  std::optional<Authentication> previous)
{
    const QString userID = authentication.identity.userID;
    if (!stillCurrent(session, generation, userID))
        co_return unexpected(connectionSuperseded());
    const VelmoraDurableDeviceConfiguration configuration = session->durableDevice();
    const VelmoraAccountClient client = session->client();
    const VelmoraAccountOperationContext context{userID, generation};

    // Records of another account are retired, their registrations queued for revocation.
    for (const VelmoraLocalDeviceRecords& store : storesOf(configuration)) {
        auto retiring = store.retireOtherAccount(userID);
        const auto retired = co_await std::move(retiring);
        if (!retired)
            co_return unexpected(Failure(retired.error()));
        if (!stillCurrent(session, generation, userID))
            co_return unexpected(connectionSuperseded());
    }
    // Only an actual change of account needs the previous sign-in's authentication; for the same
    // account the call below handles the queue.
    if (previous && previous->identity.userID != userID) {
        // Runs on its own; what it leaves stays queued for the previous account's next sign-in.
        QCoro::Task<ConnectionResult<void>> revocation = session->revokePendingDevices(*previous);
        Q_UNUSED(revocation);
    }

    // A failed revocation is held back, not returned at once, so the relay and device lists still
    // get fetched and published before the connection is refused.
    std::optional<Failure> pendingFailure;
    auto revoking = session->revokePendingDevices(authentication);
    const auto revoked = co_await std::move(revoking);
    if (!revoked)
        pendingFailure = VelmoraAccountError::service(localizedText(
            u"Couldn’t finish signing out your previous device connection. Refresh Devices to try again before reconnecting."));
    else if (!stillCurrent(session, generation, userID))
        pendingFailure = connectionSuperseded();
    // Holding back makes sense only while the generation is still this one; a session that is gone
    // or has moved on ends here.
    if (pendingFailure && !(session && session->generation() == generation))
        co_return unexpected(connectionSuperseded());

    auto listingRelays = client.accountRelays(authentication);
    auto relays = co_await std::move(listingRelays);
    if (!relays)
        co_return unexpected(relays.error());
    if (!session || session->generation() != generation)
        co_return unexpected(connectionSuperseded());
    auto listingDevices = client.accountDevices(authentication);
    auto devices = co_await std::move(listingDevices);
    if (!devices)
        co_return unexpected(devices.error());
    if (!session || session->generation() != generation)
        co_return unexpected(connectionSuperseded());
    session->publishAccountLists(context, QList<VelmoraOwnedRelay>(relays->relays.begin(), relays->relays.end()),
                                 QList<VelmoraAccountDevice>(devices->devices.begin(), devices->devices.end()));
    if (pendingFailure)
        co_return unexpected(*pendingFailure);

    auto preparing = configuration.store.prepareRegistration(userID, configuration.profile);
    auto prepared = co_await std::move(preparing);
    if (!prepared)
        co_return unexpected(prepared.error());
    if (!stillCurrent(session, generation, userID))
        co_return unexpected(connectionSuperseded());
    Record record = *prepared;

    // A record with a device identifier was registered before. Its row in the fresh list decides:
    // active reactivates it without registering, another status signs the session out, and no row
    // leads to a new registration.
    if (record.deviceID) {
        const QList<VelmoraAccountDevice> listed = session->ownedDevices();
        const auto row = std::find_if(listed.begin(), listed.end(),
                                      [&](const VelmoraAccountDevice& d) { return d.deviceId == *record.deviceID; });
        if (row != listed.end() && row->status == kActive) {
            auto activating = activate(session, *row, record, generation);
            auto activated = co_await std::move(activating);
            co_return activated;
        }
        if (row != listed.end()) {
            auto signingOut = session->signOut();
            co_await std::move(signingOut);
            if (session)
                session->showStatusMessage(localizedText(u"This device was signed out from another device."));
            co_return false;
        }
        // The account no longer knows this device: register again, on the same relay.
        auto dropping = configuration.store.dropCurrentRecord();
        const auto dropped = co_await std::move(dropping);
        if (!dropped)
            co_return unexpected(Failure(dropped.error()));
        auto again = configuration.store.prepareRegistration(userID, configuration.profile);
        auto preparedAgain = co_await std::move(again);
        if (!preparedAgain)
            co_return unexpected(preparedAgain.error());
        if (!stillCurrent(session, generation, userID))
            co_return unexpected(connectionSuperseded());
        record = *preparedAgain;
    }

    // Reached only when a registration is needed; a known active device has already returned
    // above, whatever its profile.
    switch (configuration.profile) {
    case VelmoraDeviceProfile::publisher:
        break;
    case VelmoraDeviceProfile::watch:
        co_return unexpected(
            Failure(VelmoraAccountError::service(localizedText(u"Apple Watch connects through its signed-in iPhone."))));
    default:
        // This computer only ever publishes; receiving profiles have no connection here.
        co_return unexpected(invalidResponse());
    }

    const QList<VelmoraOwnedRelay> ownedRelays = session->ownedRelays();
    const bool relayActive =
        record.relayTenantID && std::any_of(ownedRelays.begin(), ownedRelays.end(), [&](const VelmoraOwnedRelay& r) {
            return r.relayTenantId == *record.relayTenantID && r.status == kActive;
        });
    // A new relay is needed when the record names none, or names one that is unlisted or not
    // active. With A recorded and A listed as active, creation is skipped and the registration
    // reuses A.
    if (!relayActive) {
        auto creating = client.createRelay(authentication, record.requestID);
        auto created = co_await std::move(creating);
        if (!created)
            co_return unexpected(created.error());
        if (!stillCurrent(session, generation, userID))
            co_return unexpected(connectionSuperseded());
        // The tenant is stored before the device is registered, so a registration that fails
        // leaves a record that already names the relay.
        record.relayTenantID = created->relayTenantId;
        auto saving = configuration.store.saveCurrent(record);
        const auto saved = co_await std::move(saving);
        if (!saved)
            co_return unexpected(Failure(saved.error()));
        if (!stillCurrent(session, generation, userID))
            co_return unexpected(connectionSuperseded());
        // Recorded only for a relay created in this run and already saved; a reused one gives no
        // event.
        session->recordProductEvent(rawValue(VelmoraProductEvent::relayLinked));
    }

    // Last check before the request is built, for a reused relay as well as a new one: the tenant
    // has to be 64 lowercase hex digits, so 63 digits or an uppercase A fail here and
    // registerDevice is not called.
    if (record.accountID != userID || !record.relayTenantID || !isLowercaseHex64(*record.relayTenantID)
        || (configuration.environment != QLatin1String("sandbox")
            && configuration.environment != QLatin1String("production")))
        co_return unexpected(invalidResponse());
    const VelmoraRegisterDeviceRequest request = registrationRequest(record, configuration.environment, configuration.metadata);
    auto registering = client.registerDevice(authentication, request);
    auto registered = co_await std::move(registering);
    if (!registered)
        co_return unexpected(registered.error());
    // Uses the row from the registration's answer, since the lists were fetched before this
    // registration.
    auto activating = activate(session, registered->device, record, generation);
    auto activated = co_await std::move(activating);
    co_return activated;
}

} // namespace velmora
