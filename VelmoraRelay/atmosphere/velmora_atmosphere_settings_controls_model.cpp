/*
 * Presents the stored appearance settings to the settings page and writes the user's changes back
 * through the host. Getters read the host at each call and supply the default themselves when
 * nothing is stored. Setters write and emit nothing: the page refreshes when the host reports a
 * change to onSettingsChanged(), which emits the one signal shared by the host-backed properties.
 * The two layout flags are the model's own state and have a signal of their own.
 */
#include "VelmoraRelay/atmosphere/velmora_atmosphere_settings_controls_model.h"

#include "VelmoraRelay/atmosphere/velmora_appearance_preferences.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

using S = VelmoraAtmosphereStyle;

VelmoraAtmosphereSettingsControlsModel::VelmoraAtmosphereSettingsControlsModel(QObject* parent)
    : QObject(parent)
{
}

void VelmoraAtmosphereSettingsControlsModel::setSettings(QObject* settings)
{
    if (m_host.object() == settings)
        return;
    // The slot is given as text, so renaming onSettingsChanged() means changing this string too;
    // the compiler does not check it.
    m_host.setObject(settings, this, "onSettingsChanged()");
    emit settingsChanged();
    // A new host can hold different values for everything shown, so the values are announced as
    // well as the object.
    emit changed();
}

void VelmoraAtmosphereSettingsControlsModel::onSettingsChanged() { emit changed(); }

void VelmoraAtmosphereSettingsControlsModel::setShowsBehavior(bool shows)
{
    if (m_showsBehavior == shows)
        return;
    m_showsBehavior = shows;
    emit flagsChanged();
}

void VelmoraAtmosphereSettingsControlsModel::setShowsVisibilityControls(bool shows)
{
    if (m_showsVisibilityControls == shows)
        return;
    m_showsVisibilityControls = shows;
    emit flagsChanged();
}

bool VelmoraAtmosphereSettingsControlsModel::atmosphereEnabled() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::atmosphereEnabled);
    // An invalid QVariant converts to false, which would show the background as switched off when
    // nothing has been stored.
    return value.isValid() ? value.toBool() : true;
}

QString VelmoraAtmosphereSettingsControlsModel::showBackgroundLabel() const { return localizedText(u"Show background"); }
QString VelmoraAtmosphereSettingsControlsModel::veilLabel() const { return localizedText(u"Veil"); }

double VelmoraAtmosphereSettingsControlsModel::storedVeil(double value) { return veilIntensityValue(value); }

double VelmoraAtmosphereSettingsControlsModel::veilValue() const
{
    const QVariant value = m_host.read(AppearanceSettingsHost::veilIntensity);
    // An invalid QVariant would convert to 0 and show no veil, so the missing value is replaced by
    // 1 before the clamp.
    return veilIntensityValue(value.isValid() ? value.toDouble() : 1.0);
}

QString VelmoraAtmosphereSettingsControlsModel::veilText() const
{
    // The user's own locale, not the application language: the figure reads as their system
    // writes percentages.
    const QLocale locale;
    // Rounds to the nearest whole percent: 0.256 becomes 25.6 and shows as 26.
    return locale.toString(qRound(veilValue() * 100)) + locale.percent();
}

bool VelmoraAtmosphereSettingsControlsModel::veilEnabled() const
{
    return !(shownStyle() == S::holographicWeave && atmosphereEnabled());
}

S VelmoraAtmosphereSettingsControlsModel::shownStyle() const
{
    const QVariant stored = m_host.read(AppearanceSettingsHost::atmosphereStyle);
    const QString text = stored.toString();
    // An empty stored text is how the host reports that nothing is stored.
    return selectableStyle(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

QString VelmoraAtmosphereSettingsControlsModel::selectedStyle() const { return rawValue(shownStyle()); }

bool VelmoraAtmosphereSettingsControlsModel::showsCustomAuroraEditor() const { return shownStyle() == S::customAurora; }

QString VelmoraAtmosphereSettingsControlsModel::shaderEffectID() const
{
    // The qualified name is needed because this method hides the free function. The empty string
    // is the sign for "no shader effect" that showsShaderCustomization() tests.
    return velmora::shaderEffectID(shownStyle()).value_or(QString());
}

// The panel lives with the shader library's views, which this library does not link.
QUrl VelmoraAtmosphereSettingsControlsModel::shaderCustomizationSource()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ShaderViews/VelmoraShaderCustomizationControls.qml"));
}

bool VelmoraAtmosphereSettingsControlsModel::circadianAllowanceEnabled() const
{
    // Needs no validity test, since an invalid QVariant converts to false and that is this
    // switch's default.
    return m_host.read(AppearanceSettingsHost::circadianAllowanceEnabled).toBool();
}

QString VelmoraAtmosphereSettingsControlsModel::circadianAllowanceLabel() const
{
    return localizedText(u"Daylight-aware allowance chart");
}

void VelmoraAtmosphereSettingsControlsModel::setAtmosphereEnabled(bool enabled)
{
    m_host.write(AppearanceSettingsHost::atmosphereEnabled, enabled);
}

void VelmoraAtmosphereSettingsControlsModel::setVeil(double value)
{
    // Clamped on writing as well as on reading, so 1.4 is stored as 1.
    m_host.write(AppearanceSettingsHost::veilIntensity, storedVeil(value));
}

void VelmoraAtmosphereSettingsControlsModel::setCircadianAllowanceEnabled(bool enabled)
{
    m_host.write(AppearanceSettingsHost::circadianAllowanceEnabled, enabled);
}

} // namespace velmora

#include "moc_velmora_atmosphere_settings_controls_model.cpp"
