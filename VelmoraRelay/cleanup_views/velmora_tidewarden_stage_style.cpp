/*
 * Maps clean-up stages and worktree categories to their wording, colours and markers through plain
 * switches that hold no state. The stage header is derived from the bucket title, and two category
 * markers borrow stage colours, so an edit to one of those sources shows in more than one place.
 * Texts that come from a scan take a separate route: they are rewritten to the chosen tool's word
 * just before display.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"

namespace velmora {

namespace velmora_tidewarden_stage {

QString bucketTitle(VelmoraTidewardenStage stage)
{
    switch (stage) {
    case VelmoraTidewardenStage::decide:
        return QStringLiteral("Inspect");
    case VelmoraTidewardenStage::preserve:
        return QStringLiteral("Work in progress");
    case VelmoraTidewardenStage::integrate:
        return QStringLiteral("Land or close");
    case VelmoraTidewardenStage::retire:
        return QStringLiteral("Remove worktree");
    }
    // Reached only for a value outside the four stages, which then gets an empty title. With no
    // default case, compilers that check enum switches can point out a stage added later without a
    // title here.
    return {};
}

QColor accentColor(VelmoraTidewardenStage stage)
{
    switch (stage) {
    case VelmoraTidewardenStage::decide:
        return QColor::fromRgbF(1.0f, 0.624f, 0.039f);
    case VelmoraTidewardenStage::preserve:
        return QColor::fromRgbF(0.184f, 0.549f, 1.0f);
    case VelmoraTidewardenStage::integrate:
        return QColor::fromRgbF(0.749f, 0.353f, 0.949f);
    case VelmoraTidewardenStage::retire:
        return QColor::fromRgbF(0.188f, 0.82f, 0.345f);
    }
    // A default QColor is invalid, which a caller can detect with isValid(); it is not one of the
    // palette's colours.
    return {};
}

QString summary(VelmoraTidewardenStage stage)
{
    switch (stage) {
    case VelmoraTidewardenStage::decide:
        return QStringLiteral("Unknown, active, or ambiguous Git state");
    case VelmoraTidewardenStage::preserve:
        return QStringLiteral("Uncommitted, unpushed, or otherwise unfinished work");
    case VelmoraTidewardenStage::integrate:
        return QStringLiteral("Tip not verified on the default branch");
    case VelmoraTidewardenStage::retire:
        return QStringLiteral("Tip verified on default · confirm inactive");
    }
    return {};
}

QString nodeNumeral(VelmoraTidewardenStage stage)
{
    // The numeral comes from the enumerator's value, so it depends on the stages being declared in
    // page order from 0: retire must be 3 to show "4". Reordering the enum would renumber the
    // stages without an error.
    return QString::number(static_cast<int>(stage) + 1);
}

QString headerTitle(VelmoraTidewardenStage stage)
{
    // QString::toUpper() ignores the user's locale, so "Inspect" becomes "INSPECT" in every
    // language, a Turkish one included.
    return bucketTitle(stage).toUpper();
}

} // namespace velmora_tidewarden_stage

namespace velmora_worktree_category {

const QList<VelmoraWorktreeCategory>& allCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<VelmoraWorktreeCategory> cases{VelmoraWorktreeCategory::uncategorized,
                                                      VelmoraWorktreeCategory::stillWorking,
                                                      VelmoraWorktreeCategory::readyToCommit};
    return cases;
}

QString name(VelmoraWorktreeCategory category)
{
    switch (category) {
    case VelmoraWorktreeCategory::uncategorized:
        return QStringLiteral("No category");
    case VelmoraWorktreeCategory::stillWorking:
        return QStringLiteral("Still working");
    case VelmoraWorktreeCategory::readyToCommit:
        return QStringLiteral("Ready to commit");
    }
    return {};
}

Marker marker(VelmoraWorktreeCategory category)
{
    switch (category) {
    case VelmoraWorktreeCategory::uncategorized: {
        // This marker has no filled circle behind it: the symbol itself is the ring, hence size 16
        // against 7 and 8 for the symbols that sit inside a disc.
        QColor white(Qt::white);
        white.setAlphaF(0.9f);
        return {QStringLiteral("circle.dashed"), 16, true, white, QColor(Qt::transparent)};
    }
    case VelmoraWorktreeCategory::stillWorking:
        // The disc shares the blue of the preserve stage, so changing that accent also recolours
        // this marker.
        return {QStringLiteral("ellipsis"), 7, true, QColor(Qt::white),
                velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::preserve)};
    case VelmoraWorktreeCategory::readyToCommit:
        return {QStringLiteral("checkmark"), 8, true, QColor(Qt::white),
                velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::retire)};
    }
    return {};
}

} // namespace velmora_worktree_category

QString renamingToolWord(VelmoraWorktreeToolName toolName, const QString& text)
{
    if (toolName != VelmoraWorktreeToolName::viduza)
        return text;
    QString renamed = text;
    // Two passes are needed because replace() is case-sensitive by default. "Tidewarden: run
    // tidewarden" becomes "Viduza: run viduza", while "TIDEWARDEN" matches neither pass and stays.
    renamed.replace(QStringLiteral("Tidewarden"), QStringLiteral("Viduza"));
    renamed.replace(QStringLiteral("tidewarden"), QStringLiteral("viduza"));
    return renamed;
}

} // namespace velmora
