#pragma once

// The records of the overview wallpaper: what describes the stored file, whether (and how
// strongly) the atmosphere is still drawn over it, the refusals of the image work with their
// messages, and the limits the image work keeps.

#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <cstdint>

namespace velmora {

// The record of a stored wallpaper file.
struct VelmoraWallpaperMetadata {
    // 1 for records written now; 0 marks an older record that the store migrates as it starts.
    std::int64_t schemaVersion = 1;
    // The file's name inside the wallpaper folder.
    QString fileName;
    // Length of the JPEG file in bytes.
    std::int64_t byteCount = 0;
    // Pixel size of the reduced image.
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    bool operator==(const VelmoraWallpaperMetadata&) const = default;

    // All five keys are required, integers as JSON integers; other keys are ignored.
    static VelmoraWallpaperMetadata fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

// Whether the atmosphere theme is still drawn over the wallpaper, and how strongly.
struct VelmoraWallpaperOverlayPreferences {
    bool isEnabled = true;
    // 0.1 to 1.0 once normalised.
    double intensity = 0.3;

    bool operator==(const VelmoraWallpaperOverlayPreferences&) const = default;

    static VelmoraWallpaperOverlayPreferences fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;

    // A value that is not finite becomes 0.3; a finite one is clamped to 0.1...1.0.
    static double normalizedIntensity(double intensity);
};

// Why a photo was refused or a wallpaper could not be kept.
enum class VelmoraWallpaperError { oversizedImport, unsupportedImage, encodedImageTooLarge, persistenceFailed };

// The case's message in the application language.
QString message(VelmoraWallpaperError error);

namespace wallpaper_limits {
// The largest photo file accepted for import, inclusive.
inline constexpr qint64 largestImportBytes = 24LL * 1024 * 1024;
// The largest stored JPEG, when written and when loaded, inclusive.
inline constexpr qint64 largestStoredBytes = 4LL * 1024 * 1024;
// The longer side of the reduced image, at most.
inline constexpr int longestSide = 2400;
// The JPEG qualities tried, in this order, until one fits.
inline constexpr int jpegQualities[] = {84, 74, 64, 54, 44};
// The stored file's name in the wallpaper folder.
inline constexpr char canonicalFileName[] = "overview-wallpaper-v1.jpg";
} // namespace wallpaper_limits

} // namespace velmora
