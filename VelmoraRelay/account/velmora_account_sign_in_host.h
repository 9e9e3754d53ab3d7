#pragma once

// The account session as the host of the Google and Apple buttons: their flows run in the system
// browser and end in the session's own sign-in completion, so the session's state and messages
// report them like any other sign-in. Main thread.

#include "VelmoraRelay/account/velmora_google_sign_in_presenter.h"
#include "VelmoraRelay/account/velmora_mac_direct_apple_sign_in.h"

namespace velmora {

class VelmoraAccountSession;

class VelmoraAccountSignInHost final : public VelmoraGoogleSignInHost, public VelmoraAppleSignInHost {
public:
    // The session must outlive the host and every flow started with it.
    explicit VelmoraAccountSignInHost(VelmoraAccountSession& session) : m_session(session) { }

    bool isBusy() const override;
    void setErrorMessage(const QString& message) override;
    QCoro::Task<bool> completeGoogleSignIn(QString idToken, QString accessToken) override;
    QCoro::Task<void> signInWithApple(VelmoraMacDirectAppleSignIn& presenter) override;

private:
    VelmoraAccountSession& m_session;
};

} // namespace velmora
