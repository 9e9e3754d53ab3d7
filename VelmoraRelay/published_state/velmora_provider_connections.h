#pragma once

#include <QString>

#include <optional>

namespace velmora {

// How the coordinator's provider connections stand, as the views show them.
struct VelmoraProviderConnections {
    bool isConnected = false;
    bool isConnecting = false;
    QString connectionMessage;
    bool isGrokConnected = false;
    bool isGrokConnecting = false;
    QString grokMessage;
    bool isClaudeConnected = false;
    bool isClaudeConnecting = false;
    QString claudeMessage;
    // The Claude usage store's one-line status.
    std::optional<QString> claudeStatusText;

    friend bool operator==(const VelmoraProviderConnections&, const VelmoraProviderConnections&) = default;
};

} // namespace velmora
