/*
 * Follows a symbol from its name and colour to a URL, to the id an image provider receives,
 * through a cache, to the drawn pixels. A renderer that counts its calls shows when the cache
 * draws and when it hands out a kept image, including under a byte limit and from several threads.
 * The last test starts this test program again as a child on OpenGL, which runs the disabled test
 * and reports through lines printed to stdout. The wording of those lines is therefore shared
 * between the two tests and has to change in both.
 */
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// The share of pixels that are drawn, and whether every drawn pixel has the given colour.
struct Coverage {
    double drawnFraction = 0;
    bool allInColour = true;
};

// ARGB32 is not premultiplied, so a half-covered pixel would still carry the full colour, only
// with rounding errors. Pixels below alpha 200 are left out for that reason, and the rest may
// differ by 2 per channel. An image with nothing drawn leaves allInColour true, so check
// drawnFraction as well to rule out a blank one.
Coverage coverageOf(const QImage& image, QColor colour)
{
    Coverage coverage;
    int drawn = 0;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() < 200)
                continue;
            ++drawn;
            if (qAbs(pixel.red() - colour.red()) > 2 || qAbs(pixel.green() - colour.green()) > 2
                || qAbs(pixel.blue() - colour.blue()) > 2)
                coverage.allInColour = false;
        }
    }
    coverage.drawnFraction = double(drawn) / (plain.width() * plain.height());
    return coverage;
}

TEST(VelmoraSymbolImageTest, EveryMappedSymbolHasItsIconEmbeddedWithTheLicence)
{
    const QStringList names = velmora_symbol_image::mappedNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile icon(velmora_symbol_image::resourcePath(name));
        // Opening the resource is the real check: a name can be mapped while its file is absent
        // from the resource list. The loop stops at the first such name.
        ASSERT_TRUE(icon.open(QIODevice::ReadOnly))
            << "not embedded; add it to VelmoraRelay/view_kit/symbols and the resource list";
        EXPECT_TRUE(icon.readAll().startsWith("<svg"));
    }
    QFile licence(QStringLiteral(":/velmora/symbols/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("Apache License"));
}

TEST(VelmoraSymbolImageTest, UrlsNameTheSymbolAndAColourOtherThanWhite)
{
    // White is the default and stays out of the URL. Other colours are written as #aarrggbb with
    // the # escaped as %23, because a bare # would start the URL's fragment and the colour would
    // not be part of the query.
    EXPECT_EQ(velmora_symbol_image::url(u"gearshape.fill").toString(), u"image://velmora-symbol/gearshape.fill");
    EXPECT_EQ(velmora_symbol_image::url(u"gearshape", QColor(0x11, 0x22, 0x33)).toString(),
              u"image://velmora-symbol/gearshape?color=%23ff112233");
    // An unmapped name gives an empty URL, no icon file and an empty path, so callers can test for
    // it without an error path.
    EXPECT_TRUE(velmora_symbol_image::url(u"no.such.symbol").isEmpty());
    EXPECT_EQ(velmora_symbol_image::iconFile(u"no.such.symbol"), std::nullopt);
    EXPECT_TRUE(velmora_symbol_image::resourcePath(u"no.such.symbol").isEmpty());
}

TEST(VelmoraSymbolImageTest, TheProviderDrawsTheIconInOneColourAtTheAskedSize)
{
    VelmoraSymbolImageProvider provider;
    QSize size;
    const QImage white = provider.requestImage(u"gearshape.fill"_qs, &size, QSize(34, 34));
    EXPECT_EQ(size, QSize(34, 34));
    ASSERT_EQ(white.size(), QSize(34, 34));
    const Coverage whiteCoverage = coverageOf(white, Qt::white);
    // Of the 1156 pixels, more than 231 and fewer than 1041 must be drawn, which rules out both a
    // blank image and a filled square.
    EXPECT_GT(whiteCoverage.drawnFraction, 0.2);
    EXPECT_LT(whiteCoverage.drawnFraction, 0.9);
    EXPECT_TRUE(whiteCoverage.allInColour);

    // The colour from the URL's query, as the id reaches the provider.
    const QString id = velmora_symbol_image::url(u"sidebar.left", QColor(0xff, 0x80, 0x00)).toString().mid(
        QStringLiteral("image://velmora-symbol/").size());
    // An invalid requested size, as when QML sets no sourceSize, falls back to 24 by 24, and the
    // size is reported through the out parameter.
    const QImage orange = provider.requestImage(id, &size, QSize());
    EXPECT_EQ(size, QSize(24, 24));
    EXPECT_TRUE(coverageOf(orange, QColor(0xff, 0x80, 0x00)).allInColour);
    EXPECT_GT(coverageOf(orange, QColor(0xff, 0x80, 0x00)).drawnFraction, 0.1);

    EXPECT_TRUE(provider.requestImage(u"no.such.symbol"_qs, &size, QSize(16, 16)).isNull());
}

// A renderer that draws as the provider does and counts what it is asked to draw.
struct CountingRenderer {
    // Shared, because the returned function holds its own reference and may be called after this
    // struct is gone; atomic, because the thread test calls it from eight threads at once.
    std::shared_ptr<std::atomic<int>> renders = std::make_shared<std::atomic<int>>(0);
    VelmoraSymbolImageCache::Renderer renderer() const
    {
        return [renders = renders](QStringView name, QSize size, const QColor& color) {
            ++*renders;
            return velmora_symbol_image::render(name, size, color);
        };
    }
};

// Cuts the scheme and provider name off the URL, since a provider is handed only what follows
// them, such as "sidebar.left?color=%23ffff8000".
QString idOf(QStringView name, const QColor& color)
{
    return velmora_symbol_image::url(name, color).toString().mid(QStringLiteral("image://velmora-symbol/").size());
}

TEST(VelmoraSymbolImageTest, TheProviderHandsOutTheDrawnImageAgainWithoutDrawingItAgain)
{
    CountingRenderer counting;
    auto cache = std::make_shared<VelmoraSymbolImageCache>(counting.renderer());
    VelmoraSymbolImageProvider provider(cache);
    const struct {
        const char* name;
        QColor color;
        QSize requested;
        QSize drawn;
    } cases[] = {
        {"gearshape.fill", Qt::white, QSize(34, 34), QSize(34, 34)},
        {"sidebar.left", QColor(0xff, 0x80, 0x00), QSize(), QSize(24, 24)},
        {"checkmark.circle.fill", QColor(0x20, 0x40, 0x60, 0x80), QSize(28, 20), QSize(28, 20)},
    };
    int drawings = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = idOf(QString::fromLatin1(c.name), c.color);
        QSize size;
        const QImage first = provider.requestImage(id, &size, c.requested);
        EXPECT_EQ(size, c.drawn);
        // Each case is new to the cache, so its first request adds exactly one drawing; the repeat
        // below must add none.
        EXPECT_EQ(*counting.renders, ++drawings);
        // The image as the icon drawn afresh, pixel for pixel.
        EXPECT_EQ(first, velmora_symbol_image::render(QString::fromLatin1(c.name), c.drawn, c.color));
        const QImage second = provider.requestImage(id, &size, c.requested);
        EXPECT_EQ(size, c.drawn);
        EXPECT_EQ(*counting.renders, drawings) << "drawn again";
        EXPECT_EQ(second, first);
        // One copy shared, not a copy per request.
        EXPECT_EQ(second.constBits(), first.constBits());
    }
    // Another size or colour of a kept symbol is an image of its own.
    QSize size;
    // Size and colour are both part of what identifies a kept image: the three cases above plus
    // these two make five drawings.
    const QImage smaller = provider.requestImage(u"gearshape.fill"_qs, &size, QSize(16, 16));
    EXPECT_EQ(smaller.size(), QSize(16, 16));
    const QImage red = provider.requestImage(idOf(u"gearshape.fill", Qt::red), &size, QSize(34, 34));
    EXPECT_TRUE(coverageOf(red, Qt::red).allInColour);
    EXPECT_EQ(*counting.renders, drawings + 2);
    // A name without an icon draws nothing and is not counted as a drawing.
    EXPECT_TRUE(provider.requestImage(u"no.such.symbol"_qs, &size, QSize(16, 16)).isNull());
    EXPECT_EQ(*counting.renders, drawings + 2);
}

TEST(VelmoraSymbolImageTest, TheCacheKeepsNoMoreThanItsBytesAndDrawsAnEvictedImageAgain)
{
    CountingRenderer counting;
    // Room for one 24 by 24 image of four bytes a pixel.
    VelmoraSymbolImageCache cache(counting.renderer(), 24 * 24 * 4);
    // The limit is 2304 bytes, exactly one image of this size. Equal images alone would not show a
    // cache hit, since a fresh drawing looks the same, so the counter is checked after each step.
    const QSize size(24, 24);
    const QImage gear = cache.image(u"gearshape", size, Qt::white);
    ASSERT_FALSE(gear.isNull());
    EXPECT_EQ(cache.image(u"gearshape", size, Qt::white), gear);
    EXPECT_EQ(*counting.renders, 1);
    cache.image(u"folder", size, Qt::white);
    EXPECT_EQ(*counting.renders, 2);
    // The gear made way for the folder; an image larger than the whole cache is drawn each time.
    EXPECT_EQ(cache.image(u"gearshape", size, Qt::white), gear);
    EXPECT_EQ(*counting.renders, 3);
    // At 48 by 48 the image needs 9216 bytes, four times the limit. Both calls draw, taking the
    // count from 3 to 5, and the gear kept before must survive them.
    cache.image(u"folder", QSize(48, 48), Qt::white);
    cache.image(u"folder", QSize(48, 48), Qt::white);
    EXPECT_EQ(*counting.renders, 5);
    EXPECT_EQ(cache.image(u"gearshape", size, Qt::white), gear);
    EXPECT_EQ(*counting.renders, 5) << "the large image took the place of a kept one";
}

TEST(VelmoraSymbolImageTest, ProvidersOnSeveralThreadsShareOneCache)
{
    CountingRenderer counting;
    auto cache = std::make_shared<VelmoraSymbolImageCache>(counting.renderer());
    const QStringList names{u"gearshape"_qs, u"folder"_qs, u"trash"_qs, u"clock"_qs};
    std::vector<QList<QImage>> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts and each thread appends only to its
    // own element, so the results need no lock. Each thread also has its own provider; the cache
    // is the only thing they share.
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            VelmoraSymbolImageProvider provider(cache);
            for (int round = 0; round < 50; ++round) {
                for (const QString& name : names) {
                    QSize size;
                    seen[t] << provider.requestImage(name, &size, QSize(20, 20));
                }
            }
        });
    }
    // All threads must have finished before their lists are read. The assertions then run on the
    // main thread, where a failing ASSERT can end the test.
    for (auto& thread : threads)
        thread.join();
    QList<QImage> expected;
    for (const QString& name : names)
        expected << velmora_symbol_image::render(name, QSize(20, 20), Qt::white);
    for (const auto& images : seen) {
        ASSERT_EQ(images.size(), 50 * names.size());
        // Requests went through the names in order in every round, so the index modulo 4 gives the
        // name: image 5 is the second name, "folder".
        for (int i = 0; i < images.size(); ++i)
            ASSERT_EQ(images[i], expected[i % names.size()]) << i;
    }
    // Each image drawn at most once a thread (threads asking at the same moment may each draw it).
    EXPECT_GE(*counting.renders, int(names.size()));
    // With 4 names and 8 threads that is between 4 and 32 drawings for 1600 requests.
    EXPECT_LE(*counting.renders, int(names.size() * seen.size()));
}

// The symbols' own images handed to QML as plain images, which a window takes into its texture
// atlas: what an Image item showed the icons with before they got textures of their own.
class AtlasReferenceProvider : public QQuickImageProvider {
public:
    // The Image type makes the provider return a QImage and leaves the texture to the scene graph,
    // which is what lets it end up in the atlas.
    AtlasReferenceProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        return m_symbols.requestImage(id, size, requestedSize);
    }

private:
    // Drawing goes through the same provider class, so a pixel difference between the two can only
    // come from the way the image reaches the screen.
    VelmoraSymbolImageProvider m_symbols;
};

// Runs the event loop until `ready` holds, for up to 30 s.
template <typename Ready>
bool waitFor(Ready ready)
{
    // The condition is tested before the deadline, so one that already holds succeeds at once.
    // Events are processed between the tests because image loading and frames depend on them; a
    // plain sleep would never let them finish.
    const QDeadlineTimer deadline(30000);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Each symbol stands next to its reference with the same size, colour and opacity. The Row starts
// at 5 and adds whole widths and gaps of 4, so the items lie at x 5, 26, 47, 75, 103 and 118:
// whole positions, which keep sampling from differing within a pair. The last pair is translucent
// to cover blending too.
constexpr char kSymbolsScene[] = R"(
import QtQuick
Rectangle {
    color: "#203040"
    Row {
        x: 5; y: 7
        spacing: 4
        Image { objectName: "symbol17"; source: "image://velmora-symbol/gearshape.fill"; sourceSize: Qt.size(17, 17) }
        Image { objectName: "reference17"; source: "image://atlas-reference/gearshape.fill"; sourceSize: Qt.size(17, 17) }
        Image { objectName: "symbol24"; source: "image://velmora-symbol/sidebar.left?color=%23ffff8000"; sourceSize: Qt.size(24, 24) }
        Image { objectName: "reference24"; source: "image://atlas-reference/sidebar.left?color=%23ffff8000"; sourceSize: Qt.size(24, 24) }
        Image { objectName: "symbol11"; source: "image://velmora-symbol/xmark"; sourceSize: Qt.size(11, 11); opacity: 0.6 }
        Image { objectName: "reference11"; source: "image://atlas-reference/xmark"; sourceSize: Qt.size(11, 11); opacity: 0.6 }
    }
}
)";

// Started by the next test on the OpenGL scene graph: each symbol is drawn from a texture of its
// own, while the same image handed over as a plain image goes into the window's atlas, and both
// draw the same pixels.
TEST(VelmoraSymbolImageTest, DISABLED_ReportsTheSymbolsTexturesOnTheOpenGlSceneGraph)
{
    velmora::testing::QmlOffscreen view;
    // Both providers must be registered before the scene loads, since its Image items ask for
    // their sources then. The engine takes ownership of the provider added to it.
    velmora_symbol_image::install(view.engine());
    view.engine().addImageProvider(QStringLiteral("atlas-reference"), new AtlasReferenceProvider);
    ASSERT_TRUE(view.loadSource(kSymbolsScene, {}, QSize(160, 40))) << view.errors().join('\n').toStdString();
    // The atlas question makes sense only on this backend, so any other one fails here instead of
    // printing misleading lines.
    ASSERT_EQ(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGLRhi);
    const char* const names[] = {"symbol17", "reference17", "symbol24", "reference24", "symbol11", "reference11"};
    std::vector<QQuickItem*> items;
    for (const char* name : names) {
        QQuickItem* item = view.find(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        // Status 1 is Image.Ready. Items are kept in the order of the names, symbol before
        // reference, which the pairing further down relies on.
        ASSERT_TRUE(waitFor([&] { return item->property("status").toInt() == 1; })) << name;
        items.push_back(item);
    }
    const QImage frame = view.grab();

    // Read on the render thread, inside a frame.
    struct Seen {
        QMutex mutex;
        QStringList atlas;
        std::atomic<bool> done{false};
    };
    // Held by shared pointer because the connected function stays with the window, which is
    // destroyed after this function's later locals.
    const auto seen = std::make_shared<Seen>();
    // The direct connection runs the function on the thread that emits the signal, the one that
    // owns the textures. A queued call would run on the window's own thread, where they must not
    // be touched.
    QObject::connect(
        view.window(), &QQuickWindow::afterRendering, view.window(),
        [seen, items] {
            // Only the first frame after connecting is recorded; later ones leave the result
            // alone.
            if (seen->done)
                return;
            QStringList atlas;
            for (QQuickItem* item : items) {
                QSGTextureProvider* provider = item->textureProvider();
                QSGTexture* texture = provider ? provider->texture() : nullptr;
                atlas << (texture ? (texture->isAtlasTexture() ? QStringLiteral("atlas") : QStringLiteral("own"))
                                  : QStringLiteral("none"));
            }
            QMutexLocker lock(&seen->mutex);
            seen->atlas = atlas;
            // Set after the list is stored, so whoever sees it true finds the list complete.
            seen->done = true;
        },
        Qt::DirectConnection);
    // The scene is static and would not draw again by itself, so the signal might never come
    // without this.
    view.window()->update();
    ASSERT_TRUE(waitFor([&] { return seen->done.load(); }));
    QMutexLocker lock(&seen->mutex);
    std::printf("velmora-symbol-textures: %s\n", qPrintable(seen->atlas.join(u' ')));
    const qreal ratio = view.window()->effectiveDevicePixelRatio();
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const QRect symbol = items[i]->mapRectToScene(items[i]->boundingRect()).toRect();
        const QRect reference = items[i + 1]->mapRectToScene(items[i + 1]->boundingRect()).toRect();
        // Item rectangles are in logical units while the grabbed frame is in device pixels, hence
        // the ratio.
        const QImage a = frame.copy(QRect(symbol.topLeft() * ratio, symbol.size() * ratio));
        const QImage b = frame.copy(QRect(reference.topLeft() * ratio, reference.size() * ratio));
        // Two null images compare equal, so without the null check a failed grab would count as
        // "same".
        std::printf("velmora-symbol-pixels %s: %s\n", names[i], a == b && !a.isNull() ? "same" : "different");
    }
    // Output to a pipe is buffered, so it is pushed out here for the parent to read.
    std::fflush(stdout);
}

TEST(VelmoraSymbolImageTest, AnImageShowsASymbolFromATextureOfItsOwnWithTheAtlasPixels)
{
    // Has to live until the child has exited, because the child draws on it. Without a usable
    // display the test is skipped, not failed.
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const velmora::testing::ChildRun run = velmora::testing::runSelf(
        QStringLiteral("VelmoraSymbolImageTest.DISABLED_ReportsTheSymbolsTexturesOnTheOpenGlSceneGraph"),
        display.openGlEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The words follow the order of the names in the child, so every symbol must report "own" and
    // every reference "atlas". The reference half matters as well: it shows that these images are
    // small enough for the atlas.
    EXPECT_TRUE(run.output.contains(u"velmora-symbol-textures: own atlas own atlas own atlas")) << run.output.toStdString();
    for (const char* name : {"symbol17", "symbol24", "symbol11"})
        EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-symbol-pixels %1: same").arg(QString::fromLatin1(name))))
            << name << "\n" << run.output.toStdString();
}

} // namespace
