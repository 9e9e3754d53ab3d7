#pragma once

// The Google button: runs a Google sign-in in the system browser and hands its tokens to the
// account session. There is no Google session on this computer to restore silently, so every press
// signs in interactively. A new press supersedes an attempt still waiting for the browser (the user
// may have closed its page, which the flow cannot notice): the earlier one is cancelled and its end
// is not reported. Main thread.

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QString>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class VelmoraGoogleSignIn;

// What the Google button needs of the account session.
class VelmoraGoogleSignInHost {
public:
    // An attempt still waiting for its browser when its host goes is cancelled and reports to no one.
    virtual ~VelmoraGoogleSignInHost();
    virtual void setErrorMessage(const QString& message) = 0;
    // The session's exchange of Google's tokens with the identity service; it reports through the
    // session's own state.
    virtual QCoro::Task<bool> completeGoogleSignIn(QString idToken, QString accessToken) = 0;
};

struct VelmoraGoogleSignInPresenter {
    // Makes the attempt of one press; by default the build's configuration, the account
    // connection and the desktop's browser.
    std::function<std::unique_ptr<VelmoraGoogleSignIn>()> makeAttempt;
    std::optional<VelmoraQAConfiguration> qaConfiguration = VelmoraQAConfiguration::current();

    // The button's action; returns at once.
    void present(VelmoraGoogleSignInHost& session) const;

    // The texts of this flow, shown as they stand.
    static QString noWindowText();
    // Whether the latest attempt is still running (or winding down).
    static bool isRunning();
};

// The button's action with the defaults.
void presentGoogleSignIn(VelmoraGoogleSignInHost& session);

} // namespace velmora
