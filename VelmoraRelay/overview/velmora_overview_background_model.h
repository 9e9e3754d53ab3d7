#pragma once

// The backdrop behind the overview and the main window's pages: from back to front the canvas
// colour, the user's wallpaper when one is set, the atmosphere (as the whole backdrop, or as a
// translucent overlay on the wallpaper) and a darkening veil. The rules choose the layers; the
// model hands QML one flag, opacity and colour per layer.

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

enum class VelmoraOverviewBackgroundMode { wallpaper, wallpaperWithAtmosphere, atmosphere, plain };

struct VelmoraOverviewBackgroundLayers {
    VelmoraOverviewBackgroundMode mode = VelmoraOverviewBackgroundMode::plain;
    // The atmosphere's opacity over the wallpaper (1 when it is the whole backdrop, 0 when absent).
    double overlayOpacity = 0;
    bool showsWallpaper = false;
    // The atmosphere as the whole backdrop.
    bool showsAtmosphere = false;
    // The atmosphere over the wallpaper, at `overlayOpacity`.
    bool showsOverlay = false;
    bool showsVeil = false;
    bool operator==(const VelmoraOverviewBackgroundLayers&) const = default;

    // `holographic`: the chosen style is the holographic weave, which brings its own shading, so
    // no veil goes over it and it overlays a wallpaper at full strength. An overlay intensity that
    // is not finite gives 0.3; otherwise it is clamped to 0.1...1.
    static VelmoraOverviewBackgroundLayers resolve(bool hasWallpaper, bool atmosphereEnabled, bool overlayEnabled,
                                                   double overlayIntensity, bool holographic);
};

class VelmoraOverviewBackgroundModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs: the user's wallpaper (empty: none), the appearance and the overlay preferences.
    Q_PROPERTY(QUrl wallpaperSource READ wallpaperSource WRITE setWallpaperSource NOTIFY inputsChanged)
    Q_PROPERTY(bool atmosphereEnabled READ atmosphereEnabled WRITE setAtmosphereEnabled NOTIFY inputsChanged)
    Q_PROPERTY(QString atmosphereStyle READ atmosphereStyle WRITE setAtmosphereStyle NOTIFY inputsChanged)
    Q_PROPERTY(double veilIntensity READ veilIntensity WRITE setVeilIntensity NOTIFY inputsChanged)
    Q_PROPERTY(bool overlayEnabled READ overlayEnabled WRITE setOverlayEnabled NOTIFY inputsChanged)
    Q_PROPERTY(double overlayIntensity READ overlayIntensity WRITE setOverlayIntensity NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY inputsChanged)
    // Whether the backdrop is drawn at all; a backdrop not drawn holds no atmosphere.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY inputsChanged)

    Q_PROPERTY(QColor canvasColor READ canvasColor CONSTANT)
    Q_PROPERTY(bool showsWallpaper READ showsWallpaper NOTIFY layersChanged)
    Q_PROPERTY(bool showsAtmosphere READ showsAtmosphere NOTIFY layersChanged)
    Q_PROPERTY(bool showsOverlay READ showsOverlay NOTIFY layersChanged)
    Q_PROPERTY(double overlayOpacity READ overlayOpacity NOTIFY layersChanged)
    Q_PROPERTY(bool showsVeil READ showsVeil NOTIFY layersChanged)
    // Five maps {position, color}, top to bottom.
    Q_PROPERTY(QVariantList veilStops READ veilStops NOTIFY layersChanged)
    // The stops of the veil where it is drawn, none where it is not.
    Q_PROPERTY(QVariantList drawnVeilStops READ drawnVeilStops NOTIFY layersChanged)

public:
    explicit VelmoraOverviewBackgroundModel(QObject* parent = nullptr);

    QUrl wallpaperSource() const { return m_wallpaperSource; }
    void setWallpaperSource(const QUrl& source);
    bool atmosphereEnabled() const { return m_atmosphereEnabled; }
    void setAtmosphereEnabled(bool enabled);
    QString atmosphereStyle() const { return m_atmosphereStyle; }
    void setAtmosphereStyle(const QString& style);
    double veilIntensity() const { return m_veilIntensity; }
    void setVeilIntensity(double intensity);
    bool overlayEnabled() const { return m_overlayEnabled; }
    void setOverlayEnabled(bool enabled);
    double overlayIntensity() const { return m_overlayIntensity; }
    void setOverlayIntensity(double intensity);
    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceTransparency(bool reduce);

    QColor canvasColor() const;
    VelmoraOverviewBackgroundLayers layers() const { return m_layers; }
    bool showsWallpaper() const { return m_layers.showsWallpaper; }
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool showsAtmosphere() const { return m_shown && m_layers.showsAtmosphere; }
    bool showsOverlay() const { return m_shown && m_layers.showsOverlay; }
    double overlayOpacity() const { return m_layers.overlayOpacity; }
    bool showsVeil() const { return m_layers.showsVeil; }
    QVariantList veilStops() const { return m_veilStops; }
    QVariantList drawnVeilStops() const { return m_layers.showsVeil ? m_veilStops : QVariantList(); }

signals:
    void inputsChanged();
    void layersChanged();

private:
    template <typename T> void assign(T& field, const T& value);
    void recompute();

    QUrl m_wallpaperSource;
    bool m_atmosphereEnabled = true;
    QString m_atmosphereStyle = QStringLiteral("customAurora");
    double m_veilIntensity = 1.0;
    bool m_overlayEnabled = true;
    double m_overlayIntensity = 0.3;
    bool m_reduceTransparency = false;
    bool m_shown = true;
    VelmoraOverviewBackgroundLayers m_layers;
    QVariantList m_veilStops;
};

} // namespace velmora
