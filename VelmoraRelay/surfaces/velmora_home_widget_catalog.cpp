/*
 * Turns the surface catalog into the contents of a preview page. Descriptors are filtered first,
 * the filtered list is then expanded into one entry per surface and size, and its length alone
 * feeds the counts line. The overloads without arguments run the same steps over the current
 * catalog on each call, so their result follows a change of language.
 */
#include "VelmoraRelay/surfaces/velmora_home_widget_catalog.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

namespace velmora {

QString VelmoraHomeWidgetCatalogEntry::identifier() const
{
    return rawValue(surfaceID) + QLatin1Char('-') + rawValue(size);
}

namespace velmora_home_widget_catalog {

QList<VelmoraSurfaceDescriptor> catalogDescriptors(const QList<VelmoraSurfaceDescriptor>& descriptors)
{
    QList<VelmoraSurfaceDescriptor> listed;
    for (const auto& descriptor : descriptors) {
        if (descriptor.legacyVariant
            && descriptor.declaration(VelmoraSurfaceDestination::homeScreenWidget).state
                   == VelmoraSurfaceDestinationState::supported)
            listed.push_back(descriptor);
    }
    return listed;
}

QList<VelmoraSurfaceDescriptor> catalogDescriptors()
{
    return catalogDescriptors(velmora_surface_catalog::catalog());
}

QList<VelmoraHomeWidgetCatalogEntry> catalogEntries(const QList<VelmoraSurfaceDescriptor>& listed)
{
    QList<VelmoraHomeWidgetCatalogEntry> entries;
    entries.reserve(listed.size() * 4);
    for (const auto& descriptor : listed) {
        for (VelmoraHomeWidgetSize size : velmora_home_widget_size::allCases())
            entries.push_back({descriptor.id, size});
    }
    return entries;
}

QList<VelmoraHomeWidgetCatalogEntry> catalogEntries() { return catalogEntries(catalogDescriptors()); }

QString countsLine(qsizetype listedSurfaces)
{
    // Whole numbers as plain digits, never grouped, whatever the language.
    const auto digits = [](qsizetype n) { return QString::number(n); };
    // The 4 and 5 are written out, not taken from allCases(), so they must change together with
    // the set of sizes. 18 listed surfaces give 18, 4 and 90.
    return localizedFormat(u"%@ surfaces · %@ widget sizes + Wide · %@ previews",
                           {digits(listedSurfaces), digits(4), digits(listedSurfaces * 5)});
}

QString countsLine() { return countsLine(catalogDescriptors().size()); }

} // namespace velmora_home_widget_catalog

} // namespace velmora
