/*
 * Answers the cloud app's questions about the user from the account session, reading the session
 * anew at each call and storing only the last user it reported. The session's signal for an
 * identity write leads to a comparison with that stored user, and the listeners are called only
 * when the two differ. The session is held through a QPointer, so after its destruction the
 * answers are those of a signed-out user.
 */
#include "VelmoraRelay/account/velmora_account_cloud_identity.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/relay/velmora_cloud_app.h"

#include <QCoroTask>

namespace velmora {

VelmoraAccountCloudIdentity::VelmoraAccountCloudIdentity(VelmoraAccountSession* session) : m_session(session)
{
    // Read before connecting, so a later signal about the user already signed in counts as no
    // change.
    m_lastUser = currentUser();
    if (session)
        connect(session, &VelmoraAccountSession::identityChanged, this, &VelmoraAccountCloudIdentity::identityMayHaveChanged);
}

std::optional<VelmoraCloudUser> VelmoraAccountCloudIdentity::currentUser() const
{
    if (!m_session || !m_session->identity())
        return std::nullopt;
    return VelmoraCloudUser{m_session->identity()->userID};
}

QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>> VelmoraAccountCloudIdentity::idToken()
{
    QPointer<VelmoraAccountSession> session = m_session;
    if (!session || !session->identity())
        co_return unexpected(VelmoraCloudIdentityError{QStringLiteral("signed out")});
    auto asking = session->currentAuthentication();
    // The session may go away during this wait; nothing after it reads the session or this object.
    auto authentication = co_await std::move(asking);
    if (!authentication)
        co_return unexpected(VelmoraCloudIdentityError{authentication.error().localizedDescription()});
    co_return VelmoraCloudIDToken::fromToken(authentication->idToken.reveal());
}

int VelmoraAccountCloudIdentity::addAuthStateListener(AuthStateListener listener)
{
    const int handle = m_nextHandle++;
    // The listener is not called with the present user; it first hears of the next change.
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void VelmoraAccountCloudIdentity::removeAuthStateListener(int handle)
{
    m_listeners.erase(handle);
}

void VelmoraAccountCloudIdentity::identityMayHaveChanged()
{
    // The session tells of every identity write; the listeners hear of a change of user only.
    const std::optional<VelmoraCloudUser> user = currentUser();
    if (user == m_lastUser)
        return;
    // Stored before the calls, so a listener that sets off another identity write is compared with
    // the new user.
    m_lastUser = user;
    // Listeners may add or remove entries while they run, so the loop walks a copy. The lookup
    // skips one that an earlier listener removed, and one added now waits for the next change.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners) {
        if (m_listeners.count(handle) && listener)
            listener(user);
    }
}

std::shared_ptr<VelmoraAccountCloudIdentity> installCloudIdentity(VelmoraAccountSession* session,
                                                                  const std::shared_ptr<VelmoraCloudApp>& app)
{
    if (!app)
        return nullptr;
    auto identity = std::make_shared<VelmoraAccountCloudIdentity>(session);
    app->setIdentity(identity);
    return identity;
}

} // namespace velmora

#include "moc_velmora_account_cloud_identity.cpp"
