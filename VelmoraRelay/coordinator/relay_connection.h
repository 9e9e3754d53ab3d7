#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

// The identifier of the Codex app-server connection whose callbacks are accepted.
struct ResetCreditsConnectionGate {
    std::optional<QUuid> currentID;
    bool accepts(const QUuid& id) const { return currentID && *currentID == id; }
};

// The bridge address and credential of the relay connection the account session verified.
struct RelayConnection {
    QString bridgeURL;
    QString credential;
    bool operator==(const RelayConnection&) const = default;
};

} // namespace velmora
