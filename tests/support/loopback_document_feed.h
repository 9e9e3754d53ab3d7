#pragma once

// The REST polling feed of a cloud app whose document store is a loopback server: it trusts the
// loopback test CA and times its reads on the given scheduler. Header only: the tests that use it
// link the relay library.

#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_document_poll_feed.h"

#include "support/loopback_https_server.h"

#include <memory>

namespace velmora::testing {

inline std::shared_ptr<VelmoraDocumentPollFeed> loopbackPollFeed(const std::shared_ptr<VelmoraCloudApp>& app,
                                                                 Scheduler& scheduler,
                                                                 VelmoraDocumentPollSettings settings = {})
{
    VelmoraDocumentPollFeed::Configuration c;
    c.endpoint = app->options().documentStoreEndpoint;
    c.projectID = app->options().projectID;
    c.token = [app] { return app->identity()->idToken(); };
    c.tls = LoopbackHttpsServer::clientConfiguration();
    c.scheduler = &scheduler;
    c.settings = settings;
    return std::make_shared<VelmoraDocumentPollFeed>(std::move(c));
}

} // namespace velmora::testing
