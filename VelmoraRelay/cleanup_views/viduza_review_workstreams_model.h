#pragma once

// The review workstreams of the clean-up page: the worktrees in scope the user decided to keep,
// grouped by the workstream their review note records and ordered by the note's priority, as an
// integration-review list. A row asks the page to open that worktree's review sheet; nothing here
// changes a keep decision or what clean-up may remove. At most one workstream group is open.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

namespace viduza_review_workstreams {

struct Member {
    VelmoraWorktree worktree;
    ViduzaInventoryAnnotation note;
};

struct Group {
    ViduzaInventoryWorkstream workstream = ViduzaInventoryWorkstream::unassigned;
    QList<Member> members;
};

// "A" to "D", "—" for no priority.
QString priorityBadge(ViduzaInventoryPriority priority);
// a 0, b 1, c 2, d 3, none 4.
int prioritySortPosition(ViduzaInventoryPriority priority);

// The kept worktrees of the scope (a matching note whose disposition is keep), in scope order.
QList<Member> keptWorktrees(const QList<VelmoraWorktree>& scope, const ViduzaInventoryAnnotationStore& store);
// The groups that have members, in the order unassigned, app, adjacent, enabling; a note without a
// workstream counts as unassigned. Members by priority, then folder name as a file browser orders
// names (case-insensitive, digit runs by value).
QList<Group> groups(const QList<Member>& kept);

} // namespace viduza_review_workstreams

class ViduzaReviewWorkstreamsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the clean-up page")

    Q_PROPERTY(bool showsPanel READ showsPanel NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QString chevron READ chevron NOTIFY changed)
    // One map per group with members: rawValue, objectName, title, countText, isExpanded, chevron
    // and rows (one map per member: worktreeID, objectName, badge, folderName, nextAction,
    // showsNextAction, accessibleLabel).
    Q_PROPERTY(QVariantList groups READ groupRows NOTIFY changed)
    Q_PROPERTY(QString rowSymbol READ rowSymbol CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)

public:
    explicit ViduzaReviewWorkstreamsModel(QObject* parent = nullptr);

    // The page's worktrees in scope and its review-note store (observed: new notes rebuild the list).
    void setInputs(QList<VelmoraWorktree> scope, ViduzaInventoryAnnotationStore* store);

    const QList<viduza_review_workstreams::Group>& currentGroups() const { return m_groups; }
    const std::optional<ViduzaInventoryWorkstream>& expandedWorkstream() const { return m_expandedWorkstream; }

    bool showsPanel() const { return m_keptCount > 0; }
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    QString title() const;
    QString countText() const;
    QString explanation() const;
    QString chevron() const { return chevronSymbol(m_isExpanded); }
    QVariantList groupRows() const;
    QString rowSymbol() const { return QStringLiteral("arrow.up.right.square"); }
    QColor primaryTextColor() const { return QColor(Qt::white); }
    QColor secondaryTextColor() const { return QColor::fromRgbF(1, 1, 1, 0.62f); }
    QColor panelFill() const { return QColor::fromRgbF(1, 1, 1, 0.05f); }

    // Opening a group closes any other; closing any group leaves none open.
    Q_INVOKABLE void setWorkstreamExpanded(const QString& rawValue, bool expanded);
    // A row: asks the page for the worktree's review sheet.
    Q_INVOKABLE void openWorktree(const QString& worktreeID);

signals:
    void changed();
    void reviewRequested(const QString& worktreeID);

private:
    static QString chevronSymbol(bool expanded);
    void rebuild();

    QList<VelmoraWorktree> m_scope;
    QPointer<ViduzaInventoryAnnotationStore> m_store;
    QMetaObject::Connection m_storeConnection;
    QList<viduza_review_workstreams::Group> m_groups;
    qsizetype m_keptCount = 0;
    bool m_isExpanded = false;
    std::optional<ViduzaInventoryWorkstream> m_expandedWorkstream;
};

} // namespace velmora
