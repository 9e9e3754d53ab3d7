// Feeds arbitrary text to the reader of the stored shader library profile and checks: no crash or
// undefined behaviour; no effect's entry equals the default settings; every speed is within
// 0.25...2; and the profile's stored text reads back as the same profile.

#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto profile = VelmoraShaderLibraryProfile::fromStorageText(QString::fromUtf8(fuzz::bytesOf(data, size)));
    for (const auto& settings : profile.effects) {
        fuzz::check(!(settings == VelmoraShaderEffectSettings::defaultSettings()), "an entry of default settings");
        fuzz::check(settings.speed >= 0.25 && settings.speed <= 2.0, "a speed outside 0.25...2");
        (void)settings.overridesJSON();
        (void)settings.usesPointerDriver();
    }
    const QString text = profile.storageText();
    fuzz::check(VelmoraShaderLibraryProfile::fromStorageText(text) == profile, "the stored text reads back as another profile");
    fuzz::check(VelmoraShaderLibraryProfile::fromStorageText(text).storageText() == text, "the stored text changes when written again");
    return 0;
}
