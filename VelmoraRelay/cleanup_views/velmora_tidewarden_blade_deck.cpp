/*
 * Computes the size of a card row and the frame of each card and of the panel from numbers alone.
 * sizeThatFits answers a size proposal and placements divides the bounds; both choose the layout
 * through isSelected and take the panel's width from panelWidth, so the height measured for the
 * panel fits the width it is placed with as long as the bounds have the answered width.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_blade_deck.h"

#include <algorithm>

namespace velmora {

VelmoraTidewardenBladeDeck VelmoraTidewardenBladeDeck::page(std::optional<int> selectedIndex)
{
    VelmoraTidewardenBladeDeck deck;
    deck.selectedIndex = selectedIndex;
    return deck;
}

bool VelmoraTidewardenBladeDeck::isSelected(int subviewCount) const
{
    return selectedIndex && *selectedIndex >= 0 && *selectedIndex < subviewCount && subviewCount > 4;
}

double VelmoraTidewardenBladeDeck::panelWidth(double width) const
{
    const double w = bucketSize.width();
    const double h = bucketSize.height();
    // With the default sizes a card is about 195.3 wide and the cap about 511.3. A deck 600 wide
    // leaves the panel 392.7; one 800 wide would leave 592.7, so the cap applies. The inner limits
    // keep a very narrow deck from giving a negative width.
    return std::min(h * goldenRatio, std::max(std::max(width - spacing, 0.0) - w, 0.0));
}

QSizeF VelmoraTidewardenBladeDeck::sizeThatFits(std::optional<double> proposedWidth, std::optional<double>,
                                                int subviewCount, const std::function<double(double)>& panelHeight) const
{
    if (subviewCount < 4)
        return {0, 0};
    const double w = bucketSize.width();
    const double h = bucketSize.height();
    const double selectedWidth = w + fixedGap + h * goldenRatio;
    const double ideal = selectedIndex ? selectedWidth : std::max(selectedWidth, 4 * w + 3 * fixedGap);
    const double width = proposedWidth ? std::min(ideal, *proposedWidth) : ideal;
    double height = h;
    if (isSelected(subviewCount) && panelHeight)
        height = std::max(h, panelHeight(panelWidth(width)));
    return {width, height};
}

QList<std::optional<VelmoraTidewardenBladeDeck::Placement>> VelmoraTidewardenBladeDeck::placements(const QRectF& bounds,
                                                                                                     int subviewCount) const
{
    QList<std::optional<Placement>> result(std::min(subviewCount, 5));
    if (subviewCount < 4)
        return result;
    const double w = bucketSize.width();
    const double minX = bounds.left();
    const double minY = bounds.top();
    if (isSelected(subviewCount)) {
        const int s = *selectedIndex;
        const double stride = spacing + w;
        result[s] = Placement{QRectF(minX, minY, w, bucketSize.height())};
        result[4] = Placement{QRectF(minX + w + spacing, minY, panelWidth(bounds.width()), bounds.height())};
        for (int k = 0; k < 4; ++k) {
            if (k == s)
                continue;
            // With card 2 selected, card 1 ends 12 left of the bounds and card 0 lies one stride
            // further out, while card 3 starts 12 past the right edge.
            const double x = k < s ? minX - w - fixedGap - stride * (s - 1 - k)
                                   : bounds.right() + fixedGap + stride * (k - s - 1);
            result[k] = Placement{QRectF(x, minY, w, bucketSize.height())};
        }
        return result;
    }
    // Bounds narrower than the row give an offset of 0, so the cards start at the left edge and
    // run over the right one.
    const double x0 = minX + std::max((bounds.width() - (3 * spacing + 4 * w)) / 2, 0.0);
    for (int k = 0; k < 4; ++k)
        result[k] = Placement{QRectF(x0 + k * (spacing + w), minY, w, bucketSize.height())};
    return result;
}

} // namespace velmora
