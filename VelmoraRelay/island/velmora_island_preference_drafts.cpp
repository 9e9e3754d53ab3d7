/*
 * Keeps one preference record per storage identifier in a shared defaults store. Reading, saving
 * and clearing build their key with the same function, so a draft saved under an identifier is the
 * one later read or removed.
 */
#include "VelmoraRelay/island/velmora_island_preference_drafts.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"

namespace velmora {

VelmoraIslandPreferenceDrafts::VelmoraIslandPreferenceDrafts(std::shared_ptr<DefaultsStore> defaults)
    : m_defaults(std::move(defaults))
{
}

QString VelmoraIslandPreferenceDrafts::key(const QString& storageIdentifier)
{
    return QStringLiteral("island-preferences.pending.") + storageIdentifier;
}

std::optional<VelmoraIslandPreferences> VelmoraIslandPreferenceDrafts::pendingPreferences(const QString& storageIdentifier) const
{
    // Without a store, reading yields no draft, and saving and clearing do nothing.
    if (!m_defaults)
        return std::nullopt;
    const std::optional<QByteArray> bytes = m_defaults->data(key(storageIdentifier));
    if (!bytes)
        return std::nullopt;
    auto decoded = json::decodeJson<VelmoraIslandPreferences>(*bytes);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void VelmoraIslandPreferenceDrafts::savePending(const VelmoraIslandPreferences& preferences, const QString& storageIdentifier)
{
    if (!m_defaults)
        return;
    // Encoding comes before the write, so a failed encode returns with the stored bytes still in
    // place.
    const auto bytes = json::encodeJson(preferences);
    if (!bytes)
        return;
    (void)m_defaults->set(key(storageIdentifier), *bytes);
}

void VelmoraIslandPreferenceDrafts::clearPending(const QString& storageIdentifier)
{
    if (m_defaults)
        (void)m_defaults->remove(key(storageIdentifier));
}

} // namespace velmora
