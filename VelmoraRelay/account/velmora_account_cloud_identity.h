#pragma once

// The account session as the cloud services' identity client: its signed-in user, an identity
// token that is fresh (refreshed through the session when it is about to expire) and word of each
// change of user. Start-up installs it on the cloud app once the session exists.

#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

namespace velmora {

class VelmoraAccountSession;

class VelmoraAccountCloudIdentity final : public QObject, public VelmoraCloudIdentity {
    Q_OBJECT
public:
    explicit VelmoraAccountCloudIdentity(VelmoraAccountSession* session);

    std::optional<VelmoraCloudUser> currentUser() const override;
    QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>> idToken() override;
    int addAuthStateListener(AuthStateListener listener) override;
    void removeAuthStateListener(int handle) override;

private:
    void identityMayHaveChanged();

    QPointer<VelmoraAccountSession> m_session;
    std::optional<VelmoraCloudUser> m_lastUser;
    std::map<int, AuthStateListener> m_listeners;
    int m_nextHandle = 1;
};

class VelmoraCloudApp;

// Installs the session's identity on the cloud app (nothing when there is none, as when no cloud
// project is configured); the installed identity, or null.
std::shared_ptr<VelmoraAccountCloudIdentity> installCloudIdentity(VelmoraAccountSession* session,
                                                                  const std::shared_ptr<VelmoraCloudApp>& app);

} // namespace velmora
