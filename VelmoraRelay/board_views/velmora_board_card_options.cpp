/*
 * Edits the card layout as text: decode the stored string, change one thing, encode the whole
 * again. The edit functions touch no store; they return the new text and leave the writing to the
 * caller, while the reset writes to the store itself. The rest decides whether a worktree has data
 * for a field and builds both count texts on that one test, so the two always agree on the number.
 */
#include "VelmoraRelay/board_views/velmora_board_card_options.h"

#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <algorithm>

namespace velmora::velmora_board_card_options {

QString updatedPlacement(QStringView stored, VelmoraWorktreeCardField field, const std::function<void(Placement&)>& change)
{
    VelmoraWorktreeCardLayout layout = VelmoraWorktreeCardLayout::fromEncodedString(stored);
    Placement placement = layout.placement(field);
    change(placement);
    // Clamped after the change, so no caller can store a size outside the range: with limits of 8
    // and 48, 60 becomes 48 and 5 becomes 8.
    placement.textSizePoints = clampedTextSize(placement.textSizePoints);
    layout.setPlacement(field, placement);
    return layout.encodedString();
}

QString withCardSize(QStringView stored, VelmoraWorktreeCardSize size)
{
    VelmoraWorktreeCardLayout layout = VelmoraWorktreeCardLayout::fromEncodedString(stored);
    layout.cardSize = size;
    return layout.encodedString();
}

QList<int> textSizes()
{
    QList<int> sizes;
    // Both ends are included, so 8 to 48 gives 41 entries. The position in this list is what the
    // size menu works with.
    for (int points = VelmoraWorktreeCardLayout::minTextSizePoints; points <= VelmoraWorktreeCardLayout::maxTextSizePoints; ++points)
        sizes << points;
    return sizes;
}

int clampedTextSize(int points)
{
    return std::clamp(points, VelmoraWorktreeCardLayout::minTextSizePoints, VelmoraWorktreeCardLayout::maxTextSizePoints);
}

// Three separate writes, so a listener called between them can see the settings partly reset.
void resetCardLayout(DefaultsStore& defaults)
{
    (void)defaults.set(QString::fromUtf16(velmora_board_options::kCardLayoutKey), QString());
    (void)defaults.set(QString::fromUtf16(velmora_board_options::kBucketAlignmentKey),
                       QString::fromUtf16(velmora_board_options::kBucketAlignmentDefault));
    (void)defaults.set(QString::fromUtf16(velmora_board_options::kBackgroundKey),
                       QString::fromUtf16(velmora_board_options::kBackgroundDefault));
}

bool hasCardData(const VelmoraWorktree& worktree, VelmoraWorktreeCardField field)
{
    // Details may be absent; each case that needs them tests for them first and then counts as
    // having no data.
    const SharedOptional<VelmoraWorktreeDetails>& details = worktree.details;
    switch (field) {
    case VelmoraWorktreeCardField::worktree:
    case VelmoraWorktreeCardField::location:
    case VelmoraWorktreeCardField::facts: return true;
    case VelmoraWorktreeCardField::branch: return worktree.branch.has_value() || worktree.isDetached;
    case VelmoraWorktreeCardField::size:
        // A size of zero is data; an unknown, negative or too large one is not.
        return worktree.sizeBytes && *worktree.sizeBytes >= 0 && *worktree.sizeBytes <= VelmoraWorktree::maxSizeBytes;
    // A known count of 0 has no titles to show, so it does not count.
    case VelmoraWorktreeCardField::taskTitles: return details && details->taskCount && *details->taskCount >= 1;
    case VelmoraWorktreeCardField::commit: return details && details->head;
    case VelmoraWorktreeCardField::commitDate: return details && details->lastCommitDate;
    case VelmoraWorktreeCardField::changes:
        // One of the three counts is enough.
        return details && (details->stagedCount || details->unstagedCount || details->untrackedCount);
    case VelmoraWorktreeCardField::upstream: return details && details->upstream;
    case VelmoraWorktreeCardField::retainingRef: return details && details->retentionRef;
    case VelmoraWorktreeCardField::reason: return worktree.evidence.has_value();
    }
    // Reached only by a value outside the cases above.
    return false;
}

namespace {

std::int64_t withData(VelmoraWorktreeCardField field, const QList<VelmoraWorktree>& worktrees)
{
    return std::count_if(worktrees.cbegin(), worktrees.cend(),
                         [field](const VelmoraWorktree& worktree) { return hasCardData(worktree, field); });
}

} // namespace

QString cardFieldDataSummary(VelmoraWorktreeCardField field, const QList<VelmoraWorktree>& worktrees)
{
    // The numbers go in as strings to match %@; the sidebar's format below takes 64-bit integers
    // for %lld. With 3 of 10 worktrees, this gives "3 / 10 with data" and the other "3/10".
    return localizedFormat(u"%@ / %@ with data",
                           {QString::number(withData(field, worktrees)), QString::number(worktrees.size())});
}

QString sidebarDataCount(VelmoraWorktreeCardField field, const QList<VelmoraWorktree>& worktrees)
{
    return localizedFormat(u"%lld/%lld", {withData(field, worktrees), std::int64_t(worktrees.size())});
}

} // namespace velmora::velmora_board_card_options
