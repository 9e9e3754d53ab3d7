// Feeds arbitrary bytes as the two defaults files the appearance preferences are read from (the
// standard domain on the first line, the application-group suite after it) and checks: no crash or
// undefined behaviour; the preferences read are within their bounds (a selectable style, a veil
// within 0...1, a normalised aurora profile); and the preferences, stored into empty defaults
// under the same keys, read back the same.

#include "VelmoraRelay/atmosphere/velmora_appearance_preferences.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pieces = fuzz::lines(fuzz::bytesOf(data, size), 2);
    const QString folder = fuzz::scratchFolder();
    fuzz::writeFile(folder + QStringLiteral("/standard.json"), pieces[0]);
    fuzz::writeFile(folder + QStringLiteral("/group.json"), pieces[1]);
    VelmoraAppearancePreferences read;
    {
        DefaultsStore standard(folder + QStringLiteral("/standard.json"));
        DefaultsStore group(folder + QStringLiteral("/group.json"));
        read = VelmoraAppearancePreferences::read(standard, &group);
        fuzz::check(VelmoraAppearancePreferences::read(standard, &group) == read, "two reads differ");
    }
    fuzz::check(selectableStyle(rawValue(read.atmosphereStyle)) == read.atmosphereStyle, "a style that is not selectable");
    fuzz::check(read.veilIntensity >= 0.0 && read.veilIntensity <= 1.0, "a veil outside 0...1");
    fuzz::check(VelmoraCustomAuroraProfile::sanitizing(read.customAuroraProfile) == read.customAuroraProfile,
                "an aurora profile that is not normalised");

    fuzz::removeFile(folder + QStringLiteral("/stored.json"));
    fuzz::removeFile(folder + QStringLiteral("/stored-group.json"));
    DefaultsStore standard(folder + QStringLiteral("/stored.json"));
    DefaultsStore group(folder + QStringLiteral("/stored-group.json"));
    const bool stored = standard.set(QStringLiteral("atmosphereStyle"), rawValue(read.atmosphereStyle))
        && standard.set(QStringLiteral("auroraEnabled"), read.atmosphereEnabled)
        && standard.set(QStringLiteral("auroraActivityMotionEnabled"), read.activityMotionEnabled)
        && standard.set(QStringLiteral("auroraUsagePaceColorEnabled"), read.usagePaceColorEnabled)
        && group.set(circadianAllowanceSettingKey(), read.circadianAllowanceEnabled)
        && standard.set(QString::fromLatin1(kCustomAuroraProfileKey), read.customAuroraProfile.storageText())
        && standard.set(QStringLiteral("shaderLibraryProfileV1"), read.shaderLibraryProfileText)
        && standard.set(QStringLiteral("veilIntensity"), read.veilIntensity);
    fuzz::check(stored, "read preferences cannot be stored");
    fuzz::check(VelmoraAppearancePreferences::read(standard, &group) == read, "stored preferences read back as others");
    return 0;
}
