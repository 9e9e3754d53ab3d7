#pragma once

// The one list of every surface the system can show, in catalog order, and its lookups.

#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QStringView>

#include <memory>
#include <optional>

namespace velmora::velmora_surface_catalog {

// The eighteen descriptors in catalog order. Built on first use, safely when several threads ask at
// once; their texts are in the application language chosen then. The list is built again, with the
// new language's texts, the first time it is asked for after the language was changed; a list
// handed out earlier keeps its texts.
QList<VelmoraSurfaceDescriptor> catalog();

// The same list shared, for callers that look up many surfaces in one pass; the lookups below on
// it return pointers into it (null for none) and copy nothing.
std::shared_ptr<const QList<VelmoraSurfaceDescriptor>> sharedCatalog();
const VelmoraSurfaceDescriptor* find(const QList<VelmoraSurfaceDescriptor>& catalog, VelmoraSurfaceID id);
const VelmoraSurfaceDescriptor* findForPersistedID(const QList<VelmoraSurfaceDescriptor>& catalog, QStringView stored);

// The entry of an identifier; the legacy identifiers chatTimes and sevenDayAllowance give the
// Recent Tasks and Weekly Budget entries.
std::optional<VelmoraSurfaceDescriptor> descriptor(VelmoraSurfaceID id);
// The entry that replaced an older widget variant (chatTimes and dailyBudgetV2 included).
std::optional<VelmoraSurfaceDescriptor> descriptor(VelmoraVariant legacyVariant);
// The entry whose raw identifier or one of whose migration aliases is exactly the stored text.
std::optional<VelmoraSurfaceDescriptor> descriptorForPersistedID(QStringView stored);

// The provider-scope treatment a surface's tile gets in the overview, by its category: activity
// shows every provider together, capacity the selected provider's, reset Codex's only. An
// identifier without a catalog entry counts as aggregate.
VelmoraSurfaceProviderScope providerScope(VelmoraSurfaceID id);
// The surfaces that draw their own unavailable state: the six whose destinations follow the reset
// pattern (reset signal, credits, credit expiry, race to reset, work value, reset guidance).
bool presentsUnavailabilityInline(VelmoraSurfaceID id);

} // namespace velmora::velmora_surface_catalog
