#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// The share of pixels that are drawn, and whether every drawn pixel has the given colour.
struct Coverage {
    double drawnFraction = 0;
    bool allInColour = true;
};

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
    EXPECT_EQ(velmora_symbol_image::url(u"gearshape.fill").toString(), u"image://velmora-symbol/gearshape.fill");
    EXPECT_EQ(velmora_symbol_image::url(u"gearshape", QColor(0x11, 0x22, 0x33)).toString(),
              u"image://velmora-symbol/gearshape?color=%23ff112233");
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
    EXPECT_GT(whiteCoverage.drawnFraction, 0.2);
    EXPECT_LT(whiteCoverage.drawnFraction, 0.9);
    EXPECT_TRUE(whiteCoverage.allInColour);

    // The colour from the URL's query, as the id reaches the provider.
    const QString id = velmora_symbol_image::url(u"sidebar.left", QColor(0xff, 0x80, 0x00)).toString().mid(
        QStringLiteral("image://velmora-symbol/").size());
    const QImage orange = provider.requestImage(id, &size, QSize());
    EXPECT_EQ(size, QSize(24, 24));
    EXPECT_TRUE(coverageOf(orange, QColor(0xff, 0x80, 0x00)).allInColour);
    EXPECT_GT(coverageOf(orange, QColor(0xff, 0x80, 0x00)).drawnFraction, 0.1);

    EXPECT_TRUE(provider.requestImage(u"no.such.symbol"_qs, &size, QSize(16, 16)).isNull());
}

// A renderer that draws as the provider does and counts what it is asked to draw.
struct CountingRenderer {
    std::shared_ptr<std::atomic<int>> renders = std::make_shared<std::atomic<int>>(0);
    VelmoraSymbolImageCache::Renderer renderer() const
    {
        return [renders = renders](QStringView name, QSize size, const QColor& color) {
            ++*renders;
            return velmora_symbol_image::render(name, size, color);
        };
    }
};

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
    for (auto& thread : threads)
        thread.join();
    QList<QImage> expected;
    for (const QString& name : names)
        expected << velmora_symbol_image::render(name, QSize(20, 20), Qt::white);
    for (const auto& images : seen) {
        ASSERT_EQ(images.size(), 50 * names.size());
        for (int i = 0; i < images.size(); ++i)
            ASSERT_EQ(images[i], expected[i % names.size()]) << i;
    }
    // Each image drawn at most once a thread (threads asking at the same moment may each draw it).
    EXPECT_GE(*counting.renders, int(names.size()));
    EXPECT_LE(*counting.renders, int(names.size() * seen.size()));
}

} // namespace
