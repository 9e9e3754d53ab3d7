/*
 * Translates a stored style text into the flags and ids a QML page needs to pick its renderer. The
 * getters that depend on the style recompute the route from the text and cache nothing, so one
 * styleChanged() refreshes them together. A route has a single kind, so exactly one of the five
 * renderer flags is true for any text. The weave's content switch is separate: it follows the
 * defaults store, not the style.
 */
#include "VelmoraRelay/atmosphere/velmora_atmosphere_background_model.h"

#include "VelmoraRelay/atmosphere/flywheel_profile.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QCoreApplication>

namespace velmora {
namespace {

// Uses atmosphereStyle() and not selectableStyle(), so "polarVeil" and "flywheel" still reach
// their own renderers here although the settings read them as the custom aurora.
AtmosphereBackgroundRoute routeOf(const QString& text)
{
    // A text that names no style draws as the custom aurora, as every reader of the setting does.
    return backgroundRoute(atmosphereStyle(text).value_or(VelmoraAtmosphereStyle::customAurora));
}

} // namespace

VelmoraAtmosphereBackgroundModel::VelmoraAtmosphereBackgroundModel(QObject* parent)
    : QObject(parent)
{
    // Passing this as the context object ends the connection when the model is destroyed. The
    // getter reads the store afresh, so the signal needs to carry no value.
    connect(DefaultsStore::standard().get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == u"holographicWeaveShowsContent")
            emit holographicWeaveShowsContentChanged();
    });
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

bool VelmoraAtmosphereBackgroundModel::showsShaderLibrary() const
{
    return routeOf(m_style).kind == AtmosphereBackgroundRoute::Kind::shaderLibrary;
}

bool VelmoraAtmosphereBackgroundModel::showsAuroraBorealis() const
{
    return routeOf(m_style).kind == AtmosphereBackgroundRoute::Kind::auroraBorealis;
}

bool VelmoraAtmosphereBackgroundModel::showsFlywheel() const
{
    return routeOf(m_style).kind == AtmosphereBackgroundRoute::Kind::flywheel;
}

QVariant VelmoraAtmosphereBackgroundModel::flywheelReferenceTime()
{
    // Parsed once, so the application object must exist before the first call; without it the
    // argument list is empty and that result would be kept.
    static const QVariant time = [] {
        const auto seconds = velmora::flywheelReferenceTime(QCoreApplication::arguments());
        return seconds ? QVariant(*seconds) : QVariant();
    }();
    return time;
}

QString VelmoraAtmosphereBackgroundModel::shaderEffectID() const
{
    const auto route = routeOf(m_style);
    return route.kind == AtmosphereBackgroundRoute::Kind::shaderLibrary ? route.effectID : QString();
}

QUrl VelmoraAtmosphereBackgroundModel::shaderRendererSource()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ShaderViews/VelmoraShaderLibraryRendererView.qml"));
}

bool VelmoraAtmosphereBackgroundModel::showsHolographicWeave() const
{
    return routeOf(m_style).kind == AtmosphereBackgroundRoute::Kind::holographicWeave;
}

bool VelmoraAtmosphereBackgroundModel::holographicWeaveShowsContent() const
{
    return DefaultsStore::standard()->boolean(u"holographicWeaveShowsContent"_qs).value_or(false);
}

// For a route of another kind this still returns "customAurora", so it means something only while
// showsAurora() is true.
QString VelmoraAtmosphereBackgroundModel::auroraStyle() const { return rawValue(routeOf(m_style).auroraStyle); }

} // namespace velmora

#include "moc_velmora_atmosphere_background_model.cpp"
