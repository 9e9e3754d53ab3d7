#pragma once

// The surfaces the island settings offer: those the expanded island and the lock-screen Live
// Activity can show, and the variant each preview then draws.

#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QStringList>

namespace velmora::velmora_island_settings {

// Catalog entries whose declaration for the destination is supported and that have a legacy
// variant, by catalog order (entries of equal order keep the catalog's order). Made afresh on
// every call.
QList<VelmoraSurfaceDescriptor> expandedSurfaces();
QList<VelmoraSurfaceDescriptor> liveActivitySurfaces();

// The variant of the Live Activity preview: the legacy variant of the entry of
// `liveActivitySurfaces` whose identifier is the chosen one (no alias is resolved), else the fallback.
VelmoraVariant liveActivityVariant(const VelmoraIslandPreferences& preferences, VelmoraVariant fallback);

// A surface picker's options: "Automatic" (no surface) first, then each entry's display name.
QStringList surfaceOptionTitles(const QList<VelmoraSurfaceDescriptor>& surfaces);
// The option of a chosen surface (0, "Automatic", when none or not offered).
int surfaceOptionIndex(const QList<VelmoraSurfaceDescriptor>& surfaces, const std::optional<VelmoraSurfaceID>& chosen);
// The surface of an option; none for "Automatic" or an index outside the list.
std::optional<VelmoraSurfaceID> surfaceOption(const QList<VelmoraSurfaceDescriptor>& surfaces, int index);

// The complication pickers' options, in their declared order, by their titles.
QStringList complicationTitles();
int complicationIndex(VelmoraIslandPreferences::Complication complication);

} // namespace velmora::velmora_island_settings
