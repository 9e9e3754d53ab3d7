/*
 * Answers which view draws a surface by calling the functions handed over at construction, with an
 * empty result for a place that has none.
 */
#include "VelmoraRelay/widgets/velmora_surface_views.h"

namespace velmora {

namespace {

// Calling an empty std::function throws, so the table is tested first and an absent one yields an
// empty URL.
QUrl look(const VelmoraSurfaceViewTable& table, VelmoraSurfaceID surface) { return table ? table(surface) : QUrl(); }

} // namespace

VelmoraSurfaceViews::VelmoraSurfaceViews(Tables tables, QObject* parent) : QObject(parent), m_tables(std::move(tables)) {}

QUrl VelmoraSurfaceViews::inAppView(VelmoraSurfaceID surface) const { return look(m_tables.inApp, surface); }
QUrl VelmoraSurfaceViews::widgetView(VelmoraSurfaceID surface) const { return look(m_tables.widget, surface); }
QUrl VelmoraSurfaceViews::resetSampleView(VelmoraSurfaceID surface) const { return look(m_tables.resetSample, surface); }
QUrl VelmoraSurfaceViews::islandView(VelmoraSurfaceID surface) const { return look(m_tables.island, surface); }

std::optional<VelmoraSurfaceID> VelmoraSurfaceViews::variantSurface(VelmoraVariant variant) const
{
    // The same test as in look, with no surface as the answer.
    return m_tables.variantSurface ? m_tables.variantSurface(variant) : std::nullopt;
}

} // namespace velmora

#include "moc_velmora_surface_views.cpp"
