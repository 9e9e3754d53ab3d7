/*
 * Turns the account client's built-in Firebase configuration into cloud options and hands them to
 * the overload that takes start-up inputs.
 */
#include "VelmoraRelay/account/velmora_cloud_startup.h"

namespace velmora {

VelmoraCloudOptions cloudOptions(const VelmoraFirebaseConfiguration& configuration)
{
    VelmoraCloudOptions options;
    options.projectID = configuration.projectID;
    options.apiKey = configuration.apiKey;
    // An empty endpoint leaves the default that VelmoraCloudOptions already carries, instead of
    // replacing it with blank text.
    if (!configuration.documentStoreEndpoint.isEmpty())
        options.documentStoreEndpoint = configuration.documentStoreEndpoint;
    options.usesDocumentStoreEmulator = configuration.usesDocumentStoreEmulator;
    return options;
}

VelmoraCloudStartup configureCloudServices()
{
    VelmoraCloudStartupInputs inputs;
    inputs.options = cloudOptions(VelmoraFirebaseConfiguration::builtIn());
    return configureCloudServices(std::move(inputs));
}

} // namespace velmora
