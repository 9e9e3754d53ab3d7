#include "VelmoraRelay/relay/velmora_cloud_settings.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/json.h"

#include <QFile>
#include <QHostAddress>

#include <boost/json.hpp>

namespace velmora {

namespace {

// The largest settings file read; anything bigger is not a settings file.
constexpr qint64 kLargestFile = 64 * 1024;

// "host:port" of an emulator variable as an http URL, only for a loopback host: the emulators take
// tokens and passwords in the clear.
std::optional<QUrl> emulatorURL(const std::optional<QString>& hostAndPort)
{
    if (!hostAndPort)
        return std::nullopt;
    const QString text = hostAndPort->trimmed();
    if (text.isEmpty() || text.contains(u'/') || text.contains(u'@'))
        return std::nullopt;
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port(-1) <= 0)
        return std::nullopt;
    const QString host = url.host();
    const QHostAddress address(host);
    if (host != u"localhost" && !(address.isLoopback()))
        return std::nullopt;
    return url;
}

} // namespace

QString VelmoraCloudSettings::standardPath()
{
    return AppPaths::configDirectory() + QStringLiteral("/cloud.json");
}

VelmoraCloudSettings VelmoraCloudSettings::read(const QString& path)
{
    VelmoraCloudSettings settings;
    QFile file(path);
    if (!file.exists())
        return settings;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) {
        settings.problem = QStringLiteral("%1 cannot be read").arg(path);
        return settings;
    }
    const auto parsed = json::parse(file.readAll(), {.allowFragments = false, .refuseDuplicateKeys = true});
    if (!parsed || !parsed->is_object()) {
        settings.problem = QStringLiteral("%1 is not a JSON object").arg(path);
        return settings;
    }
    const boost::json::object& object = parsed->as_object();
    VelmoraCloudSettings read;
    const auto text = [&](const char* key, std::optional<QString>& into) {
        const auto it = object.find(key);
        if (it == object.end() || it->value().is_null())
            return true;
        if (!it->value().is_string())
            return false;
        const QString value = QString::fromUtf8(it->value().as_string().data(), qsizetype(it->value().as_string().size())).trimmed();
        if (!value.isEmpty())
            into = value;
        return true;
    };
    const auto url = [&](const char* key, std::optional<QUrl>& into) {
        std::optional<QString> value;
        if (!text(key, value))
            return false;
        if (!value)
            return true;
        // The cloud services are reached over https only; the emulators come from their variables.
        const QUrl parsedURL(*value, QUrl::StrictMode);
        if (!parsedURL.isValid() || parsedURL.scheme() != u"https" || parsedURL.host().isEmpty())
            return false;
        into = parsedURL;
        return true;
    };
    const char* bad = nullptr;
    if (!text("apiKey", read.apiKey))
        bad = "apiKey";
    else if (!text("projectID", read.projectID))
        bad = "projectID";
    else if (!text("authDomain", read.authDomain))
        bad = "authDomain";
    else if (!text("bridgeURL", read.bridgeURL))
        bad = "bridgeURL";
    else if (!url("identityEndpoint", read.identityEndpoint))
        bad = "identityEndpoint";
    else if (!url("tokenEndpoint", read.tokenEndpoint))
        bad = "tokenEndpoint";
    else if (!url("documentStoreEndpoint", read.documentStoreEndpoint))
        bad = "documentStoreEndpoint";
    if (bad) {
        settings.problem = QStringLiteral("%1: \"%2\" is not a usable value").arg(path, QString::fromLatin1(bad));
        return settings;
    }
    return read;
}

VelmoraCloudSettings VelmoraCloudSettings::withEmulators(const Environment& environment) const
{
    VelmoraCloudSettings settings = *this;
    if (!environment)
        return settings;
    if (const std::optional<QUrl> auth = emulatorURL(environment("FIREBASE_AUTH_EMULATOR_HOST"))) {
        // The emulator serves both services under their host names, as the SDKs address it.
        settings.identityEndpoint = QUrl(auth->toString() + QStringLiteral("/identitytoolkit.googleapis.com"));
        settings.tokenEndpoint = QUrl(auth->toString() + QStringLiteral("/securetoken.googleapis.com"));
        settings.usesIdentityEmulator = true;
    }
    if (const std::optional<QUrl> store = emulatorURL(environment("FIRESTORE_EMULATOR_HOST"))) {
        settings.documentStoreEndpoint = *store;
        settings.usesDocumentStoreEmulator = true;
    }
    return settings;
}

VelmoraCloudSettings VelmoraCloudSettings::standard(const Environment& environment)
{
    const Environment process = environment ? environment : [](const char* name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    };
    return read(standardPath()).withEmulators(process);
}

} // namespace velmora
