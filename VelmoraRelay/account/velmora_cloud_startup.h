#pragma once

// The application's start-up step of the cloud services with this build's own settings: the
// cloud project and web API key of the account client's configuration, never a file the user can
// write.

#include "VelmoraRelay/account/velmora_firebase_configuration.h"

#include "VelmoraRelay/relay/velmora_cloud_app.h"

namespace velmora {

// The configuration's project and key with the document store's public REST endpoint.
VelmoraCloudOptions cloudOptions(const VelmoraFirebaseConfiguration& configuration);

// configureCloudServices with the built-in configuration, the process's QA configuration and
// environment, the standard defaults and the shared registry. Main thread, once at start-up.
VelmoraCloudStartup configureCloudServices();

} // namespace velmora
