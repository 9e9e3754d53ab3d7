#pragma once

// The cloud apps of this process and their start-up. A cloud app is our own configuration record
// (the cloud project, its web API key and the document store's REST endpoint, from this
// computer's cloud settings) with the identity client the account session attaches to it. At most one app is configured per process, the default one or, under an isolated QA
// configuration, the one named "qa-" + namespace; every cloud call looks it up with
// `currentCloudApp()` each time it runs. This platform has no application attestation provider
// and no analytics client: nothing is installed for them.

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class DefaultsStore;
class VelmoraCloudIdentity;

struct VelmoraCloudOptions {
    QString projectID;
    QString apiKey;
    // The document store's REST endpoint ("v1/projects/..." follows it); https, or the emulator below.
    QUrl documentStoreEndpoint = QUrl(QStringLiteral("https://firestore.googleapis.com"));
    // The endpoint is the store's emulator on this computer (plain http on loopback).
    bool usesDocumentStoreEmulator = false;

    bool operator==(const VelmoraCloudOptions&) const = default;
    // A project is named and the key is set and no "__" placeholder.
    bool isUsable() const;
};

class VelmoraCloudApp {
public:
    // The name of the default app.
    static constexpr const char* defaultName = "[DEFAULT]";

    VelmoraCloudApp(QString name, VelmoraCloudOptions options);

    const QString& name() const { return m_name; }
    const VelmoraCloudOptions& options() const { return m_options; }

    // The identity client; none until the account session attaches one. Any thread.
    std::shared_ptr<VelmoraCloudIdentity> identity() const;
    void setIdentity(std::shared_ptr<VelmoraCloudIdentity> identity);

private:
    const QString m_name;
    const VelmoraCloudOptions m_options;
    mutable std::mutex m_mutex;
    std::shared_ptr<VelmoraCloudIdentity> m_identity;
};

// The registry of configured apps. Thread-safe.
class VelmoraCloudApps {
public:
    // The process-wide registry.
    static VelmoraCloudApps& shared();

    // Configures an app under the name; a name that is taken keeps its app.
    std::shared_ptr<VelmoraCloudApp> configure(const QString& name, VelmoraCloudOptions options);
    std::shared_ptr<VelmoraCloudApp> app(const QString& name) const;
    // The app every cloud call uses: the default one without a QA configuration, else the one
    // named "qa-" + its namespace. Nothing when that app is not configured.
    std::shared_ptr<VelmoraCloudApp> current(const std::optional<VelmoraQAConfiguration>& qa) const;

    // Set once start-up found a broken QA set-up; nothing is configured after that.
    bool isRefused() const;
    void refuse();

private:
    mutable std::mutex m_mutex;
    std::map<QString, std::shared_ptr<VelmoraCloudApp>> m_apps;
    bool m_refused = false;
};

// The current app of the shared registry for the process's QA configuration.
std::shared_ptr<VelmoraCloudApp> currentCloudApp();

// What one start-up of the cloud services did.
enum class VelmoraCloudStartup {
    alreadyConfigured, // an app was there: nothing changed
    testHost,          // the process runs under a test host: nothing configured
    brokenQASetup,     // QA mode without its debug token or options: nothing configured, ever
    notConfigured,     // the build names no usable cloud project: nothing configured
    configured,        // the default app, or the QA app
};

struct VelmoraCloudStartupInputs {
    // The build's cloud settings (the default app's, and the QA app's in QA mode).
    VelmoraCloudOptions options;
    std::optional<VelmoraQAConfiguration> qa = VelmoraQAConfiguration::current();
    // The process environment; by default qEnvironmentVariable.
    std::function<std::optional<QString>(const char* name)> environment;
    // The user's standard defaults; by default DefaultsStore::standard().
    std::shared_ptr<DefaultsStore> defaults;
    // By default the shared registry.
    VelmoraCloudApps* apps = nullptr;
};

// The one start-up step of the cloud services, on the main thread before any cloud call: at most
// one app per process. Outside QA mode the analytics consent value ("velmora.analyticsConsent.v1")
// is removed, and it is never set.
VelmoraCloudStartup configureCloudServices(VelmoraCloudStartupInputs inputs);

// The application attestation token of the current app. This platform has no attestation
// provider, so there is never one and requests go without the attestation header.
std::optional<QString> appCheckToken(const std::shared_ptr<VelmoraCloudApp>& app);

} // namespace velmora
