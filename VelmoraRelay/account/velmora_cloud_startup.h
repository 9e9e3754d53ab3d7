#pragma once

// The application's start-up step of the cloud services with this computer's cloud settings: the
// cloud project, web API key and document store of the account client's configuration.

#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/relay/velmora_cloud_app.h"

namespace velmora {

// The configuration's project and key with the document store's public REST endpoint.
VelmoraCloudOptions cloudOptions(const VelmoraFirebaseConfiguration& configuration);

// configureCloudServices with this computer's configuration, the process's QA configuration and
// environment, the standard defaults and the shared registry. Main thread, once at start-up.
VelmoraCloudStartup configureCloudServices();

} // namespace velmora
