/*
 * Checks the layout arithmetic of a deck of four cards and an optional fifth panel by calling it
 * directly, without a scene. The selection is fixed by page(), optional proposals become a size in
 * sizeThatFits(), and bounds become one optional frame per subview in placements(), with the panel
 * at index 4. Expected values are built from the deck's own goldenRatio, so the rounded literals
 * beside some of them pin that ratio too.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_blade_deck.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

constexpr double kW = 316 / VelmoraTidewardenBladeDeck::goldenRatio;
constexpr double kPanel = 316 * VelmoraTidewardenBladeDeck::goldenRatio;
constexpr double kStride = 12 + kW;

double x(const std::optional<VelmoraTidewardenBladeDeck::Placement>& placement)
{
    // A missing placement becomes NaN, which makes EXPECT_NEAR fail instead of being dereferenced.
    return placement ? placement->frame.x() : qQNaN();
}

TEST(TidewardenBladeDeck, IdealWidthsFollowTheSelection)
{
    const auto deck = VelmoraTidewardenBladeDeck::page(std::nullopt);
    EXPECT_NEAR(deck.sizeThatFits(std::nullopt, std::nullopt, 4, {}).width(), 4 * kW + 36, 1e-9);
    EXPECT_NEAR(deck.sizeThatFits(std::nullopt, std::nullopt, 4, {}).width(), 817.2, 0.05);
    EXPECT_NEAR(deck.sizeThatFits(600.0, std::nullopt, 4, {}).width(), 600, 1e-9);
    const auto selected = VelmoraTidewardenBladeDeck::page(2);
    EXPECT_NEAR(selected.sizeThatFits(std::nullopt, std::nullopt, 5, {}).width(), kW + 12 + kPanel, 1e-9);
    EXPECT_NEAR(selected.sizeThatFits(std::nullopt, std::nullopt, 5, {}).width(), 718.6, 0.05);
    // Fewer than four subviews take no room.
    EXPECT_EQ(deck.sizeThatFits(500.0, 500.0, 3, {}), QSizeF(0, 0));
}

TEST(TidewardenBladeDeck, ATallPanelMakesTheDeckTallerAndThePanelNeverOutgrowsPhiTimesTheHeight)
{
    const auto deck = VelmoraTidewardenBladeDeck::page(0);
    // Starts at a width the deck has no reason to ask for, so a callback that did not run fails
    // the check below.
    double askedWidth = -1;
    const QSizeF size = deck.sizeThatFits(2000.0, std::nullopt, 5, [&askedWidth](double width) {
        askedWidth = width;
        return 900.0;
    });
    EXPECT_NEAR(askedWidth, kPanel, 1e-9);
    EXPECT_EQ(size.height(), 900);
    // The panel gets what the card and the gap leave: 600 - 12 - 195.3 = 392.7. At 100 that would
    // be negative and is held at 0; at 5000 the cap of 511.3 applies.
    EXPECT_NEAR(deck.panelWidth(600), 600 - 12 - kW, 1e-9);
    EXPECT_NEAR(deck.panelWidth(600), 392.7, 0.05);
    EXPECT_EQ(deck.panelWidth(100), 0);
    EXPECT_NEAR(deck.panelWidth(5000), kPanel, 1e-9);
    // A short panel leaves the cards' height.
    EXPECT_EQ(deck.sizeThatFits(2000.0, std::nullopt, 5, [](double) { return 10.0; }).height(), 316);
}

TEST(TidewardenBladeDeck, UnselectedCardsStandInACentredRow)
{
    const auto deck = VelmoraTidewardenBladeDeck::page(std::nullopt);
    const auto placed = deck.placements(QRectF(10, 20, 1000, 400), 5);
    // Four cards and three gaps of 12 take 817.2, so half of the remaining 182.8 goes before the
    // first card.
    const double x0 = 10 + (1000 - (36 + 4 * kW)) / 2;
    EXPECT_NEAR(x0 - 10, 91.4, 0.05);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(x(placed[k]), x0 + k * kStride, 1e-9) << k;
        EXPECT_EQ(placed[k]->frame.y(), 20);
        EXPECT_EQ(placed[k]->frame.size(), QSizeF(kW, 316));
    }
    EXPECT_FALSE(placed[4].has_value());
    // Too narrow: the row starts at the leading edge.
    EXPECT_NEAR(x(deck.placements(QRectF(10, 0, 300, 316), 4)[0]), 10, 1e-9);
    // A selection without a panel keeps the centred row.
    EXPECT_NEAR(x(VelmoraTidewardenBladeDeck::page(1).placements(QRectF(0, 0, 1000, 316), 4)[1]),
                (1000 - (36 + 4 * kW)) / 2 + kStride, 1e-9);
}

TEST(TidewardenBladeDeck, TheSelectedCardLeadsAndTheOthersStandOutsideTheBounds)
{
    struct Row {
        int selected;
        double expected[4];
    };
    const QRectF bounds(50, 5, 800, 500);
    // The selected card takes the leading edge at 50. Earlier cards end 12 before it, later ones
    // start 12 past the trailing edge at 850, so with card 3 selected card 0 starts three strides
    // of 207.3 before 50.
    const double before = 50 - kW - 12;
    const double after = 850 + 12;
    const Row rows[] = {
        {0, {50, after, after + kStride, after + 2 * kStride}},
        {1, {before, 50, after, after + kStride}},
        {3, {before - 2 * kStride, before - kStride, before, 50}},
    };
    for (const Row& row : rows) {
        const auto placed = VelmoraTidewardenBladeDeck::page(row.selected).placements(bounds, 5);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(x(placed[k]), row.expected[k], 1e-9) << row.selected << " " << k;
        ASSERT_TRUE(placed[4].has_value());
        EXPECT_NEAR(placed[4]->frame.x(), 50 + kW + 12, 1e-9);
        // Bounds of 800 leave 592.7 beside the card, so the cap sets this width, not the room.
        EXPECT_NEAR(placed[4]->frame.width(), kPanel, 1e-9);
        EXPECT_EQ(placed[4]->frame.height(), 500);
    }
    EXPECT_TRUE(VelmoraTidewardenBladeDeck::page(0).placements(bounds, 3).isEmpty()
                || !VelmoraTidewardenBladeDeck::page(0).placements(bounds, 3)[0].has_value());
}

} // namespace
