/*
 * Turns a worktree and the user's card layout into plain view data for QML. make() walks the five
 * regions, asks the layout which fields each one holds, and builds a view for each field from
 * valueText() and the field's placement; footer() builds the evidence and issue lines separately.
 * The toVariant() functions then flatten views and lines into maps whose keys the QML side reads
 * by name. Nothing is kept between calls, so a changed worktree, section or layout needs a new
 * call. Missing data becomes a placeholder text rather than an absent field, except for facts,
 * which vanish when there are none.
 */
#include "VelmoraRelay/board_views/velmora_board_worktree_card.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/text_cuts.h"

namespace velmora {

namespace {

using Field = VelmoraWorktreeCardField;
using Corner = VelmoraWorktreeCardCorner;

// Shown as they stand in every language.
const QString kSizeUnknown = QStringLiteral("Size unknown");
const QString kUnavailable = QStringLiteral("Unavailable");
const QString kNotReported = QStringLiteral("Not reported");
// Stands for a count that was not obtained, so that it cannot be taken for a real zero.
const QString kUnknownCount = QStringLiteral("?");

QString sizeText(const VelmoraWorktree& worktree)
{
    // A missing, negative or over-limit size reads as unknown; 0 and the limit itself are still
    // formatted as sizes.
    if (worktree.sizeBytes && *worktree.sizeBytes >= 0 && *worktree.sizeBytes <= VelmoraWorktree::maxSizeBytes)
        return formattedByteCount(*worktree.sizeBytes);
    return kSizeUnknown;
}

QString branchText(const VelmoraWorktree& worktree)
{
    // Four cases: a branch alone shows its name, a detached worktree with a branch shows both, a
    // detached one without a branch says so, and with neither the branch is called unavailable.
    if (worktree.branch)
        return worktree.isDetached ? localizedFormat(u"Detached · %@", {*worktree.branch}) : *worktree.branch;
    return worktree.isDetached ? localizedText(u"Detached HEAD") : localizedText(u"Branch unavailable");
}

QString count(const std::optional<std::int64_t>& value) { return value ? QString::number(*value) : kUnknownCount; }

} // namespace

QVariantMap VelmoraWorktreeCardFieldView::toVariant() const
{
    // Absent values become plain numbers here, so QML needs no special cases: without a symbol the
    // symbol's width is 0, and with 10 point text it is 14. A line limit of 0 turns into 100000,
    // in effect no limit. The padding is 0 without a border, which keeps borderless text flush
    // with its region.
    return {{QStringLiteral("rawValue"), rawValue},
            {QStringLiteral("objectName"), objectName},
            {QStringLiteral("text"), text},
            {QStringLiteral("badges"), badges},
            {QStringLiteral("isFacts"), rawValue == u"facts"},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("hasSymbol"), !symbol.isEmpty()},
            {QStringLiteral("symbolWidth"), symbol.isEmpty() ? 0 : textSizePoints + 4},
            {QStringLiteral("textSize"), textSizePoints},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("isPrimary"), isPrimary},
            {QStringLiteral("isMonospaced"), isMonospaced},
            {QStringLiteral("showsBorder"), showsBorder},
            // Inside a border: 14 left and right, 6 above and below.
            {QStringLiteral("horizontalPadding"), showsBorder ? 14 : 0},
            {QStringLiteral("verticalPadding"), showsBorder ? 6 : 0},
            {QStringLiteral("maximumLineCount"), maximumLineCount > 0 ? maximumLineCount : 100000},
            {QStringLiteral("wraps"), wraps},
            {QStringLiteral("tooltip"), tooltip},
            {QStringLiteral("accessibilityLabel"), accessibilityLabel},
            {QStringLiteral("valueObjectName"), accessibilityObjectName}};
}

namespace velmora_worktree_card {

QString regionIdentifier(VelmoraWorktreeCardCorner corner, const QString& worktreeID)
{
    return QStringLiteral("VelmoraBoardCardRegion-") + rawValue(corner) + u'-' + worktreeID;
}

QString valueText(const VelmoraWorktree& worktree, Field field)
{
    // The details may be missing as a whole, and each value inside may be missing too, so every
    // case below tests the details first and then its own value.
    const SharedOptional<VelmoraWorktreeDetails>& details = worktree.details;
    switch (field) {
    case Field::worktree: return worktree.folderName();
    case Field::branch: return branchText(worktree);
    case Field::size: return sizeText(worktree);
    case Field::taskTitles: return localizedFormat(u"Codex: %@", {worktree.matchingTaskTitlesText()});
    case Field::commit:
        // Only the first 9 graphemes of the hash are shown; a shorter one is shown whole.
        return details && details->head ? localizedFormat(u"HEAD: %@", {prefixGraphemes(*details->head, 9)}) : kUnavailable;
    case Field::commitDate:
        // What follows the tenth grapheme is dropped, so a stamp that starts with a year-month-day
        // date shows just the day.
        return details && details->lastCommitDate
                   ? localizedFormat(u"Commit date: %@", {prefixGraphemes(*details->lastCommitDate, 10)})
                   : kUnavailable;
    case Field::changes:
        // Each count falls back on its own: 3 staged, 0 unstaged and an unread untracked count
        // give "Staged: 3 · Unstaged: 0 · Untracked: ?" where the text is not translated.
        return localizedFormat(u"Staged: %@ · Unstaged: %@ · Untracked: %@",
                               {details ? count(details->stagedCount) : kUnknownCount,
                                details ? count(details->unstagedCount) : kUnknownCount,
                                details ? count(details->untrackedCount) : kUnknownCount});
    case Field::upstream:
        return localizedFormat(u"Upstream: %@", {details && details->upstream ? *details->upstream : kNotReported});
    case Field::retainingRef:
        // The ref and its source are tested apart, and the source adds its brackets itself, so no
        // empty pair is left when it is missing.
        return localizedFormat(u"Retained by: %@%@",
                               {details && details->retentionRef ? *details->retentionRef : kNotReported,
                                details && details->retentionSource ? QStringLiteral(" (") + *details->retentionSource + u')'
                                                                    : QString()});
    case Field::location: return localizedFormat(u"Location: %@", {worktree.location});
    // Facts are drawn from the view's badges, so their text, and with it their accessibility
    // label, stays empty.
    case Field::facts: return {};
    case Field::reason:
        // Label and note share one text, split by a line break; the footer shows the same two as
        // separate lines.
        return worktree.evidence ? worktree.evidence->label + u'\n' + worktree.evidence->note
                                 : localizedText(u"No classification evidence");
    }
    return {};
}

QStringList facts(const VelmoraWorktree& worktree, const VelmoraWorktreeSectionFacts* section)
{
    return section ? section->distinct(worktree) : worktree.statusBadges();
}

QList<VelmoraWorktreeCardFooterLine> footer(const VelmoraWorktree& worktree, const VelmoraWorktreeCardLayout& layout)
{
    QList<VelmoraWorktreeCardFooterLine> lines;
    // The reason field shows the evidence only where the user stored it as shown; it is hidden by
    // default.
    const auto stored = layout.fields.constFind(rawValue(Field::reason));
    // A layout with no entry for the reason counts as hidden, so the footer takes over the
    // evidence. Label and note then appear in one place, either the field or the footer.
    const bool reasonShown = stored != layout.fields.cend() && stored->isVisible;
    if (worktree.evidence && !reasonShown) {
        lines << VelmoraWorktreeCardFooterLine{worktree.evidence->label, QStringLiteral("checkmark.shield"),
                                               localizedFormat(u"Evidence: %@", {worktree.evidence->label}), false};
        // The note has no symbol of its own and is indented to read as belonging to the label
        // above it.
        lines << VelmoraWorktreeCardFooterLine{worktree.evidence->note, QString(), worktree.evidence->note, true};
    } else if (!worktree.evidence) {
        // Added whether or not the reason field is shown, unlike the evidence lines.
        const QString none = localizedText(u"No classification evidence");
        lines << VelmoraWorktreeCardFooterLine{none, QStringLiteral("questionmark.folder"), none, false};
    }
    // Independent of the evidence, and last, so an issue can follow either form of the
    // classification.
    if (worktree.inspectionIssue)
        lines << VelmoraWorktreeCardFooterLine{*worktree.inspectionIssue, QStringLiteral("exclamationmark.triangle"),
                                               *worktree.inspectionIssue, false};
    return lines;
}

QVariantList toVariant(const QList<VelmoraWorktreeCardFieldView>& fields)
{
    QVariantList list;
    for (const VelmoraWorktreeCardFieldView& field : fields)
        list << field.toVariant();
    return list;
}

QVariantList toVariant(const QList<VelmoraWorktreeCardFooterLine>& lines)
{
    QVariantList list;
    // The indent and the text inset work together: an evidence label has indent 0 and its text
    // starts at 17 after the symbol, while its note has inset 0 and starts at 20.
    for (const VelmoraWorktreeCardFooterLine& line : lines)
        list << QVariantMap{{QStringLiteral("text"), line.text},
                            {QStringLiteral("symbol"), line.symbol},
                            {QStringLiteral("hasSymbol"), !line.symbol.isEmpty()},
                            {QStringLiteral("accessibilityLabel"), line.accessibilityLabel},
                            {QStringLiteral("indent"), line.isIndented ? 20 : 0},
                            // The text starts after the 11-wide symbol and a 6 gap.
                            {QStringLiteral("textInset"), line.symbol.isEmpty() ? 0 : 17}};
    return list;
}

} // namespace velmora_worktree_card

// Builds the regions in the order of allCases(), and the fields of each in the order fieldsIn()
// gives them, which is the order they are shown in. A null section is allowed and means the card
// stands outside a column.
VelmoraWorktreeCardRegions VelmoraWorktreeCardRegions::make(const VelmoraWorktree& worktree,
                                                            const VelmoraWorktreeSectionFacts* section,
                                                            const VelmoraWorktreeCardLayout& layout)
{
    VelmoraWorktreeCardRegions regions;
    // Worked out once before the loop, since it decides both whether the facts field gets a view
    // and which badges that view holds.
    const QStringList facts = velmora_worktree_card::facts(worktree, section);
    bool anyShown = false;
    for (const Corner corner : velmora_worktree_card_corner::allCases()) {
        const QList<Field> fields = layout.fieldsIn(corner);
        // Noted before empty facts are skipped: a layout that shows only facts, on a worktree
        // without any, gives no views but is not reported as having no fields selected.
        anyShown = anyShown || !fields.isEmpty();
        // in() returns a reference to a member of the local, non-const regions, so casting the
        // const away is allowed and the views are appended in place.
        QList<VelmoraWorktreeCardFieldView>& views = const_cast<QList<VelmoraWorktreeCardFieldView>&>(regions.in(corner));
        for (const Field field : fields) {
            // Facts without a fact to show have no view at all.
            if (field == Field::facts && facts.isEmpty())
                continue;
            const VelmoraWorktreeCardLayout::Placement placement = layout.placement(field);
            VelmoraWorktreeCardFieldView view;
            view.rawValue = rawValue(field);
            view.objectName = QStringLiteral("VelmoraBoardCardValue-") + view.rawValue + u'-' + worktree.id;
            view.text = velmora_worktree_card::valueText(worktree, field);
            if (field == Field::facts)
                view.badges = facts;
            // No symbol becomes an empty string, which toVariant() reads as hasSymbol false and
            // width 0.
            view.symbol = velmora_worktree_card_icon::symbolName(placement.icon, field, worktree.isDetached).value_or(QString());
            view.textSizePoints = placement.textSizePoints;
            view.showsBorder = placement.showsBorder;
            view.tooltip = velmora_worktree_card_field::explanation(field);
            // The label is the shown text unless the switch below replaces it, so the text must be
            // set first.
            view.accessibilityLabel = view.text;
            switch (field) {
            case Field::worktree:
                view.weight = 600;
                view.isPrimary = true;
                view.maximumLineCount = 3;
                // The card shows only the folder's name, so the tooltip gives the full location in
                // place of the general explanation.
                view.tooltip = worktree.location;
                break;
            case Field::size:
                view.weight = 500;
                // A size stays on one line; together with the natural-width flags below this keeps
                // it from being broken or squeezed.
                view.wraps = false;
                // A bare number of bytes says little when read aloud, so the spoken label names
                // what it measures.
                view.accessibilityLabel = localizedFormat(u"Disk size: %@", {view.text});
                view.accessibilityObjectName = QStringLiteral("VelmoraBoardWorktreeSize-") + worktree.id;
                break;
            case Field::taskTitles:
                view.weight = 500;
                view.isPrimary = true;
                break;
            case Field::commit: view.isMonospaced = true; break;
            case Field::facts: view.weight = 600; break;
            default: break;
            }
            views << view;
        }
    }
    regions.showsNoFields = !anyShown;
    // Counts the views built, not the fields chosen: a right region with size and facts still
    // keeps its natural width when the worktree has no facts to show.
    const auto sizeAlone = [](const QList<VelmoraWorktreeCardFieldView>& views) {
        return views.size() == 1 && views.first().rawValue == rawValue(Field::size);
    };
    regions.topRightKeepsNaturalWidth = sizeAlone(regions.topRight);
    regions.bottomRightKeepsNaturalWidth = sizeAlone(regions.bottomRight);
    return regions;
}

const QList<VelmoraWorktreeCardFieldView>& VelmoraWorktreeCardRegions::in(Corner corner) const
{
    switch (corner) {
    case Corner::topLeft: return topLeft;
    case Corner::topRight: return topRight;
    case Corner::center: return center;
    case Corner::bottomLeft: return bottomLeft;
    case Corner::bottomRight: return bottomRight;
    }
    // Not reached for the five named corners; it gives a value outside them a valid reference to
    // return.
    return topLeft;
}

} // namespace velmora
