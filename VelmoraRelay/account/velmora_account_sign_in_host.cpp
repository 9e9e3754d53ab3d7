#include "VelmoraRelay/account/velmora_account_sign_in_host.h"

#include "VelmoraRelay/account/velmora_account_session.h"

#include <QCoroTask>

namespace velmora {

namespace {

using AppleAnswer = VelmoraAccountSession::Result<std::pair<QString, QString>>;

QCoro::Task<AppleAnswer> askApple(VelmoraMacDirectAppleSignIn* presenter)
{
    auto authorizing = presenter->authorize();
    auto credential = co_await std::move(authorizing);
    if (!credential)
        co_return unexpected(credential.error());
    co_return std::pair(credential->identityToken.reveal(), credential->rawNonce.reveal());
}

// Made outside any coroutine: the source only holds the presenter's address.
VelmoraAccountSession::AppleCredentialSource appleSource(VelmoraMacDirectAppleSignIn* presenter)
{
    return [presenter] { return askApple(presenter); };
}

} // namespace

bool VelmoraAccountSignInHost::isBusy() const { return m_session.isBusy(); }

void VelmoraAccountSignInHost::setErrorMessage(const QString& message) { m_session.showErrorMessage(message); }

QCoro::Task<bool> VelmoraAccountSignInHost::completeGoogleSignIn(QString idToken, QString accessToken)
{
    return m_session.completeGoogleSignIn(std::move(idToken), std::move(accessToken));
}

QCoro::Task<void> VelmoraAccountSignInHost::signInWithApple(VelmoraMacDirectAppleSignIn& presenter)
{
    return m_session.signInWithApple(appleSource(&presenter));
}

} // namespace velmora
