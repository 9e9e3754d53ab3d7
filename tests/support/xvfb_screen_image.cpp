/*
 * Picks the header words of the dump out by index, skips the header and the 12-byte colour entries
 * after it, and copies the pixel rows into an image.
 */
#include "support/xvfb_screen_image.h"

#include <QByteArray>
#include <QFile>

namespace velmora::testing {

QImage xvfbScreenImage(const QString& file)
{
    QFile xwd(file);
    if (!xwd.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = xwd.readAll();
    // The highest word read below is number 19, which ends at byte 80, so this check keeps the
    // header reads inside the buffer.
    if (bytes.size() < 100)
        return {};
    // The header is big-endian 32-bit words.
    auto word = [&](int index) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + index * 4;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    const quint32 headerSize = word(0), width = word(4), height = word(5), bitsPerPixel = word(11),
                  bytesPerLine = word(12), colours = word(19);
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (bitsPerPixel != 32 || start + qint64(bytesPerLine) * height > bytes.size())
        return {};
    QImage image(reinterpret_cast<const uchar*>(bytes.constData()) + start, int(width), int(height), int(bytesPerLine),
                 QImage::Format_RGB32);
    // The image above only borrows the memory of `bytes`, which ends with this function, so a deep
    // copy must be returned.
    return image.copy();
}

} // namespace velmora::testing
