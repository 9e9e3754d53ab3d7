#pragma once

// The stored list of relay operations still waiting for an account ("velmora.pendingRelayOperations.v1"
// in the user's defaults): a compact JSON array of {accountID, source?, requestID, target?}. Nothing
// here adds entries; deleting an account removes that account's entries.

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class DefaultsStore;

struct PendingRelayOperation {
    QString accountID;
    std::optional<QString> source;
    QString requestID;
    std::optional<QString> target;
    bool operator==(const PendingRelayOperation&) const = default;
};

namespace velmora_pending_relay_operations {

inline constexpr const char* kDefaultsKey = "velmora.pendingRelayOperations.v1";

// Empty text is an empty list; text that is not a JSON array of such records (a record without
// `accountID` or `requestID`, a value of the wrong type) is a failure. Other keys are ignored.
std::optional<QList<PendingRelayOperation>> decode(const QString& stored);
// Compact JSON; absent optionals are left out.
QString encode(const QList<PendingRelayOperation>& operations);

// Removes the account's entries from the stored list, keeping the others in their order, and
// stores the rest (also when nothing was removed, so an empty value becomes "[]"). False, with the
// stored text untouched, when the stored list cannot be read or the rest cannot be stored.
bool removeAccount(DefaultsStore& defaults, const QString& accountID);

} // namespace velmora_pending_relay_operations

} // namespace velmora
