#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

// One hook installation that the system made, or is about to make or undo, in an agent tool's
// configuration: which tool, the granted folder (or file) as bookmark data, how the configuration
// is edited, the version of the hook entries it owns, the defaults key of its bearer token and
// where it stands in its lifecycle. Only `bookmark` and `disposition` change after creation.
struct AgentActivityInstallation {
    enum class Disposition {
        // Hooks written and token valid; the first active entry of a tool is the one in use.
        active,
        // Entry and token recorded, configuration not written yet (a setup in progress).
        prepared,
        // Token revoked; the hook entries must still be removed from (or rewritten in) the file.
        cleanupPending,
    };

    // The only version of owned hook entries there is.
    static constexpr std::int64_t kOwnedEntryFormatVersion = 1;
    // Prefix of every token reference.
    static constexpr char kTokenReferencePrefix[] = "agentActivity.token.";

    // Canonical upper-case UUID text, unique in the ledger.
    QString id;
    AgentActivityIntegration integration = AgentActivityIntegration::claude;
    QByteArray bookmark;
    AgentActivityConfigurationKind configurationKind = AgentActivityConfigurationKind::claude;
    std::int64_t ownedEntryFormatVersion = kOwnedEntryFormatVersion;
    QString tokenReference;
    Disposition disposition = Disposition::prepared;
    // The configuration file did not exist before this installation (or the one it replaced)
    // wrote it: only then may removing its hooks delete a file that holds nothing else. A user's
    // file, even an empty "{}", keeps existing.
    bool createdConfigurationFile = false;

    // "agentActivity.token." followed by the id.
    static QString tokenReferenceFor(const QString& id);

    // A new entry of the integration (its own configuration kind, version 1) with a fresh id.
    static AgentActivityInstallation make(AgentActivityIntegration integration, QByteArray bookmark,
                                          Disposition disposition);

    // {"id", "integration", "bookmark" (standard Base64), "configurationKind",
    //  "ownedEntryFormatVersion", "tokenReference", "disposition"}, all required, and
    //  "createdConfigurationFile", written when true (absent: false, as in older ledgers).
    static AgentActivityInstallation fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const AgentActivityInstallation&, const AgentActivityInstallation&) = default;
};

QString rawValue(AgentActivityInstallation::Disposition disposition);
std::optional<AgentActivityInstallation::Disposition> fromRawValue(
    std::type_identity<AgentActivityInstallation::Disposition>, QStringView text);

} // namespace velmora
