#pragma once

// The one way a provider's usage is read: the access grant is checked against the provider,
// Antigravity goes to its local language server, CodeBuddy to its client, and Cursor, GLM and
// OpenCode read the credential of the granted file or folder, send the usage request and map the
// answer. Nothing is kept between calls.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/provider_usage/additional_usage_credential_reader.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"
#include "VelmoraRelay/provider_usage/additional_usage_transport.h"
#include "VelmoraRelay/provider_usage/antigravity_local_server.h"

#include <qcoro/qcorofwd.h>

namespace velmora {

class Clock;
class CodeBuddyUsageClient;

namespace additional_usage_fetch {

struct Options {
    // Settings of the usage requests (TLS, scheduler, clock, cancellation); they also reach the
    // Antigravity search and the CodeBuddy reading's cancellation.
    additional_usage_transport::Options transport;
    AdditionalUsageServiceBases bases;
    // The search settings of the language server (its transport and clock come from above).
    antigravity_local_server::Options antigravity;
    // Null means the application's client.
    CodeBuddyUsageClient* codeBuddy = nullptr;
    // Null means the system clock.
    const Clock* clock = nullptr;
};

// One reading of the provider's usage. A source that does not belong to the provider, a missing
// or stale bookmark is needsSetup before anything is read; then credential failures, then the
// transport's, then the mapping's. A cancellation ends the call with a cancelled failure.
QCoro::Task<Expected<AdditionalUsageReading, AdditionalUsageFailure>>
fetch(AdditionalUsageProvider provider, AdditionalUsageAccess access, Options options = {});

} // namespace additional_usage_fetch

} // namespace velmora
