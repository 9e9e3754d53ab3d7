#pragma once

#include "VelmoraRelay/atmosphere/appearance_settings_host.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

enum class VelmoraAtmosphereStyle;

// The appearance block of the settings page: the "Show background" switch and the veil, which
// customisation panel goes with the style chosen in the theme picker (the custom aurora editor for
// the custom aurora, the shader effect's panel for a shader style, none otherwise), and the
// daylight-aware allowance switch; the picker has a model of its own over the same host. It owns
// nothing: every value is read from the host's stored settings (`settings`, the main window's
// view) and every change is written there at once. The block always shows the selectable style of
// the stored text, never the raw text, and a stored text it cannot read is left as it is until the
// user picks a style. Main thread only.
class VelmoraAtmosphereSettingsControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool showsBehavior READ showsBehavior WRITE setShowsBehavior NOTIFY flagsChanged)
    Q_PROPERTY(bool showsVisibilityControls READ showsVisibilityControls WRITE setShowsVisibilityControls NOTIFY
                   flagsChanged)

    Q_PROPERTY(bool atmosphereEnabled READ atmosphereEnabled NOTIFY changed)
    Q_PROPERTY(QString showBackgroundLabel READ showBackgroundLabel NOTIFY changed)
    Q_PROPERTY(QString veilLabel READ veilLabel NOTIFY changed)
    // The stored veil clamped to 0...1 (not finite: 1) and as a whole percentage in the user's
    // locale.
    Q_PROPERTY(double veilValue READ veilValue NOTIFY changed)
    Q_PROPERTY(QString veilText READ veilText NOTIFY changed)
    // False exactly while the holographic weave is the style and the background is shown.
    Q_PROPERTY(bool veilEnabled READ veilEnabled NOTIFY changed)

    // The shown style's raw value.
    Q_PROPERTY(QString selectedStyle READ selectedStyle NOTIFY changed)
    Q_PROPERTY(bool showsCustomAuroraEditor READ showsCustomAuroraEditor NOTIFY changed)
    // The customise-background panel while the shown style is a shader effect, and that effect.
    Q_PROPERTY(bool showsShaderCustomization READ showsShaderCustomization NOTIFY changed)
    Q_PROPERTY(QString shaderEffectID READ shaderEffectID NOTIFY changed)
    Q_PROPERTY(QUrl shaderCustomizationSource READ shaderCustomizationSource CONSTANT)

    Q_PROPERTY(bool circadianAllowanceEnabled READ circadianAllowanceEnabled NOTIFY changed)
    Q_PROPERTY(QString circadianAllowanceLabel READ circadianAllowanceLabel NOTIFY changed)

public:
    explicit VelmoraAtmosphereSettingsControlsModel(QObject* parent = nullptr);

    QObject* settings() const { return m_host.object(); }
    void setSettings(QObject* settings);
    bool showsBehavior() const { return m_showsBehavior; }
    void setShowsBehavior(bool shows);
    bool showsVisibilityControls() const { return m_showsVisibilityControls; }
    void setShowsVisibilityControls(bool shows);

    bool atmosphereEnabled() const;
    QString showBackgroundLabel() const;
    QString veilLabel() const;
    double veilValue() const;
    QString veilText() const;
    bool veilEnabled() const;
    QString selectedStyle() const;
    bool showsCustomAuroraEditor() const;
    bool showsShaderCustomization() const { return !shaderEffectID().isEmpty(); }
    QString shaderEffectID() const;
    static QUrl shaderCustomizationSource();
    bool circadianAllowanceEnabled() const;
    QString circadianAllowanceLabel() const;

    // The veil as the slider stores it: clamped to 0...1, a value that is not finite as 1.
    static double storedVeil(double value);

    Q_INVOKABLE void setAtmosphereEnabled(bool enabled);
    Q_INVOKABLE void setVeil(double value);
    Q_INVOKABLE void setCircadianAllowanceEnabled(bool enabled);

signals:
    void settingsChanged();
    void flagsChanged();
    void changed();

private:
    Q_SLOT void onSettingsChanged();
    VelmoraAtmosphereStyle shownStyle() const;

    AppearanceSettingsHost m_host;
    bool m_showsBehavior = false;
    bool m_showsVisibilityControls = true;
};

} // namespace velmora
