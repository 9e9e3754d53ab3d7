#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include "VelmoraRelay/platform/device_context_digest.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/serial_queue_task.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <ostream>

namespace velmora {

namespace {

using Kind = VelmoraRelayLifecycleError::Kind;

constexpr std::uint64_t kLargestLifecycleGeneration = 9'007'199'254'740'991ULL; // 2^53 - 1

Unexpected<VelmoraRelayLifecycle::ConnectError> invalidReceipt()
{
    return unexpected(VelmoraRelayLifecycle::ConnectError(VelmoraRelayLifecycleError{Kind::invalidReceipt}));
}

Unexpected<VelmoraRelayLifecycle::ConnectError> invalidResponse()
{
    return unexpected(VelmoraRelayLifecycle::ConnectError(VelmoraAccountError::invalidResponse()));
}

bool isUsable(const VelmoraDesktopWidgetStorage::DisplayScope& scope) { return scope.validate().has_value(); }

} // namespace

// ---- connection ----

std::optional<VelmoraRelayConnection> VelmoraRelayConnection::make(const QString& bridgeURL, const QString& credential)
{
    const QString url = bridgeURL.trimmed();
    const QString key = credential.trimmed();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        return std::nullopt;
    if (parsed.host().isEmpty() || !parsed.userName().isEmpty() || !parsed.password().isEmpty() || parsed.hasQuery()
        || parsed.hasFragment())
        return std::nullopt;
    if (!isLowercaseHex64(key))
        return std::nullopt;
    return VelmoraRelayConnection{url, key, deviceContextDigest(url, key)};
}

QDebug operator<<(QDebug debug, const VelmoraRelayConnection&)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << redactedDescription(u"VelmoraRelayConnection");
    return debug;
}

std::ostream& operator<<(std::ostream& stream, const VelmoraRelayConnection&)
{
    return stream << redactedDescription(u"VelmoraRelayConnection").toStdString();
}

VelmoraDisplayScopeSource displayScopeSource(const VelmoraRelayScope& scope)
{
    VelmoraDisplayScopeSource source;
    source.accountID = scope.accountID;
    source.tenantID = scope.tenantID;
    source.endpoint = scope.endpoint;
    source.storageIdentifier = scope.storageIdentifier();
    source.authorizationID = scope.authorizationID;
    if (scope.deviceBinding) {
        const VelmoraDeviceMemberBinding& b = *scope.deviceBinding;
        source.binding = VelmoraDisplayScopeSource::Binding{b.profile == VelmoraDeviceProfile::publisher, b.ownerAccountID,
                                                            b.relayTenantID, b.endpointID};
    }
    return source;
}

// ---- lifecycle ----

VelmoraRelayLifecycle::VelmoraRelayLifecycle(const QUrl& endpoint, std::shared_ptr<VelmoraRelayAuthority> authority,
                                             VelmoraDeviceAccessStore deviceAccessStore, QObject* parent)
    : QObject(parent),
      m_revision(QUuid::createUuid()),
      m_statusMessage(localizedText(u"Sign in to connect Velmora.")),
      m_deviceStatusMessage(localizedText(u"This device is not connected.")),
      m_authority(std::move(authority)),
      m_trustedEndpoint(VelmoraRelayScope::normalizedEndpoint(endpoint.toString(QUrl::FullyEncoded)).value_or(QString())),
      m_deviceAccessStore(std::move(deviceAccessStore)),
      m_cleanup([](const VelmoraRelayScope&) { return Expected<void>(); }),
      m_reloadDesktopWidgets([] {})
{
    m_authority->clear();
}

VelmoraRelayLifecycle::~VelmoraRelayLifecycle() = default;

QUuid VelmoraRelayLifecycle::addObserver(Observer observer)
{
    QUuid id = QUuid::createUuid();
    while (m_observers.count(id))
        id = QUuid::createUuid();
    m_observers.emplace(id, std::move(observer));
    return id;
}

void VelmoraRelayLifecycle::removeObserver(const QUuid& id) { m_observers.erase(id); }

void VelmoraRelayLifecycle::setCleanup(Cleanup cleanup)
{
    m_cleanup = cleanup ? std::move(cleanup) : [](const VelmoraRelayScope&) { return Expected<void>(); };
}

void VelmoraRelayLifecycle::setStatusMessage(const QString& text)
{
    if (m_statusMessage == text)
        return;
    m_statusMessage = text;
    emit statusMessageChanged();
}

void VelmoraRelayLifecycle::setDeviceStatusMessage(const QString& text)
{
    if (m_deviceStatusMessage == text)
        return;
    m_deviceStatusMessage = text;
    emit deviceStatusMessageChanged();
}

void VelmoraRelayLifecycle::newRevision()
{
    m_revision = QUuid::createUuid();
    emit revisionChanged();
}

bool VelmoraRelayLifecycle::isOperationCurrent(const std::weak_ptr<VelmoraRelayAccountSession>& session,
                                               const VelmoraAccountOperationContext& context,
                                               const std::function<bool()>& validation) const
{
    const std::shared_ptr<VelmoraRelayAccountSession> held = session.lock();
    return held && held->isCurrent(context) && validation();
}

Expected<void, VelmoraRelayLifecycle::ConnectError> VelmoraRelayLifecycle::connect(
    const VelmoraAccountDevice& device, const QString& credential, const VelmoraAccountOperationContext& context,
    const std::shared_ptr<VelmoraRelayAccountSession>& session, const VelmoraLocalDeviceRecord& localDevice)
{
    const VelmoraDeviceMemberBinding& binding = device.binding;
    if (!session || !session->isCurrent(context) || device.status != QLatin1String("active"))
        return invalidReceipt();
    if (binding.ownerAccountID != context.accountID || binding.sessionID != device.deviceId)
        return invalidReceipt();
    const std::optional<QString>& tenant = device.relayTenantId ? device.relayTenantId : device.selectedRelayTenantId;
    if (!tenant || *tenant != binding.relayTenantID)
        return invalidReceipt();
    if (m_trustedEndpoint.isEmpty() || binding.endpointID != m_trustedEndpoint)
        return invalidReceipt();
    // The untrimmed credential must already be exact; the connection alone would trim it.
    if (!isLowercaseHex64(credential))
        return invalidReceipt();
    const std::optional<VelmoraRelayConnection> connection = VelmoraRelayConnection::make(m_trustedEndpoint, credential);
    if (!connection)
        return invalidReceipt();

    const auto inRange = [](std::uint64_t g) { return g >= 1 && g <= kLargestLifecycleGeneration; };
    if (!isLowercaseHex64(binding.sessionID) || !inRange(binding.generation) || !inRange(binding.memberGeneration)
        || binding.memberID != rawValue(binding.profile) || context.accountID.isEmpty() || context.accountID.contains(u'/')
        || !isLowercaseHex64(binding.relayTenantID)
        || (binding.environment != QLatin1String("sandbox") && binding.environment != QLatin1String("production")))
        return invalidResponse();

    VelmoraRelayScope scope;
    scope.accountID = context.accountID;
    scope.tenantID = binding.relayTenantID;
    scope.endpoint = m_trustedEndpoint;
    scope.credentialID = connection->id;
    scope.authorizationID = QUuid::createUuid();
    scope.deviceBinding = binding;

    const std::weak_ptr<VelmoraRelayAccountSession> weakSession = session;
    const std::function<bool()> validation = [weakSession, localDevice] {
        const std::shared_ptr<VelmoraRelayAccountSession> held = weakSession.lock();
        return held && held->isStoredLocalDevice(localDevice);
    };
    if (auto authorized = m_authority->authorize(scope, VelmoraStoredDeviceProof{binding, credential}, validation);
        !authorized) {
        return std::visit([](const auto& error) { return unexpected(ConnectError(error)); }, authorized.error());
    }
    m_session = session;

    const auto isCurrent = [this, weakSession, context, validation] {
        return isOperationCurrent(weakSession, context, validation);
    };
    activateDesktopWidgetScope(scope, isCurrent);
    storeWidgetAccess(scope, credential, isCurrent);

    m_activeConnection = connection;
    emit activeConnectionChanged();
    setStatusMessage(QStringLiteral("Connected."));
    setDeviceStatusMessage(localizedFormat(u"This device is connected as %@.", {device.displayName}));
    const std::map<QUuid, Observer> observers = m_observers;
    for (const auto& [id, observer] : observers) {
        if (observer.resume)
            observer.resume(*connection);
    }
    newRevision();
    return {};
}

void VelmoraRelayLifecycle::disconnect(const QString& statusMessage)
{
    const std::optional<VelmoraRelayScope> scope = m_authority->currentScope();
    revokeActiveDesktopWidgetScope();
    m_authority->clear();
    if (scope)
        (void)m_cleanup(*scope);
    activateLocalDesktopWidgetScope();
    const bool wasConnected = m_activeConnection.has_value();
    m_activeConnection.reset();
    m_session.reset();
    if (wasConnected)
        emit activeConnectionChanged();
    setStatusMessage(statusMessage);
    setDeviceStatusMessage(localizedText(u"This device is not connected."));
    const std::map<QUuid, Observer> observers = m_observers;
    for (const auto& [id, observer] : observers) {
        if (observer.suspend)
            observer.suspend();
    }
    newRevision();
    // Runs on its own (its failure shows as the device status while nothing newer happened).
    QCoro::Task<void> clearing = clearStoredWidgetAccess();
    Q_UNUSED(clearing);
}

// ---- desktop widgets ----

DesktopWidgetResult<void> VelmoraRelayLifecycle::inWidgetTransaction(const std::function<DesktopWidgetResult<void>()>& body)
{
    return m_desktopWidgetStorage->storage.transaction(body);
}

void VelmoraRelayLifecycle::clearActiveDesktopWidgetScope()
{
    m_activeDesktopWidgetScope.reset();
    m_activeDesktopWidgetBinding.reset();
}

void VelmoraRelayLifecycle::installDesktopWidgetStorage(std::optional<VelmoraDesktopWidgetStorage> storage,
                                                        std::function<void()> reloadTimelines)
{
    m_desktopWidgetStorage = std::move(storage);
    m_reloadDesktopWidgets = reloadTimelines ? std::move(reloadTimelines) : [] {};
    clearActiveDesktopWidgetScope();
    if (m_desktopWidgetStorage) {
        const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
        const auto revoked = inWidgetTransaction([&]() -> DesktopWidgetResult<void> {
            auto result = store.revokeCurrent();
            if (!result)
                return unexpected(result.error());
            return {};
        });
        if (!revoked)
            setDeviceStatusMessage(localizedText(u"The protected desktop widget cache could not be cleared."));
    }
    activateLocalDesktopWidgetScope();
    m_reloadDesktopWidgets();
}

void VelmoraRelayLifecycle::denyLocalDesktopWidgetScope()
{
    if (!m_localDesktopWidgetScope)
        return;
    const DisplayScope local = *m_localDesktopWidgetScope;
    m_localDesktopWidgetScope.reset();
    if (!m_desktopWidgetStorage)
        return;
    const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
    if (!inWidgetTransaction([&] { return store.deny(local); }))
        setDeviceStatusMessage(localizedText(u"The protected desktop widget cache could not be cleared."));
}

void VelmoraRelayLifecycle::activateLocalDesktopWidgetScope()
{
    m_localDesktopWidgetScope.reset();
    if (!m_desktopWidgetStorage || m_activeDesktopWidgetScope || m_authority->currentScope())
        return;
    const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
    const DisplayScope local = DisplayScope::local(QUuid::createUuid());
    const auto isCurrent = [this] { return !m_activeDesktopWidgetScope && !m_authority->currentScope(); };
    const auto activated = inWidgetTransaction([&]() -> DesktopWidgetResult<void> {
        const auto before = store.currentScope();
        if (auto result = store.activate(local, isCurrent); !result)
            return result;
        // What an earlier scope showed is never shown again.
        if (before && *before && **before != local)
            return store.deny(**before);
        return {};
    });
    if (!activated) {
        setDeviceStatusMessage(localizedText(u"The desktop widget cache is unavailable."));
        return;
    }
    m_localDesktopWidgetScope = local;
}

void VelmoraRelayLifecycle::activateDesktopWidgetScope(const VelmoraRelayScope& scope, const std::function<bool()>& isCurrent)
{
    if (!scope.deviceBinding || scope.deviceBinding->profile != VelmoraDeviceProfile::publisher) {
        // Bound to a relay without a display of its own: this computer's display ends all the same.
        denyLocalDesktopWidgetScope();
        return;
    }
    if (!m_desktopWidgetStorage) {
        clearActiveDesktopWidgetScope();
        m_reloadDesktopWidgets();
        return;
    }
    const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
    const VelmoraDeviceMemberBinding binding = *scope.deviceBinding;
    const auto failed = [&] {
        clearActiveDesktopWidgetScope();
        denyLocalDesktopWidgetScope();
        setDeviceStatusMessage(localizedText(u"This Mac is connected, but its desktop widget cache is unavailable."));
        m_reloadDesktopWidgets();
    };

    auto made = DisplayScope::make(displayScopeSource(scope));
    if (!made || !isUsable(*made))
        return failed();
    const DisplayScope display = *made;
    // The store's activation leaves the scope that was current before in place; only the scope
    // now current may be shown, so the earlier one is denied in the same transaction.
    const std::optional<DisplayScope> previous = m_activeDesktopWidgetScope;
    const auto activated = inWidgetTransaction([&]() -> DesktopWidgetResult<void> {
        const auto before = store.currentScope();
        if (auto result = store.activate(display, isCurrent); !result)
            return result;
        std::vector<DisplayScope> earlier;
        if (before && *before && **before != display)
            earlier.push_back(**before);
        if (previous && *previous != display && std::find(earlier.begin(), earlier.end(), *previous) == earlier.end())
            earlier.push_back(*previous);
        for (const DisplayScope& old : earlier) {
            if (auto denied = store.deny(old); !denied)
                return denied;
        }
        return {};
    });
    if (!activated)
        return failed();

    if (isCurrent() && m_authority->currentScope() == scope) {
        // The local scope was the store's current one: denied above with the other earlier ones.
        m_localDesktopWidgetScope.reset();
        m_activeDesktopWidgetScope = display;
        m_activeDesktopWidgetBinding = binding;
        std::erase_if(m_knownDesktopWidgetScopes, [&](const auto& pair) {
            return pair.first == binding && pair.second.authorizationID == display.authorizationID;
        });
        m_knownDesktopWidgetScopes.emplace_back(binding, display);
        m_reloadDesktopWidgets();
        return;
    }
    // Overtaken by another connect: take the activation back quietly.
    if (!isUsable(display))
        return failed();
    if (!inWidgetTransaction([&] { return store.deny(display); }))
        return failed();
}

void VelmoraRelayLifecycle::writeDesktopWidgetDisplay(const VelmoraContentState& state)
{
    // A local scope that could not be made current before (the container was not there yet, or
    // the widget side held the lock) is made now.
    if (m_desktopWidgetStorage && !m_localDesktopWidgetScope && !m_activeDesktopWidgetScope && !m_authority->currentScope())
        activateLocalDesktopWidgetScope();
    if (m_desktopWidgetStorage && m_localDesktopWidgetScope && !m_activeDesktopWidgetScope && !m_authority->currentScope()) {
        const DisplayScope local = *m_localDesktopWidgetScope;
        const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
        const auto written = inWidgetTransaction([&] {
            return store.publish(state, local, [&] {
                return m_localDesktopWidgetScope == local && !m_activeDesktopWidgetScope && !m_authority->currentScope();
            });
        });
        if (!written && m_localDesktopWidgetScope == local)
            setDeviceStatusMessage(localizedText(u"The desktop widget cache is unavailable."));
        m_reloadDesktopWidgets();
        return;
    }
    if (!m_desktopWidgetStorage || !m_activeDesktopWidgetScope || !m_activeDesktopWidgetBinding)
        return;
    const std::optional<VelmoraRelayScope> scope = m_authority->currentScope();
    if (!scope || scope->deviceBinding != m_activeDesktopWidgetBinding)
        return;
    const DisplayScope display = *m_activeDesktopWidgetScope;
    const std::optional<VelmoraDeviceMemberBinding> binding = m_activeDesktopWidgetBinding;
    const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;

    DesktopWidgetResult<void> written = isUsable(display) ? DesktopWidgetResult<void>()
                                                          : unexpected(VelmoraDesktopWidgetStorageError::of(
                                                                VelmoraDesktopWidgetStorageError::Kind::invalidScope));
    if (written) {
        written = inWidgetTransaction([&] {
            return store.publish(state, display, [&] { return isCurrentDesktopWidgetWrite(*scope, display, binding); });
        });
    }
    const bool stillCurrent = m_authority->currentScope() == scope && m_activeDesktopWidgetScope == display;
    if (written) {
        if (stillCurrent)
            m_reloadDesktopWidgets();
        return;
    }
    if (stillCurrent)
        setDeviceStatusMessage(localizedText(u"The device remains connected, but the desktop widget cache is unavailable."));
    m_reloadDesktopWidgets();
}

bool VelmoraRelayLifecycle::isCurrentDesktopWidgetWrite(const VelmoraRelayScope& scope, const DisplayScope& displayScope,
                                                        const std::optional<VelmoraDeviceMemberBinding>& binding) const
{
    return m_authority->currentScope() == scope && m_activeDesktopWidgetScope == displayScope
        && m_activeDesktopWidgetBinding == binding;
}

void VelmoraRelayLifecycle::revokeActiveDesktopWidgetScope()
{
    if (!m_desktopWidgetStorage || !m_activeDesktopWidgetScope) {
        clearActiveDesktopWidgetScope();
        m_reloadDesktopWidgets();
        return;
    }
    const DisplayScope display = *m_activeDesktopWidgetScope;
    clearActiveDesktopWidgetScope();
    const VelmoraDesktopWidgetStorage& store = *m_desktopWidgetStorage;
    const bool revoked = isUsable(display) && inWidgetTransaction([&] { return store.deny(display); }).has_value();
    if (revoked) {
        std::erase_if(m_knownDesktopWidgetScopes,
                      [&](const auto& pair) { return pair.second.authorizationID == display.authorizationID; });
    } else {
        setDeviceStatusMessage(localizedText(u"The protected desktop widget cache could not be cleared."));
    }
    m_reloadDesktopWidgets();
}

bool VelmoraRelayLifecycle::isScopeCurrent(const VelmoraRelayScope& scope, const std::function<bool()>& isCurrent) const
{
    return isCurrent() && m_authority->currentScope() == scope;
}

void VelmoraRelayLifecycle::storeWidgetAccess(const VelmoraRelayScope& scope, const QString& credential,
                                              const std::function<bool()>& isCurrent)
{
    if (!scope.deviceBinding || scope.deviceBinding->profile != VelmoraDeviceProfile::phone)
        return;
    const auto failed = [&] { setDeviceStatusMessage(localizedText(u"This device is connected, but its widgets are unavailable.")); };
    if (!m_deviceAccessStore.transaction || !m_deviceAccessStore.saveRecord || !m_deviceAccessStore.disableRecord)
        return failed();
    const VelmoraDeviceAccessRecord record{4, scope, credential, true};
    const auto saved = m_deviceAccessStore.transaction([&] {
        return m_deviceAccessStore.saveRecord(record, [&] { return isScopeCurrent(scope, isCurrent); });
    });
    if (!saved)
        return failed();
    if (isScopeCurrent(scope, isCurrent))
        return;
    if (!m_deviceAccessStore.transaction([&] { return m_deviceAccessStore.disableRecord(scope); }))
        failed();
}

QCoro::Task<void> VelmoraRelayLifecycle::clearStoredWidgetAccess()
{
    using Result = VelmoraDeviceAccessStore::Result;
    const VelmoraDeviceAccessStore store = m_deviceAccessStore;
    if (!store.transaction || !store.loadRecord || !store.disableRecord)
        co_return;
    // Everything the work uses is its own copy, without the queue: it runs on that queue, which
    // must never be released from its own work.
    VelmoraDeviceAccessStore operations = store;
    operations.queue.reset();
    std::function<Result()> work = [operations]() -> Result {
        return operations.transaction([&operations]() -> Result {
            auto record = operations.loadRecord();
            if (!record)
                return unexpected(record.error());
            if (!*record || !(*record)->scope.deviceBinding
                || (*record)->scope.deviceBinding->profile != VelmoraDeviceProfile::phone)
                return {};
            return operations.disableRecord((*record)->scope);
        });
    };
    const QUuid revision = m_revision;
    const QPointer<VelmoraRelayLifecycle> self(this);
    Result cleared;
    if (store.queue) {
        auto running = runOnQueue<Result>(store.queue, std::move(work));
        cleared = co_await std::move(running);
    } else {
        cleared = work();
    }
    // A binding made since then has a status of its own.
    if (!cleared && self && m_revision == revision)
        setDeviceStatusMessage(localizedText(u"This device's widget access could not be cleared."));
}

} // namespace velmora

#include "moc_velmora_relay_lifecycle.cpp"
