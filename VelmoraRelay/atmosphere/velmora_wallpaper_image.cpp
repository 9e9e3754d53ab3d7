#include "VelmoraRelay/atmosphere/velmora_wallpaper_image.h"

#include "VelmoraRelay/platform/atomic_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cmath>

namespace velmora::wallpaper_image {

namespace {

// How many bytes of pixels decoding `format` at `raw` to `target` allocates. The JPEG reader
// decodes straight to an eighth, a quarter or a half of the picture when that still covers the
// target; every other reader decodes the whole picture before it is scaled.
qint64 decodingFootprint(const QByteArray& format, QSize raw, QSize target)
{
    qint64 width = raw.width();
    qint64 height = raw.height();
    if (format == "jpeg" || format == "jpg") {
        for (int denominator : {8, 4, 2}) {
            const qint64 w = (width + denominator - 1) / denominator;
            const qint64 h = (height + denominator - 1) / denominator;
            if (w >= target.width() && h >= target.height()) {
                width = w;
                height = h;
                break;
            }
        }
    }
    return width * height * 4;
}

} // namespace

QSize reducedSize(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= wallpaper_limits::longestSide || size.isEmpty())
        return size;
    const double scale = double(wallpaper_limits::longestSide) / longer;
    const auto side = [&](int length) {
        if (length == longer)
            return wallpaper_limits::longestSide;
        return std::max(1, int(std::lround(length * scale)));
    };
    return {side(size.width()), side(size.height())};
}

Expected<QImage, VelmoraWallpaperError> decodeReduced(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return unexpected(VelmoraWallpaperError::unsupportedImage);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Smooth scaling in the readers that scale themselves.
    reader.setQuality(100);
    if (!reader.canRead())
        return unexpected(VelmoraWallpaperError::unsupportedImage);
    // The size the header claims, before the file's orientation is applied; the scaled size is
    // asked for in the same orientation.
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty())
        return unexpected(VelmoraWallpaperError::unsupportedImage);
    const QSize target = reducedSize(raw);
    if (decodingFootprint(reader.format(), raw, target) > decodingBudgetBytes)
        return unexpected(VelmoraWallpaperError::unsupportedImage);
    if (target != raw)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return unexpected(VelmoraWallpaperError::unsupportedImage);
    // A reader that ignored the scaled size: reduce what it gave.
    const QSize upright = image.size();
    if (reducedSize(upright) != upright)
        image = image.scaled(reducedSize(upright), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

Expected<QByteArray, VelmoraWallpaperError> encodeWithin(const QImage& image, qint64 limit, QList<int>* tried)
{
    for (const int quality : wallpaper_limits::jpegQualities) {
        if (tried)
            tried->append(quality);
        QByteArray data;
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::WriteOnly))
            continue;
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (writer.write(image) && !data.isEmpty() && data.size() <= limit)
            return data;
    }
    return unexpected(VelmoraWallpaperError::encodedImageTooLarge);
}

Expected<VelmoraPreparedWallpaper, VelmoraWallpaperFailure> prepareWallpaper(const QString& path)
{
    // The photo the user chose may be reached through links; the file they lead to is read.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    auto bytes = readFile(canonical.isEmpty() ? path : canonical, wallpaper_limits::largestImportBytes);
    if (!bytes) {
        switch (bytes.error().code) {
        case EINVAL:
        case ELOOP:
            return unexpected(VelmoraWallpaperFailure(VelmoraWallpaperError::unsupportedImage));
        case EFBIG:
            return unexpected(VelmoraWallpaperFailure(VelmoraWallpaperError::oversizedImport));
        default:
            return unexpected(VelmoraWallpaperFailure(bytes.error()));
        }
    }
    auto image = decodeReduced(*bytes);
    if (!image)
        return unexpected(VelmoraWallpaperFailure(image.error()));
    auto jpeg = encodeWithin(*image, wallpaper_limits::largestStoredBytes);
    if (!jpeg)
        return unexpected(VelmoraWallpaperFailure(jpeg.error()));
    VelmoraPreparedWallpaper prepared;
    prepared.metadata.schemaVersion = 1;
    prepared.metadata.fileName = QString::fromLatin1(wallpaper_limits::canonicalFileName);
    prepared.metadata.byteCount = jpeg->size();
    prepared.metadata.pixelWidth = image->width();
    prepared.metadata.pixelHeight = image->height();
    prepared.data = std::move(*jpeg);
    prepared.image = std::move(*image);
    return prepared;
}

Expected<VelmoraStoredWallpaperImage, VelmoraWallpaperFailure> loadStoredImage(const QString& path)
{
    // The stored file is ours: a link in its place, or a file of another kind, is refused.
    auto bytes = readFile(path, wallpaper_limits::largestStoredBytes);
    if (!bytes) {
        switch (bytes.error().code) {
        case EINVAL:
        case ELOOP:
        case EFBIG:
            return unexpected(VelmoraWallpaperFailure(VelmoraWallpaperError::unsupportedImage));
        default:
            return unexpected(VelmoraWallpaperFailure(bytes.error()));
        }
    }
    if (bytes->isEmpty())
        return unexpected(VelmoraWallpaperFailure(VelmoraWallpaperError::unsupportedImage));
    auto image = decodeReduced(*bytes);
    if (!image)
        return unexpected(VelmoraWallpaperFailure(image.error()));
    return VelmoraStoredWallpaperImage{std::move(*bytes), std::move(*image)};
}

} // namespace velmora::wallpaper_image
