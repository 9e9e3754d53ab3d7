#include "VelmoraRelay/atmosphere/velmora_atmosphere_background_model.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"

namespace velmora {
namespace {

AtmosphereBackgroundRoute routeOf(const QString& text)
{
    // A text that names no style draws as the custom aurora, as every reader of the setting does.
    return backgroundRoute(atmosphereStyle(text).value_or(VelmoraAtmosphereStyle::customAurora));
}

} // namespace

VelmoraAtmosphereBackgroundModel::VelmoraAtmosphereBackgroundModel(QObject* parent)
    : QObject(parent)
{
}

void VelmoraAtmosphereBackgroundModel::setStyle(const QString& style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit styleChanged();
}

bool VelmoraAtmosphereBackgroundModel::showsAurora() const
{
    return routeOf(m_style).kind == AtmosphereBackgroundRoute::Kind::aurora;
}

QString VelmoraAtmosphereBackgroundModel::auroraStyle() const { return rawValue(routeOf(m_style).auroraStyle); }

} // namespace velmora
