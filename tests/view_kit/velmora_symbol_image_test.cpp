#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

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

} // namespace
