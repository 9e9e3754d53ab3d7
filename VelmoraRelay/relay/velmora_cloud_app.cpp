#include "VelmoraRelay/relay/velmora_cloud_app.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include <QtGlobal>

namespace velmora {

namespace {

const QString kConsentKey = QStringLiteral("velmora.analyticsConsent.v1");
const char* const kTestHostVariable = "XCTestConfigurationFilePath";
const char* const kDebugTokenVariable = "AppCheckDebugToken";

QString qaAppName(const VelmoraQAConfiguration& qa) { return QStringLiteral("qa-") + qa.namespace_; }

std::optional<QString> processEnvironment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

} // namespace

bool VelmoraCloudOptions::isUsable() const
{
    return !projectID.isEmpty() && !apiKey.isEmpty() && !apiKey.startsWith(QLatin1String("__"));
}

VelmoraCloudApp::VelmoraCloudApp(QString name, VelmoraCloudOptions options)
    : m_name(std::move(name)), m_options(std::move(options))
{
}

std::shared_ptr<VelmoraCloudIdentity> VelmoraCloudApp::identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

void VelmoraCloudApp::setIdentity(std::shared_ptr<VelmoraCloudIdentity> identity)
{
    std::lock_guard lock(m_mutex);
    m_identity = std::move(identity);
}

VelmoraCloudApps& VelmoraCloudApps::shared()
{
    static VelmoraCloudApps* apps = new VelmoraCloudApps();
    return *apps;
}

std::shared_ptr<VelmoraCloudApp> VelmoraCloudApps::configure(const QString& name, VelmoraCloudOptions options)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_apps[name];
    if (!slot)
        slot = std::make_shared<VelmoraCloudApp>(name, std::move(options));
    return slot;
}

std::shared_ptr<VelmoraCloudApp> VelmoraCloudApps::app(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_apps.find(name);
    return it == m_apps.end() ? nullptr : it->second;
}

std::shared_ptr<VelmoraCloudApp> VelmoraCloudApps::current(const std::optional<VelmoraQAConfiguration>& qa) const
{
    return app(qa ? qaAppName(*qa) : QString::fromLatin1(VelmoraCloudApp::defaultName));
}

bool VelmoraCloudApps::isRefused() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void VelmoraCloudApps::refuse()
{
    std::lock_guard lock(m_mutex);
    m_refused = true;
}

std::shared_ptr<VelmoraCloudApp> currentCloudApp()
{
    return VelmoraCloudApps::shared().current(VelmoraQAConfiguration::current());
}

VelmoraCloudStartup configureCloudServices(VelmoraCloudStartupInputs inputs)
{
    VelmoraCloudApps& apps = inputs.apps ? *inputs.apps : VelmoraCloudApps::shared();
    const auto environment = inputs.environment ? inputs.environment : processEnvironment;
    if (apps.current(inputs.qa))
        return VelmoraCloudStartup::alreadyConfigured;
    if (apps.isRefused())
        return VelmoraCloudStartup::brokenQASetup;
    if (environment(kTestHostVariable))
        return VelmoraCloudStartup::testHost;
    if (inputs.qa) {
        // The debug token only has to be there; it is not kept, logged or passed on.
        const std::optional<QString> debugToken = environment(kDebugTokenVariable);
        if (!debugToken || debugToken->trimmed().isEmpty() || !inputs.options.isUsable()) {
            apps.refuse();
            return VelmoraCloudStartup::brokenQASetup;
        }
        apps.configure(qaAppName(*inputs.qa), std::move(inputs.options));
        return VelmoraCloudStartup::configured;
    }
    const std::shared_ptr<DefaultsStore> defaults = inputs.defaults ? inputs.defaults : DefaultsStore::standard();
    if (defaults)
        (void)defaults->remove(kConsentKey);
    if (!inputs.options.isUsable())
        return VelmoraCloudStartup::notConfigured;
    apps.configure(QString::fromLatin1(VelmoraCloudApp::defaultName), std::move(inputs.options));
    return VelmoraCloudStartup::configured;
}

std::optional<QString> appCheckToken(const std::shared_ptr<VelmoraCloudApp>& app)
{
    // No app means no token; with an app there is still no attestation provider here.
    (void)app;
    return std::nullopt;
}

} // namespace velmora
