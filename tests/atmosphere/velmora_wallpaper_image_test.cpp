// Reducing a chosen photo and loading the stored one, on real files: the size and kind checks
// come first, the longer side ends at 2,400 pixels, the file's orientation is applied, JPEG
// qualities are tried in order until one fits, and truncated, hostile or huge pictures are
// refused without the allocation their header asks for.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_image.h"

#include "wallpaper_test_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

namespace velmora {
namespace {

using namespace wallpaper_test;

std::optional<VelmoraWallpaperError> refusal(const VelmoraWallpaperFailure& failure)
{
    if (const auto* error = std::get_if<VelmoraWallpaperError>(&failure))
        return *error;
    return std::nullopt;
}

class WallpaperImage : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeBytes(path(name), bytes));
        return path(name);
    }
    // A file of `size` bytes that holds no picture (sparse: it takes no room on disk).
    QString sparse(const QString& name, qint64 size) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return path(name);
    }

    QTemporaryDir dir;
};

TEST(WallpaperReducedSize, KeepsSmallPicturesAndBringsTheLongerSideTo2400)
{
    const std::pair<QSize, QSize> cases[] = {
        {{6000, 4000}, {2400, 1600}}, {{4000, 6000}, {1600, 2400}}, {{1000, 800}, {1000, 800}},
        {{2400, 2400}, {2400, 2400}}, {{2401, 1200}, {2400, 1200}}, {{9000, 3}, {2400, 1}},
        {{3, 9000}, {1, 2400}},       {{1, 1}, {1, 1}},
    };
    for (const auto& [size, reduced] : cases)
        EXPECT_EQ(wallpaper_image::reducedSize(size), reduced) << size.width() << "x" << size.height();
}

TEST_F(WallpaperImage, ReducesALargePhotoToA2400PixelJpegWithItsRecord)
{
    QImage photo(6000, 4000, QImage::Format_Grayscale8);
    photo.fill(90);
    const auto prepared = wallpaper_image::prepareWallpaper(write(QStringLiteral("large.png"), encoded(photo, "PNG")));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->image.size(), QSize(2400, 1600));
    EXPECT_EQ(prepared->metadata, (VelmoraWallpaperMetadata{1, QStringLiteral("overview-wallpaper-v1.jpg"),
                                                            prepared->data.size(), 2400, 1600}));
    // The bytes are a JPEG of that size.
    EXPECT_TRUE(prepared->data.startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(prepared->data).size(), QSize(2400, 1600));
    EXPECT_LE(prepared->data.size(), wallpaper_limits::largestStoredBytes);
}

TEST_F(WallpaperImage, KeepsTheSizeOfASmallerPhoto)
{
    const auto prepared = wallpaper_image::prepareWallpaper(
        write(QStringLiteral("small.jpg"), encoded(halves(1000, 800, Qt::darkCyan, Qt::yellow), "JPG")));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->image.size(), QSize(1000, 800));
    EXPECT_EQ(prepared->metadata.pixelWidth, 1000);
    EXPECT_EQ(prepared->metadata.pixelHeight, 800);
}

TEST_F(WallpaperImage, StoresAPhotoWithAQuarterTurnTagUpright)
{
    // Stored sideways: red on the left. Orientation 6 turns it a quarter clockwise to be seen,
    // so the upright picture is red at the top, and taller than wide.
    const QImage sideways = halves(40, 20, Qt::red, Qt::blue);
    const auto prepared = wallpaper_image::prepareWallpaper(
        write(QStringLiteral("turned.jpg"), jpegWithOrientation(sideways, 6)));
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->image.size(), QSize(20, 40));
    EXPECT_EQ(prepared->metadata.pixelWidth, 20);
    EXPECT_EQ(prepared->metadata.pixelHeight, 40);
    const QColor top = prepared->image.pixelColor(10, 5);
    const QColor bottom = prepared->image.pixelColor(10, 35);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
    // The stored JPEG carries no tag: it is upright as it stands.
    EXPECT_EQ(QImage::fromData(prepared->data).size(), QSize(20, 40));

    // A large photo with the same tag is turned and reduced.
    QImage large(3000, 2000, QImage::Format_RGB32);
    large.fill(Qt::gray);
    const auto reduced = wallpaper_image::prepareWallpaper(
        write(QStringLiteral("large-turned.jpg"), jpegWithOrientation(large, 6)));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->image.size(), QSize(1600, 2400));
}

TEST_F(WallpaperImage, RefusesWhatIsNoPhotoWithTheUnreadableMessage)
{
    const QByteArray png = encoded(noise(64, 64), "PNG");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"a folder", path(QStringLiteral("folder"))},
        {"a named pipe (read without blocking)", path(QStringLiteral("pipe"))},
        {"a text file", write(QStringLiteral("notes.png"), "not a picture at all\n")},
        {"an empty file", write(QStringLiteral("empty.jpg"), {})},
        {"a truncated PNG", write(QStringLiteral("truncated.png"), png.left(png.size() / 2))},
        {"a PNG cut inside its header", write(QStringLiteral("header.png"), png.left(20))},
    };
    for (const Case& c : cases) {
        const auto prepared = wallpaper_image::prepareWallpaper(c.path);
        ASSERT_FALSE(prepared) << c.name;
        EXPECT_EQ(refusal(prepared.error()), VelmoraWallpaperError::unsupportedImage) << c.name;
    }
}

// Lifts Qt's process-wide allocation limit for its lifetime, as another part of a program may.
class AllocationLimitLifted {
public:
    AllocationLimitLifted() : m_saved(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(0); }
    ~AllocationLimitLifted() { QImageReader::setAllocationLimit(m_saved); }

private:
    int m_saved;
};

TEST_F(WallpaperImage, RefusesAHugePictureBeforeDecodingIt)
{
    // The wallpaper's own budget holds without Qt's limit.
    const AllocationLimitLifted lifted;
    // Both claim 20,000 by 20,000 pixels in a small file. The first holds only its header; the
    // second is a whole, valid picture that a reader would decode into 1.6 GB of pixels on its
    // way to 2,400 pixels.
    QByteArray header;
    for (std::uint32_t v : {20000u, 20000u})
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (24 - 8 * i)) & 0xff));
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGBA
    const QByteArray crafted = QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(QByteArray(64, 0)).mid(4)) + pngChunk("IEND", {});
    const QByteArray whole = oneBitPng(20000, 20000);
    ASSERT_LT(whole.size(), 1024 * 1024);
    ASSERT_EQ(QImageReader(write(QStringLiteral("whole.png"), whole)).size(), QSize(20000, 20000));

    for (const auto& [name, bytes] : {std::pair{"crafted.png", crafted}, std::pair{"whole.png", whole}}) {
        const auto prepared = wallpaper_image::prepareWallpaper(write(QString::fromLatin1(name), bytes));
        ASSERT_FALSE(prepared) << name;
        EXPECT_EQ(refusal(prepared.error()), VelmoraWallpaperError::unsupportedImage) << name;
    }
    // Within the budget the same kind of picture is taken.
    const auto fits = wallpaper_image::prepareWallpaper(write(QStringLiteral("fits.png"), oneBitPng(4000, 3000)));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->image.size(), QSize(2400, 1800));
}

TEST_F(WallpaperImage, ChecksTheFileSizeBeforeReadingIt)
{
    // At the limit the file is read (and found to hold no picture); one byte more is refused
    // as too large.
    const auto atLimit = wallpaper_image::prepareWallpaper(sparse(QStringLiteral("limit.jpg"), 25165824));
    ASSERT_FALSE(atLimit);
    EXPECT_EQ(refusal(atLimit.error()), VelmoraWallpaperError::unsupportedImage);
    const auto over = wallpaper_image::prepareWallpaper(sparse(QStringLiteral("over.jpg"), 25165825));
    ASSERT_FALSE(over);
    EXPECT_EQ(refusal(over.error()), VelmoraWallpaperError::oversizedImport);
}

TEST_F(WallpaperImage, FollowsALinkToThePhotoAndPassesFileSystemErrorsOn)
{
    const QString photo = write(QStringLiteral("photo.png"), encoded(halves(30, 20, Qt::green, Qt::black), "PNG"));
    ASSERT_TRUE(QFile::link(photo, path(QStringLiteral("link.png"))));
    const auto linked = wallpaper_image::prepareWallpaper(path(QStringLiteral("link.png")));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->image.size(), QSize(30, 20));

    const auto missing = wallpaper_image::prepareWallpaper(path(QStringLiteral("gone.png")));
    ASSERT_FALSE(missing);
    ASSERT_TRUE(std::holds_alternative<PlatformError>(missing.error()));
    EXPECT_EQ(std::get<PlatformError>(missing.error()).code, ENOENT);
}

TEST(WallpaperJpegEncoding, TriesTheQualitiesInOrderAndStopsAtTheFirstThatFits)
{
    const QImage image = noise(320, 240);
    QList<qsizetype> sizes;
    for (int quality : wallpaper_limits::jpegQualities)
        sizes << encoded(image, "JPG", quality).size();
    for (qsizetype i = 1; i < sizes.size(); ++i)
        ASSERT_LT(sizes[i], sizes[i - 1]) << "the qualities must give ever smaller files for this test";

    struct Case {
        const char* name;
        qint64 limit;
        QList<int> tried;
        qsizetype bytes; // 0: refused
    };
    const Case cases[] = {
        {"exactly the first fits", sizes[0], {84}, sizes[0]},
        {"the third is the first that fits", sizes[2], {84, 74, 64}, sizes[2]},
        {"one byte under the third", sizes[2] - 1, {84, 74, 64, 54}, sizes[3]},
        {"the last fits exactly", sizes[4], {84, 74, 64, 54, 44}, sizes[4]},
        {"none fits", sizes[4] - 1, {84, 74, 64, 54, 44}, 0},
    };
    for (const Case& c : cases) {
        QList<int> tried;
        const auto jpeg = wallpaper_image::encodeWithin(image, c.limit, &tried);
        EXPECT_EQ(tried, c.tried) << c.name;
        if (c.bytes == 0) {
            ASSERT_FALSE(jpeg) << c.name;
            EXPECT_EQ(jpeg.error(), VelmoraWallpaperError::encodedImageTooLarge) << c.name;
        } else {
            ASSERT_TRUE(jpeg) << c.name;
            EXPECT_EQ(jpeg->size(), c.bytes) << c.name;
        }
    }
}

TEST_F(WallpaperImage, LoadsAStoredFileOfOneTo4194304Bytes)
{
    const QByteArray jpeg = encoded(halves(64, 48, Qt::white, Qt::darkBlue), "JPG");
    // Bytes after the end of the picture are not read by the decoder.
    const auto padded = [&](qsizetype size) { return jpeg + QByteArray(size - jpeg.size(), 0); };

    const auto atLimit = wallpaper_image::loadStoredImage(write(QStringLiteral("limit.jpg"), padded(4194304)));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->data.size(), 4194304);
    EXPECT_EQ(atLimit->image.size(), QSize(64, 48));

    ASSERT_TRUE(QFile::link(path(QStringLiteral("limit.jpg")), path(QStringLiteral("link.jpg"))));
    const struct {
        const char* name;
        QString path;
    } refused[] = {
        {"empty", write(QStringLiteral("empty.jpg"), {})},
        {"one byte over", write(QStringLiteral("over.jpg"), padded(4194305))},
        {"no picture", write(QStringLiteral("text.jpg"), "hello")},
        {"a link in its place", path(QStringLiteral("link.jpg"))},
        {"a folder", dir.path()},
    };
    for (const auto& c : refused) {
        const auto loaded = wallpaper_image::loadStoredImage(c.path);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(refusal(loaded.error()), VelmoraWallpaperError::unsupportedImage) << c.name;
    }

    // A deleted file gives the file system's own error.
    const auto deleted = wallpaper_image::loadStoredImage(path(QStringLiteral("deleted.jpg")));
    ASSERT_FALSE(deleted);
    ASSERT_TRUE(std::holds_alternative<PlatformError>(deleted.error()));
    EXPECT_EQ(std::get<PlatformError>(deleted.error()).code, ENOENT);
}

} // namespace
} // namespace velmora
