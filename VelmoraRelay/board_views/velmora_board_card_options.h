#pragma once

// The worktree card options the board page and its options sidebar edit: the stored card layout
// text changed one placement member or the card size at a time (every edit a read-modify-write of
// the whole stored text), the reset of the three board settings, and whether a worktree has data
// for a card field. Main thread only.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace velmora {

class DefaultsStore;

namespace velmora_board_card_options {

using Placement = VelmoraWorktreeCardLayout::Placement;

// The stored text with the field's placement (stored, else its default) changed by `change` and
// stored explicitly, every other entry and the card size kept; an unreadable text starts from the
// default layout.
QString updatedPlacement(QStringView stored, VelmoraWorktreeCardField field, const std::function<void(Placement&)>& change);
// The stored text with the card size replaced and every field placement kept.
QString withCardSize(QStringView stored, VelmoraWorktreeCardSize size);
// The text sizes a field may have, 8 ... 48, and a chosen one clamped into them.
QList<int> textSizes();
int clampedTextSize(int points);

// Writes the empty layout, "center" and "off", in that order.
void resetCardLayout(DefaultsStore& defaults);

// Whether the worktree has something to show in the field.
bool hasCardData(const VelmoraWorktree& worktree, VelmoraWorktreeCardField field);
// How many of the worktrees have data for the field, and of how many: "%@ / %@ with data" for the
// page's editor, "%lld/%lld" for the sidebar's rows.
QString cardFieldDataSummary(VelmoraWorktreeCardField field, const QList<VelmoraWorktree>& worktrees);
QString sidebarDataCount(VelmoraWorktreeCardField field, const QList<VelmoraWorktree>& worktrees);

} // namespace velmora_board_card_options

} // namespace velmora
