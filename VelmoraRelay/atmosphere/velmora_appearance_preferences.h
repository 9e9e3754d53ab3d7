#pragma once

#include "VelmoraRelay/atmosphere/aurora_payday_framing.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include <QString>

#include <optional>

namespace velmora {

class DefaultsStore;
struct VelmoraQAConfiguration;

// What the user chose for the background behind the pages, as one value rebuilt from the stored
// settings whenever the main window lays out its pages.
struct VelmoraAppearancePreferences {
    VelmoraAtmosphereStyle atmosphereStyle = VelmoraAtmosphereStyle::customAurora;
    bool atmosphereEnabled = true;
    bool activityMotionEnabled = true;
    bool usagePaceColorEnabled = true;
    bool circadianAllowanceEnabled = false;
    VelmoraCustomAuroraProfile customAuroraProfile = VelmoraCustomAuroraProfile::defaultProfile();
    // The shader effects' settings as stored ("{}" when nothing is).
    QString shaderLibraryProfileText = QStringLiteral("{}");
    double veilIntensity = 1.0;

    bool operator==(const VelmoraAppearancePreferences&) const = default;

    static const VelmoraAppearancePreferences& defaultValue();
    // Reads the stored settings: `standard` holds all but the circadian switch, which lives in
    // `appGroup` (the standard defaults serve when there is no suite).
    static VelmoraAppearancePreferences read(const DefaultsStore& standard, const DefaultsStore* appGroup);
};

// The stored veil: clamped to 0...1, a number that is not finite reads as 1.
double veilIntensityValue(double stored);
// The stored framing; "device" when nothing or an unknown text is stored.
AuroraPaydayFraming storedAuroraFraming(const DefaultsStore& standard);

// The circadian switch's key: "circadianAllowanceEnabled", prefixed with "qa.<namespace>." while a
// QA configuration is loaded.
QString circadianAllowanceSettingKey(const std::optional<VelmoraQAConfiguration>& configuration);
QString circadianAllowanceSettingKey();

} // namespace velmora
