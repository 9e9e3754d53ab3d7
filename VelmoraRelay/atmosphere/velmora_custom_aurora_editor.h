#pragma once

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

// The behaviour of the custom aurora editor: it owns no profile but edits one through the binding
// its host hands in (`read` and `write`), keeps one undo point for whole-profile changes (a
// starting point, a new pattern, a reset, a palette preset, a restored profile) with a status
// text, and drops it on any manual edit of a single value.
class VelmoraCustomAuroraEditor {
public:
    struct ProfileBinding {
        std::function<VelmoraCustomAuroraProfile()> read;
        std::function<void(const VelmoraCustomAuroraProfile&)> write;
    };

    enum class ColorField { colorA, warmColor, colorB, violetColor, colorC, overPaceColor, underPaceColor, coolPaceColor };
    enum class NumberField { balance, centerX, centerY, height, intensity, rayDensity, speed, waviness };

    explicit VelmoraCustomAuroraEditor(ProfileBinding profile);

    // The undo point and what the last whole-profile change did; the status row shows only while
    // both are set.
    const std::optional<VelmoraCustomAuroraProfile>& profileBeforeAction() const { return m_profileBeforeAction; }
    const std::optional<QString>& actionStatus() const { return m_actionStatus; }
    bool showsStatus() const { return m_profileBeforeAction && m_actionStatus; }

    void applyProfile(const VelmoraCustomAuroraProfile& profile, const QString& status);
    void undoLastAction();

    // "payday", "tide", "ember", "metallic" when the profile is that starting point's look, else
    // empty (the picker then shows "Custom").
    QString selectedStartingPointID() const;
    // Any other identifier, the empty one included, changes nothing.
    void selectStartingPoint(const QString& id);
    void applyNewPattern();
    void resetToDefault();
    // Disabled only for an exact match of the Payday starting profile.
    bool canReset() const;
    void restoreSavedProfile(const QString& text, int index);
    void applyPalettePreset(VelmoraCustomAuroraPalettePreset preset);
    // The card is selected when the profile's eight colours and legacy flag are the preset's.
    bool isPresetSelected(VelmoraCustomAuroraPalettePreset preset) const;

    // Manual edits: they drop the undo point; a colour also clears the legacy-palette flag.
    QString colorText(ColorField field) const;
    void setColor(ColorField field, const QColor& color);
    double value(NumberField field) const;
    void setValue(NumberField field, double value);

    // Palette preset pages, six presets a page.
    static int presetPageCount();
    static QList<VelmoraCustomAuroraPalettePreset> presetsOnPage(int page);

private:
    void dropUndoPoint();

    ProfileBinding m_profile;
    std::optional<VelmoraCustomAuroraProfile> m_profileBeforeAction;
    std::optional<QString> m_actionStatus;
};

// The sliders' value texts: the value rounded half away from zero with "%"; the signed form puts
// "+" before 1 or more.
QString percentText(double value);
QString signedPercentText(double value);

} // namespace velmora
