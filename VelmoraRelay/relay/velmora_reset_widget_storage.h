#pragma once

// The last reset signal and reset credits shown for each relay binding, kept in the app-group
// defaults suite so that the coordinator and the home widgets can show them again after a restart.
// Every read and write is bound to the relay scope the authority holds with a valid proof: nothing
// is read or written without one, a snapshot is read back only under a scope with the same storage
// identifier, and an operation during which the scope changes has no effect.

#include "VelmoraRelay/relay/velmora_relay_authority.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

namespace VelmoraResetWidgetStorage {

// JSON: {"signal": ..., "credits": ...}, both required; other keys ignored.
struct Snapshot {
    CodexResetSignalSnapshot signal;
    CodexResetCreditsSnapshot credits;

    bool operator==(const Snapshot&) const = default;
    static Snapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// "velmora-reset-widget-snapshot-v2." (after "qa.<namespace>." under a QA configuration), fixed at
// first use for the life of the process.
const QString& keyPrefix();
// The prefix followed by the scope's storage identifier.
QString key(const VelmoraRelayScope& scope);

// The snapshot stored for the authority's current scope; none on any failure. Without `defaults`
// the app-group suite is used.
std::optional<Snapshot> load(const VelmoraRelayAuthority& authority, std::shared_ptr<DefaultsStore> defaults = nullptr);
// Stores the snapshot for the current scope (only while it equals `expected`, when given); any
// failure leaves the stored value as it was.
void store(const Snapshot& snapshot, const VelmoraRelayAuthority& authority,
           const std::optional<VelmoraRelayScope>& expected = std::nullopt, std::shared_ptr<DefaultsStore> defaults = nullptr);

// The relay lifecycle's scope clean-up: removes the ending scope's snapshot from the suite.
std::function<Expected<void>(const VelmoraRelayScope&)> scopeCleanup(std::shared_ptr<DefaultsStore> defaults = nullptr);

} // namespace VelmoraResetWidgetStorage

} // namespace velmora
