#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QString>

#include <optional>

namespace velmora {

// What the hook installers read from their surroundings when they build a command, a URL, a
// marker or a name: the QA configuration, the listener ports and the folder of the credential
// files. `current()` reads everything at the moment of the call; tests build their own.
struct AgentHookEnvironment {
    std::optional<VelmoraQAConfiguration> qa;
    // The agent listener (every integration but Claude): the QA hook port, else 4512.
    quint16 agentHookPort = 4512;
    // The Claude listener: 45194 under a QA configuration that allows provider setup, else 4511.
    quint16 claudeHookPort = 4511;
    // Where the Claude status line posts its usage readings: always 4511.
    quint16 claudeUsagePort = 4511;
    // The owner-only folder that holds one bearer-credential file per integration.
    QString credentialDirectory;

    // The loaded QA configuration (absent outside QA) and the application's own data folder.
    static AgentHookEnvironment current();
    // The ports a given QA configuration implies, with the application's credential folder.
    static AgentHookEnvironment forConfiguration(const std::optional<VelmoraQAConfiguration>& qa);

    // "velmora", or "velmora-" + namespace under a QA configuration that allows provider setup.
    QString hookNamespace() const;
    // The credential file of an integration: <credentialDirectory>/<identifier>.header.
    QString credentialPath(AgentActivityIntegration integration) const;
};

} // namespace velmora
