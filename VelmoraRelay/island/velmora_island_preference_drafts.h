#pragma once

// The last island edit that the bridge has not been seen to accept, one per relay scope, kept in
// a defaults store so the settings page can show it again after a restart and keep saying that it
// is not accepted yet. The value under "island-preferences.pending.<storage identifier>" is the
// record's compact JSON as bytes, nothing else.

#include "VelmoraRelay/model/velmora_island_preferences.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

class VelmoraIslandPreferenceDrafts {
public:
    // The settings page passes the user's standard defaults domain.
    explicit VelmoraIslandPreferenceDrafts(std::shared_ptr<DefaultsStore> defaults);

    static QString key(const QString& storageIdentifier);

    // Absent when there is none, when the stored value is not bytes or when it does not read as a
    // record; an unreadable draft stays stored as it is.
    std::optional<VelmoraIslandPreferences> pendingPreferences(const QString& storageIdentifier) const;
    // Replaces the scope's draft; a record that cannot be written leaves the earlier draft.
    void savePending(const VelmoraIslandPreferences& preferences, const QString& storageIdentifier);
    // Removing an absent draft is harmless.
    void clearPending(const QString& storageIdentifier);

    const std::shared_ptr<DefaultsStore>& defaults() const { return m_defaults; }

private:
    std::shared_ptr<DefaultsStore> m_defaults;
};

} // namespace velmora
