/*
 * Turns worktrees and their stored review notes into grouped, ordered rows for a QML view. New
 * inputs or a change in the observed store lead to rebuild(), which filters the scope, groups the
 * result, stores it and emits changed(); groupRows() then converts the stored groups to maps when
 * the view reads the property. Which group is open is kept apart from the groups, so a rebuild
 * leaves it as it was. The free functions do the filtering and sorting without touching model
 * state.
 */
#include "VelmoraRelay/cleanup_views/viduza_review_workstreams_model.h"

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QCollator>

#include <algorithm>
#include <array>

namespace velmora {

namespace viduza_review_workstreams {

namespace {

// This is the display order, and groups() makes one pass per entry. A workstream value absent from
// this array would lose its members from the groups while they still counted in m_keptCount.
constexpr std::array kWorkstreams{ViduzaInventoryWorkstream::unassigned, ViduzaInventoryWorkstream::app,
                                  ViduzaInventoryWorkstream::adjacent, ViduzaInventoryWorkstream::enabling};

} // namespace

QString priorityBadge(ViduzaInventoryPriority priority)
{
    switch (priority) {
    case ViduzaInventoryPriority::a: return QStringLiteral("A");
    case ViduzaInventoryPriority::b: return QStringLiteral("B");
    case ViduzaInventoryPriority::c: return QStringLiteral("C");
    case ViduzaInventoryPriority::d: return QStringLiteral("D");
    // Breaks instead of returning, so that a value outside the enumerators also ends at the dash.
    // Having no default label lets the compiler warn about an enumerator that is not handled.
    case ViduzaInventoryPriority::unspecified: break;
    }
    return QStringLiteral("\u2014");
}

int prioritySortPosition(ViduzaInventoryPriority priority)
{
    switch (priority) {
    case ViduzaInventoryPriority::a: return 0;
    case ViduzaInventoryPriority::b: return 1;
    case ViduzaInventoryPriority::c: return 2;
    case ViduzaInventoryPriority::d: return 3;
    case ViduzaInventoryPriority::unspecified: break;
    }
    // One past d, so members without a priority sort last.
    return 4;
}

QList<Member> keptWorktrees(const QList<VelmoraWorktree>& scope, const ViduzaInventoryAnnotationStore& store)
{
    QList<Member> kept;
    for (const VelmoraWorktree& worktree : scope) {
        const std::optional<ViduzaInventoryAnnotation> note = store.annotation(worktree);
        // A worktree with no note is left out just like one whose note has another disposition.
        if (note && note->disposition == ViduzaInventoryDisposition::keep)
            kept << Member{worktree, *note};
    }
    return kept;
}

QList<Group> groups(const QList<Member>& kept)
{
    const QCollator& collator = velmora_tidewarden_worktree_order::localizedCollator(true);
    QList<Group> made;
    for (const ViduzaInventoryWorkstream workstream : kWorkstreams) {
        Group group{workstream, {}};
        for (const Member& member : kept) {
            // A note without a workstream is matched as unassigned and so lands in the first
            // group.
            if (member.note.workstream.value_or(ViduzaInventoryWorkstream::unassigned) == workstream)
                group.members << member;
        }
        // Keeps empty headings out of the view: a group in the result has at least one member.
        if (group.members.isEmpty())
            continue;
        // The priority decides first and the name breaks ties. For example "repo10" (b), "repo2"
        // (b) and "alpha" (none) become repo2, repo10, alpha: both b members map to 1, the digits
        // compare by value, and none maps to 4. Being stable, the sort leaves members with equal
        // priority and equally collating names in scope order.
        std::stable_sort(group.members.begin(), group.members.end(), [&](const Member& a, const Member& b) {
            const int left = prioritySortPosition(a.note.priority);
            const int right = prioritySortPosition(b.note.priority);
            if (left != right)
                return left < right;
            return collator.compare(a.worktree.folderName(), b.worktree.folderName()) < 0;
        });
        made << std::move(group);
    }
    return made;
}

} // namespace viduza_review_workstreams

ViduzaReviewWorkstreamsModel::ViduzaReviewWorkstreamsModel(QObject* parent) : QObject(parent) {}

void ViduzaReviewWorkstreamsModel::setInputs(QList<VelmoraWorktree> scope, ViduzaInventoryAnnotationStore* store)
{
    m_scope = std::move(scope);
    // Connects again only when the store differs. Repeated calls with the same store would
    // otherwise stack connections, and one store signal would then rebuild several times.
    if (store != m_store) {
        // On the first call the connection is still default-constructed; disconnecting that just
        // returns false.
        disconnect(m_storeConnection);
        m_store = store;
        if (store)
            m_storeConnection = connect(store, &ViduzaInventoryAnnotationStore::annotationsChanged, this,
                                        &ViduzaReviewWorkstreamsModel::rebuild);
    }
    rebuild();
}

void ViduzaReviewWorkstreamsModel::rebuild()
{
    // The QPointer turns null when the store is destroyed, so a rebuild after that yields no
    // members instead of reading a dead object.
    const QList<viduza_review_workstreams::Member> kept =
        m_store ? viduza_review_workstreams::keptWorktrees(m_scope, *m_store) : QList<viduza_review_workstreams::Member>();
    // Drives showsPanel() and countText(), so it must be set before changed() makes the view read
    // them again.
    m_keptCount = kept.size();
    m_groups = viduza_review_workstreams::groups(kept);
    emit changed();
}

void ViduzaReviewWorkstreamsModel::setExpanded(bool expanded)
{
    // An unchanged value emits nothing, which spares the view from evaluating its bindings again.
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    emit changed();
}

QString ViduzaReviewWorkstreamsModel::title() const { return localizedText(u"REVIEW WORKSTREAMS"); }

QString ViduzaReviewWorkstreamsModel::countText() const
{
    return localizedFormat(u"%lld", {static_cast<std::int64_t>(m_keptCount)});
}

QString ViduzaReviewWorkstreamsModel::explanation() const
{
    return localizedText(u"Integration review only · Keep decisions and cleanup safety are unchanged.");
}

QString ViduzaReviewWorkstreamsModel::chevronSymbol(bool expanded)
{
    return expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QVariantList ViduzaReviewWorkstreamsModel::groupRows() const
{
    QVariantList rows;
    for (const viduza_review_workstreams::Group& group : m_groups) {
        // An empty optional compares unequal to any workstream, including unassigned, so with
        // nothing open no row is marked expanded.
        const bool expanded = m_expandedWorkstream == group.workstream;
        QVariantList members;
        for (const viduza_review_workstreams::Member& member : group.members) {
            const QString badge = viduza_review_workstreams::priorityBadge(member.note.priority);
            const QString folder = member.worktree.folderName();
            members << QVariantMap{
                {QStringLiteral("worktreeID"), member.worktree.id},
                {QStringLiteral("objectName"), QStringLiteral("ViduzaReviewWorktree.") + member.worktree.id},
                {QStringLiteral("badge"), badge},
                {QStringLiteral("folderName"), folder},
                {QStringLiteral("nextAction"), member.note.nextAction},
                {QStringLiteral("showsNextAction"), !member.note.nextAction.isEmpty()},
                {QStringLiteral("accessibleLabel"), badge + QStringLiteral(", ") + folder},
            };
        }
        rows << QVariantMap{
            {QStringLiteral("rawValue"), rawValue(group.workstream)},
            {QStringLiteral("objectName"), QStringLiteral("ViduzaReviewWorkstream.") + rawValue(group.workstream)},
            {QStringLiteral("title"), velmora::title(group.workstream)},
            {QStringLiteral("countText"), localizedFormat(u"%lld", {static_cast<std::int64_t>(group.members.size())})},
            {QStringLiteral("isExpanded"), expanded},
            {QStringLiteral("chevron"), chevronSymbol(expanded)},
            {QStringLiteral("rows"), members},
        };
    }
    return rows;
}

void ViduzaReviewWorkstreamsModel::setWorkstreamExpanded(const QString& raw, bool expanded)
{
    const std::optional<ViduzaInventoryWorkstream> workstream =
        fromRawValue(std::type_identity<ViduzaInventoryWorkstream>{}, raw);
    // An unknown raw value is ignored: the open group stays open and no signal is sent.
    if (!workstream)
        return;
    // The field holds one value, so opening a group replaces the one before. Closing clears it
    // whichever group was named: with app open, closing enabling also closes app.
    const std::optional<ViduzaInventoryWorkstream> next = expanded ? workstream : std::nullopt;
    if (next == m_expandedWorkstream)
        return;
    m_expandedWorkstream = next;
    emit changed();
}

void ViduzaReviewWorkstreamsModel::openWorktree(const QString& worktreeID)
{
    // The id is looked up in the current groups first, so a request for a row that a rebuild has
    // since removed emits nothing.
    for (const viduza_review_workstreams::Group& group : m_groups) {
        for (const viduza_review_workstreams::Member& member : group.members) {
            if (member.worktree.id == worktreeID) {
                emit reviewRequested(worktreeID);
                return;
            }
        }
    }
}

} // namespace velmora

#include "moc_viduza_review_workstreams_model.cpp"
