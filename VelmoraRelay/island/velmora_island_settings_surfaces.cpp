/*
 * Turns the surface catalog and the complication list into picker options, and surface picker
 * indexes back into surface identifiers. Both surface lists come from one filter over the catalog.
 * The option functions take such a list as an argument, so titles and indexes agree when they are
 * given the same list.
 */
#include "VelmoraRelay/island/velmora_island_settings_surfaces.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <algorithm>

namespace velmora::velmora_island_settings {

namespace {

QList<VelmoraSurfaceDescriptor> surfacesFor(VelmoraSurfaceDestination destination)
{
    QList<VelmoraSurfaceDescriptor> kept;
    for (const VelmoraSurfaceDescriptor& entry : velmora_surface_catalog::catalog()) {
        // Requiring a legacy variant here means liveActivityVariant finds one in whichever entry
        // it matches.
        if (entry.legacyVariant && entry.declaration(destination).state == VelmoraSurfaceDestinationState::supported)
            kept.append(entry);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.catalogOrder < b.catalogOrder; });
    return kept;
}

} // namespace

QList<VelmoraSurfaceDescriptor> expandedSurfaces()
{
    return surfacesFor(VelmoraSurfaceDestination::dynamicIsland);
}

QList<VelmoraSurfaceDescriptor> liveActivitySurfaces()
{
    return surfacesFor(VelmoraSurfaceDestination::lockScreenLiveActivity);
}

VelmoraVariant liveActivityVariant(const VelmoraIslandPreferences& preferences, VelmoraVariant fallback)
{
    if (!preferences.liveActivity)
        return fallback;
    for (const VelmoraSurfaceDescriptor& entry : liveActivitySurfaces()) {
        if (entry.id == *preferences.liveActivity)
            return entry.legacyVariant.value_or(fallback);
    }
    return fallback;
}

QStringList surfaceOptionTitles(const QList<VelmoraSurfaceDescriptor>& surfaces)
{
    QStringList titles{localizedText(u"Automatic")};
    for (const VelmoraSurfaceDescriptor& entry : surfaces)
        titles.append(entry.displayName);
    return titles;
}

int surfaceOptionIndex(const QList<VelmoraSurfaceDescriptor>& surfaces, const std::optional<VelmoraSurfaceID>& chosen)
{
    if (!chosen)
        return 0;
    // Option 0 is Automatic, so the entry at position 2 is option 3, and surfaceOption turns 3
    // back into position 2.
    for (qsizetype i = 0; i < surfaces.size(); ++i) {
        if (surfaces[i].id == *chosen)
            return int(i) + 1;
    }
    return 0;
}

std::optional<VelmoraSurfaceID> surfaceOption(const QList<VelmoraSurfaceDescriptor>& surfaces, int index)
{
    // With 3 surfaces, 1 to 3 name an entry; -1, 0 and 4 give none.
    if (index < 1 || index > surfaces.size())
        return std::nullopt;
    return surfaces[index - 1].id;
}

QStringList complicationTitles()
{
    QStringList titles;
    for (const auto complication : VelmoraIslandPreferences::allComplications())
        titles.append(VelmoraIslandPreferences::title(complication));
    return titles;
}

int complicationIndex(VelmoraIslandPreferences::Complication complication)
{
    // Walks the same list as complicationTitles, so index and title match; a value missing from
    // the list gives -1.
    return int(VelmoraIslandPreferences::allComplications().indexOf(complication));
}

} // namespace velmora::velmora_island_settings
