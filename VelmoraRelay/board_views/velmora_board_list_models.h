#pragma once

// The card lists of the board: one row per task or worktree, keyed by its id. A new list is
// applied as removals, moves, insertions and changed rows, so the views keep the delegates of
// unchanged cards and build only the ones that come into sight.

#include "VelmoraRelay/board_views/velmora_board_cards.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardTaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board page.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        taskIdRole = Qt::UserRole + 1,
        objectNameRole,
        titleRole,
        titleObjectNameRole,
        // The card as a whole (a VelmoraTaskCard), for the card's face.
        faceRole,
        // The keys of the buttons the card offers, in order ("reviewed", "done", "markDone", "restore").
        actionButtonsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_cards.size()); }
    const QList<VelmoraTaskCard>& cards() const { return m_cards; }

    void apply(const QList<VelmoraTaskCard>& cards);

signals:
    void countChanged();

private:
    QList<VelmoraTaskCard> m_cards;
};

class VelmoraWorktreeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board page.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        worktreeIdRole = Qt::UserRole + 1,
        objectNameRole,
        nameRole,
        repositoryRole,
        branchRole,
        sizeTextRole,
        badgesRole,
        evidenceNoteRole,
        showsBranchRole,
        showsBadgesRole,
        showsEvidenceNoteRole,
        objectNamesRole,
        // Under "topLeft", "topRight", "center", "bottomLeft" and "bottomRight": the shown fields.
        regionsRole,
        showsNoFieldsRole,
        topRightKeepsNaturalWidthRole,
        bottomRightKeepsNaturalWidthRole,
        footerRole,
        noFieldsTextRole,
        noFieldsObjectNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_cards.size()); }
    const QList<VelmoraWorktreeCardText>& cards() const { return m_cards; }

    void apply(const QList<VelmoraWorktreeCardText>& cards);

signals:
    void countChanged();

private:
    QList<VelmoraWorktreeCardText> m_cards;
};

} // namespace velmora
