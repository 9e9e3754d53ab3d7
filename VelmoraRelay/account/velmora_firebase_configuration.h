#pragma once

// The cloud configuration the account client runs with: the identity service's web API key (a
// public client identifier that authorises nothing), the cloud project, the bridge base URL, and
// the REST endpoints of the identity and token services with the project's authentication domain.
// All are build settings (see CMakeLists.txt of this folder).

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_account_error.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

struct VelmoraFirebaseConfiguration {
    QString apiKey;
    QString projectID;
    QUrl bridgeURL;
    // The identity service's REST endpoint; the calls' paths ("/v1/accounts:signUp") follow it.
    QUrl identityEndpoint;
    // The token service's REST endpoint ("/v1/token" follows it).
    QUrl tokenEndpoint;
    // The cloud document store's REST endpoint ("v1/projects/..." follows it): where another
    // computer's relay documents are read.
    QUrl documentStoreEndpoint;
    // The host of the federated sign-in handler ("https://" + it + "/__/auth/handler").
    QString authDomain;

    // The built-in settings. The bridge URL is, in this order: the QA configuration's endpoint
    // while one is active; the information value "VelmoraBridgeURL" when it is an https endpoint
    // (as written, not normalised); the built-in bridge URL.
    static VelmoraFirebaseConfiguration builtIn();
    // The same with the QA configuration and the information value given (the process's own QA
    // configuration is never active in this build, so only tests reach the QA endpoint).
    static VelmoraFirebaseConfiguration builtIn(const std::optional<VelmoraQAConfiguration>& qa,
                                                const std::optional<QString>& informationBridgeURL);

    // The information value "VelmoraBridgeURL" of this build (a build setting; none by default).
    static std::optional<QString> informationBridgeURL();

    // `notConfigured` unless the API key is set and no "__" placeholder, and the project is named.
    Expected<void, VelmoraAccountError> validate() const;
};

} // namespace velmora
