#include "VelmoraRelay/overview/velmora_outlined_masthead.h"

#include <gtest/gtest.h>

#include <QPainterPath>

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
