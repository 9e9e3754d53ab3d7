#include "VelmoraRelay/widgets/velmora_summary_lock_screen_surface.h"

#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

namespace velmora {

namespace velmora_summary_lock_screen {

namespace {

// Installed and read on the main thread only.
VelmoraVariantSurfaceLookup& installed()
{
    static VelmoraVariantSurfaceLookup lookup;
    return lookup;
}

} // namespace

void installSurfaceLookup(VelmoraVariantSurfaceLookup lookup) { installed() = std::move(lookup); }

std::optional<VelmoraSurfaceID> surface(VelmoraVariant variant)
{
    return installed() ? installed()(variant) : std::nullopt;
}

EdgeInsets margins() { return EdgeInsets(14, 16, 14, 16); }

} // namespace velmora_summary_lock_screen

VelmoraSummaryLockScreenModel::VelmoraSummaryLockScreenModel(QObject* parent) : QObject(parent) {}

void VelmoraSummaryLockScreenModel::setVariant(const QString& variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    const std::optional<VelmoraVariant> parsed = velmora_variant::fromRawValue(variant);
    m_surface = parsed ? velmora_summary_lock_screen::surface(*parsed) : std::nullopt;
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
