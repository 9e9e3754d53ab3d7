/*
 * Holds the single relay scope and device proof that are authorized at the moment and hands out
 * Access values to callers whose scope, or endpoint and credential, match them. Scope, proof,
 * validation closure and registered handlers change together under one mutex. Replacing or
 * dropping the grant takes the handlers out under that lock and runs them after it is released,
 * followed by the observers. The validation closure is asked again at every currency check, so a
 * grant can stop counting as current without being revoked.
 */
#include "VelmoraRelay/relay/velmora_relay_authority.h"

#include "VelmoraRelay/platform/device_context_digest.h"

#include "VelmoraRelay/platform/redacted_string.h"

#include <QDebug>

#include <ostream>

namespace velmora {

namespace {

// A double represents every integer up to this bound exactly, so a generation survives JSON
// readers that store numbers as doubles.
constexpr std::uint64_t kLargestGeneration = 9'007'199'254'740'991ULL; // 2^53 - 1

// Generations start at 1, so a zero in either one fails here.
bool isWellFormed(const VelmoraRelayScope& scope, const VelmoraDeviceMemberBinding& binding)
{
    return isLowercaseHex64(binding.sessionID) && binding.generation >= 1 && binding.generation <= kLargestGeneration
        && binding.memberID == rawValue(binding.profile) && binding.memberGeneration >= 1
        && binding.memberGeneration <= kLargestGeneration && !scope.accountID.isEmpty()
        && !scope.accountID.contains(u'/') && isLowercaseHex64(scope.tenantID)
        && (binding.environment == QLatin1String("sandbox") || binding.environment == QLatin1String("production"));
}

} // namespace

Expected<QUuid, VelmoraRelayAuthorizationError> VelmoraRelayAuthority::Access::registerInvalidation(Handler handler) const
{
    if (!authority)
        return unexpected(VelmoraRelayAuthorizationError::suspended());
    // The currency check and the insertion share one lock, so a revocation either makes this fail
    // or finds the handler registered. On failure the handler is dropped without being run.
    if (auto id = authority->registerIfCurrent(scope, std::move(handler), [] {}))
        return *id;
    return unexpected(VelmoraRelayAuthorizationError::suspended());
}

const std::shared_ptr<VelmoraRelayAuthority>& VelmoraRelayAuthority::shared()
{
    static const std::shared_ptr<VelmoraRelayAuthority> instance = make();
    return instance;
}

std::shared_ptr<VelmoraRelayAuthority> VelmoraRelayAuthority::make(std::optional<VelmoraQAConfiguration> qa)
{
    // Shared ownership is required: access() calls shared_from_this(), which throws on an object
    // that no shared_ptr owns.
    return std::shared_ptr<VelmoraRelayAuthority>(new VelmoraRelayAuthority(std::move(qa)));
}

VelmoraRelayAuthority::VelmoraRelayAuthority(std::optional<VelmoraQAConfiguration> qa) : m_qa(std::move(qa)) { }

VelmoraRelayAuthority::~VelmoraRelayAuthority() = default;

// Every refusal leaves the previous grant and its registrations untouched, because nothing is
// replaced until all checks have passed.
Expected<void, VelmoraRelayAuthority::AuthorizeError> VelmoraRelayAuthority::authorize(
    const VelmoraRelayScope& scope, const VelmoraStoredDeviceProof& proof, Validation validation)
{
    if (m_qa && !m_qa->approves(scope.accountID)) {
        return unexpected(AuthorizeError(
            VelmoraAccountError::service(QStringLiteral("Select the approved QA account. No account data was connected."))));
    }
    const auto suspended = [] { return unexpected(AuthorizeError(VelmoraRelayAuthorizationError::suspended())); };
    if (!scope.deviceBinding || *scope.deviceBinding != proof.binding)
        return suspended();
    const VelmoraDeviceMemberBinding& binding = *scope.deviceBinding;
    if (scope.accountID != binding.ownerAccountID || scope.tenantID != binding.relayTenantID
        || scope.endpoint != binding.endpointID)
        return suspended();
    if (!isLowercaseHex64(proof.accessCredential))
        return suspended();
    // Runs after the equality checks, so testing the scope's account and tenant covers the
    // binding's copies too. Contradictory input is reported as suspended, malformed input as an
    // invalid response.
    if (!isWellFormed(scope, binding))
        return unexpected(AuthorizeError(VelmoraAccountError::invalidResponse()));
    // hasValidProofLocked() calls the stored closure without testing it, and calling an empty
    // std::function throws.
    if (!validation)
        validation = [] { return true; };

    std::vector<Handler> handlers;
    {
        std::lock_guard lock(m_mutex);
        // The closure runs with the mutex held, here and in later checks, so it must not wait for
        // a thread that needs this authority.
        if (!validation())
            return suspended();
        // Earlier registrations are invalidated even when the same scope is authorized again.
        handlers = takeHandlersLocked();
        m_scope = scope;
        m_proof = proof;
        m_validation = std::move(validation);
    }
    // Handlers that query the authority now see the new scope.
    fire(std::move(handlers));
    return {};
}

void VelmoraRelayAuthority::revoke(const VelmoraRelayScope& scope)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(m_mutex);
        // A late revocation of scope A does nothing once scope B has been authorized.
        if (!m_scope || *m_scope != scope)
            return;
        m_scope.reset();
        m_proof.reset();
        handlers = takeHandlersLocked();
    }
    fire(std::move(handlers));
}

// Unlike revoke(), this notifies observers even when nothing was authorized.
void VelmoraRelayAuthority::clear()
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(m_mutex);
        m_scope.reset();
        m_proof.reset();
        handlers = takeHandlersLocked();
    }
    fire(std::move(handlers));
}

bool VelmoraRelayAuthority::hasValidProofLocked() const
{
    // The caller holds m_mutex. Testing the proof first also protects the call below, since the
    // closure is set only together with a proof.
    if (!m_proof || !m_scope)
        return false;
    return m_validation();
}

bool VelmoraRelayAuthority::isCurrentLocked(const VelmoraRelayScope& scope) const
{
    return m_scope && *m_scope == scope && hasValidProofLocked();
}

bool VelmoraRelayAuthority::isCurrent(const VelmoraRelayScope& scope) const
{
    std::lock_guard lock(m_mutex);
    return isCurrentLocked(scope);
}

bool VelmoraRelayAuthority::hasValidProof() const
{
    std::lock_guard lock(m_mutex);
    return hasValidProofLocked();
}

std::optional<VelmoraRelayScope> VelmoraRelayAuthority::currentScope() const
{
    std::lock_guard lock(m_mutex);
    if (!hasValidProofLocked())
        return std::nullopt;
    return m_scope;
}

std::optional<VelmoraRelayAuthority::Access> VelmoraRelayAuthority::access(QStringView endpoint, QStringView credential)
{
    std::lock_guard lock(m_mutex);
    if (!m_scope || !m_proof)
        return std::nullopt;
    const std::optional<QString> normalized = VelmoraRelayScope::normalizedEndpoint(endpoint);
    if (!normalized || *normalized != m_scope->endpoint)
        return std::nullopt;
    if (deviceContextDigest(endpoint, credential) != m_scope->credentialID)
        return std::nullopt;
    if (!hasValidProofLocked())
        return std::nullopt;
    // The Access is a snapshot that a later revocation does not alter, so its holder has to check
    // currency again before relying on it.
    return Access{*m_scope, shared_from_this(), *m_proof};
}

std::optional<VelmoraRelayAuthority::Access> VelmoraRelayAuthority::access(const VelmoraRelayScope& scope)
{
    std::lock_guard lock(m_mutex);
    if (!isCurrentLocked(scope))
        return std::nullopt;
    return Access{scope, shared_from_this(), *m_proof};
}

void VelmoraRelayAuthority::removeRegistration(const QUuid& id)
{
    std::lock_guard lock(m_mutex);
    // Erasing an unknown id does nothing, so removal after an invalidation is harmless. A handler
    // already taken out can still run after this returns.
    m_requests.erase(id);
}

std::optional<QUuid> VelmoraRelayAuthority::registerIfCurrent(const VelmoraRelayScope& scope, Handler handler,
                                                             const std::function<void()>& underLock)
{
    std::lock_guard lock(m_mutex);
    if (!isCurrentLocked(scope))
        return std::nullopt;
    QUuid id = QUuid::createUuid();
    while (m_requests.count(id))
        id = QUuid::createUuid();
    m_requests.emplace(id, std::move(handler));
    // Runs after the insertion but before the lock is released, so no revocation can fall between
    // the currency check and this step.
    if (underLock)
        underLock();
    return id;
}

int VelmoraRelayAuthority::addObserver(Observer observer)
{
    std::lock_guard lock(m_observerMutex);
    const int id = m_nextObserver++;
    // Observers stay registered across changes of grant, whereas invalidation handlers are used up
    // by the first one.
    m_observers.emplace(id, std::move(observer));
    return id;
}

void VelmoraRelayAuthority::removeObserver(int id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

int VelmoraRelayAuthority::registrationCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

std::vector<VelmoraRelayAuthority::Handler> VelmoraRelayAuthority::takeHandlersLocked()
{
    std::vector<Handler> handlers;
    handlers.reserve(m_requests.size());
    for (auto& [id, handler] : m_requests)
        handlers.push_back(std::move(handler));
    // Emptying the map makes each registration fire at most once.
    m_requests.clear();
    return handlers;
}

void VelmoraRelayAuthority::fire(std::vector<Handler> handlers)
{
    for (Handler& handler : handlers) {
        if (handler)
            handler();
    }
    // Calling copies outside the lock lets an observer add or remove observers. One removed after
    // the copy still gets this notification.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& [id, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const Observer& observer : observers)
        observer(didChangeNotification, *this);
}

// The parameter is unnamed and only a fixed label is passed on, which keeps the proof out of logs.
QDebug operator<<(QDebug debug, const VelmoraRelayAuthority::Access&)
{
    return detail::writeRedacted(debug, u"VelmoraRelayAuthority.Access");
}

std::ostream& operator<<(std::ostream& stream, const VelmoraRelayAuthority::Access&)
{
    return detail::writeRedacted(stream, u"VelmoraRelayAuthority.Access");
}

} // namespace velmora
