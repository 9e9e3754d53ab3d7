#include "VelmoraRelay/overview/velmora_outlined_masthead.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace velmora;
namespace masthead = velmora_outlined_masthead;

TEST(OutlinedMasthead, TheOutlineIsOnePixelUpToTwoThirdsOfAPoint)
{
    const std::pair<double, double> rows[] = {{0.5, 1}, {1, 1}, {1.25, 0.8}, {1.5, 2.0 / 3}, {2, 2.0 / 3}, {3, 2.0 / 3}};
    for (const auto& [scale, width] : rows)
        EXPECT_DOUBLE_EQ(masthead::strokeWidth(scale), width) << scale;
}

TEST(OutlinedMasthead, TheLabelIsTheTitleAndAnyPresentSuffix)
{
    EXPECT_EQ(masthead::accessibleLabel(QStringLiteral("Velmora"), std::nullopt), u"Velmora");
    EXPECT_EQ(masthead::accessibleLabel(QStringLiteral("Velmora"), QStringLiteral("Board")), u"Velmora Board");
    // A present but empty suffix still adds the blank.
    EXPECT_EQ(masthead::accessibleLabel(QStringLiteral("Velmora"), QString()), u"Velmora ");
}

TEST(OutlinedMasthead, TheOutlineIsABandOutsideTheGlyphWithAHollowInside)
{
    QPainterPath glyph;
    glyph.addRect(0, 0, 10, 10);
    const QPainterPath outline = masthead::hollowOutline(glyph, 1);
    EXPECT_TRUE(outline.contains(QPointF(10.5, 5))) << "right edge";
    EXPECT_TRUE(outline.contains(QPointF(5, -0.5))) << "top edge";
    EXPECT_TRUE(outline.contains(QPointF(10.5, 10.5))) << "diagonal corner";
    EXPECT_FALSE(outline.contains(QPointF(5, 5))) << "the inside stays hollow";
    EXPECT_FALSE(outline.contains(QPointF(9.5, 5))) << "the glyph's own ink is cut out";
    EXPECT_FALSE(outline.contains(QPointF(11.5, 5))) << "nothing beyond one stroke";
}

TEST(OutlinedMasthead, AnItemSizesItselfToItsWordsAndKeepsItWhateverItIsGiven)
{
    VelmoraOutlinedMasthead item;
    item.setTitle(QStringLiteral("Velmora"));
    const double alone = item.implicitWidth();
    EXPECT_GT(alone, 0);
    item.setSolidSuffixVariant(QString());
    // The empty suffix adds the 8-point gap only.
    EXPECT_DOUBLE_EQ(item.implicitWidth(), alone + masthead::kSpacing);
    item.setSolidSuffixVariant(QStringLiteral("Board"));
    EXPECT_GT(item.implicitWidth(), alone + masthead::kSpacing);
    EXPECT_EQ(item.accessibleLabel(), u"Velmora Board");
    item.setSolidSuffixVariant(QVariant());
    EXPECT_DOUBLE_EQ(item.implicitWidth(), alone);
}

namespace {

// A clear image of `size` points at `scale` with a painter on it, as an item's own image is.
QImage clearImage(QSizeF size, double scale)
{
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

int inkedPixels(const QImage& image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

// The item at a screen's pixel density, as its window tells it.
class ScaledMasthead : public VelmoraOutlinedMasthead {
public:
    void setScale(double scale)
    {
        ItemChangeData data(scale);
        itemChange(ItemDevicePixelRatioHasChanged, data);
    }
};

// The title's glyphs where the item paints them. Qt's outlines of a font's glyphs can move by a
// 64th of a point once a text in that font has been measured or drawn, so each side of a
// comparison lays out its glyphs after the same texts, with nothing measured or drawn between.
QPainterPath glyphsInPlace(const VelmoraOutlinedMasthead& item, const QString& title)
{
    const QFontMetricsF metrics(masthead::titleFont());
    QPainterPath glyphs;
    glyphs.addText(QPointF(masthead::kPadding + 1, (item.height() - metrics.height()) / 2 + metrics.ascent()), masthead::titleFont(), title);
    return glyphs;
}

// What the item painted before it kept its outline: the band worked out at paint time around the
// title's glyphs, and the suffix's text after it.
QImage paintedInPlace(const VelmoraOutlinedMasthead& item, const QPainterPath& glyphs, const QString& title,
                      const std::optional<QString>& suffix, double scale)
{
    QImage image = clearImage(item.size(), scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(masthead::hollowOutline(glyphs, masthead::strokeWidth(scale)));
    if (suffix) {
        const QFontMetricsF metrics(masthead::titleFont());
        const QFontMetricsF suffixMetrics(masthead::suffixFont());
        painter.setFont(masthead::suffixFont());
        painter.setPen(Qt::white);
        painter.drawText(QPointF(masthead::kPadding + 1 + metrics.horizontalAdvance(title) + masthead::kSpacing,
                                 (item.height() - suffixMetrics.height()) / 2 + suffixMetrics.ascent()),
                         *suffix);
    }
    return image;
}

} // namespace

// The outline kept from before the first paint draws the very picture the band worked out in
// place draws: Latin, Japanese and Thai titles, with and without a suffix,
// on 1x, 1.5x and 2x screens, in rows taller than the words. One item goes through every case, so
// each new title or density paints its own outline, never the one kept from the case before.
TEST(OutlinedMasthead, TheKeptOutlineDrawsTheTitleAsTheOutlineWorkedOutInPlaceDoes)
{
    struct Case {
        QString title;
        std::optional<QString> suffix;
    };
    const Case cases[] = {
        {QStringLiteral("Velmora"), std::nullopt},
        {QStringLiteral("@&%8Bg"), QStringLiteral("Board")},
        {QStringLiteral("\u30ea\u30ec\u30fc\u306e\u76e4"), std::nullopt},
        {QStringLiteral("\u0e40\u0e27\u0e25\u0e42\u0e21\u0e23\u0e32"), QStringLiteral("\u0e1a\u0e2d\u0e23\u0e4c\u0e14")},
        {QStringLiteral("Velmora"), QStringLiteral("Relay")},
    };
    const double scales[] = {1, 1.5, 2};
    const double extraHeights[] = {0, 7.3};
    ScaledMasthead item;
    // Going from the last case to the first, only the density changes; from one case to the next,
    // only the words.
    for (const double extra : extraHeights) {
        for (const double scale : scales) {
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1 at %2, %3 taller").arg(c.title).arg(scale).arg(extra).toStdString());
                item.setSolidSuffixVariant(c.suffix ? QVariant(*c.suffix) : QVariant());
                item.setTitle(c.title);
                item.setScale(scale);
                item.setSize(QSizeF(item.implicitWidth(), item.implicitHeight() + extra));
                const QPainterPath glyphs = glyphsInPlace(item, c.title);
                const QImage expected = paintedInPlace(item, glyphs, c.title, c.suffix, scale);
                QImage painted = clearImage(item.size(), scale);
                {
                    QPainter painter(&painted);
                    item.paint(&painter);
                }
                ASSERT_GT(inkedPixels(expected), 100);
                EXPECT_EQ(largestDifference(expected, painted), 0);
            }
        }
    }
}

// The item's own paint: the outlined title stays hollow, and the solid suffix drawn after it
// keeps its ink (erasing the title's glyphs takes nothing of it).
TEST(OutlinedMasthead, AnItemPaintsAHollowTitleAndASolidSuffix)
{
    VelmoraOutlinedMasthead item;
    item.setTitle(QStringLiteral("HH"));
    item.setSolidSuffixVariant(QStringLiteral("HH"));
    item.setSize(QSizeF(item.implicitWidth(), item.implicitHeight()));
    QImage image = clearImage(item.size(), 1);
    {
        QPainter painter(&image);
        item.paint(&painter);
    }
    // The middle row crosses both words' H stems: the title's are hollow, the suffix's solid.
    const int row = int(item.height() / 2);
    const double suffixStart = item.implicitWidth() - QFontMetricsF(masthead::suffixFont()).horizontalAdvance(QStringLiteral("HH")) - masthead::kPadding - 1;
    int titleRun = 0;
    int suffixRun = 0;
    int longestTitleRun = 0;
    int longestSuffixRun = 0;
    for (int x = 0; x < image.width(); ++x) {
        const bool inked = qAlpha(image.pixel(x, row)) == 255;
        int& run = x < suffixStart ? titleRun : suffixRun;
        int& longest = x < suffixStart ? longestTitleRun : longestSuffixRun;
        run = inked ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // A one-pixel band on either side of a hollow stem against a solid stem several pixels thick.
    EXPECT_LE(longestTitleRun, 2);
    EXPECT_GE(longestSuffixRun, 3);
}
