#pragma once

// Which catalog surfaces the widget catalog page previews, one preview per widget size, and the
// counts line under its heading.

#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QString>

namespace velmora {

// One widget-size preview of a surface.
struct VelmoraHomeWidgetCatalogEntry {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::small;

    // The surface's raw identifier, a hyphen and the size's case name: "weekly-usage-extraLarge".
    QString identifier() const;

    bool operator==(const VelmoraHomeWidgetCatalogEntry&) const = default;
};

namespace velmora_home_widget_catalog {

// The descriptors, in the order given, that have a legacy variant and are supported as a home
// screen widget.
QList<VelmoraSurfaceDescriptor> catalogDescriptors(const QList<VelmoraSurfaceDescriptor>& descriptors);
// The same over the catalog.
QList<VelmoraSurfaceDescriptor> catalogDescriptors();

// Four entries per listed descriptor, small to extra large, whatever widget sizes it declares.
QList<VelmoraHomeWidgetCatalogEntry> catalogEntries(const QList<VelmoraSurfaceDescriptor>& listed);
QList<VelmoraHomeWidgetCatalogEntry> catalogEntries();

// "%@ surfaces · %@ widget sizes + Wide · %@ previews" in the chosen language, with n listed
// surfaces, 4 widget sizes and 5n previews (four sizes and the Wide form each), in plain digits.
QString countsLine(qsizetype listedSurfaces);
QString countsLine();

} // namespace velmora_home_widget_catalog

} // namespace velmora
