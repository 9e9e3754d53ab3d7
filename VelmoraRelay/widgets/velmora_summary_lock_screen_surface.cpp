/*
 * Resolves a variant string to the surface drawn on the lock screen. Both setters end in
 * readSurface, which stores the result that hasSurface and surfaceID report.
 */
#include "VelmoraRelay/widgets/velmora_summary_lock_screen_surface.h"

#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

namespace velmora {

namespace velmora_summary_lock_screen {

EdgeInsets margins() { return EdgeInsets(14, 16, 14, 16); }

} // namespace velmora_summary_lock_screen

VelmoraSummaryLockScreenModel::VelmoraSummaryLockScreenModel(QObject* parent) : QObject(parent) {}

void VelmoraSummaryLockScreenModel::setVariant(const QString& variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    readSurface();
}

VelmoraSurfaceViews* VelmoraSummaryLockScreenModel::surfaceViews() const { return m_views; }

void VelmoraSummaryLockScreenModel::setSurfaceViews(VelmoraSurfaceViews* views)
{
    if (views == m_views)
        return;
    m_views = views;
    readSurface();
}

void VelmoraSummaryLockScreenModel::readSurface()
{
    const std::optional<VelmoraVariant> parsed = velmora_variant::fromRawValue(m_variant);
    // Without a parsed variant or a table there is no surface, so the two may be set in either
    // order and the second one completes the lookup.
    m_surface = parsed && m_views ? m_views->variantSurface(*parsed) : std::nullopt;
    // Emitted even when the surface stays the same, because variant and surfaceViews notify
    // through this signal too.
    emit changed();
}

int VelmoraSummaryLockScreenModel::surfaceID() const
{
    return m_surface ? int(velmora_surface_id::allCases().indexOf(*m_surface)) : -1;
}

int VelmoraSummaryLockScreenModel::family() const
{
    return int(velmora_home_widget_size::allCases().indexOf(VelmoraHomeWidgetSize::medium));
}

} // namespace velmora

#include "moc_velmora_summary_lock_screen_surface.cpp"
