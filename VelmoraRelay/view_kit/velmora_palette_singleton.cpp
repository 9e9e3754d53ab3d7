/*
 * Copies the palette's rose ring into a QVariantList, each colour wrapped in a QVariant, for the
 * QML property.
 */
#include "VelmoraRelay/view_kit/velmora_palette_singleton.h"

namespace velmora {

QVariantList VelmoraPaletteSingleton::roseRing() const
{
    QVariantList colors;
    for (const QColor& color : VelmoraPalette::roseRing())
        colors.append(QVariant::fromValue(color));
    return colors;
}

} // namespace velmora

#include "moc_velmora_palette_singleton.cpp"
