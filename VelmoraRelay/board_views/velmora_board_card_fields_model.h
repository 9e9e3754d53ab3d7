#pragma once

// The card field rows of the board options sidebar: one row per worktree card field, in field
// order, with its switch, text size, icon, corner and pill border read from the stored card layout
// on every read, and how many worktrees of the inventory have data for it. Each control writes one
// member through a read-modify-write of the stored text; the rows keep no copy of the layout.
// Main thread only.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmora {

class DefaultsStore;

class VelmoraBoardCardFieldsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board page.")
    // The menus' entries: "8 pt" ... "48 pt", the icons' and the corners' titles.
    Q_PROPERTY(QStringList textSizeTitles READ textSizeTitles CONSTANT)
    Q_PROPERTY(QStringList iconTitles READ iconTitles CONSTANT)
    Q_PROPERTY(QStringList cornerTitles READ cornerTitles CONSTANT)
    // The small captions, shown as written.
    Q_PROPERTY(QString textCaption READ textCaption CONSTANT)
    Q_PROPERTY(QString iconCaption READ iconCaption CONSTANT)
    Q_PROPERTY(QString cornerCaption READ cornerCaption CONSTANT)
    Q_PROPERTY(QString pillBorderTitle READ pillBorderTitle CONSTANT)
    Q_PROPERTY(QString countHelp READ countHelp CONSTANT)
    // The width of the three menus, so that two groups fit beside each other in the sidebar.
    Q_PROPERTY(double menuWidth READ menuWidth CONSTANT)

public:
    enum Role {
        rawValueRole = Qt::UserRole + 1,
        titleRole,
        explanationRole,
        isFieldVisibleRole,
        textSizeIndexRole,
        iconIndexRole,
        cornerIndexRole,
        showsBorderRole,
        countTextRole,
        pillBorderLabelRole,
        showsDividerRole,
        // {row, toggle, count, editors, textSize, textSizeMenu, icon, iconMenu, corner, cornerMenu,
        // border}
        objectNamesRole,
    };

    // How a row counts the worktrees with data: "3/10" in the options sidebar, "3 / 10 with data"
    // in the page's card layout editor.
    enum class Counting { sidebar, editor };

    explicit VelmoraBoardCardFieldsModel(DefaultsStore& defaults, Counting counting = Counting::sidebar,
                                         QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The worktrees counted: the inventory's, none without one.
    void setWorktrees(const QList<VelmoraWorktree>& worktrees);

    QStringList textSizeTitles() const;
    QStringList iconTitles() const;
    QStringList cornerTitles() const;
    QString textCaption() const { return QStringLiteral("Text"); }
    QString iconCaption() const { return QStringLiteral("Icon"); }
    QString cornerCaption() const { return QStringLiteral("Corner"); }
    QString pillBorderTitle() const;
    QString countHelp() const;
    double menuWidth() const { return 92; }

    // One member of a field's placement, by the field's raw value; an unknown field or an index
    // outside the menu changes nothing.
    Q_INVOKABLE void setFieldVisible(const QString& field, bool visible);
    Q_INVOKABLE void chooseTextSize(const QString& field, int index);
    Q_INVOKABLE void chooseIcon(const QString& field, int index);
    Q_INVOKABLE void chooseCorner(const QString& field, int index);
    Q_INVOKABLE void setShowsBorder(const QString& field, bool shows);

private:
    VelmoraWorktreeCardLayout::Placement placement(VelmoraWorktreeCardField field) const;
    void update(const QString& field, const std::function<void(VelmoraWorktreeCardLayout::Placement&)>& change);

    DefaultsStore& m_defaults;
    Counting m_counting;
    QList<VelmoraWorktree> m_worktrees;
};

} // namespace velmora
