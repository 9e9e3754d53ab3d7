/*
 * Lays out and paints a worktree group as a graph, from the remote through an optional primary
 * checkout to a row of worktrees. Group data arrives as a map, is rebuilt into a repository value,
 * and is passed with the item's width to a pure layout function. Painting and the node list given
 * to QML both read that stored layout, so hover areas match the drawn circles. A new group or a
 * new width has to go through relayout, which replaces the layout, announces it and asks for a
 * repaint.
 */
#include "VelmoraRelay/cleanup_views/viduza_repository_graph.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

ViduzaRepositoryGraphLayout ViduzaRepositoryGraphLayout::make(const VelmoraTidewardenRepository& repository, double width)
{
    ViduzaRepositoryGraphLayout layout;
    const qsizetype n = repository.worktrees.size();
    const bool hasPrimary = repository.localPrimaryPath.has_value();
    // Below seven worktrees the height includes 20 extra pixels for the folder names under the
    // nodes. A primary checkout adds 30 in either case, matching the 30 by which nodeY and labelY
    // move down.
    layout.height = n < 7 ? (hasPrimary ? 238 : 208) : (hasPrimary ? 218 : 188);
    const double cx = width / 2;
    // The fan starts from the primary checkout when there is one, otherwise from the remote
    // itself.
    const double hubY = hasPrimary ? 106 : 40;
    const double nodeY = hasPrimary ? 196 : 166;
    const double labelY = hasPrimary ? 220 : 190;
    // Nodes shrink as the row fills: 24 worktrees still get 12 pixels, 25 get 6, and 61 get 4.
    const double diameter = n <= 24 ? 12 : n <= 60 ? 6 : 4;

    layout.labels << Label{localizedText(u"Remote"), {cx, 12}};
    layout.remote = Node{{cx, 40}, 14, repository.remoteIdentity,
                         localizedFormat(u"Remote repository: %@", {repository.displayName})};
    if (hasPrimary) {
        layout.lines << QLineF(cx, 40, cx, 106);
        layout.primary = Node{{cx, 106}, 14, *repository.localPrimaryPath,
                              localizedFormat(u"Primary checkout: %@", {*repository.localPrimaryPath})};
        layout.labels << Label{localizedText(u"Primary"), {cx + 47, 106}};
    }
    for (qsizetype i = 0; i < n; ++i) {
        // Spreads the nodes evenly with 32 pixels free at each end. At width 664 four worktrees
        // land at 32, 232, 432 and 632. A single one is centred, which also avoids dividing by n -
        // 1 = 0.
        const double x = n == 1 ? cx : (width - 64) * static_cast<double>(i) / static_cast<double>(n - 1) + 32;
        const QString folder = repository.worktrees.at(i).folderName();
        layout.lines << QLineF(cx, hubY, x, nodeY);
        layout.worktrees << Node{{x, nodeY}, diameter, folder, localizedFormat(u"Worktree: %@", {folder})};
        if (n <= 6)
            layout.labels << Label{folder, {x, labelY}};
    }
    return layout;
}

QVariantMap repositoryGraphInput(const VelmoraTidewardenRepository& repository)
{
    // The two lists run in parallel: position i in both describes the same worktree, and
    // setRepository() pairs them up again by that position.
    QStringList folders;
    QStringList ids;
    for (const VelmoraWorktree& worktree : repository.worktrees) {
        folders << worktree.folderName();
        ids << worktree.id;
    }
    return {{QStringLiteral("id"), repository.id},
            {QStringLiteral("displayName"), repository.displayName},
            {QStringLiteral("remoteIdentity"), repository.remoteIdentity},
            {QStringLiteral("localPrimaryPath"), repository.localPrimaryPath ? QVariant(*repository.localPrimaryPath) : QVariant()},
            {QStringLiteral("worktreeIDs"), ids},
            {QStringLiteral("folderNames"), folders}};
}

ViduzaRepositoryGraph::ViduzaRepositoryGraph(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

void ViduzaRepositoryGraph::setRepository(const VelmoraTidewardenRepository& repository)
{
    // Goes through the map so that both setters share the same equality check, and the repository
    // property returns what was set.
    setRepository(repositoryGraphInput(repository));
}

void ViduzaRepositoryGraph::setRepository(const QVariantMap& map)
{
    // An equal map stops here, so a QML binding that evaluates to the same group causes neither
    // signals nor a repaint.
    if (map == m_repositoryMap)
        return;
    m_repositoryMap = map;
    VelmoraTidewardenRepository repository;
    repository.id = map.value(QStringLiteral("id")).toString();
    repository.displayName = map.value(QStringLiteral("displayName")).toString();
    repository.remoteIdentity = map.value(QStringLiteral("remoteIdentity")).toString();
    // An absent key, an undefined value and a null each mean that no primary checkout is known.
    if (const QVariant primary = map.value(QStringLiteral("localPrimaryPath")); primary.isValid() && !primary.isNull())
        repository.localPrimaryPath = primary.toString();
    const QStringList ids = map.value(QStringLiteral("worktreeIDs")).toStringList();
    const QStringList folders = map.value(QStringLiteral("folderNames")).toStringList();
    QList<VelmoraWorktree> worktrees;
    // The folder names set the count. If the id list is shorter, value(i) gives an empty id
    // instead of failing. Only the fields the map carries are filled in, so this copy serves the
    // drawing and is not a full worktree.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        VelmoraWorktree worktree;
        worktree.id = ids.value(i);
        worktree.name = folders.at(i);
        worktree.location = folders.at(i);
        worktrees << worktree;
    }
    repository.worktrees = std::move(worktrees);
    m_repository = repository;
    // Sent before the new layout exists: countText() already reflects the new group, while nodes()
    // and layout() change only with the relayout() that follows.
    emit repositoryChanged();
    relayout();
}

QString ViduzaRepositoryGraph::countText() const
{
    return localizedFormat(u"%lld worktrees", {static_cast<std::int64_t>(m_repository.worktrees.size())});
}

QVariantList ViduzaRepositoryGraph::nodes() const
{
    QVariantList nodes;
    const auto add = [&](const ViduzaRepositoryGraphLayout::Node& node) {
        // QML places items by their top-left corner, so the centre is shifted by the radius:
        // centre (100, 40) with diameter 14 gives x 93 and y 33.
        nodes << QVariantMap{{QStringLiteral("x"), node.centre.x() - node.diameter / 2},
                             {QStringLiteral("y"), node.centre.y() - node.diameter / 2},
                             {QStringLiteral("diameter"), node.diameter},
                             {QStringLiteral("help"), node.help},
                             {QStringLiteral("accessibleLabel"), node.accessibleLabel}};
    };
    add(m_layout.remote);
    if (m_layout.primary)
        add(*m_layout.primary);
    for (const auto& node : m_layout.worktrees)
        add(node);
    return nodes;
}

void ViduzaRepositoryGraph::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The layout depends on the width alone. Ignoring height changes also keeps the implicit
    // height set in relayout() from starting another one.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void ViduzaRepositoryGraph::relayout()
{
    // The layout is replaced before the implicit height and the signal, so whatever reacts to
    // either already reads the new positions.
    m_layout = ViduzaRepositoryGraphLayout::make(m_repository, width());
    setImplicitHeight(m_layout.height);
    emit layoutChanged();
    update();
}

void ViduzaRepositoryGraph::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QColor line(Qt::white);
    line.setAlphaF(0.9f);
    painter->setPen(QPen(line, 1.4));
    // Lines come first so that the filled nodes, drawn later, cover their ends.
    for (const QLineF& segment : m_layout.lines)
        painter->drawLine(segment);
    // Without a pen the circle keeps its exact diameter; an outline would noticeably enlarge the
    // 4-pixel nodes.
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    const auto drawNode = [&](const ViduzaRepositoryGraphLayout::Node& node) {
        painter->drawEllipse(node.centre, node.diameter / 2, node.diameter / 2);
    };
    drawNode(m_layout.remote);
    if (m_layout.primary)
        drawNode(*m_layout.primary);
    for (const auto& node : m_layout.worktrees)
        drawNode(node);
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(Qt::white);
    // Measured with the same font the painter uses, or the shortened text might not fit its box.
    const QFontMetricsF metrics(font);
    for (const auto& label : m_layout.labels) {
        // The limit of 106 equals the box width below, 53 to each side of the centre. Cutting in
        // the middle keeps both the start and the end of a long folder name readable.
        const QString text = metrics.elidedText(label.text, Qt::ElideMiddle, 106);
        const QRectF box(label.centre.x() - 53, label.centre.y() - metrics.height() / 2, 106, metrics.height());
        painter->drawText(box, Qt::AlignCenter, text);
    }
}

} // namespace velmora

#include "moc_viduza_repository_graph.cpp"
