#pragma once

// A cloud identity as the account session would hold it: a signed-in user, its identity token and
// the sign-in listeners, changed by the test. Header only: the tests that use it link the relay
// library.

#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include <QCoroTask>

#include <map>
#include <optional>

namespace velmora::testing {

// An unsigned identity token with the given claims (header and signature are placeholders).
inline QString tokenWith(const QByteArray& claims)
{
    const auto part = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"RS256"})") + u'.' + part(claims) + u'.' + part("signature");
}

// The identity client as the account session would be: a signed-in user, its token, listeners.
class FakeIdentity final : public VelmoraCloudIdentity {
public:
    std::optional<VelmoraCloudUser> user;
    QString token;
    std::optional<QString> tokenFailure;
    int tokenRequests = 0;

    std::optional<VelmoraCloudUser> currentUser() const override { return user; }
    QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>> idToken() override
    {
        ++tokenRequests;
        if (tokenFailure)
            co_return unexpected(VelmoraCloudIdentityError{*tokenFailure});
        co_return VelmoraCloudIDToken::fromToken(token);
    }
    int addAuthStateListener(AuthStateListener listener) override
    {
        m_listeners[m_next] = std::move(listener);
        return m_next++;
    }
    void removeAuthStateListener(int handle) override { m_listeners.erase(handle); }
    int listenerCount() const { return int(m_listeners.size()); }

    void change(std::optional<VelmoraCloudUser> next)
    {
        user = std::move(next);
        const auto listeners = m_listeners;
        for (const auto& [handle, listener] : listeners)
            listener(user);
    }

private:
    std::map<int, AuthStateListener> m_listeners;
    int m_next = 1;
};

} // namespace velmora::testing
