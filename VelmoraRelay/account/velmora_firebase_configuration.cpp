/*
 * Assembles the account client's cloud configuration and decides whether it suffices. The
 * builtIn() without parameters reads this computer's state and hands it to the other overload,
 * which works on its arguments alone. Absent values become empty or a public endpoint while
 * building, and only validate() turns a missing key or project into an error.
 */
#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

namespace velmora {

namespace {

// A bridge URL text that names an https endpoint, as written; none otherwise.
std::optional<QUrl> acceptedBridgeURL(const std::optional<QString>& text)
{
    // The normalised form serves only as a test and is dropped; the result is parsed from the text
    // as written, less surrounding white space.
    if (!text || !VelmoraRelayScope::normalizedEndpoint(*text))
        return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

VelmoraFirebaseConfiguration VelmoraFirebaseConfiguration::builtIn()
{
    const VelmoraCloudSettings settings = VelmoraCloudSettings::standard();
    if (!settings.problem.isEmpty())
        log(logCategory("velmora.cloud"), LogLevel::Warning, {{QStringLiteral("event"), "settings"}, {QStringLiteral("problem"), settings.problem}});
    std::optional<QString> stored;
    if (const std::shared_ptr<DefaultsStore> defaults = DefaultsStore::standard())
        stored = defaults->string(QStringLiteral("bridgeURL"));
    return builtIn(VelmoraQAConfiguration::current(), settings, stored);
}

VelmoraFirebaseConfiguration VelmoraFirebaseConfiguration::builtIn(const std::optional<VelmoraQAConfiguration>& qa,
                                                                   const VelmoraCloudSettings& settings,
                                                                   const std::optional<QString>& defaultsBridgeURL)
{
    VelmoraFirebaseConfiguration configuration;
    configuration.apiKey = settings.apiKey.value_or(QString());
    configuration.projectID = settings.projectID.value_or(QString());
    // Endpoints left out fall back to the public Google services, so a key and a project alone can
    // pass validate().
    configuration.identityEndpoint =
        settings.identityEndpoint.value_or(QUrl(QStringLiteral("https://identitytoolkit.googleapis.com")));
    configuration.tokenEndpoint = settings.tokenEndpoint.value_or(QUrl(QStringLiteral("https://securetoken.googleapis.com")));
    configuration.documentStoreEndpoint =
        settings.documentStoreEndpoint.value_or(QUrl(QStringLiteral("https://firestore.googleapis.com")));
    configuration.authDomain = settings.authDomain.value_or(QString());
    configuration.usesIdentityEmulator = settings.usesIdentityEmulator;
    configuration.usesDocumentStoreEmulator = settings.usesDocumentStoreEmulator;
    // The QA endpoint is taken without the https test, and the two texts are then ignored. Without
    // QA, a refused defaults value does not end the search: a stored plain http text falls through
    // to the settings' text.
    if (qa) {
        configuration.bridgeURL = qa->endpoint;
    } else if (const auto stored = acceptedBridgeURL(defaultsBridgeURL)) {
        configuration.bridgeURL = *stored;
    } else if (const auto given = acceptedBridgeURL(settings.bridgeURL)) {
        configuration.bridgeURL = *given;
    }
    return configuration;
}

Expected<void, VelmoraAccountError> VelmoraFirebaseConfiguration::validate() const
{
    // The bridge URL is not looked at: sign-in counts as configured without one.
    if (apiKey.isEmpty() || apiKey.startsWith(QLatin1String("__")) || projectID.isEmpty())
        return unexpected(VelmoraAccountError::notConfigured());
    return {};
}

} // namespace velmora
