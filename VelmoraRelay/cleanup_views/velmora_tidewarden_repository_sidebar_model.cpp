/*
 * Turns a snapshot of inputs (inventory or ready-made repositories, selection, scan progress) into
 * what a sidebar of worktree groups shows. `setInputs` derives the repository list, its captions,
 * the bar segments and the status; `updateRows` then filters the list by the search text and hands
 * it to the rows model. That model compares the new rows with those it holds, resets or reports
 * single rows as changed, and builds a row's map when a role of it is first read. The selection
 * belongs to the owner of the inputs: clicks emit `selectionRequested`, and the highlight moves
 * once new inputs arrive with the new selection.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_whole_pixels.h"
#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

namespace texts = velmora_tidewarden_page_texts;
namespace size_bar = velmora_tidewarden_repository_size_bar;

// Replaces the colour's own alpha instead of multiplying by it. The colour is taken by value, so
// the caller's stays as it was.
QColor sidebarWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The roles in order, each with the field of the row it reads. The group's id and object name go
// by other names in the delegates, where `id` and `objectName` are taken.
struct RowRole {
    QByteArray name;
    // Key into the map that `makeRow` returns. A key missing there would give the delegates an
    // invalid value without any error.
    QString field;
};

// Enough for the rows of a tall sidebar and the ones just scrolled past.
constexpr qsizetype kMadeGroupRowsKept = 256;

// The position in this list is the role number: entry 0 is `Qt::UserRole + 1`, entry 1 is
// `Qt::UserRole + 2`. `data` and `roleNames` both count this way, so they have to read the same
// list. It is built once, on the first call.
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

// Each made row is inserted at the cache's default cost of 1, so the limit is a number of rows.
// Rows dropped beyond it are made again when next read.
VelmoraTidewardenRepositoryRowsModel::VelmoraTidewardenRepositoryRowsModel(QObject* parent)
    : QAbstractListModel(parent), m_made(kMadeGroupRowsKept)
{
}

int VelmoraTidewardenRepositoryRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant VelmoraTidewardenRepositoryRowsModel::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of `roleNames`. `Qt::UserRole + 1` gives field 0, while built-in roles
    // such as `Qt::DisplayRole` (0) give a negative field and are turned away below.
    const qsizetype field = role - (Qt::UserRole + 1);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || field < 0
        || field >= rowRoles().size())
        return {};
    // An absent key reads as an invalid `QVariant`. The value is copied out of the map before the
    // cache can drop the row.
    return madeRow(index.row()).value(rowRoles().at(field).field);
}

QHash<int, QByteArray> VelmoraTidewardenRepositoryRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < rowRoles().size(); ++i)
        names.insert(Qt::UserRole + 1 + static_cast<int>(i), rowRoles().at(i).name);
    return names;
}

// Expects a row within range, which `data` has checked. The reference points into the cache and
// holds until the entry is removed or pushed out, so read from it at once and don't keep it across
// another call.
const QVariantMap& VelmoraTidewardenRepositoryRowsModel::madeRow(qsizetype row) const
{
    if (const QVariantMap* made = m_made.object(row))
        return *made;
    // A row number counts the shown rows, a place counts the whole list. If a search hides the
    // first two groups, row 0 has place 2, and the caption must be asked for by place.
    auto* made = new QVariantMap(m_make(repository(row), m_rows.at(row), m_captions.caption(m_rows.at(row).place)));
    // The cache takes ownership here. Because one row costs far less than the limit, the new entry
    // survives its own insertion and can still be returned.
    m_made.insert(row, made);
    return *made;
}

// Takes over a new list with its captions and shown rows; every `place` in `rows` must lie within
// `repositories`. When the same groups stand in the same order, views keep their delegates and
// scroll position and changed rows alone are reported. Any other difference resets the model, for
// example a search that turns A, B, C into A, C.
void VelmoraTidewardenRepositoryRowsModel::setRows(QList<VelmoraTidewardenRepository> repositories,
                                                   VelmoraTidewardenNamesakeCaptions captions,
                                                   QList<VelmoraTidewardenRepositoryRowState> rows, RowMaker make)
{
    // Reads the parameters, so it must not be called once they have been moved into the members
    // below.
    const auto newRepository = [&](qsizetype row) -> const VelmoraTidewardenRepository& {
        return repositories.at(rows.at(row).place);
    };
    // Lists are implicitly shared, and the held copy keeps its buffer alive and unmodified, so an
    // equal address means equal contents. This is the usual case when just the search text or the
    // selection changes, and it spares the deep comparisons below.
    const bool sameList = repositories.constData() == m_repositories.constData();
    // The sizes are compared first, which keeps the loop from reading past the end of the old
    // rows.
    bool sameGroups = rows.size() == m_rows.size() && make == m_make;
    for (qsizetype i = 0; sameGroups && i < rows.size(); ++i)
        sameGroups = newRepository(i).id == repository(i).id;
    if (!sameGroups) {
        // Has to be taken before `rows` is moved from.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_repositories = std::move(repositories);
        m_captions = std::move(captions);
        m_rows = std::move(rows);
        m_make = make;
        // Cached maps are keyed by row number, and after a reset the same number may belong to
        // another group.
        m_made.clear();
        endResetModel();
        // Sent after the reset has ended, so a listener that reads the count gets the new one.
        if (countChanges)
            emit countChanged();
        return;
    }
    // A caption follows from the whole list: the same list, or an equal one, captions every group
    // as before, and only a different list has its rows' captions compared.
    const bool sameCaptions = sameList || repositories == m_repositories;
    // Collected before the members are replaced, since each comparison needs the old and the new
    // state side by side. Moving the selection from row 1 to row 4 collects 1 and 4.
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Within one shared list, equal places are the same repository. Otherwise the whole
        // repositories are compared, because their names or sizes may differ under an unchanged
        // id.
        const bool sameGroup = sameList ? rows.at(i).place == m_rows.at(i).place : newRepository(i) == repository(i);
        if (!sameGroup || rows.at(i).isSelected != m_rows.at(i).isSelected
            || (!sameCaptions && captions.caption(rows.at(i).place) != m_captions.caption(m_rows.at(i).place)))
            changed << i;
    }
    m_repositories = std::move(repositories);
    m_captions = std::move(captions);
    m_rows = std::move(rows);
    for (const qsizetype i : std::as_const(changed)) {
        // The stale map must go before the signal: views may read the row again while handling
        // `dataChanged` and would get the old values from the cache. Unchanged rows keep their
        // maps.
        m_made.remove(i);
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
}

VelmoraTidewardenRepositorySidebarModel::VelmoraTidewardenRepositorySidebarModel(QObject* parent)
    : QObject(parent)
    , m_rowModel(new VelmoraTidewardenRepositoryRowsModel(this))
{
    // Sends default inputs through the normal path, so that the status and the row model are
    // filled before anything reads them.
    setInputs({});
}

void VelmoraTidewardenRepositorySidebarModel::updateRows()
{
    // The list is passed as a shared copy. As long as `m_repositories` isn't assigned anew,
    // `setRows` recognizes it by address.
    m_rowModel->setRows(m_repositories, m_captions, rowStates(), &VelmoraTidewardenRepositorySidebarModel::makeRow);
}

// Replaces all inputs at once; what is derived from them is worked out again in an order that
// matters, as captions, segments and rows all read the new `m_repositories`. The search text and
// the expanded state are not inputs and survive the call.
void VelmoraTidewardenRepositorySidebarModel::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // Already in the order of `VelmoraTidewardenRepository::precedes`.
    m_repositories = m_inputs.repositories ? *m_inputs.repositories
                                           : VelmoraTidewardenRepository::repositoriesWithWorktrees(m_inputs.inventory);
    // Captions already worked out are kept while the list is the very same one, as when new inputs
    // differ just in selection or scan progress.
    if (!m_captions.reads(m_repositories))
        m_captions = VelmoraTidewardenNamesakeCaptions(m_repositories);
    // Uses the whole list, not the groups that match the search, so a bar keeps its length while
    // the user filters.
    m_segments = size_bar::segments(size_bar::entries(m_repositories));
    m_status = texts::InventoryStatus::make(m_inputs.inventory, m_inputs.scanProgress, m_inputs.toolName, m_inputs.home);
    // The rows come before `changed`, so listeners find the row model up to date. The request to
    // drop the selection comes last, when a handler may answer it with new inputs.
    updateRows();
    emit changed();
    // A selected group that the new list no longer holds is dropped; no other is picked instead.
    if (m_inputs.selection && !VelmoraTidewardenRepository::validSelection(m_inputs.selection, m_repositories))
        emit selectionRequested(QString());
}

void VelmoraTidewardenRepositorySidebarModel::setSearchText(const QString& text)
{
    // An unchanged text stops here, which also ends the echo when a bound text field writes back
    // the value it was just given.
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

// Applies the same filter as `matchingRepositories` but keeps positions instead of copies. If the
// third of three groups alone matches, the result is one state with place 2.
QList<VelmoraTidewardenRepositoryRowState> VelmoraTidewardenRepositorySidebarModel::rowStates() const
{
    QList<VelmoraTidewardenRepositoryRowState> states;
    states.reserve(m_repositories.size());
    for (qsizetype i = 0; i < m_repositories.size(); ++i) {
        const VelmoraTidewardenRepository& repository = m_repositories.at(i);
        if (!texts::matchesSearch(repository, m_searchText))
            continue;
        // Without a selection the comparison is false for every id, an empty one included.
        states.append({i, m_inputs.selection == repository.id});
    }
    return states;
}

// The keys must agree with the fields named in `rowRoles`. An absent caption becomes an empty
// text, and `showsCaption` tells the delegate whether there is one.
QVariantMap VelmoraTidewardenRepositorySidebarModel::makeRow(const VelmoraTidewardenRepository& repository,
                                                             const VelmoraTidewardenRepositoryRowState& state,
                                                             const std::optional<QString>& caption)
{
    const bool selected = state.isSelected;
    // Totalled once for the three texts that need it, so they can't disagree.
    const VelmoraWorktreeSizeTotal total = repository.worktrees.sizeTotal();
    return QVariantMap{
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

// Builds the map of each matching group anew on every call, past the row model's cache.
QVariantList VelmoraTidewardenRepositorySidebarModel::rows() const
{
    QVariantList rows;
    for (const VelmoraTidewardenRepositoryRowState& state : rowStates())
        rows << makeRow(m_repositories.at(state.place), state, m_captions.caption(state.place));
    return rows;
}

QString VelmoraTidewardenRepositorySidebarModel::listText() const
{
    // Must come first: `none_of` is true for an empty list, which would otherwise be reported as a
    // search without matches.
    if (m_repositories.isEmpty())
        return texts::sidebarEmptyText(m_inputs.inventory).value_or(QString());
    if (std::none_of(m_repositories.cbegin(), m_repositories.cend(),
                     [&](const VelmoraTidewardenRepository& repository) { return texts::matchesSearch(repository, m_searchText); }))
        return localizedText(u"No worktree groups match this search.");
    // At least one group matches, so the rows speak for themselves.
    return {};
}

double VelmoraTidewardenRepositorySidebarModel::rowHeadingHeight(double nameHeight, double countHeight) const
{
    return std::max({20.0, nameHeight, countHeight});
}

double VelmoraTidewardenRepositorySidebarModel::rowCountWidth(double textWidth) const
{
    // Rounded up so that the text is not cut: 41.2 becomes 42.
    return std::ceil(textWidth);
}

double VelmoraTidewardenRepositorySidebarModel::rowNameWidth(double headingWidth, double countWidth) const
{
    // The name gets what the count and a gap of 8 leave over: a heading of 200 with a count of 42
    // leaves 150. A heading too narrow for both gives 0 instead of a negative width.
    return std::max(0.0, velmora_whole_pixels::rounded(headingWidth - countWidth - 8));
}

double VelmoraTidewardenRepositorySidebarModel::centredOnWholePixels(double headingHeight, double height) const
{
    return velmora_whole_pixels::centred(headingHeight, height);
}

namespace {

// A group row's inset around its parts, the gap between them and the size bar's height.
constexpr double kRowInset = 8;
constexpr double kRowSpacing = 6;
constexpr double kRowBarHeight = 3;

} // namespace

double VelmoraTidewardenRepositorySidebarModel::rowCaptionTop(double headingHeight) const
{
    // A heading of 20 puts the caption at 8 + (20 + 6) = 34.
    return kRowInset + (headingHeight + kRowSpacing);
}

// Without a caption the bar moves up to where the caption would start. For a heading of 20 and a
// caption of 14, y is 26, then 46, and the bar sits at 54; without the caption it sits at 34.
double VelmoraTidewardenRepositorySidebarModel::rowBarTop(double headingHeight, double captionHeight,
                                                         bool showsCaption) const
{
    // Added up in the order a column stacks its items.
    double y = headingHeight + kRowSpacing;
    if (showsCaption)
        y += captionHeight + kRowSpacing;
    return kRowInset + y;
}

double VelmoraTidewardenRepositorySidebarModel::rowHeight(double headingHeight, double captionHeight,
                                                         bool showsCaption) const
{
    // Continues the example above: 54 + 3 + 8 = 65 with a caption, 34 + 3 + 8 = 45 without.
    return rowBarTop(headingHeight, captionHeight, showsCaption) + kRowBarHeight + kRowInset;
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
    // Keeps problems audible while the details are collapsed, as the help text is read after the
    // action.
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
        // The two lists are read in parallel, so the status must hold one shown path for every
        // folder path. The shown form goes into the texts, the real one under `path`.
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
    // A plain `value` would return a zero segment for an unknown id; the check keeps "no segment"
    // apart from that.
    const auto segment = m_segments.contains(repositoryID) ? std::optional(m_segments.value(repositoryID)) : std::nullopt;
    const std::optional<size_bar::Fill> fill = size_bar::fill(segment, width);
    // Position and width are 0 when nothing is drawn, so bindings always read numbers.
    return {{QStringLiteral("visible"), fill.has_value()},
            {QStringLiteral("x"), fill ? fill->x : 0.0},
            {QStringLiteral("width"), fill ? fill->width : 0.0}};
}

void VelmoraTidewardenRepositorySidebarModel::toggleSearch()
{
    m_isSearchPresented = !m_isSearchPresented;
    // Closing the search also drops its text; otherwise groups would stay hidden with no search
    // field to explain why.
    if (!m_isSearchPresented)
        m_searchText.clear();
    updateRows();
    emit changed();
}

void VelmoraTidewardenRepositorySidebarModel::toggleStatus()
{
    m_isStatusExpanded = !m_isStatusExpanded;
    // No row depends on this state, so the row model is left alone.
    emit changed();
}

void VelmoraTidewardenRepositorySidebarModel::clickRow(const QString& repositoryID)
{
    // A click on the selected group asks for no selection. Nothing is changed here: the highlight
    // follows when `setInputs` brings the new selection.
    emit selectionRequested(m_inputs.selection == repositoryID ? QString() : repositoryID);
}

void VelmoraTidewardenRepositorySidebarModel::requestScan()
{
    // Checked here as well as in the button's state, so a call that arrives while scanning is
    // disabled does nothing.
    if (scanEnabled())
        emit scanRequested();
}

} // namespace velmora

#include "moc_velmora_tidewarden_repository_sidebar_model.cpp"
