#pragma once

// The row arrangement of the four stage cards: a centred row of fixed-size blades, or, with a stage
// expanded, its card at the leading edge and the stage's worktree panel beside it while the other
// cards stand outside the bounds to either side. Pure geometry over indices.

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace velmora {

struct VelmoraTidewardenBladeDeck {
    static constexpr double goldenRatio = 1.618033988749895;
    // The gap in the deck's own widths and between the bounds and the cards pushed out of them.
    static constexpr double fixedGap = 12;

    double spacing = 12;
    std::optional<int> selectedIndex;
    QSizeF bucketSize{316 / goldenRatio, 316};

    // The page's deck: spacing 12, an upright golden rectangle 316 points high.
    static VelmoraTidewardenBladeDeck page(std::optional<int> selectedIndex);

    // A selected card in range and a fifth subview present.
    bool isSelected(int subviewCount) const;
    // The worktree panel's width in a deck `width` wide: at most h·φ, never more than what the
    // selected card and one spacing leave.
    double panelWidth(double width) const;

    // The deck's size for a proposal. `panelHeight` answers the fifth subview's height for a width.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, std::optional<double> proposedHeight, int subviewCount,
                        const std::function<double(double)>& panelHeight) const;

    struct Placement {
        // Top-leading corner and proposed size.
        QRectF frame;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    // One placement per placed subview, by index; a subview that is not placed has none.
    QList<std::optional<Placement>> placements(const QRectF& bounds, int subviewCount) const;
};

} // namespace velmora
