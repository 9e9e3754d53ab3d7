#pragma once

// What a worktree card's field area and evidence footer show under the card layout: the shown
// fields of each of the five regions, each with its text (or fact badges), symbol, size, weight,
// colour, border and tooltip, and the footer lines of a card outside a bucket column. Pure
// functions of the worktree, its section and the layout.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace velmora {

struct VelmoraWorktreeCardFieldView {
    QString rawValue;
    QString objectName;
    // Empty for the facts field, which shows `badges`.
    QString text;
    QStringList badges;
    // Empty: no symbol.
    QString symbol;
    int textSizePoints = 10;
    // 400 regular, 500 medium, 600 semibold.
    int weight = 400;
    bool isPrimary = false;
    bool isMonospaced = false;
    bool showsBorder = false;
    // 0: as many lines as the text needs.
    int maximumLineCount = 0;
    // False: kept on one line at its natural width.
    bool wraps = true;
    QString tooltip;
    QString accessibilityLabel;
    QString accessibilityObjectName;

    QVariantMap toVariant() const;
    friend bool operator==(const VelmoraWorktreeCardFieldView&, const VelmoraWorktreeCardFieldView&) = default;
};

struct VelmoraWorktreeCardFooterLine {
    QString text;
    QString symbol;
    QString accessibilityLabel;
    // The evidence note, 20 to the right of the label above it.
    bool isIndented = false;

    friend bool operator==(const VelmoraWorktreeCardFooterLine&, const VelmoraWorktreeCardFooterLine&) = default;
};

struct VelmoraWorktreeCardRegions {
    QList<VelmoraWorktreeCardFieldView> topLeft;
    QList<VelmoraWorktreeCardFieldView> topRight;
    QList<VelmoraWorktreeCardFieldView> center;
    QList<VelmoraWorktreeCardFieldView> bottomLeft;
    QList<VelmoraWorktreeCardFieldView> bottomRight;
    // No field is shown: the card says "No card fields selected".
    bool showsNoFields = false;
    // A right region whose only field is the size keeps its natural width.
    bool topRightKeepsNaturalWidth = false;
    bool bottomRightKeepsNaturalWidth = false;

    static VelmoraWorktreeCardRegions make(const VelmoraWorktree& worktree, const VelmoraWorktreeSectionFacts* section,
                                           const VelmoraWorktreeCardLayout& layout);
    const QList<VelmoraWorktreeCardFieldView>& in(VelmoraWorktreeCardCorner corner) const;

    friend bool operator==(const VelmoraWorktreeCardRegions&, const VelmoraWorktreeCardRegions&) = default;
};

namespace velmora_worktree_card {

// The accessibility identifier of a card's region: "VelmoraBoardCardRegion-<corner>-<worktree id>".
QString regionIdentifier(VelmoraWorktreeCardCorner corner, const QString& worktreeID);
// The text of one field (the facts field: empty), by the card's value rules.
QString valueText(const VelmoraWorktree& worktree, VelmoraWorktreeCardField field);
// The facts a card shows: those its column does not share, or all of them outside a column.
QStringList facts(const VelmoraWorktree& worktree, const VelmoraWorktreeSectionFacts* section);
// The footer of a card outside a bucket column: its classification unless the reason field shows
// it, then its inspection issue.
QList<VelmoraWorktreeCardFooterLine> footer(const VelmoraWorktree& worktree, const VelmoraWorktreeCardLayout& layout);
QVariantList toVariant(const QList<VelmoraWorktreeCardFieldView>& fields);
QVariantList toVariant(const QList<VelmoraWorktreeCardFooterLine>& lines);

} // namespace velmora_worktree_card

} // namespace velmora
