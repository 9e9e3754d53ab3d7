/*
 * Turns the two stored wallpaper records into JSON and back, and supplies the intensity rule and
 * the error texts that the store and the settings card draw on. Decoding copies the fields as they
 * come: the store then judges schema version and file name, and passes the intensity through
 * normalizedIntensity. The keys each toJson writes must match those its fromJson requires, or a
 * saved record could not be read at the next start.
 */
#include "VelmoraRelay/atmosphere/velmora_wallpaper_metadata.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <cmath>

namespace velmora {

VelmoraWallpaperMetadata VelmoraWallpaperMetadata::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraWallpaperMetadata m;
    m.schemaVersion = object.required<std::int64_t>("schemaVersion");
    m.fileName = object.required<QString>("fileName");
    m.byteCount = object.required<std::int64_t>("byteCount");
    m.pixelWidth = object.required<std::int64_t>("pixelWidth");
    m.pixelHeight = object.required<std::int64_t>("pixelHeight");
    return m;
}

boost::json::value VelmoraWallpaperMetadata::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("schemaVersion", schemaVersion)
        .put("fileName", fileName)
        .put("byteCount", byteCount)
        .put("pixelWidth", pixelWidth)
        .put("pixelHeight", pixelHeight)
        .take();
}

VelmoraWallpaperOverlayPreferences VelmoraWallpaperOverlayPreferences::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraWallpaperOverlayPreferences p;
    p.isEnabled = object.required<bool>("isEnabled");
    p.intensity = object.required<double>("intensity");
    return p;
}

boost::json::value VelmoraWallpaperOverlayPreferences::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info).put("isEnabled", isEnabled).put("intensity", intensity).take();
}

double VelmoraWallpaperOverlayPreferences::normalizedIntensity(double intensity)
{
    // Tested before the clamp because NaN compares false with both bounds and would pass through
    // std::clamp unchanged. So NaN gives 0.3, while 0.05 gives 0.1 and 1.7 gives 1.0.
    if (!std::isfinite(intensity))
        return 0.3;
    return std::clamp(intensity, 0.1, 1.0);
}

QString message(VelmoraWallpaperError error)
{
    // Looked up each time, so the message follows the language the user picks.
    switch (error) {
    case VelmoraWallpaperError::oversizedImport:
        return localizedText(u"That photo is too large. Choose an image smaller than 24 MB. Your current background is unchanged.");
    // Leaves the switch for the shared last return, which also answers a value outside the enum.
    case VelmoraWallpaperError::unsupportedImage:
        break;
    case VelmoraWallpaperError::encodedImageTooLarge:
        return localizedText(u"That photo could not be reduced to Velmora’s safe local size. Your current background is unchanged.");
    case VelmoraWallpaperError::persistenceFailed:
        return localizedText(u"Velmora could not save that wallpaper locally. Your current background is unchanged.");
    }
    return localizedText(u"That photo could not be read. Your current background is unchanged.");
}

} // namespace velmora
