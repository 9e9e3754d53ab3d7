/*
 * Gathers what one start of the providers needs: two executable paths, a port, a bridge with its
 * credential and three home folders. make() picks the defaults store first and passes that one
 * store to the port, bridge and Codex lookups, so their answers come from the same place. A lookup
 * that finds nothing usable reports no error but gives an empty string or the default port.
 * withCredential() later derives a copy with another credential and leaves the original unchanged.
 */
#include "VelmoraRelay/coordinator/relay_launch_configuration.h"

#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/relay/velmora_cloud_settings.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include <QFileInfo>

#include <boost/json/value.hpp>

namespace velmora {

namespace {

// A stored integer is returned unchecked, and only without one is the value read as text. "+4600"
// gives 4600 and "-5" gives -5; the range is left to resolvedAppServerPort.
std::optional<qint64> storedPort(const DefaultsStore& defaults)
{
    if (auto whole = defaults.integer(QStringLiteral("appServerPort")))
        return whole;
    const std::optional<QString> text = defaults.string(QStringLiteral("appServerPort"));
    if (!text || text->isEmpty())
        return std::nullopt;
    QStringView digits(*text);
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.startsWith(u'-');
        digits = digits.mid(1);
    }
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the loop below cannot
    // overflow. A lone sign leaves no digits and counts as no port.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        // Only ASCII digits pass: a space, a decimal point or a digit of another script rejects
        // the whole text instead of giving a partial number.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // A folder can carry the execute permission too, so isFile() is needed to keep it out.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

int RelayLaunchConfiguration::resolvedAppServerPort(const DefaultsStore& defaults, const std::optional<VelmoraQAConfiguration>& qa)
{
    std::optional<qint64> port = storedPort(defaults);
    // Replaces whatever is stored, even a valid port. The QA port lies inside the range tested
    // next, so it is the one returned.
    if (qa && qa->allowsProviderSetup)
        port = kQAAppServerPort;
    // The range is checked before the cast, so narrowing to int loses nothing. A stored 80 or
    // 70000 ends up as the default port, not as the nearest allowed one.
    if (port && *port >= 1024 && *port <= 65535)
        return int(*port);
    return kDefaultAppServerPort;
}

QString RelayLaunchConfiguration::storedBridgeURL(const DefaultsStore& defaults, const std::optional<QString>& settingsBridgeURL)
{
    if (const std::optional<QString> stored = defaults.string(QStringLiteral("bridgeURL")))
        return *stored;
    return settingsBridgeURL.value_or(QString());
}

QString RelayLaunchConfiguration::codexExecutable(const DefaultsStore& defaults, const QString& executableSearchPath)
{
    // A chosen path that is missing or not executable is passed over silently, and the search path
    // is tried next.
    if (const auto chosen = defaults.string(QString::fromLatin1(kCodexExecutableKey)); chosen && isExecutableFile(*chosen))
        return QFileInfo(*chosen).absoluteFilePath();
    // Empty entries are dropped, so "/usr/bin::/opt/bin" gives two folders. The first match wins,
    // which makes the order of the list matter.
    for (const QString& folder : executableSearchPath.split(u':', Qt::SkipEmptyParts)) {
        if (!QFileInfo(folder).isAbsolute())
            continue; // a relative PATH entry would depend on the working folder
        const QString candidate = folder + QStringLiteral("/codex");
        if (isExecutableFile(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

QString RelayLaunchConfiguration::grokExecutable(const std::optional<QUrl>& grokHome)
{
    if (!grokHome)
        return {};
    const std::optional<QUrl> executable = GrokHomeAccess::executableURL(*grokHome);
    return executable ? executable->toLocalFile() : QString();
}

RelayLaunchConfiguration RelayLaunchConfiguration::make(const std::shared_ptr<DefaultsStore>& given,
                                                        const std::optional<VelmoraQAConfiguration>& qa,
                                                        const QString& credential, const std::optional<QUrl>& codexHome,
                                                        const std::optional<QUrl>& grokHome,
                                                        const std::optional<QUrl>& claudeHome,
                                                        const QString& executableSearchPath)
{
    const std::shared_ptr<DefaultsStore> defaults = VelmoraQAConfiguration::providerDefaults(qa, given);
    RelayLaunchConfiguration configuration;
    configuration.codexPath = codexExecutable(*defaults, executableSearchPath);
    configuration.grokPath = grokExecutable(grokHome);
    configuration.appServerPort = resolvedAppServerPort(*defaults, qa);
    // The settings file is read on each call, even when a stored bridge URL then takes precedence,
    // because the argument is evaluated first.
    configuration.bridgeURL =
        storedBridgeURL(*defaults, VelmoraCloudSettings::read(VelmoraCloudSettings::standardPath()).bridgeURL);
    configuration.credential = credential;
    configuration.codexHomeURL = codexHome;
    configuration.grokHomeURL = grokHome;
    configuration.claudeHomeURL = claudeHome;
    return configuration;
}

RelayLaunchConfiguration RelayLaunchConfiguration::withCredential(const QString& newCredential,
                                                                  const std::optional<QString>& otherBridgeURL) const
{
    if (!otherBridgeURL)
        return *this;
    // Both URLs are compared in normalized form, so a different spelling of the same endpoint
    // still matches. A credential meant for another endpoint is dropped and does not get paired
    // with this bridge URL.
    if (VelmoraRelayScope::normalizedEndpoint(*otherBridgeURL) != VelmoraRelayScope::normalizedEndpoint(bridgeURL))
        return *this;
    RelayLaunchConfiguration copy = *this;
    copy.credential = newCredential;
    return copy;
}

} // namespace velmora
