// Feeds arbitrary text to the readers of the stored custom aurora profile and of the list of
// profiles set aside, and checks: no crash or undefined behaviour; the profile read is normalised
// (normalising it again changes nothing); its stored text reads back as the same profile; and every
// profile text set aside reads as a normalised profile.

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "fuzz_support.h"

using namespace velmora;

namespace {

void checkNormalised(const VelmoraCustomAuroraProfile& profile)
{
    fuzz::check(VelmoraCustomAuroraProfile::sanitizing(profile) == profile, "a profile read that is not normalised");
    const QString text = profile.storageText();
    fuzz::check(!text.isEmpty(), "a read profile that cannot be written");
    fuzz::check(VelmoraCustomAuroraProfile::fromStorageText(text) == profile, "the stored text reads back as another profile");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    checkNormalised(VelmoraCustomAuroraProfile::fromStorageText(text));
    for (const QString& saved : savedAuroraProfileTexts(text))
        checkNormalised(VelmoraCustomAuroraProfile::fromStorageText(saved));
    return 0;
}
