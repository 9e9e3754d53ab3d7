/*
 * Serves the board's task cards and worktree cards to QML views through two list models built
 * alike. A view learns the role names from roleNames and then asks data for one role of one row,
 * which is read from the held card list or composed from that card on the spot. New content enters
 * through apply, which hands the held list, the wanted list and a set of notification steps to
 * applyKeyedRows, so changes reach the views as row steps and not as a reset. Each apply then
 * reports the count, if it differs, once those steps are done.
 */
#include "VelmoraRelay/board_views/velmora_board_list_models.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_keyed_rows.h"

#include <QVariantMap>

namespace velmora {

// The steps call protected members of QAbstractItemModel and emit through `this`, so the text has
// to expand inside a member function of the model. Rows are matched by id alone. Moves go one row
// at a time, and beginMoveRows takes the destination as the row to land before, counted before the
// move: taking row 1 to just after row 3 needs 4. It returns false for a move that changes
// nothing, and that answer is passed on because endMoveRows may only follow a begin that
// succeeded.
#define VELMORA_APPLY_KEYED(ROWS, WANTED)                                                                               \
    applyKeyedRows(ROWS, WANTED, [](const auto& row) { return row.id; },                                                \
                   VelmoraRowSteps{                                                                                     \
                       [this](int i) { emit dataChanged(index(i), index(i)); },                                        \
                       [this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); }, \
                       [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); }, \
                       [this](int from, int to) { return beginMoveRows({}, from, from, {}, to); },                    \
                       [this] { endMoveRows(); }})

int VelmoraBoardTaskListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children, which is what Qt
    // expects a list model to answer.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant VelmoraBoardTaskListModel::data(const QModelIndex& index, int role) const
{
    // Only the upper bound is tested, as a valid index has no negative row. A row beyond the end
    // gets an empty value instead of an access past the list.
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const VelmoraTaskCard& card = m_cards[index.row()];
    switch (role) {
    case taskIdRole: return card.id;
    case objectNameRole: return QStringLiteral("VelmoraBoardCard-") + card.id;
    case titleRole: return card.title;
    case titleObjectNameRole: return QStringLiteral("VelmoraBoardCardTitle-") + card.id;
    // The card travels as one value, so a delegate's face gets its parts from the same state of
    // the card.
    case faceRole: return QVariant::fromValue(card);
    case actionButtonsRole: return velmora_task_card_action::keys(card.actions);
    }
    // Roles without a case, Qt::DisplayRole among them, end here with an empty value.
    return {};
}

QHash<int, QByteArray> VelmoraBoardTaskListModel::roleNames() const
{
    // Delegates bind to these names as text, so a renamed entry breaks QML without a compile
    // error, and a role left out cannot be reached by name even though data answers it.
    return {{taskIdRole, "taskId"},
            {objectNameRole, "cardObjectName"},
            {titleRole, "title"},
            {titleObjectNameRole, "titleObjectName"},
            {faceRole, "face"},
            {actionButtonsRole, "actionButtons"}};
}

void VelmoraBoardTaskListModel::apply(const QList<VelmoraTaskCard>& cards)
{
    // Read before the rows are changed in place. Swapping one card for another leaves the count
    // equal, so only the row steps are sent then.
    const int before = count();
    VELMORA_APPLY_KEYED(m_cards, cards);
    if (count() != before)
        emit countChanged();
}

int VelmoraWorktreeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant VelmoraWorktreeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const VelmoraWorktreeCardText& card = m_cards[index.row()];
    switch (role) {
    case worktreeIdRole: return card.id;
    case objectNameRole: return QStringLiteral("VelmoraBoardWorktreeCard-") + card.id;
    case nameRole: return card.name;
    case repositoryRole: return card.repository;
    case branchRole: return card.branch;
    case sizeTextRole: return card.sizeText;
    case badgesRole: return card.badges;
    case evidenceNoteRole: return card.evidenceNote;
    // The three flags are worked out from the card's own values at each call, so they cannot drift
    // from them; an empty branch gives false.
    case showsBranchRole: return !card.branch.isEmpty();
    case showsBadgesRole: return !card.badges.isEmpty();
    case showsEvidenceNoteRole: return !card.evidenceNote.isEmpty();
    // Three fixed names and one name per corner share this map, so a corner whose raw value were
    // "size" would replace the fixed entry. With the id 7, "size" holds
    // "VelmoraBoardWorktreeSize-7".
    case objectNamesRole: {
        QVariantMap names{{QStringLiteral("name"), QStringLiteral("VelmoraBoardCardValue-worktree-") + card.id},
                          {QStringLiteral("size"), QStringLiteral("VelmoraBoardWorktreeSize-") + card.id},
                          {QStringLiteral("branch"), QStringLiteral("VelmoraBoardCardValue-branch-") + card.id}};
        // One name per region, under the corner's raw value.
        for (const VelmoraWorktreeCardCorner corner : velmora_worktree_card_corner::allCases())
            names.insert(rawValue(corner), velmora_worktree_card::regionIdentifier(corner, card.id));
        return names;
    }
    // Goes through the corners and not through the filled regions, so a corner without fields
    // still has its key.
    case regionsRole: {
        QVariantMap regions;
        for (const VelmoraWorktreeCardCorner corner : velmora_worktree_card_corner::allCases())
            regions.insert(rawValue(corner), velmora_worktree_card::toVariant(card.regions.in(corner)));
        return regions;
    }
    case showsNoFieldsRole: return card.regions.showsNoFields;
    case topRightKeepsNaturalWidthRole: return card.regions.topRightKeepsNaturalWidth;
    case bottomRightKeepsNaturalWidthRole: return card.regions.bottomRightKeepsNaturalWidth;
    case footerRole: return velmora_worktree_card::toVariant(card.footer);
    case noFieldsTextRole: return localizedText(u"No card fields selected");
    case noFieldsObjectNameRole: return QStringLiteral("VelmoraBoardCardNoFields-") + card.id;
    }
    return {};
}

QHash<int, QByteArray> VelmoraWorktreeListModel::roleNames() const
{
    return {{worktreeIdRole, "worktreeId"}, {objectNameRole, "cardObjectName"}, {nameRole, "name"},
            {repositoryRole, "repository"},  {branchRole, "branch"},             {sizeTextRole, "sizeText"},
            {badgesRole, "badges"},          {evidenceNoteRole, "evidenceNote"},
            {showsBranchRole, "showsBranch"}, {showsBadgesRole, "showsBadges"},
            {showsEvidenceNoteRole, "showsEvidenceNote"}, {objectNamesRole, "objectNames"},
            {regionsRole, "regions"}, {showsNoFieldsRole, "showsNoFields"},
            {topRightKeepsNaturalWidthRole, "topRightKeepsNaturalWidth"},
            {bottomRightKeepsNaturalWidthRole, "bottomRightKeepsNaturalWidth"}, {footerRole, "footer"},
            {noFieldsTextRole, "noFieldsText"}, {noFieldsObjectNameRole, "noFieldsObjectName"}};
}

void VelmoraWorktreeListModel::apply(const QList<VelmoraWorktreeCardText>& cards)
{
    // As in the task list, the signal comes after the row steps, so a listener to countChanged
    // already reads the new rows.
    const int before = count();
    VELMORA_APPLY_KEYED(m_cards, cards);
    if (count() != before)
        emit countChanged();
}

} // namespace velmora

#include "moc_velmora_board_list_models.cpp"
