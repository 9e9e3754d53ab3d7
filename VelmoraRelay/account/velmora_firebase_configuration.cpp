#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/relay/velmora_relay_scope.h"

#ifndef VELMORA_FIREBASE_API_KEY
#define VELMORA_FIREBASE_API_KEY "__VELMORA_FIREBASE_API_KEY__"
#endif
#ifndef VELMORA_FIREBASE_PROJECT_ID
#define VELMORA_FIREBASE_PROJECT_ID ""
#endif
#ifndef VELMORA_FIREBASE_AUTH_DOMAIN
#define VELMORA_FIREBASE_AUTH_DOMAIN ""
#endif
#ifndef VELMORA_BRIDGE_URL
#define VELMORA_BRIDGE_URL "https://bridge.velmora.app"
#endif
#ifndef VELMORA_INFO_BRIDGE_URL
#define VELMORA_INFO_BRIDGE_URL ""
#endif

namespace velmora {

namespace {

const QUrl& builtInBridgeURL()
{
    static const QUrl url(QStringLiteral(VELMORA_BRIDGE_URL));
    return url;
}

} // namespace

VelmoraFirebaseConfiguration VelmoraFirebaseConfiguration::builtIn()
{
    return builtIn(VelmoraQAConfiguration::current(), informationBridgeURL());
}

VelmoraFirebaseConfiguration VelmoraFirebaseConfiguration::builtIn(const std::optional<VelmoraQAConfiguration>& qa,
                                                                   const std::optional<QString>& information)
{
    VelmoraFirebaseConfiguration configuration;
    configuration.apiKey = QStringLiteral(VELMORA_FIREBASE_API_KEY);
    configuration.projectID = QStringLiteral(VELMORA_FIREBASE_PROJECT_ID);
    configuration.identityEndpoint = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com"));
    configuration.tokenEndpoint = QUrl(QStringLiteral("https://securetoken.googleapis.com"));
    configuration.documentStoreEndpoint = QUrl(QStringLiteral("https://firestore.googleapis.com"));
    configuration.authDomain = QStringLiteral(VELMORA_FIREBASE_AUTH_DOMAIN);
    if (qa) {
        configuration.bridgeURL = qa->endpoint;
    } else if (information && VelmoraRelayScope::normalizedEndpoint(*information)
               && QUrl(*information, QUrl::StrictMode).isValid()) {
        configuration.bridgeURL = QUrl(*information, QUrl::StrictMode);
    } else {
        configuration.bridgeURL = builtInBridgeURL();
    }
    return configuration;
}

std::optional<QString> VelmoraFirebaseConfiguration::informationBridgeURL()
{
    const QString value = QStringLiteral(VELMORA_INFO_BRIDGE_URL);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

Expected<void, VelmoraAccountError> VelmoraFirebaseConfiguration::validate() const
{
    if (apiKey.isEmpty() || apiKey.startsWith(QLatin1String("__")) || projectID.isEmpty())
        return unexpected(VelmoraAccountError::notConfigured());
    return {};
}

} // namespace velmora
