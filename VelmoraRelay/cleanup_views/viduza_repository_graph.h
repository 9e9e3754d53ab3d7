#pragma once

// The picture of one worktree group under the stage cards: the remote at the top, the primary
// checkout below it when one is known, and a fan of lines down to one node per linked worktree.
// The layout is a pure function of the group and the area's width; the item only draws it.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

struct ViduzaRepositoryGraphLayout {
    struct Node {
        QPointF centre;
        double diameter = 0;
        // Hover help and spoken label.
        QString help;
        QString accessibleLabel;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct Label {
        QString text;
        QPointF centre;
        friend bool operator==(const Label&, const Label&) = default;
    };

    double height = 0;
    QList<QLineF> lines;
    Node remote;
    std::optional<Node> primary;
    QList<Node> worktrees;
    // "Remote", "Primary" and, for at most six worktrees, their folder names.
    QList<Label> labels;

    static ViduzaRepositoryGraphLayout make(const VelmoraTidewardenRepository& repository, double width);
};

// Draws a group's graph in white; its implicit height is the layout's.
class ViduzaRepositoryGraph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A map with id, displayName, remoteIdentity, localPrimaryPath and the worktrees' folder names,
    // as the page model gives it.
    Q_PROPERTY(QVariantMap repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY repositoryChanged)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY layoutChanged)

public:
    explicit ViduzaRepositoryGraph(QQuickItem* parent = nullptr);

    QVariantMap repository() const { return m_repositoryMap; }
    void setRepository(const QVariantMap& repository);
    void setRepository(const VelmoraTidewardenRepository& repository);
    QString countText() const;
    // One map per node: x, y, diameter, help, accessibleLabel.
    QVariantList nodes() const;
    const ViduzaRepositoryGraphLayout& layout() const { return m_layout; }

    void paint(QPainter* painter) override;

signals:
    void repositoryChanged();
    void layoutChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();

    QVariantMap m_repositoryMap;
    VelmoraTidewardenRepository m_repository;
    ViduzaRepositoryGraphLayout m_layout;
};

// The map the graph item reads for a group.
QVariantMap repositoryGraphInput(const VelmoraTidewardenRepository& repository);

} // namespace velmora
