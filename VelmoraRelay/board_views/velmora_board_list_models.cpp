#include "VelmoraRelay/board_views/velmora_board_list_models.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QVariantMap>

#include <QSet>

#include <functional>

namespace velmora {

namespace {

// Turns `rows` into `wanted` row by row: rows whose id is gone are removed, the others are moved
// into place, new ids are inserted and rows whose content changed are reported as changed. Ids are
// unique in both lists.
template <class Row>
void applyKeyed(QAbstractListModel& model, QList<Row>& rows, const QList<Row>& wanted,
                const std::function<void(int)>& changed,
                const std::function<void(int, int)>& beginRemove, const std::function<void()>& endRemove,
                const std::function<void(int, int)>& beginInsert, const std::function<void()>& endInsert,
                const std::function<bool(int, int)>& beginMove, const std::function<void()>& endMove)
{
    (void)model;
    QSet<QString> wantedIds;
    wantedIds.reserve(wanted.size());
    for (const Row& row : wanted)
        wantedIds.insert(row.id);
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (wantedIds.contains(rows[i].id))
            continue;
        int first = i;
        while (first > 0 && !wantedIds.contains(rows[first - 1].id))
            --first;
        beginRemove(first, i);
        rows.remove(first, i - first + 1);
        endRemove();
        i = first;
    }
    for (int i = 0; i < int(wanted.size()); ++i) {
        const Row& row = wanted[i];
        if (i < rows.size() && rows[i].id == row.id) {
            if (!(rows[i] == row)) {
                rows[i] = row;
                changed(i);
            }
            continue;
        }
        int found = -1;
        for (int j = i + 1; j < int(rows.size()); ++j) {
            if (rows[j].id == row.id) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            if (beginMove(found, i)) {
                rows.move(found, i);
                endMove();
            }
            if (!(rows[i] == row)) {
                rows[i] = row;
                changed(i);
            }
        } else {
            beginInsert(i, i);
            rows.insert(i, row);
            endInsert();
        }
    }
}

} // namespace

#define VELMORA_APPLY_KEYED(ROWS, WANTED)                                                                               \
    applyKeyed(                                                                                                         \
        *this, ROWS, WANTED, [this](int i) { emit dataChanged(index(i), index(i)); },                                   \
        [this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); },                 \
        [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); },                 \
        [this](int from, int to) { return beginMoveRows({}, from, from, {}, to); }, [this] { endMoveRows(); })

int VelmoraBoardTaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant VelmoraBoardTaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const VelmoraTaskCard& card = m_cards[index.row()];
    switch (role) {
    case taskIdRole: return card.id;
    case objectNameRole: return QStringLiteral("VelmoraBoardCard-") + card.id;
    case titleRole: return card.title;
    case titleObjectNameRole: return QStringLiteral("VelmoraBoardCardTitle-") + card.id;
    case faceRole: return QVariant::fromValue(card);
    case actionButtonsRole: return velmora_task_card_action::keys(card.actions);
    }
    return {};
}

QHash<int, QByteArray> VelmoraBoardTaskListModel::roleNames() const
{
    return {{taskIdRole, "taskId"},
            {objectNameRole, "cardObjectName"},
            {titleRole, "title"},
            {titleObjectNameRole, "titleObjectName"},
            {faceRole, "face"},
            {actionButtonsRole, "actionButtons"}};
}

void VelmoraBoardTaskListModel::apply(const QList<VelmoraTaskCard>& cards)
{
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
    case showsBranchRole: return !card.branch.isEmpty();
    case showsBadgesRole: return !card.badges.isEmpty();
    case showsEvidenceNoteRole: return !card.evidenceNote.isEmpty();
    case objectNamesRole: {
        QVariantMap names{{QStringLiteral("name"), QStringLiteral("VelmoraBoardCardValue-worktree-") + card.id},
                          {QStringLiteral("size"), QStringLiteral("VelmoraBoardWorktreeSize-") + card.id},
                          {QStringLiteral("branch"), QStringLiteral("VelmoraBoardCardValue-branch-") + card.id}};
        // One name per region, under the corner's raw value.
        for (const VelmoraWorktreeCardCorner corner : velmora_worktree_card_corner::allCases())
            names.insert(rawValue(corner), velmora_worktree_card::regionIdentifier(corner, card.id));
        return names;
    }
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
    const int before = count();
    VELMORA_APPLY_KEYED(m_cards, cards);
    if (count() != before)
        emit countChanged();
}

} // namespace velmora

#include "moc_velmora_board_list_models.cpp"
