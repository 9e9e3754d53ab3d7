#pragma once

// Small picture files for the wallpaper tests, made in the test: plain pictures through Qt's
// writers, and the ones Qt cannot write (an orientation tag, a picture larger than memory) byte by
// byte.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <random>

namespace velmora::wallpaper_test {

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Left half `left`, right half `right`.
inline QImage halves(int width, int height, QColor left, QColor right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, left);
    painter.fillRect(width / 2, 0, width - width / 2, height, right);
    return image;
}

// Pixels of seeded noise: what JPEG compresses worst.
inline QImage noise(int width, int height, unsigned seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
}

// A JPEG with an Exif segment whose only tag is the orientation (1 to 8), placed after the JFIF
// segment the writer puts first.
inline QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    QByteArray jpeg = encoded(image, "JPG", 95);
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian TIFF header, first IFD at 8
                                          "0001"              // one entry
                                          "0112" "0003" "00000001")
        + QByteArray(1, char(orientation >> 8)) + QByteArray(1, char(orientation & 0xff)) + QByteArray(2, 0)
        + QByteArray::fromHex("00000000"); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // SOI, then the APP0 segment (its length after the marker), then ours.
    int at = 2;
    if (quint8(jpeg[2]) == 0xff && quint8(jpeg[3]) == 0xe0)
        at = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    jpeg.insert(at, segment);
    return jpeg;
}

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const auto be32 = [](std::uint32_t v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    const QByteArray typed = QByteArray(type, 4) + data;
    chunk += be32(std::uint32_t(data.size()));
    chunk += typed;
    chunk += be32(crc32(typed));
    return chunk;
}

// A well-formed one-bit grey PNG of `width` by `height` pixels, all black. The rows compress to
// almost nothing, so a picture far larger than memory fits in a small file.
inline QByteArray oneBitPng(std::uint32_t width, std::uint32_t height)
{
    QByteArray header;
    for (std::uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (24 - 8 * i)) & 0xff));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0)); // 1 bit, grey
    const qsizetype rowBytes = 1 + qsizetype((width + 7) / 8); // filter byte, then the row
    const QByteArray rows(rowBytes * qsizetype(height), 0);
    // qCompress gives a zlib stream after four bytes of length.
    const QByteArray compressed = qCompress(rows, 9).mid(4);
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
        + pngChunk("IEND", {});
}

} // namespace velmora::wallpaper_test
