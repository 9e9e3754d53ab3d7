#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/reverse_domain.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace velmora {

namespace {

// Resolves symbolic links where the path exists and standardizes the result.
QString resolvedStandardPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return standardizedPath(canonical.isEmpty() ? path : canonical);
}

} // namespace

bool VelmoraQAConfiguration::approves(const QString& accountID) const
{
    // Qt's SHA-256 (the same digest as the crypto library's): the widget extension reads this
    // configuration too and links no crypto library.
    return QString::fromLatin1(QCryptographicHash::hash(accountID.toUtf8(), QCryptographicHash::Sha256).toHex())
        == expectedAccountHash;
}

bool VelmoraQAConfiguration::containsInFixtureRoot(const QUrl& url) const
{
    if (!url.isLocalFile() || !fixtureRoot.isLocalFile())
        return false;
    const QString root = resolvedStandardPath(fixtureRoot.toLocalFile());
    const QString path = resolvedStandardPath(url.toLocalFile());
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

const std::optional<VelmoraQAConfiguration>& VelmoraQAConfiguration::current()
{
    // Thread-safe one-time initialisation; nothing supplies a configuration.
    static const std::optional<VelmoraQAConfiguration> value = std::nullopt;
    return value;
}

bool VelmoraQAConfiguration::isActive() { return current().has_value(); }

bool VelmoraQAConfiguration::disablesPersonalProviders() { return disablesPersonalProviders(current()); }

bool VelmoraQAConfiguration::disablesPersonalProviders(const std::optional<VelmoraQAConfiguration>& config)
{
    return config && !config->allowsProviderSetup;
}

std::shared_ptr<DefaultsStore> VelmoraQAConfiguration::providerDefaults(std::shared_ptr<DefaultsStore> store)
{
    return providerDefaults(current(), std::move(store));
}

QString VelmoraQAConfiguration::providerDefaultsSuiteName(const VelmoraQAConfiguration& config)
{
    return QString::fromLatin1(kBundleIdentifier) + QStringLiteral(".qa.") + config.namespace_ +
           QStringLiteral(".providers");
}

std::shared_ptr<DefaultsStore> VelmoraQAConfiguration::providerDefaults(
    const std::optional<VelmoraQAConfiguration>& config, std::shared_ptr<DefaultsStore> store)
{
    if (!config)
        return store;
    auto suite = DefaultsStore::suite(providerDefaultsSuiteName(*config));
    // A suite that cannot be opened leaves the given store in place.
    return suite ? *suite : store;
}

Expected<void, VelmoraAccountError> VelmoraQAConfiguration::validateProviderLocation(const QUrl& url)
{
    return validateProviderLocation(current(), url);
}

Expected<void, VelmoraAccountError> VelmoraQAConfiguration::validateProviderLocation(
    const std::optional<VelmoraQAConfiguration>& config, const QUrl& url)
{
    if (config && !config->allowsProviderSetup && !config->containsInFixtureRoot(url))
        return unexpected(VelmoraAccountError::service(
            QStringLiteral("Choose a configuration inside the isolated QA fixture folder.")));
    return {};
}

QString VelmoraQAConfiguration::hookNamespace() { return hookNamespace(current()); }

QString VelmoraQAConfiguration::defaultsKey(const std::optional<VelmoraQAConfiguration>& config, QStringView key)
{
    if (!config)
        return key.toString();
    return QStringLiteral("qa.") + config->namespace_ + u'.' + key.toString();
}

QString VelmoraQAConfiguration::hookNamespace(const std::optional<VelmoraQAConfiguration>& config)
{
    if (config && config->allowsProviderSetup)
        return QStringLiteral("velmora-") + config->namespace_;
    return QStringLiteral("velmora");
}

QUrl VelmoraQAConfiguration::isolatedDirectory(const QUrl& base) { return isolatedDirectory(current(), base); }

QUrl VelmoraQAConfiguration::isolatedDirectory(const std::optional<VelmoraQAConfiguration>& config, const QUrl& base)
{
    if (!config)
        return base;
    QString path = base.toLocalFile();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path + QStringLiteral("qa/") + config->namespace_ + QLatin1Char('/'));
}

} // namespace velmora
