/*
 * Turns the wallpaper, atmosphere and overlay settings into the set of backdrop layers and the
 * colour stops of the veil. Setters store a changed input, announce it and, except for the shown
 * flag, call recompute(), which asks resolve() for the layers and rebuilds the stops. The layer
 * signal follows only when that result differs, so QML is not told to redraw for an input without
 * effect.
 */
#include "VelmoraRelay/overview/velmora_overview_background_model.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/atmosphere/velmora_veil_preferences.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

VelmoraOverviewBackgroundLayers VelmoraOverviewBackgroundLayers::resolve(bool hasWallpaper, bool atmosphereEnabled,
                                                                         bool overlayEnabled, double overlayIntensity,
                                                                         bool holographic)
{
    VelmoraOverviewBackgroundLayers layers;
    // Without a wallpaper the overlay switch and intensity play no part: the atmosphere is the
    // whole backdrop or nothing is drawn over the canvas.
    if (!hasWallpaper) {
        layers.mode = atmosphereEnabled ? VelmoraOverviewBackgroundMode::atmosphere : VelmoraOverviewBackgroundMode::plain;
        layers.overlayOpacity = atmosphereEnabled ? 1 : 0;
        layers.showsAtmosphere = atmosphereEnabled;
        layers.showsVeil = atmosphereEnabled && !holographic;
        return layers;
    }
    layers.showsWallpaper = true;
    // Either switch being off leaves the wallpaper alone. The veil then shows even for the
    // holographic style, as no weave is drawn to bring its own shading, and the overlay opacity
    // keeps its default 0.
    if (!atmosphereEnabled || !overlayEnabled) {
        layers.mode = VelmoraOverviewBackgroundMode::wallpaper;
        layers.showsVeil = true;
        return layers;
    }
    layers.mode = VelmoraOverviewBackgroundMode::wallpaperWithAtmosphere;
    layers.showsOverlay = true;
    if (holographic) {
        layers.overlayOpacity = 1;
    } else {
        // 0.05 becomes 0.1 and 3 becomes 1. The finite check comes first because clamp would pass
        // a value that is not a number straight through.
        layers.overlayOpacity = std::isfinite(overlayIntensity) ? std::clamp(overlayIntensity, 0.1, 1.0) : 0.3;
        layers.showsVeil = true;
    }
    return layers;
}

VelmoraOverviewBackgroundModel::VelmoraOverviewBackgroundModel(QObject* parent)
    : QObject(parent)
{
    // Without this, the layers would stay at their plain defaults, with no veil stops, until the
    // first input changed.
    recompute();
}

QColor VelmoraOverviewBackgroundModel::canvasColor() const { return VelmoraPalette::canvas(); }

template <typename T> void VelmoraOverviewBackgroundModel::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    // Sent before the recompute, so a handler of this signal that reads a layer property still
    // sees the previous result; layersChanged announces the new one.
    emit inputsChanged();
    recompute();
}

void VelmoraOverviewBackgroundModel::setWallpaperSource(const QUrl& source) { assign(m_wallpaperSource, source); }
void VelmoraOverviewBackgroundModel::setAtmosphereEnabled(bool enabled) { assign(m_atmosphereEnabled, enabled); }
void VelmoraOverviewBackgroundModel::setAtmosphereStyle(const QString& style) { assign(m_atmosphereStyle, style); }
void VelmoraOverviewBackgroundModel::setOverlayEnabled(bool enabled) { assign(m_overlayEnabled, enabled); }
void VelmoraOverviewBackgroundModel::setReduceTransparency(bool reduce) { assign(m_reduceTransparency, reduce); }

void VelmoraOverviewBackgroundModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit inputsChanged();
    // The flag is applied in the getters and is not part of the stored layers. recompute() would
    // find nothing changed and stay silent, so the signal is sent directly.
    emit layersChanged();
}

// Numbers compare bit for bit here, so that a stored value that is not a number is taken once.
void VelmoraOverviewBackgroundModel::setVeilIntensity(double intensity)
{
    // With ==, a value that is not a number never equals itself, so setting it again would signal
    // each time.
    if (std::memcmp(&m_veilIntensity, &intensity, sizeof intensity) == 0)
        return;
    m_veilIntensity = intensity;
    emit inputsChanged();
    recompute();
}

void VelmoraOverviewBackgroundModel::setOverlayIntensity(double intensity)
{
    if (std::memcmp(&m_overlayIntensity, &intensity, sizeof intensity) == 0)
        return;
    m_overlayIntensity = intensity;
    emit inputsChanged();
    recompute();
}

void VelmoraOverviewBackgroundModel::recompute()
{
    const bool holographic =
        selectableStyle(std::optional<QString>(m_atmosphereStyle)) == VelmoraAtmosphereStyle::holographicWeave;
    const VelmoraOverviewBackgroundLayers layers = VelmoraOverviewBackgroundLayers::resolve(
        !m_wallpaperSource.isEmpty(), m_atmosphereEnabled, m_overlayEnabled, m_overlayIntensity, holographic);
    // Read back from the mode, which resolve() sets to one of these two exactly when a wallpaper
    // is present.
    const bool hasWallpaper = layers.mode == VelmoraOverviewBackgroundMode::wallpaper
        || layers.mode == VelmoraOverviewBackgroundMode::wallpaperWithAtmosphere;
    QVariantList stops;
    // Stops are built even when the veil is hidden; drawnVeilStops() leaves them out in that case.
    for (const VelmoraVeilPreferences::Stop& stop :
         VelmoraVeilPreferences::stops(hasWallpaper, m_reduceTransparency, m_veilIntensity)) {
        QColor color = stop.usesCanvas ? VelmoraPalette::canvas() : QColor(Qt::black);
        color.setAlphaF(float(stop.opacity));
        stops.append(QVariantMap{{QStringLiteral("position"), stop.location}, {QStringLiteral("color"), color}});
    }
    // Different inputs can give the same result: overlay intensities 0.02 and 0.05 both clamp to
    // 0.1, so moving between them sends no layer signal.
    if (layers == m_layers && stops == m_veilStops)
        return;
    // Both fields are replaced before the signal, so handlers never see new layers with old stops.
    m_layers = layers;
    m_veilStops = std::move(stops);
    emit layersChanged();
}

} // namespace velmora

#include "moc_velmora_overview_background_model.cpp"
