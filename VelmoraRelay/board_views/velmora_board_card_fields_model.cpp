/*
 * Turns the stored card layout text into list rows and writes the user's choices back to it. A
 * read decodes the text from the defaults store for the role asked; a choice goes through
 * update(), which rewrites the text and sends no model signal itself. The rows refresh when the
 * store reports a change of the layout key, so edits made elsewhere arrive by the same path. Only
 * the worktrees to count are held here, and they affect the count text alone.
 */
#include "VelmoraRelay/board_views/velmora_board_card_fields_model.h"

#include "VelmoraRelay/board_views/velmora_board_card_options.h"
#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"

namespace velmora {

namespace {

// Reading, writing and the change filter share this key, so they cannot drift apart.
QString layoutKey() { return QString::fromUtf16(velmora_board_options::kCardLayoutKey); }

} // namespace

// The store is held by reference and must outlive the model.
VelmoraBoardCardFieldsModel::VelmoraBoardCardFieldsModel(DefaultsStore& defaults, Counting counting, QObject* parent)
    : QAbstractListModel(parent), m_defaults(defaults), m_counting(counting)
{
    // Every row reads the stored text again, whoever wrote it (another row, the reset, the page).
    connect(&m_defaults, &DefaultsStore::changed, this, [this](const QString& key) {
        // No roles are named, so views read all of them again. The row check keeps
        // index(rowCount() - 1) from asking for row -1 in an empty list.
        if (key == layoutKey() && rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    });
}

int VelmoraBoardCardFieldsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(velmora_worktree_card_field::allCases().size());
}

VelmoraWorktreeCardLayout::Placement VelmoraBoardCardFieldsModel::placement(VelmoraWorktreeCardField field) const
{
    // A key that was never written is decoded like an empty text.
    return VelmoraWorktreeCardLayout::fromEncodedString(m_defaults.string(layoutKey()).value_or(QString())).placement(field);
}

QVariant VelmoraBoardCardFieldsModel::data(const QModelIndex& index, int role) const
{
    const QList<VelmoraWorktreeCardField>& fields = velmora_worktree_card_field::allCases();
    if (!index.isValid() || index.row() >= fields.size())
        return {};
    const VelmoraWorktreeCardField field = fields[index.row()];
    const QString raw = rawValue(field);
    switch (role) {
    case rawValueRole: return raw;
    case titleRole: return velmora_worktree_card_field::title(field);
    case explanationRole: return velmora_worktree_card_field::explanation(field);
    case isFieldVisibleRole: return placement(field).isVisible;
    case textSizeIndexRole:
        // The menu position is the distance from the smallest size: with 8 as the minimum, 12 pt
        // is entry 4, and chooseTextSize() turns entry 4 back into 12.
        return int(placement(field).textSizePoints - VelmoraWorktreeCardLayout::minTextSizePoints);
    // Positions in allCases(), the same order iconTitles() lists and chooseIcon() indexes.
    // Reordering one of them alone would select the wrong entry; the corners below follow the same
    // rule.
    case iconIndexRole: return int(velmora_worktree_card_icon::allCases().indexOf(placement(field).icon));
    case cornerIndexRole: return int(velmora_worktree_card_corner::allCases().indexOf(placement(field).corner));
    case showsBorderRole: return placement(field).showsBorder;
    case countTextRole:
        return m_counting == Counting::editor ? velmora_board_card_options::cardFieldDataSummary(field, m_worktrees)
                                              : velmora_board_card_options::sidebarDataCount(field, m_worktrees);
    case pillBorderLabelRole:
        return localizedFormat(u"%@ pill border", {velmora_worktree_card_field::title(field)});
    // True for every row but the last: of three rows, row 1 gives 2 < 3 and row 2 gives 3 < 3,
    // which is false.
    case showsDividerRole: return index.row() + 1 < fields.size();
    // Names for the row's items, each ending in the field's raw value so that they differ from row
    // to row.
    case objectNamesRole:
        return QVariantMap{{QStringLiteral("row"), QStringLiteral("VelmoraBoardCardFieldRow-") + raw},
                           {QStringLiteral("toggle"), QStringLiteral("VelmoraBoardCardField-") + raw},
                           {QStringLiteral("count"), QStringLiteral("VelmoraBoardCardFieldCount-") + raw},
                           {QStringLiteral("editors"), QStringLiteral("VelmoraBoardCardFieldEditors-") + raw},
                           {QStringLiteral("textSize"), QStringLiteral("VelmoraBoardCardTextSize-") + raw},
                           {QStringLiteral("textSizeMenu"), QStringLiteral("VelmoraBoardCardTextSizeMenu-") + raw},
                           {QStringLiteral("icon"), QStringLiteral("VelmoraBoardCardIcon-") + raw},
                           {QStringLiteral("iconMenu"), QStringLiteral("VelmoraBoardCardIconMenu-") + raw},
                           {QStringLiteral("corner"), QStringLiteral("VelmoraBoardCardCorner-") + raw},
                           {QStringLiteral("cornerMenu"), QStringLiteral("VelmoraBoardCardCornerMenu-") + raw},
                           {QStringLiteral("border"), QStringLiteral("VelmoraBoardCardBorder-") + raw}};
    }
    return {};
}

QHash<int, QByteArray> VelmoraBoardCardFieldsModel::roleNames() const
{
    return {{rawValueRole, "rawValue"},
            {titleRole, "title"},
            {explanationRole, "explanation"},
            {isFieldVisibleRole, "isFieldVisible"},
            {textSizeIndexRole, "textSizeIndex"},
            {iconIndexRole, "iconIndex"},
            {cornerIndexRole, "cornerIndex"},
            {showsBorderRole, "showsBorder"},
            {countTextRole, "countText"},
            {pillBorderLabelRole, "pillBorderLabel"},
            {showsDividerRole, "showsDivider"},
            {objectNamesRole, "objectNames"}};
}

void VelmoraBoardCardFieldsModel::setWorktrees(const QList<VelmoraWorktree>& worktrees)
{
    // An equal list sends no signal, so handing over the same inventory again costs the views
    // nothing.
    if (worktrees == m_worktrees)
        return;
    m_worktrees = worktrees;
    // Placements do not depend on the worktrees, so only the count text is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {countTextRole});
}

QStringList VelmoraBoardCardFieldsModel::textSizeTitles() const
{
    // One title per entry of textSizes(), in its order, because the menu hands back only a
    // position.
    QStringList titles;
    for (int points : velmora_board_card_options::textSizes())
        titles << QString::number(points) + QStringLiteral(" pt");
    return titles;
}

QStringList VelmoraBoardCardFieldsModel::iconTitles() const
{
    QStringList titles;
    for (VelmoraWorktreeCardIcon icon : velmora_worktree_card_icon::allCases())
        titles << velmora_worktree_card_icon::title(icon);
    return titles;
}

QStringList VelmoraBoardCardFieldsModel::cornerTitles() const
{
    QStringList titles;
    for (VelmoraWorktreeCardCorner corner : velmora_worktree_card_corner::allCases())
        titles << velmora_worktree_card_corner::title(corner);
    return titles;
}

QString VelmoraBoardCardFieldsModel::pillBorderTitle() const { return localizedText(u"Pill border"); }
QString VelmoraBoardCardFieldsModel::countHelp() const { return localizedText(u"Worktrees with data for this field"); }

// The stored text is read afresh for each edit, so a change made elsewhere since the last read is
// kept. The change runs before this returns, inside updatedPlacement(), so callers may capture
// local values.
void VelmoraBoardCardFieldsModel::update(const QString& raw,
                                         const std::function<void(VelmoraWorktreeCardLayout::Placement&)>& change)
{
    // A raw value that names no field ends here, before anything is written.
    const auto field = velmora_worktree_card_field::fromRawValue(raw);
    if (!field)
        return;
    const QString stored = m_defaults.string(layoutKey()).value_or(QString());
    (void)m_defaults.set(layoutKey(), velmora_board_card_options::updatedPlacement(stored, *field, change));
}

void VelmoraBoardCardFieldsModel::setFieldVisible(const QString& field, bool visible)
{
    update(field, [visible](VelmoraWorktreeCardLayout::Placement& p) { p.isVisible = visible; });
}

void VelmoraBoardCardFieldsModel::chooseTextSize(const QString& field, int index)
{
    const QList<int> sizes = velmora_board_card_options::textSizes();
    // Also turns away -1, the usual index of a menu with nothing selected.
    if (index < 0 || index >= sizes.size())
        return;
    // The size itself is captured, not the index, so the change does not depend on the local list.
    update(field, [points = sizes[index]](VelmoraWorktreeCardLayout::Placement& p) { p.textSizePoints = points; });
}

void VelmoraBoardCardFieldsModel::chooseIcon(const QString& field, int index)
{
    const QList<VelmoraWorktreeCardIcon>& icons = velmora_worktree_card_icon::allCases();
    if (index < 0 || index >= icons.size())
        return;
    update(field, [icon = icons[index]](VelmoraWorktreeCardLayout::Placement& p) { p.icon = icon; });
}

void VelmoraBoardCardFieldsModel::chooseCorner(const QString& field, int index)
{
    const QList<VelmoraWorktreeCardCorner>& corners = velmora_worktree_card_corner::allCases();
    if (index < 0 || index >= corners.size())
        return;
    update(field, [corner = corners[index]](VelmoraWorktreeCardLayout::Placement& p) { p.corner = corner; });
}

void VelmoraBoardCardFieldsModel::setShowsBorder(const QString& field, bool shows)
{
    update(field, [shows](VelmoraWorktreeCardLayout::Placement& p) { p.showsBorder = shows; });
}

} // namespace velmora

#include "moc_velmora_board_card_fields_model.cpp"
