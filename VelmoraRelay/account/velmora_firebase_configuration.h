#pragma once

// The cloud configuration the account client runs with: the identity service's web API key (a
// public client identifier that authorises nothing), the cloud project, the bridge base URL, and
// the REST endpoints of the identity and token services with the project's authentication domain.
// None is built in: all are this computer's settings (see VelmoraCloudSettings), and with none
// given every account operation answers that sign-in is not configured, before any request.

#include "VelmoraRelay/relay/velmora_cloud_settings.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_account_error.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

class DefaultsStore;

struct VelmoraFirebaseConfiguration {
    QString apiKey;
    QString projectID;
    // Empty when no bridge is configured: relaying to other devices is then off.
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
    // The identity endpoints, or the document store's, are a local emulator's (plain http on loopback).
    bool usesIdentityEmulator = false;
    bool usesDocumentStoreEmulator = false;

    // This computer's configuration: the standard settings file and emulator variables, the
    // process's QA configuration and the standard defaults' "bridgeURL".
    static VelmoraFirebaseConfiguration builtIn();
    // The same from given parts. The bridge URL is, in this order: the QA configuration's endpoint
    // while one is active; the defaults value "bridgeURL", then the settings' "bridgeURL", each
    // when it is an https endpoint (as written, not normalised); otherwise none.
    static VelmoraFirebaseConfiguration builtIn(const std::optional<VelmoraQAConfiguration>& qa,
                                                const VelmoraCloudSettings& settings,
                                                const std::optional<QString>& defaultsBridgeURL);

    // `notConfigured` unless the API key is set and no "__" placeholder, and the project is named.
    Expected<void, VelmoraAccountError> validate() const;
    bool isConfigured() const { return validate().has_value(); }
};

} // namespace velmora
