/*
 * Rebuilds the appearance settings from the defaults stores, replacing whatever is missing or
 * unusable with a default, so callers get a complete value. Style and veil pass through the same
 * two functions the settings models use, which keeps drawing and settings in agreement. The
 * circadian switch may come from a second store, under a key that depends on the QA configuration.
 */
#include "VelmoraRelay/atmosphere/velmora_appearance_preferences.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <cmath>

namespace velmora {

const VelmoraAppearancePreferences& VelmoraAppearancePreferences::defaultValue()
{
    static const VelmoraAppearancePreferences value;
    return value;
}

VelmoraAppearancePreferences VelmoraAppearancePreferences::read(const DefaultsStore& standard,
                                                               const DefaultsStore* appGroup)
{
    VelmoraAppearancePreferences p;
    p.atmosphereStyle = selectableStyle(standard.string(QStringLiteral("atmosphereStyle")));
    p.atmosphereEnabled = standard.boolean(QStringLiteral("auroraEnabled")).value_or(true);
    p.activityMotionEnabled = standard.boolean(QStringLiteral("auroraActivityMotionEnabled")).value_or(true);
    p.usagePaceColorEnabled = standard.boolean(QStringLiteral("auroraUsagePaceColorEnabled")).value_or(true);
    const DefaultsStore& suite = appGroup ? *appGroup : standard;
    p.circadianAllowanceEnabled = suite.boolean(circadianAllowanceSettingKey()).value_or(false);
    // With no stored text the field keeps the default profile from its initialiser.
    if (const auto text = standard.string(QString::fromLatin1(kCustomAuroraProfileKey)))
        p.customAuroraProfile = VelmoraCustomAuroraProfile::fromStorageText(*text);
    p.shaderLibraryProfileText = standard.string(QStringLiteral("shaderLibraryProfileV1")).value_or(QStringLiteral("{}"));
    p.veilIntensity = veilIntensityValue(standard.doubleValue(QStringLiteral("veilIntensity")).value_or(1.0));
    return p;
}

double veilIntensityValue(double stored)
{
    // The test must come before the clamp: NaN compares false with both bounds and would pass
    // through std::max and std::min unchanged. Finite values clamp, so 1.7 gives 1 and -0.2 gives
    // 0.
    if (!std::isfinite(stored))
        return 1.0;
    return std::min(std::max(stored, 0.0), 1.0);
}

AuroraPaydayFraming storedAuroraFraming(const DefaultsStore& standard)
{
    const auto text = standard.string(QStringLiteral("auroraFraming"));
    return (text ? auroraPaydayFraming(*text) : std::nullopt).value_or(AuroraPaydayFraming::device);
}

QString circadianAllowanceSettingKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, u"circadianAllowanceEnabled");
}

QString circadianAllowanceSettingKey()
{
    // Worked out on the first call and then kept, so a configuration loaded later does not change
    // the key.
    static const QString key = circadianAllowanceSettingKey(VelmoraQAConfiguration::current());
    return key;
}

} // namespace velmora
