// The theme picker's still pictures: drawn once per effect off the main thread and kept as files,
// the placeholder while there is none, nothing while a kept file cannot be decoded, and a real
// picture drawn by the shader library's renderer.

#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace velmora {
namespace {

using State = VelmoraThemeThumbnailCache::State;

// Draws a plain picture (or none for the ids it is told to refuse) and counts its calls.
struct CountingRenderer {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    QStringList refused;

    VelmoraThemeThumbnailCache::Renderer function() const
    {
        return [calls = calls, refused = refused](const QString& id, QSize pixels) {
            ++*calls;
            if (refused.contains(id))
                return QImage();
            QImage image(pixels, QImage::Format_RGB32);
            image.fill(QColor(40, 160, 200));
            return image;
        };
    }
};

bool waitForPicture(VelmoraThemeThumbnailCache& cache, const QString& id)
{
    return QTest::qWaitFor([&] { return QFile::exists(cache.previewPath(id)) && cache.state(id) == State::image; }, 30000);
}

TEST(VelmoraThemeThumbnailCache, DrawsEachPictureOnceAndKeepsIt)
{
    QTemporaryDir folder;
    CountingRenderer renderer;
    {
        VelmoraThemeThumbnailCache cache(folder.path(), renderer.function());
        QSignalSpy changed(&cache, &VelmoraThemeThumbnailCache::previewChanged);
        EXPECT_EQ(cache.state(QStringLiteral("lava-lamp-3")), State::placeholder);
        // Asked again and again while it is being drawn: still one drawing.
        for (int i = 0; i < 5; ++i)
            cache.state(QStringLiteral("lava-lamp-3"));
        ASSERT_TRUE(waitForPicture(cache, QStringLiteral("lava-lamp-3")));
        // The picture is on disk before the main thread hears of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 30000));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().first().toString(), QStringLiteral("lava-lamp-3"));
        EXPECT_EQ(*renderer.calls, 1);
        const QImage kept(cache.previewPath(QStringLiteral("lava-lamp-3")));
        EXPECT_EQ(kept.size(), VelmoraThemeThumbnailCache::kPixels);
        EXPECT_EQ(QFile(cache.previewPath(QStringLiteral("lava-lamp-3"))).permissions() & QFileDevice::ReadOther,
                  QFileDevice::Permissions());
    }
    // A later launch reads the kept file and draws nothing.
    VelmoraThemeThumbnailCache later(folder.path(), renderer.function());
    EXPECT_EQ(later.state(QStringLiteral("lava-lamp-3")), State::image);
    EXPECT_EQ(later.renderCount(), 0);
    EXPECT_EQ(*renderer.calls, 1);
}

TEST(VelmoraThemeThumbnailCache, PlaceholderUndecodableAndRefusedPictures)
{
    QTemporaryDir folder;
    CountingRenderer renderer;
    renderer.refused = {QStringLiteral("toxic-bloom")};
    VelmoraThemeThumbnailCache cache(folder.path(), renderer.function());

    // A file that is there but is no picture shows nothing, then its redrawn picture.
    const QString broken = cache.previewPath(QStringLiteral("gradient-grid-2"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).path()));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n truncated");
    file.close();
    EXPECT_EQ(cache.state(QStringLiteral("gradient-grid-2")), State::empty);
    ASSERT_TRUE(waitForPicture(cache, QStringLiteral("gradient-grid-2")));

    // An effect the renderer cannot draw keeps its placeholder and is not tried again.
    EXPECT_EQ(cache.state(QStringLiteral("toxic-bloom")), State::placeholder);
    QTest::qWait(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *renderer.calls == 2; }, 30000));
    EXPECT_EQ(cache.state(QStringLiteral("toxic-bloom")), State::placeholder);
    EXPECT_FALSE(QFile::exists(cache.previewPath(QStringLiteral("toxic-bloom"))));
    EXPECT_EQ(cache.renderCount(), 2);

    // An id that would leave the folder is never looked up nor drawn.
    for (const char* id : {"../escape", "", ".hidden", "a/b"})
        EXPECT_EQ(cache.state(QString::fromLatin1(id)), State::placeholder) << id;
    EXPECT_EQ(cache.renderCount(), 2);
}

TEST(VelmoraThemeThumbnailModel, ShowsThePictureOnceDrawn)
{
    QTemporaryDir folder;
    CountingRenderer renderer;
    VelmoraThemeThumbnailCache cache(folder.path(), renderer.function());
    VelmoraThemeThumbnailModel model;
    model.setCache(&cache);
    EXPECT_TRUE(model.showsPlaceholder());
    model.setEffectID(QStringLiteral("soft-prism"));
    EXPECT_TRUE(model.showsPlaceholder());
    EXPECT_FALSE(model.showsImage());
    EXPECT_TRUE(model.imageSource().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showsImage(); }, 30000));
    EXPECT_FALSE(model.showsPlaceholder());
    EXPECT_EQ(model.imageSource().toLocalFile(), cache.previewPath(QStringLiteral("soft-prism")));
    EXPECT_EQ(model.placeholderColor(), QColor::fromRgbF(0.02f, 0.024f, 0.032f));
    EXPECT_FALSE(model.placeholderSymbol().isEmpty());
}

// The shader library's own renderer draws a real picture of a built-in effect.
TEST(VelmoraThemeThumbnailCache, DrawsWithTheShaderLibrary)
{
    installShaderThemeLibrary();
    const auto library = AtmosphereThemeLibrary::installed();
    ASSERT_TRUE(library);
    QTemporaryDir folder;
    VelmoraThemeThumbnailCache cache(folder.path(), [library](const QString& id, QSize pixels) {
        return library->renderPreview(id, pixels);
    });
    EXPECT_EQ(cache.state(QStringLiteral("gradient-grid-1")), State::placeholder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(cache.previewPath(QStringLiteral("gradient-grid-1"))); }, 120000))
        << "the renderer drew no picture";
    const QImage picture(cache.previewPath(QStringLiteral("gradient-grid-1")));
    ASSERT_EQ(picture.size(), VelmoraThemeThumbnailCache::kPixels);
    // A picture, not a flat fill.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 16) {
        for (int x = 0; x < picture.width(); x += 16)
            colours.insert(picture.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20);
}

} // namespace
} // namespace velmora
