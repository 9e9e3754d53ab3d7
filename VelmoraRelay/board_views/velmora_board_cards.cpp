/*
 * Turns board data into values ready to draw: texts, symbol names, colours and action keys. The
 * palette comes first, and the task card, lane, bucket and worktree card builders below take their
 * colours from it or from the system colours. Each builder fills a fresh value from its arguments
 * and keeps nothing between calls, so a card must be made again when its data or the time changes.
 * The action keys and object names are also the link to the row of card buttons.
 */
#include "VelmoraRelay/board_views/velmora_board_cards.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

namespace velmora {

// The colour is built on the first call and shared after that, so the returned reference stays
// valid while the program runs. The other colours with a static local work the same way.
const QColor& VelmoraBoardPalette::base()
{
    static const QColor colour = srgbColor(0.02, 0.024, 0.032);
    return colour;
}
const QColor& VelmoraBoardPalette::laneSurface()
{
    static const QColor colour = srgbColor(0.071, 0.082, 0.106);
    return colour;
}
const QColor& VelmoraBoardPalette::cardSurface()
{
    static const QColor colour = srgbColor(0.098, 0.118, 0.149);
    return colour;
}
const QColor& VelmoraBoardPalette::attention()
{
    static const QColor colour = srgbColor(1.0, 0.624, 0.039);
    return colour;
}
const QColor& VelmoraBoardPalette::working()
{
    static const QColor colour = srgbColor(0.184, 0.549, 1.0);
    return colour;
}
const QColor& VelmoraBoardPalette::success()
{
    static const QColor colour = srgbColor(0.188, 0.82, 0.345);
    return colour;
}
const QColor& VelmoraBoardPalette::quiet()
{
    static const QColor colour = srgbColor(0.208, 0.784, 0.957);
    return colour;
}
const QColor& VelmoraBoardPalette::muted() { return VelmoraPalette::muted(); }
const QColor& VelmoraBoardPalette::secondaryText()
{
    // Built in a lambda because the alpha has to be set on an existing colour, while the static
    // itself stays const.
    static const QColor colour = [] {
        QColor white(Qt::white);
        white.setAlphaF(0.6f);
        return white;
    }();
    return colour;
}

// Several providers share a colour, so it cannot tell them apart alone; the card carries a name
// and a monogram as well.
QColor boardAccentColor(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::codex:
    case AgentProvider::cursor: return VelmoraSystemColor::cyan();
    case AgentProvider::grok:
    case AgentProvider::opencode: return VelmoraSystemColor::orange();
    case AgentProvider::claude: return srgbColor(0.88, 0.46, 0.34);
    case AgentProvider::antigravity:
    case AgentProvider::codebuddy: return VelmoraSystemColor::blue();
    case AgentProvider::glm: return VelmoraSystemColor::teal();
    case AgentProvider::kimi: return VelmoraSystemColor::purple();
    case AgentProvider::qwen: return VelmoraSystemColor::indigo();
    case AgentProvider::minimax: return VelmoraSystemColor::pink();
    case AgentProvider::trae: return VelmoraSystemColor::green();
    case AgentProvider::qoder: return VelmoraSystemColor::mint();
    }
    // No default case above, so the compiler can warn when a provider is added without a colour; a
    // value outside the enum ends here.
    return VelmoraSystemColor::cyan();
}

namespace {

QString phaseSymbol(const CodexTaskSnapshot& task, std::int64_t now)
{
    // Checked before the phase: once the status counts as unknown, the last phase is no longer
    // shown as current.
    if (task.isStatusUnknown(now))
        return QStringLiteral("questionmark.circle");
    switch (task.phase) {
    case CodexTaskPhase::idle: return QStringLiteral("circle.dotted");
    case CodexTaskPhase::thinking: return QStringLiteral("bolt.fill");
    case CodexTaskPhase::complete: return QStringLiteral("checkmark.circle.fill");
    case CodexTaskPhase::requiresInput: return QStringLiteral("person.crop.circle.badge.exclamationmark");
    case CodexTaskPhase::error: return QStringLiteral("exclamationmark.triangle.fill");
    case CodexTaskPhase::unknown: break;
    }
    return QStringLiteral("questionmark.circle");
}

} // namespace

// The order of the keys is the order of the buttons. These strings must match those compared in
// objectName() below, or a button gets an empty name.
QStringList velmora_task_card_action::keys(VelmoraTaskCardActions actions)
{
    switch (actions) {
    case VelmoraTaskCardActions::none: return {};
    case VelmoraTaskCardActions::reviewedAndDone: return {QStringLiteral("reviewed"), QStringLiteral("done")};
    case VelmoraTaskCardActions::markDone: return {QStringLiteral("markDone")};
    case VelmoraTaskCardActions::restore: return {QStringLiteral("restore")};
    }
    return {};
}

QString velmora_task_card_action::objectName(const QString& key, const QString& taskId)
{
    const char* prefix = key == u"reviewed"   ? "VelmoraBoardReviewed-"
                         : key == u"done"     ? "VelmoraBoardDone-"
                         : key == u"markDone" ? "VelmoraBoardMarkDone-"
                         : key == u"restore"  ? "VelmoraBoardRestore-"
                                              : nullptr;
    // Key "done" with task "42" gives "VelmoraBoardDone-42"; an unknown key gives an empty name.
    return prefix ? QLatin1String(prefix) + taskId : QString();
}

// Two times come in: now drives what the card shows (status, symbol, age) and clockNow decides
// which actions it offers, so the two can judge the same task differently when they differ.
VelmoraTaskCard VelmoraTaskCard::make(const VelmoraBoardTask& board, std::int64_t now, std::int64_t clockNow)
{
    const CodexTaskSnapshot& task = board.task;
    VelmoraTaskCard card;
    card.id = task.id;
    card.title = task.title;
    card.providerName = agent_provider::displayName(task.provider);
    card.providerMonogram = agent_provider::monogram(task.provider);
    card.providerColor = boardAccentColor(task.provider);
    // Being done on the board wins over the task's own status, here and in the label and symbol
    // below.
    card.statusDotColor = board.isDone ? VelmoraBoardPalette::muted() : taskStatusColor(task, now);
    if (board.isDone) {
        // Shown as they stand in every language.
        card.statusLabel = QStringLiteral("Done in Velmora");
        card.statusSymbol = QStringLiteral("archivebox.fill");
    } else {
        // A read completion replaces only the label; the symbol still follows the phase.
        card.statusLabel = task.isCompletionRead ? QStringLiteral("Reviewed · open") : task.statusText(now);
        card.statusSymbol = phaseSymbol(task, now);
    }
    card.ageText = compactAgeText(task.updatedAtEpochSeconds, now);
    // The order matters, since the first match wins: an open, completed task with a known status
    // gets the pair of buttons even if it could also be marked done. Restore is offered only for a
    // done task that neither test above has taken. With no match the actions keep their initial
    // value.
    if (task.phase == CodexTaskPhase::complete && !board.isDone && !task.isStatusUnknown(clockNow))
        card.actions = VelmoraTaskCardActions::reviewedAndDone;
    else if (board.canMarkDoneAt(clockNow))
        card.actions = VelmoraTaskCardActions::markDone;
    else if (board.isDone)
        card.actions = VelmoraTaskCardActions::restore;
    return card;
}

VelmoraLaneAppearance VelmoraLaneAppearance::of(VelmoraBoardLane lane)
{
    VelmoraLaneAppearance appearance;
    // Qualified because the member of the same name hides the free function inside this class.
    appearance.rawValue = velmora::rawValue(lane);
    appearance.title = velmora_board_lane::title(lane).toUpper();
    appearance.subtitle = velmora_board_lane::subtitle(lane);
    // The cases set only symbol and colour; the texts above are filled in for any lane.
    switch (lane) {
    case VelmoraBoardLane::needsAttention:
        appearance.symbol = QStringLiteral("exclamationmark.bubble.fill");
        appearance.color = VelmoraBoardPalette::attention();
        break;
    case VelmoraBoardLane::working:
        appearance.symbol = QStringLiteral("bolt.horizontal.circle.fill");
        appearance.color = VelmoraBoardPalette::working();
        break;
    case VelmoraBoardLane::completedUnread:
        appearance.symbol = QStringLiteral("checkmark.circle.fill");
        appearance.color = VelmoraBoardPalette::success();
        break;
    case VelmoraBoardLane::openQuiet:
        appearance.symbol = QStringLiteral("circle.dotted");
        appearance.color = VelmoraBoardPalette::quiet();
        break;
    case VelmoraBoardLane::done:
        appearance.symbol = QStringLiteral("archivebox.fill");
        appearance.color = VelmoraBoardPalette::muted();
        break;
    }
    return appearance;
}

VelmoraBucketAppearance VelmoraBucketAppearance::of(VelmoraBoardBucket bucket)
{
    VelmoraBucketAppearance appearance;
    appearance.rawValue = velmora::rawValue(bucket);
    // Kept in its own case here, unlike the lane title: the bucket header needs it that way for
    // its help button before it makes it upper case.
    appearance.title = velmora_board_bucket::title(bucket);
    switch (bucket) {
    case VelmoraBoardBucket::readyIfUnused:
        appearance.symbol = QStringLiteral("checkmark.shield.fill");
        appearance.color = VelmoraBoardPalette::success();
        break;
    case VelmoraBoardBucket::review:
        appearance.symbol = QStringLiteral("doc.text.magnifyingglass");
        appearance.color = VelmoraBoardPalette::quiet();
        break;
    case VelmoraBoardBucket::checkFirst:
        appearance.symbol = QStringLiteral("questionmark.folder.fill");
        appearance.color = srgbColor(1.0, 0.839, 0.039);
        break;
    case VelmoraBoardBucket::pushFirst:
        appearance.symbol = QStringLiteral("arrow.up.circle.fill");
        appearance.color = VelmoraSystemColor::orange();
        break;
    case VelmoraBoardBucket::blocked:
        appearance.symbol = QStringLiteral("exclamationmark.octagon.fill");
        appearance.color = VelmoraSystemColor::red();
        break;
    case VelmoraBoardBucket::primaryCheckout:
        appearance.symbol = QStringLiteral("house.fill");
        appearance.color = VelmoraBoardPalette::muted();
        break;
    }
    return appearance;
}

VelmoraBucketHeader VelmoraBucketHeader::make(const VelmoraWorktreeBucketSection& section)
{
    VelmoraBucketHeader header;
    header.appearance = VelmoraBucketAppearance::of(section.bucket);
    QStringList facts;
    // Facts "A" and "B" become "All: A  •  All: B"; a section without shared facts gives an empty
    // text.
    for (const QString& fact : section.sharedFacts())
        facts << QStringLiteral("All: ") + fact;
    header.sharedFactsText = facts.join(QStringLiteral("  \u2022  "));
    // Worked out once, so the size text and its help describe the same total.
    const VelmoraWorktreeSizeTotal total = section.sizeTotal();
    header.sizeText = worktreeSizeTotalText(total);
    header.sizeHelp = worktreeSizeTotalHelp(total);
    header.sizeAccessibilityLabel = localizedFormat(u"Total size: %@", {header.sizeText});
    header.countText = QString::number(section.size());
    header.countAccessibilityLabel = localizedFormat(u"%@ cards", {header.countText});
    header.helpText = section.helpText();
    header.helpButtonLabel = localizedFormat(u"About the %@ column", {header.appearance.title});
    // Must stay after the help button label, which uses the title in its own case.
    header.appearance.title = header.appearance.title.toUpper();
    return header;
}

// The section may be null, and that chooses between two forms. With one, the badges are those the
// section finds distinct for this worktree, and the note and footer are not filled in; without
// one, the card carries all its badges, the evidence note and the footer.
VelmoraWorktreeCardText VelmoraWorktreeCardText::make(const VelmoraWorktree& worktree,
                                                      const VelmoraWorktreeSectionFacts* section,
                                                      const VelmoraWorktreeCardLayout& layout)
{
    VelmoraWorktreeCardText card;
    card.id = worktree.id;
    card.name = worktree.folderName();
    card.repository = worktree.repository;
    // A detached worktree with branch "main" reads "Detached · main", and one without a branch
    // "Detached HEAD". An attached one without a branch gets an empty text.
    if (worktree.isDetached)
        card.branch = worktree.branch ? localizedFormat(u"Detached · %@", {*worktree.branch}) : localizedText(u"Detached HEAD");
    else
        card.branch = worktree.branch.value_or(QString());
    // Empty means the size is unknown; a known size of 0 is still formatted.
    card.sizeText = worktree.sizeBytes ? formattedByteCount(*worktree.sizeBytes) : QString();
    card.badges = (section ? section->distinct(worktree) : worktree.statusBadges()).join(QStringLiteral(" · "));
    if (!section) {
        QStringList notes;
        // One of the two notes is always added, so the joined text has a first part even when
        // there is no inspection issue.
        if (worktree.evidence)
            notes << worktree.evidence->label;
        else
            notes << localizedText(u"No classification evidence");
        if (worktree.inspectionIssue)
            notes << *worktree.inspectionIssue;
        card.evidenceNote = notes.join(QStringLiteral(" · "));
        card.footer = velmora_worktree_card::footer(worktree, layout);
    }
    // The section is passed on as it is, so make() here must be given null whenever the card
    // stands alone.
    card.regions = VelmoraWorktreeCardRegions::make(worktree, section, layout);
    return card;
}

} // namespace velmora
