#pragma once

// The two image operations of the wallpaper store: reducing a photo the user picks to a bounded
// JPEG, and loading the stored JPEG back for display. Both take a path and hold no state, so they
// may run on any thread; the store runs the reduction off the main thread.
//
// Decoding goes through Qt's image readers with the file's orientation applied. Before anything is
// decoded, the size the header claims is checked against a decoding budget, so a small file that
// claims a huge picture is refused without the allocation it asks for.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_metadata.h"
#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <variant>

namespace velmora {

// A photo reduced for the store: the JPEG bytes, the image they were made from, and their record.
struct VelmoraPreparedWallpaper {
    QByteArray data;
    QImage image;
    VelmoraWallpaperMetadata metadata;
};

// A stored wallpaper as loaded: its bytes and the image decoded from them.
struct VelmoraStoredWallpaperImage {
    QByteArray data;
    QImage image;
};

// A refusal, or the file system's own error when the file's kind, size or contents could not be
// read (the store shows the unreadable-photo message for those).
using VelmoraWallpaperFailure = std::variant<VelmoraWallpaperError, PlatformError>;

namespace wallpaper_image {

// The most bytes of pixels one decode may allocate: Qt's own default allocation limit, kept here
// whatever the process sets that limit to (it is one setting for the whole process).
inline constexpr qint64 decodingBudgetBytes = 128LL * 1024 * 1024;

// The photo at `path` (links followed) reduced for import: refused as not a regular file
// (unsupportedImage), larger than 24 MB (oversizedImport), not decodable or beyond the decoding
// budget (unsupportedImage), or with no JPEG quality that fits in 4 MB (encodedImageTooLarge).
Expected<VelmoraPreparedWallpaper, VelmoraWallpaperFailure> prepareWallpaper(const QString& path);

// The stored file at `path`: it must be a regular file (not a link) of 1 to 4,194,304 bytes that
// decodes; otherwise unsupportedImage. A missing or unreadable file gives the file system's error.
Expected<VelmoraStoredWallpaperImage, VelmoraWallpaperFailure> loadStoredImage(const QString& path);

// The size a picture of `size` is reduced to: unchanged when its longer side is at most 2,400
// pixels, else scaled, keeping its aspect ratio, until the longer side is 2,400.
QSize reducedSize(QSize size);

// Decodes `bytes` upright and reduced; unsupportedImage when they hold no picture or one whose
// decoding would exceed the budget.
Expected<QImage, VelmoraWallpaperError> decodeReduced(const QByteArray& bytes);

// The JPEG of `image` at the first quality of the list that gives at most `limit` bytes;
// encodedImageTooLarge when none does. `tried`, when given, receives each quality tried.
Expected<QByteArray, VelmoraWallpaperError> encodeWithin(const QImage& image, qint64 limit,
                                                         QList<int>* tried = nullptr);

} // namespace wallpaper_image

} // namespace velmora
