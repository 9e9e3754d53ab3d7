#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>

namespace velmora {

namespace {

namespace texts = velmora_tidewarden_page_texts;
namespace size_bar = velmora_tidewarden_repository_size_bar;

QColor sidebarWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The roles in order, each with the field of the row it reads. The group's id and object name go
// by other names in the delegates, where `id` and `objectName` are taken.
struct RowRole {
    QByteArray name;
    QString field;
};

const QList<RowRole>& rowRoles()
{
    static const QList<RowRole> roles = [] {
        QList<RowRole> made;
        for (const char* field : {"name", "countAndSize", "sizeHelp", "caption", "captionHelp", "showsCaption",
                                  "isSelected", "fill", "stroke", "accessibleLabel"})
            made << RowRole{field, QString::fromLatin1(field)};
        made << RowRole{"groupID", QStringLiteral("id")} << RowRole{"rowObjectName", QStringLiteral("objectName")};
        return made;
    }();
    return roles;
}

} // namespace

VelmoraTidewardenRepositoryRowsModel::VelmoraTidewardenRepositoryRowsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int VelmoraTidewardenRepositoryRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant VelmoraTidewardenRepositoryRowsModel::data(const QModelIndex& index, int role) const
{
    const qsizetype field = role - (Qt::UserRole + 1);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || field < 0
        || field >= rowRoles().size())
        return {};
    return m_rows.at(index.row()).value(rowRoles().at(field).field);
}

QHash<int, QByteArray> VelmoraTidewardenRepositoryRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < rowRoles().size(); ++i)
        names.insert(Qt::UserRole + 1 + static_cast<int>(i), rowRoles().at(i).name);
    return names;
}

void VelmoraTidewardenRepositoryRowsModel::setRows(const QVariantList& rows)
{
    const QString id = QStringLiteral("id");
    bool sameGroups = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameGroups && i < rows.size(); ++i)
        sameGroups = rows.at(i).toMap().value(id) == m_rows.at(i).value(id);
    if (!sameGroups) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(rows.size());
        for (const QVariant& row : rows)
            m_rows << row.toMap();
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap row = rows.at(i).toMap();
        if (row == m_rows.at(i))
            continue;
        m_rows[i] = std::move(row);
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
}

VelmoraTidewardenRepositorySidebarModel::VelmoraTidewardenRepositorySidebarModel(QObject* parent)
    : QObject(parent)
    , m_rowModel(new VelmoraTidewardenRepositoryRowsModel(this))
{
    setInputs({});
}

void VelmoraTidewardenRepositorySidebarModel::updateRows() { m_rowModel->setRows(rows()); }

void VelmoraTidewardenRepositorySidebarModel::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // Already in the order of `VelmoraTidewardenRepository::precedes`.
    m_repositories = VelmoraTidewardenRepository::repositoriesWithWorktrees(m_inputs.inventory);
    m_captions = VelmoraTidewardenRepository::disambiguatedNames(m_repositories);
    m_segments = size_bar::segments(size_bar::entries(m_repositories));
    m_status = texts::InventoryStatus::make(m_inputs.inventory, m_inputs.scanProgress, m_inputs.toolName, m_inputs.home);
    updateRows();
    emit changed();
    // A selected group that the new list no longer holds is dropped; no other is picked instead.
    if (m_inputs.selection && !VelmoraTidewardenRepository::validSelection(m_inputs.selection, m_repositories))
        emit selectionRequested(QString());
}

void VelmoraTidewardenRepositorySidebarModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    updateRows();
    emit changed();
}

QColor VelmoraTidewardenRepositorySidebarModel::searchToggleColor() const
{
    return m_isSearchPresented ? texts::accentBlue() : QColor::fromRgbF(1, 1, 1, 0.55f);
}

QString VelmoraTidewardenRepositorySidebarModel::searchToggleHelp(bool presented)
{
    return presented ? localizedText(u"Hide worktree group search") : localizedText(u"Find a worktree group");
}

QColor VelmoraTidewardenRepositorySidebarModel::secondaryColor() const { return QColor::fromRgbF(1, 1, 1, 0.62f); }
QColor VelmoraTidewardenRepositorySidebarModel::dividerColor() const { return QColor::fromRgbF(1, 1, 1, 0.1f); }
QString VelmoraTidewardenRepositorySidebarModel::backText() const { return localizedText(u"Back to Overview"); }
QString VelmoraTidewardenRepositorySidebarModel::backHint() const { return localizedText(u"Returns to the Velmora overview"); }
QString VelmoraTidewardenRepositorySidebarModel::hideSidebarHelp() const { return localizedText(u"Hide sidebar"); }
QString VelmoraTidewardenRepositorySidebarModel::storageOverviewHelp() const
{
    return localizedText(u"Viduza storage overview");
}
QString VelmoraTidewardenRepositorySidebarModel::groupsTitle() const { return localizedText(u"Worktree groups"); }
QString VelmoraTidewardenRepositorySidebarModel::addRepositoryHelp() const { return localizedText(u"Add repository"); }
QString VelmoraTidewardenRepositorySidebarModel::outsideRootsHeading() const { return localizedText(u"To include them:"); }
QString VelmoraTidewardenRepositorySidebarModel::foldersHeading() const { return localizedText(u"Folders to add:"); }
QString VelmoraTidewardenRepositorySidebarModel::addText() const { return localizedText(u"Add"); }
QString VelmoraTidewardenRepositorySidebarModel::truncatedNote() const
{
    return localizedText(u"The transport limit was reached. This is a partial inventory.");
}

QString VelmoraTidewardenRepositorySidebarModel::scanHelp() const
{
    return scanEnabled() ? localizedText(u"Scan local repositories") : localizedText(u"Scan in progress");
}

QString VelmoraTidewardenRepositorySidebarModel::scanAccessibleValue() const
{
    if (!m_inputs.scanProgress)
        return {};
    return m_inputs.scanProgress->title + QStringLiteral(", ") + m_inputs.scanProgress->detail;
}

QList<VelmoraTidewardenRepository> VelmoraTidewardenRepositorySidebarModel::matchingRepositories() const
{
    QList<VelmoraTidewardenRepository> matching;
    for (const VelmoraTidewardenRepository& repository : m_repositories) {
        if (texts::matchesSearch(repository, m_searchText))
            matching << repository;
    }
    return matching;
}

QVariantList VelmoraTidewardenRepositorySidebarModel::rows() const
{
    QVariantList rows;
    for (const VelmoraTidewardenRepository& repository : matchingRepositories()) {
        const bool selected = m_inputs.selection == repository.id;
        const std::optional<QString> caption =
            m_captions.contains(repository.id) ? std::optional<QString>(m_captions.value(repository.id)) : std::nullopt;
        const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(repository.worktrees);
        rows << QVariantMap{
            {QStringLiteral("id"), repository.id},
            {QStringLiteral("objectName"), QStringLiteral("TidewardenRepository.") + repository.id},
            {QStringLiteral("name"), repository.displayName},
            {QStringLiteral("countAndSize"), texts::repositoryCountAndSize(repository, total)},
            {QStringLiteral("sizeHelp"), worktreeSizeTotalHelp(total)},
            {QStringLiteral("caption"), caption.value_or(QString())},
            {QStringLiteral("captionHelp"), texts::repositoryPath(repository).value_or(QString())},
            {QStringLiteral("showsCaption"), caption.has_value()},
            {QStringLiteral("isSelected"), selected},
            {QStringLiteral("fill"), selected ? sidebarWithAlpha(texts::accentBlue(), 0.08) : QColor(Qt::transparent)},
            {QStringLiteral("stroke"), selected ? sidebarWithAlpha(texts::accentBlue(), 0.3) : QColor(Qt::transparent)},
            {QStringLiteral("accessibleLabel"), texts::repositoryAccessibleLabel(repository, caption, total)},
        };
    }
    return rows;
}

QString VelmoraTidewardenRepositorySidebarModel::listText() const
{
    if (m_repositories.isEmpty())
        return texts::sidebarEmptyText(m_inputs.inventory).value_or(QString());
    if (matchingRepositories().isEmpty())
        return localizedText(u"No worktree groups match this search.");
    return {};
}

QColor VelmoraTidewardenRepositorySidebarModel::barTrackColor() const { return QColor::fromRgbF(1, 1, 1, 0.08f); }
QColor VelmoraTidewardenRepositorySidebarModel::barFillColor() const { return QColor::fromRgbF(1, 1, 1, 0.48f); }

QString VelmoraTidewardenRepositorySidebarModel::statusChevron() const
{
    return m_isStatusExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QString VelmoraTidewardenRepositorySidebarModel::statusAccessibleValue() const
{
    return m_isStatusExpanded ? localizedText(u"Expanded") : localizedText(u"Collapsed");
}

QString VelmoraTidewardenRepositorySidebarModel::statusAccessibleHint() const
{
    QString hint = m_isStatusExpanded ? localizedText(u"Collapses inventory details")
                                      : localizedText(u"Expands inventory details");
    if (m_status.hasIssues)
        hint += QStringLiteral(". ") + m_status.help;
    return hint;
}

QStringList VelmoraTidewardenRepositorySidebarModel::outsideRootsSteps() const
{
    return {localizedText(u"Click + beside Worktree groups."),
            localizedText(u"Add the parent folder containing each missing checkout."),
            localizedText(u"Approve folder access, then click refresh.")};
}

QVariantList VelmoraTidewardenRepositorySidebarModel::folders() const
{
    QVariantList folders;
    for (qsizetype i = 0; i < m_status.folderPaths.size(); ++i) {
        const QString& shown = m_status.shownFolderPaths.at(i);
        folders << QVariantMap{{QStringLiteral("path"), m_status.folderPaths.at(i)},
                               {QStringLiteral("shownPath"), shown},
                               {QStringLiteral("help"), localizedFormat(u"Open %@ in the folder picker", {shown})},
                               {QStringLiteral("accessibleLabel"), localizedFormat(u"Add %@", {shown})}};
    }
    return folders;
}

QColor VelmoraTidewardenRepositorySidebarModel::folderFill() const { return QColor::fromRgbF(1, 1, 1, 0.06f); }

QVariantMap VelmoraTidewardenRepositorySidebarModel::barFill(const QString& repositoryID, double width) const
{
    const auto segment = m_segments.contains(repositoryID) ? std::optional(m_segments.value(repositoryID)) : std::nullopt;
    const std::optional<size_bar::Fill> fill = size_bar::fill(segment, width);
    return {{QStringLiteral("visible"), fill.has_value()},
            {QStringLiteral("x"), fill ? fill->x : 0.0},
            {QStringLiteral("width"), fill ? fill->width : 0.0}};
}

void VelmoraTidewardenRepositorySidebarModel::toggleSearch()
{
    m_isSearchPresented = !m_isSearchPresented;
    if (!m_isSearchPresented)
        m_searchText.clear();
    updateRows();
    emit changed();
}

void VelmoraTidewardenRepositorySidebarModel::toggleStatus()
{
    m_isStatusExpanded = !m_isStatusExpanded;
    emit changed();
}

void VelmoraTidewardenRepositorySidebarModel::clickRow(const QString& repositoryID)
{
    emit selectionRequested(m_inputs.selection == repositoryID ? QString() : repositoryID);
}

void VelmoraTidewardenRepositorySidebarModel::requestScan()
{
    if (scanEnabled())
        emit scanRequested();
}

} // namespace velmora

#include "moc_velmora_tidewarden_repository_sidebar_model.cpp"
