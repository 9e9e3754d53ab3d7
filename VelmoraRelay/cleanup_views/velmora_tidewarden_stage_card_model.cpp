/*
 * Turns one stage's worktrees into what its card draws: header texts, colours and positions, rows,
 * and the evidence section of the selected worktree. New inputs, a new category store and that
 * store's change signal lead to `rebuild()`, which finds the selection, refreshes the cached size
 * total, hands the same worktree and state lists to three row models, replaces or feeds the
 * evidence section and emits `changed` last. A row model builds a row when it is read and keeps it
 * in a bounded cache, so a cached row must be dropped before its change is announced. Expanding
 * and selecting leave the card as signals and show once the owner sets new inputs. The geometry
 * methods share the spacing constants below, and their results agree only when they are given the
 * same measured heights and widths.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_section_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/cleanup_views/velmora_whole_pixels.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/view_kit/velmora_geometry.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The gap between a strip's title and its status line.
constexpr double kStripLineSpacing = 2;
// The list layout's header strip.
constexpr double kHeaderStripHeight = 82;
// The header is laid out by arithmetic from these widths: leading margin, node, gap, count column,
// gap, texts, gap, size, gap, chevron, trailing margin. `headerTextsWidth()` subtracts them all,
// so a part added to the header has to be added there too.
constexpr double kHeaderLeading = 18;
constexpr double kHeaderTrailing = 66;
constexpr double kHeaderSpacing = 14;
constexpr double kHeaderCountWidth = 76;
constexpr double kHeaderTitleSpacing = 3;

QColor stageWhite(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Replaces the colour's alpha rather than multiplying it, so a colour that is already translucent
// ends at exactly `opacity`.
QColor stageWithOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QString expansionValue(bool expanded)
{
    return localizedText(expanded ? u"Expanded" : u"Collapsed");
}

} // namespace

// Local changes come before the stage: a worktree with any shows its branch even in a stage that
// has a fixed sentence of its own. Without changes, two stages have a fixed sentence and the other
// two show the review reason, put in the words of the chosen tool.
QString worktreeStatusLine(const VelmoraWorktree& worktree, VelmoraTidewardenStage stage, VelmoraWorktreeToolName toolName)
{
    if (worktree.details) {
        const VelmoraWorktreeDetails& details = *worktree.details;
        // A count that is not known adds 0, so unknown counts alone never make a worktree look
        // changed. Staged unset, unstaged 2 and untracked unset give 2, and the line is the branch
        // name or "Detached HEAD".
        const std::int64_t changes =
            details.stagedCount.value_or(0) + details.unstagedCount.value_or(0) + details.untrackedCount.value_or(0);
        if (changes > 0)
            return worktree.branch.value_or(QStringLiteral("Detached HEAD"));
    }
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a stage is added.
    switch (stage) {
    case VelmoraTidewardenStage::retire:
        return QStringLiteral("Integrated · no active local work");
    case VelmoraTidewardenStage::integrate:
        return QStringLiteral("Exact tip not in verified default branch");
    case VelmoraTidewardenStage::decide:
    case VelmoraTidewardenStage::preserve:
        break;
    }
    return renamingToolWord(toolName, worktree.reviewReason().sentence);
}

// A size that was not measured shows as a dash instead of as zero bytes; the check comes first
// because the optional is dereferenced right after it.
QString worktreeSizeText(const VelmoraWorktree& worktree)
{
    return velmora_tidewarden_worktree_order::isMeasured(worktree.sizeBytes) ? formattedByteCount(*worktree.sizeBytes)
                                                                            : QStringLiteral("—");
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 worktrees".
QString worktreeCountLabel(qsizetype count, bool showsBlankValues)
{
    if (showsBlankValues)
        return QStringLiteral("Worktree count unavailable");
    return QString::number(count) + (count == 1 ? QStringLiteral(" worktree") : QStringLiteral(" worktrees"));
}

// The height may depend on nothing but the context and the selection: `updateContentHeight()`
// multiplies these two heights by the number of rows and never looks at a single row. In the row
// layout selecting changes nothing, as both heights are 82.
double worktreeRowHeight(const VelmoraTidewardenWorktreeRowContext& context, bool isSelected)
{
    if (context.isRowLayout)
        return 82;
    return isSelected ? VelmoraTidewardenWorktreeDataAppearance::standard().headerHeight : 54;
}

// Works from its arguments and fixed tables alone, which is what lets the rows model cache the
// result until the worktree, its state or the context changes. Anything else a row is to depend on
// must become part of the context or the state, or a cached row would go stale.
VelmoraTidewardenWorktreeRow makeWorktreeRow(const VelmoraWorktree& worktree, const VelmoraTidewardenWorktreeRowContext& context,
                                             const VelmoraTidewardenWorktreeRowState& state)
{
    const VelmoraTidewardenWorktreeDataAppearance& data = VelmoraTidewardenWorktreeDataAppearance::standard();
    VelmoraTidewardenWorktreeRow row;
    const bool selected = state.isSelected;
    const bool rowLayout = context.isRowLayout;
    const QString categoryName = velmora_worktree_category::name(state.category);
    row.worktreeID = worktree.id;
    row.objectName = QStringLiteral("TidewardenWorktree.") + worktree.id;
    // One of the two names is the row's and the other is empty, so the same worktree is not found
    // under one name in both layouts' items.
    row.tileObjectName = rowLayout ? row.objectName : QString();
    row.stripObjectName = rowLayout ? QString() : row.objectName;
    row.isSelected = selected;
    // A selected row is headed by its category and drops its status line; an unselected one is
    // headed by its folder. The folder name still reaches a screen reader through the category
    // label below.
    row.title = selected ? categoryName : worktree.folderName();
    row.titleMaximumLines = rowLayout ? (selected ? 1 : 2) : 1;
    row.titleSize = !rowLayout && selected ? data.headerTitleSize : 14;
    row.statusLine = selected ? QString() : worktreeStatusLine(worktree, context.stage, context.toolName);
    row.sizeText = worktreeSizeText(worktree);
    row.sizeTextSize = !rowLayout && selected ? data.headerSizeSize : 12;
    row.chevronSymbol = selected ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    row.accessibleValue = expansionValue(selected);
    row.height = worktreeRowHeight(context, selected);
    // An unselected row gets a fully transparent white, so the delegate can bind the colour
    // without a case for "no fill".
    row.itemFill = stageWhite(selected ? 0.045 : 0);
    row.itemStroke = stageWhite(selected ? 0.12 : 0);
    row.categoryObjectName = QStringLiteral("TidewardenWorktreeCategory.") + worktree.id;
    // The menu works with positions in `allCases()`, as `categoryNames()` and `chooseCategory()`
    // do, so the enum's values have to follow the order of that list.
    row.categoryIndex = static_cast<int>(state.category);
    row.categoryHelp = localizedFormat(u"Category: %@", {categoryName});
    row.categoryAccessibleLabel = localizedFormat(u"Category for %@", {worktree.folderName()});
    row.categoryAccessibleValue = categoryName;
    const velmora_worktree_category::Marker marker = velmora_worktree_category::marker(state.category);
    row.markerSymbol = marker.symbol;
    row.markerSymbolSize = marker.symbolSize;
    row.markerSymbolColor = marker.symbolColor;
    row.markerCircleColor = marker.circleColor;
    return row;
}

namespace {

// A row's roles: the name QML reads and how the value is made from the row.
struct WorktreeRowRole {
    QByteArray name;
    // A plain function pointer, so the lambdas in the table can capture nothing and must take what
    // they need from the row.
    QVariant (*value)(const VelmoraTidewardenWorktreeRow&);
};

// Enough for the rows of a tall window and the ones just scrolled past.
constexpr qsizetype kMadeRowsKept = 256;

// The one table behind `data()`, `roleNames()` and `toVariantMap()`: a field added here reaches
// delegates and maps alike.
const QList<WorktreeRowRole>& worktreeRowRoles()
{
    using Row = VelmoraTidewardenWorktreeRow;
    // An entry's position is its role number: position 0 is `Qt::UserRole + 1`, which is 257, and
    // "title" at position 8 is 265. Code that needs a role should look it up by name, since
    // inserting an entry shifts the ones after it.
    static const QList<WorktreeRowRole> roles{
        {"worktreeID", [](const Row& r) -> QVariant { return r.worktreeID; }},
        {"objectName", [](const Row& r) -> QVariant { return r.objectName; }},
        {"titleObjectName", [](const Row& r) -> QVariant { return r.objectName + QStringLiteral(".title"); }},
        {"statusObjectName", [](const Row& r) -> QVariant { return r.objectName + QStringLiteral(".status"); }},
        {"sizeObjectName", [](const Row& r) -> QVariant { return r.objectName + QStringLiteral(".size"); }},
        {"chevronObjectName", [](const Row& r) -> QVariant { return r.objectName + QStringLiteral(".chevron"); }},
        {"tileObjectName", [](const Row& r) -> QVariant { return r.tileObjectName; }},
        {"stripObjectName", [](const Row& r) -> QVariant { return r.stripObjectName; }},
        {"title", [](const Row& r) -> QVariant { return r.title; }},
        {"titleMaximumLines", [](const Row& r) -> QVariant { return r.titleMaximumLines; }},
        {"titleSize", [](const Row& r) -> QVariant { return r.titleSize; }},
        {"statusLine", [](const Row& r) -> QVariant { return r.statusLine; }},
        {"showsStatusLine", [](const Row& r) -> QVariant { return !r.isSelected; }},
        {"sizeText", [](const Row& r) -> QVariant { return r.sizeText; }},
        {"sizeTextSize", [](const Row& r) -> QVariant { return r.sizeTextSize; }},
        {"chevronSymbol", [](const Row& r) -> QVariant { return r.chevronSymbol; }},
        {"isSelected", [](const Row& r) -> QVariant { return r.isSelected; }},
        {"accessibleValue", [](const Row& r) -> QVariant { return r.accessibleValue; }},
        {"height", [](const Row& r) -> QVariant { return r.height; }},
        {"itemFill", [](const Row& r) -> QVariant { return r.itemFill; }},
        {"itemStroke", [](const Row& r) -> QVariant { return r.itemStroke; }},
        {"categoryObjectName", [](const Row& r) -> QVariant { return r.categoryObjectName; }},
        {"categoryMenuObjectName", [](const Row& r) -> QVariant { return r.categoryObjectName + QStringLiteral(".menu"); }},
        // The category menu's items, by the category's raw value:
        // "TidewardenWorktreeCategory.<id>.menu.<category>".
        {"categoryItemObjectNames",
         [](const Row& r) -> QVariant {
             QStringList names;
             // The names follow the order of `allCases()`, so the name at a position belongs to
             // the category that `categoryNames()` gives at the same position.
             for (VelmoraWorktreeCategory category : velmora_worktree_category::allCases())
                 names << r.categoryObjectName + QStringLiteral(".menu.") + rawValue(category);
             return names;
         }},
        {"categoryIndex", [](const Row& r) -> QVariant { return r.categoryIndex; }},
        {"categoryHelp", [](const Row& r) -> QVariant { return r.categoryHelp; }},
        {"categoryAccessibleLabel", [](const Row& r) -> QVariant { return r.categoryAccessibleLabel; }},
        {"categoryAccessibleValue", [](const Row& r) -> QVariant { return r.categoryAccessibleValue; }},
        {"markerSymbol", [](const Row& r) -> QVariant { return r.markerSymbol; }},
        {"markerSymbolSize", [](const Row& r) -> QVariant { return r.markerSymbolSize; }},
        {"markerSymbolColor", [](const Row& r) -> QVariant { return r.markerSymbolColor; }},
        {"markerCircleColor", [](const Row& r) -> QVariant { return r.markerCircleColor; }},
    };
    return roles;
}

} // namespace

// The keys are the role names, so QML can read the selected row's map with the same names a
// delegate uses.
QVariantMap VelmoraTidewardenWorktreeRow::toVariantMap() const
{
    QVariantMap map;
    for (const WorktreeRowRole& role : worktreeRowRoles())
        map.insert(QString::fromLatin1(role.name), role.value(*this));
    return map;
}

// Rows are inserted with the cache's default cost of 1, so its maximum cost is simply the number
// of rows kept.
VelmoraTidewardenWorktreeRowsModel::VelmoraTidewardenWorktreeRowsModel(QObject* parent)
    : QAbstractListModel(parent), m_made(kMadeRowsKept)
{
}

// A flat list: a valid parent is a row, and rows have no children.
int VelmoraTidewardenWorktreeRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant VelmoraTidewardenWorktreeRowsModel::data(const QModelIndex& index, int role) const
{
    // Undoes the numbering of `roleNames()`. A built-in role falls below zero, as
    // `Qt::DisplayRole` gives 0 - 257 = -257, and is answered with an invalid value below.
    const qsizetype field = role - (Qt::UserRole + 1);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || field < 0
        || field >= worktreeRowRoles().size())
        return {};
    return worktreeRowRoles().at(field).value(madeRow(index.row()));
}

QHash<int, QByteArray> VelmoraTidewardenWorktreeRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < worktreeRowRoles().size(); ++i)
        names.insert(Qt::UserRole + 1 + static_cast<int>(i), worktreeRowRoles().at(i).name);
    return names;
}

// The row stays the cache's, so the reference holds only until the cache next changes: making
// another row may evict this one. Use it at once or take a copy through `row()`.
const VelmoraTidewardenWorktreeRow& VelmoraTidewardenWorktreeRowsModel::madeRow(qsizetype index) const
{
    if (const VelmoraTidewardenWorktreeRow* made = m_made.object(index))
        return *made;
    auto* made = new VelmoraTidewardenWorktreeRow(makeWorktreeRow(worktree(index), m_context, state(index)));
    // The cache takes ownership here. It would delete at once an object that costs more than its
    // limit, but a row costs 1 against 256, so the pointer is still good for the return.
    m_made.insert(index, made);
    return *made;
}

// Returns a copy, which the caller may keep while other rows are made and this one is evicted.
VelmoraTidewardenWorktreeRow VelmoraTidewardenWorktreeRowsModel::row(qsizetype index) const
{
    return madeRow(index);
}

// Shows `count` rows of `worktrees` starting at `first`. When the rows keep their ids in the same
// order, only the changed ones are announced, so a view keeps its delegates; otherwise the model
// resets. Row numbers in the model and in the cache count from `first`, not from the start of the
// list.
void VelmoraTidewardenWorktreeRowsModel::setRows(VelmoraWorktreePlaces worktrees,
                                                 QList<VelmoraTidewardenWorktreeRowState> states, qsizetype first,
                                                 qsizetype count, const VelmoraTidewardenWorktreeRowContext& context)
{
    // `states` covers the whole list and not just the stretch shown, because both lists are read
    // at `first + i`. The assertion is gone from builds without assertions, so callers must keep
    // to this themselves.
    Q_ASSERT(states.size() == worktrees.size() && first >= 0 && count >= 0 && first + count <= worktrees.size());
    // These two read the arguments, while `worktree(i)` and `state(i)` still answer from the
    // members. The comparison therefore has to be finished before the lists are moved below.
    const auto newWorktree = [&](qsizetype i) -> const VelmoraWorktree& { return worktrees.at(first + i); };
    const auto newState = [&](qsizetype i) -> const VelmoraTidewardenWorktreeRowState& { return states.at(first + i); };
    // The same stretch from the same start needs no comparing of worktrees, which makes a mere
    // change of selection or category cheap. States are compared in either case.
    const bool sameList = worktrees.isSameStretchAs(m_worktrees) && first == m_first;
    bool sameIdentities = count == m_count;
    for (qsizetype i = 0; sameIdentities && !sameList && i < count; ++i)
        sameIdentities = newWorktree(i).id == worktree(i).id;
    if (!sameIdentities) {
        // The reset has to begin before any member changes, as a view may still ask for the old
        // rows until then.
        beginResetModel();
        // Taken before `m_count` is overwritten, so that the signal can wait until the reset has
        // ended and a listener reads the finished list.
        const bool countChanges = count != m_count;
        m_worktrees = std::move(worktrees);
        m_states = std::move(states);
        m_first = first;
        m_count = count;
        m_context = context;
        // The cache is keyed by row number, and after a reset a number may stand for another
        // worktree.
        m_made.clear();
        endResetModel();
        if (countChanges)
            emit countChanged();
        updateContentHeight();
        return;
    }
    QList<qsizetype> changed;
    // The context goes into each row's texts, sizes and height, so a new one changes them all.
    // Otherwise rows are compared one by one: a selection moving from row 2 to row 5 alters those
    // two states and gives the list 2, 5.
    if (context != m_context) {
        for (qsizetype i = 0; i < count; ++i)
            changed << i;
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            if (newState(i) != state(i) || (!sameList && newWorktree(i) != worktree(i)))
                changed << i;
        }
    }
    // `m_count` is left alone, since this path is reached only when the count is the same. All
    // members are set before the first signal, so a delegate that reads at once gets new values.
    m_worktrees = std::move(worktrees);
    m_states = std::move(states);
    m_first = first;
    m_context = context;
    for (const qsizetype i : std::as_const(changed)) {
        // The old row must go before the signal: a view may call `data()` from within it and would
        // be given the cached row again.
        m_made.remove(i);
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
    updateContentHeight();
}

// Works out the height of the whole list without making a row. In the row layout 3 rows give 3 *
// 82 = 246; in the strip layout 5 unselected rows give 5 * 54 = 270, and selecting one replaces a
// 54 with the header height.
void VelmoraTidewardenWorktreeRowsModel::updateContentHeight()
{
    qsizetype selected = 0;
    for (qsizetype i = 0; i < m_count; ++i)
        selected += state(i).isSelected ? 1 : 0;
    const double total = double(m_count - selected) * worktreeRowHeight(m_context, false)
                         + double(selected) * worktreeRowHeight(m_context, true);
    // An exact comparison is enough, since the same counts and context give the same product bit
    // for bit; it keeps bindings from running again for nothing.
    if (total == m_contentHeight)
        return;
    m_contentHeight = total;
    emit contentHeightChanged();
}

// The three models live as long as the card, as its children. `rebuild()` only refills them, so a
// view may hold on to one.
VelmoraTidewardenStageCardModel::VelmoraTidewardenStageCardModel(QObject* parent)
    : QObject(parent)
    , m_rows(new VelmoraTidewardenWorktreeRowsModel(this))
    , m_rowsBefore(new VelmoraTidewardenWorktreeRowsModel(this))
    , m_rowsAfter(new VelmoraTidewardenWorktreeRowsModel(this))
{
}

VelmoraTidewardenStageCardModel::~VelmoraTidewardenStageCardModel() = default;

void VelmoraTidewardenStageCardModel::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

// The current evidence section gets the scheduler now and a later one gets it in `rebuild()`. With
// none set, `copyBucket()` uses the system's shared scheduler.
void VelmoraTidewardenStageCardModel::setScheduler(Scheduler* scheduler)
{
    m_scheduler = scheduler;
    if (m_evidence)
        m_evidence->setScheduler(scheduler);
}

void VelmoraTidewardenStageCardModel::setCategoryStore(VelmoraWorktreeCategoryStore* store)
{
    // Without this a store that was replaced would go on rebuilding the card.
    if (m_categoriesConnection)
        disconnect(m_categoriesConnection);
    m_categories = store;
    if (store)
        m_categoriesConnection = connect(store, &VelmoraWorktreeCategoryStore::categoriesChanged, this,
                                         &VelmoraTidewardenStageCardModel::rebuild);
    rebuild();
}

// Without a store, worktrees count as uncategorized.
VelmoraWorktreeCategory VelmoraTidewardenStageCardModel::category(const QString& worktreeID) const
{
    return m_categories ? m_categories->category(worktreeID) : VelmoraWorktreeCategory::uncategorized;
}

// Brings everything derived from the inputs and the category store up to date. The order matters:
// the selected index splits the rows and picks the evidence section, and `changed` comes last,
// when bindings can read all parts in agreement.
void VelmoraTidewardenStageCardModel::rebuild()
{
    // A selected id that is not among this stage's worktrees leaves the index empty, as the
    // selection may belong to another stage.
    m_selectedIndex.reset();
    for (qsizetype i = 0; m_inputs.selectedWorktreeID && i < m_inputs.worktrees.size(); ++i) {
        if (m_inputs.worktrees.at(i).id == *m_inputs.selectedWorktreeID) {
            m_selectedIndex = i;
            break;
        }
    }
    // The same worktrees where they were keep their total (a stage opening or closing, a selection).
    if (!m_hasSizeTotal || !m_inputs.worktrees.isSameStretchAs(m_sizeTotalOf)) {
        // `m_sizeTotalOf` remembers which worktrees the total was made from. The separate flag
        // forces the first calculation, even when the first list cannot be told from the empty one
        // the card starts with.
        m_sizeTotal = m_inputs.worktrees.sizeTotal();
        m_sizeTotalOf = m_inputs.worktrees;
        m_hasSizeTotal = true;
    }
    const VelmoraWorktreeSizeTotal& total = m_sizeTotal;
    m_sizeSummary = m_inputs.showsBlankValues ? QStringLiteral("— GB") : velmora_tidewarden_inventory_texts::sizeSummary(total);
    m_sizeHelp = worktreeSizeTotalHelp(total);
    // The rows themselves are made as delegates ask for them; here only what tells them apart.
    const VelmoraTidewardenWorktreeRowContext context{m_inputs.stage, m_inputs.toolName, isRowLayout()};
    const VelmoraWorktreePlaces& worktrees = m_inputs.worktrees;
    QList<VelmoraTidewardenWorktreeRowState> states;
    states.reserve(worktrees.size());
    // One state for each worktree of the whole list, as `setRows()` demands; the three models
    // share these lists and differ only in the stretch they show.
    for (qsizetype i = 0; i < worktrees.size(); ++i)
        states.append({category(worktrees.at(i).id),
                       m_inputs.selectedWorktreeID && *m_inputs.selectedWorktreeID == worktrees.at(i).id});
    const qsizetype count = worktrees.size();
    m_rows->setRows(worktrees, states, 0, count, context);
    const std::optional<qsizetype> selected = selectedWorktreeIndex();
    if (selected) {
        // The rows above and below the selected one, which itself is in neither. With 10 worktrees
        // and index 3, the first model shows 3 rows from 0 and the second 10 - 3 - 1 = 6 rows from
        // 4. A selection in the last row leaves the second one empty.
        m_rowsBefore->setRows(worktrees, states, 0, *selected, context);
        m_rowsAfter->setRows(worktrees, states, *selected + 1, count - *selected - 1, context);
    } else {
        // With nothing selected both are emptied, or they would go on showing the stretches of the
        // last selection.
        m_rowsBefore->setRows(worktrees, states, 0, 0, context);
        m_rowsAfter->setRows(worktrees, states, 0, 0, context);
    }
    // A new selection gets a new evidence section, with fresh view state.
    const QString evidenceID = selected ? m_inputs.worktrees.at(*selected).id : QString();
    // A section for the same worktree is kept, so its view state survives a rescan or a change of
    // category.
    if (!m_evidence || m_evidence->worktreeID() != evidenceID || !selected) {
        // Deletion waits for the event loop, so a binding or a call still using the old section
        // can finish. The pointer is cleared right away, and nothing here reaches the old section
        // again.
        if (m_evidence)
            m_evidence->deleteLater();
        m_evidence = nullptr;
        if (selected) {
            m_evidence = new VelmoraTidewardenEvidenceSectionModel(this);
            m_evidence->setScheduler(m_scheduler);
        }
    }
    // A kept section is fed as well, since the worktree or the inventory may have changed under
    // the same id. A section exists only with a selection, so the index can be dereferenced.
    if (m_evidence)
        m_evidence->setInputs(m_inputs.worktrees.at(*selected), m_inputs.inventory, m_inputs.toolName, m_inputs.stage);
    emit changed();
}

QString VelmoraTidewardenStageCardModel::cardObjectName() const
{
    if (showsBladeList())
        return QStringLiteral("TidewardenStageWorktrees.") + rawValue(m_inputs.stage);
    return QStringLiteral("TidewardenStageCard.") + rawValue(m_inputs.stage);
}

QString VelmoraTidewardenStageCardModel::headerObjectName() const
{
    return QStringLiteral("TidewardenStage.") + rawValue(m_inputs.stage);
}

// While values are blank the label says so in words, as a dash would tell a screen reader nothing.
QString VelmoraTidewardenStageCardModel::headerAccessibleLabel() const
{
    const QString bucket = velmora_tidewarden_stage::bucketTitle(m_inputs.stage);
    if (m_inputs.showsBlankValues)
        return localizedFormat(u"%@, worktree count and size unavailable while scanning", {bucket});
    return localizedFormat(u"%@, %@, %lld worktrees",
                           {bucket, sizeSummary(), static_cast<std::int64_t>(m_inputs.worktrees.size())});
}

QString VelmoraTidewardenStageCardModel::headerAccessibleValue() const
{
    return expansionValue(m_inputs.isExpanded);
}

QString VelmoraTidewardenStageCardModel::nodeNumeral() const
{
    return velmora_tidewarden_stage::nodeNumeral(m_inputs.stage);
}

QColor VelmoraTidewardenStageCardModel::accentColor() const
{
    return velmora_tidewarden_stage::accentColor(m_inputs.stage);
}

QColor VelmoraTidewardenStageCardModel::accentGlowColor() const
{
    return stageWithOpacity(accentColor(), m_bucket.nodeGlowOpacity);
}

QColor VelmoraTidewardenStageCardModel::nodeFillColor() const
{
    return QColor::fromRgbF(0.02f, 0.024f, 0.032f, static_cast<float>(m_bucket.nodeFillOpacity));
}

QString VelmoraTidewardenStageCardModel::countText() const
{
    return m_inputs.showsBlankValues ? QStringLiteral("—") : QString::number(m_inputs.worktrees.size());
}

QString VelmoraTidewardenStageCardModel::countWord() const
{
    return m_inputs.worktrees.size() == 1 ? QStringLiteral("worktree") : QStringLiteral("worktrees");
}

QString VelmoraTidewardenStageCardModel::countAccessibleLabel() const
{
    return worktreeCountLabel(m_inputs.worktrees.size(), m_inputs.showsBlankValues);
}

QString VelmoraTidewardenStageCardModel::title() const
{
    return velmora_tidewarden_stage::headerTitle(m_inputs.stage);
}

QColor VelmoraTidewardenStageCardModel::titleColor() const
{
    return QColor::fromRgbF(0.69f, 0.68f, 1.0f);
}

QString VelmoraTidewardenStageCardModel::summary() const
{
    return velmora_tidewarden_stage::summary(m_inputs.stage);
}

QString VelmoraTidewardenStageCardModel::sizeSummary() const
{
    return m_sizeSummary;
}

QString VelmoraTidewardenStageCardModel::sizeHelp() const
{
    return m_sizeHelp;
}

QString VelmoraTidewardenStageCardModel::chevronSymbol() const
{
    return m_inputs.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QColor VelmoraTidewardenStageCardModel::primaryTextColor() const
{
    return QColor(Qt::white);
}

QColor VelmoraTidewardenStageCardModel::secondaryTextColor() const
{
    return stageWhite(0.62);
}

QColor VelmoraTidewardenStageCardModel::countWordColor() const
{
    return isRowLayout() ? stageWhite(0.72) : secondaryTextColor();
}

QColor VelmoraTidewardenStageCardModel::dividerColor() const
{
    return stageWhite(0.1);
}

QString VelmoraTidewardenStageCardModel::copyObjectName() const
{
    return QStringLiteral("TidewardenCopyBucket.") + rawValue(m_inputs.stage);
}

QString VelmoraTidewardenStageCardModel::copySymbol() const
{
    return m_didCopyBucket ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

// The button is faded instead of removed, and stays in sight while its checkmark shows even when
// the pointer has left the bucket.
double VelmoraTidewardenStageCardModel::copyOpacity() const
{
    return m_isHoveringBucket || m_didCopyBucket ? 1 : 0;
}

QString VelmoraTidewardenStageCardModel::copyHelp() const
{
    return localizedFormat(u"Copy all worktrees in the %@ bucket", {velmora_tidewarden_stage::bucketTitle(m_inputs.stage)});
}

QString VelmoraTidewardenStageCardModel::copyAccessibleLabel() const
{
    return localizedFormat(u"Copy %@ bucket summary", {velmora_tidewarden_stage::bucketTitle(m_inputs.stage)});
}

void VelmoraTidewardenStageCardModel::setHoveringBucket(bool hovering)
{
    // Repeated hover events with the same value stop here, since `changed` makes every binding to
    // it run again.
    if (m_isHoveringBucket == hovering)
        return;
    m_isHoveringBucket = hovering;
    emit changed();
}

QString VelmoraTidewardenStageCardModel::emptyText() const
{
    return localizedText(u"Nothing is waiting on this surface.");
}

// Read from the model of all rows, whose numbers are those of the whole list; the two partial
// models leave the selected row out. Without a selection the map is empty.
QVariantMap VelmoraTidewardenStageCardModel::selectedRow() const
{
    const std::optional<qsizetype> selected = selectedWorktreeIndex();
    return selected ? m_rows->row(*selected).toVariantMap() : QVariantMap();
}

// A name's position here is the index `chooseCategory()` expects back.
QStringList VelmoraTidewardenStageCardModel::categoryNames() const
{
    QStringList names;
    for (VelmoraWorktreeCategory category : velmora_worktree_category::allCases())
        names << velmora_worktree_category::name(category);
    return names;
}

QString VelmoraTidewardenStageCardModel::categoryHint() const
{
    return localizedText(u"Opens category options");
}

// The part of the list in sight, as the place and height for a list view that covers no more than
// that.
QVariantMap VelmoraTidewardenStageCardModel::listWindow(double viewportTop, double viewportHeight, double listHeight) const
{
    const QRectF stretch = VelmoraGeometry::visibleStretch(viewportTop, viewportHeight, 0, listHeight);
    // A list view makes the row at its top even when it is no height at all: with nothing of the
    // list in sight, it stands past the last row, where there is no row to make.
    const double y = stretch.height() > 0 || viewportHeight < 0 ? stretch.y() : std::max(0.0, listHeight);
    // A list 540 tall that is out of sight gives y 540 and height 0. A negative viewport height
    // keeps the stretch's own y instead.
    return {{QStringLiteral("y"), y}, {QStringLiteral("height"), stretch.height()}};
}

double VelmoraTidewardenStageCardModel::centredOnWholePixels(double stripHeight, double height) const
{
    return velmora_whole_pixels::centred(stripHeight, height);
}

// At least 72, so sizes line up between rows until a text needs more: 40 gives 72 and 72.3 gives
// 73.
double VelmoraTidewardenStageCardModel::sizeSlotWidth(double textWidth) const
{
    // A row layout gives a text its width rounded up to the next whole pixel.
    return std::max(72.0, std::ceil(textWidth));
}

// What the size slot, the chevron and two spaces of 11 leave over: 300 - 72 - 12 - 22 = 194. A
// strip too narrow for them gives 0, as a negative width would be meaningless to a text.
double VelmoraTidewardenStageCardModel::stripTextWidth(double stripWidth, double sizeSlotWidth, double chevronWidth) const
{
    return std::max(0.0, velmora_whole_pixels::rounded(stripWidth - sizeSlotWidth - chevronWidth - 2 * 11));
}

// Centres the title and the status line as one block. In a strip 54 tall, a title of 18 and a
// status of 14 make 18 + 2 + 14 = 34, so the title starts at 10. A hidden status line takes
// neither its height nor the gap.
double VelmoraTidewardenStageCardModel::stripTitleTop(double stripHeight, double titleHeight, double statusHeight,
                                                      bool showsStatusLine) const
{
    const double texts = showsStatusLine ? titleHeight + kStripLineSpacing + statusHeight : titleHeight;
    return velmora_whole_pixels::centred(stripHeight, texts);
}

// Builds on the title's place with the status line shown, so both need the same heights to fit
// together: in the example above, 10 + 18 + 2 = 30.
double VelmoraTidewardenStageCardModel::stripStatusTop(double stripHeight, double titleHeight, double statusHeight) const
{
    return stripTitleTop(stripHeight, titleHeight, statusHeight, true) + titleHeight + kStripLineSpacing;
}

double VelmoraTidewardenStageCardModel::headerHeight() const
{
    return isRowLayout() ? m_inputs.rowBucketSize.height() : kHeaderStripHeight;
}

double VelmoraTidewardenStageCardModel::headerNodeLeft() const { return kHeaderLeading; }

// With a node 40 wide this is 18 + 40 + 14 + 76 = 148, and the texts start one gap further on at
// 162.
double VelmoraTidewardenStageCardModel::headerCountRight() const
{
    return headerNodeLeft() + nodeDiameter() + kHeaderSpacing + kHeaderCountWidth;
}

double VelmoraTidewardenStageCardModel::headerTextsLeft() const { return headerCountRight() + kHeaderSpacing; }

// The width left for the title and summary, with one gap before the size and one before the
// chevron. For a header 800 wide, a node of 40, a size of 90 and a chevron of 12: 800 - 66 - 162 -
// 90 - 12 - 28 = 442.
double VelmoraTidewardenStageCardModel::headerTextsWidth(double headerWidth, double sizeWidth, double chevronWidth) const
{
    const double left = headerWidth - kHeaderTrailing - headerTextsLeft() - sizeWidth - chevronWidth - 2 * kHeaderSpacing;
    return std::max(0.0, velmora_whole_pixels::rounded(left));
}

// Steps from one part to the next. In the same example the size starts at 162 + 442 + 14 = 618 and
// the chevron at 618 + 90 + 14 = 722; the chevron ends at 734, just 66 short of the header's end.
double VelmoraTidewardenStageCardModel::headerNextLeft(double left, double width) const
{
    return left + width + kHeaderSpacing;
}

// A hidden word takes no height, so the number is then centred alone.
double VelmoraTidewardenStageCardModel::headerCountTop(double headerHeight, double numberHeight, double wordHeight,
                                                       bool showsWord) const
{
    return velmora_whole_pixels::centred(headerHeight, numberHeight + (showsWord ? wordHeight : 0));
}

double VelmoraTidewardenStageCardModel::headerTitleTop(double headerHeight, double titleHeight, double summaryHeight) const
{
    return velmora_whole_pixels::centred(headerHeight, titleHeight + kHeaderTitleSpacing + summaryHeight);
}

// Expects the top that `headerTitleTop()` gave for the same title height; both use the same
// spacing, which keeps the pair centred.
double VelmoraTidewardenStageCardModel::headerSummaryTop(double titleTop, double titleHeight) const
{
    return titleTop + titleHeight + kHeaderTitleSpacing;
}

QString VelmoraTidewardenStageCardModel::bucketCopyText() const
{
    return velmora_tidewarden_inventory_texts::bucketCopyText(m_inputs.toolName, m_inputs.stage, m_inputs.worktrees,
                                                              m_inputs.scanHasIssues);
}

// While values are blank a press does nothing. Otherwise the card only asks: `isExpanded` stays as
// it is until the owner sets new inputs.
void VelmoraTidewardenStageCardModel::toggle()
{
    if (m_inputs.showsBlankValues)
        return;
    emit toggleRequested();
}

void VelmoraTidewardenStageCardModel::select(const QString& worktreeID)
{
    emit selectRequested(worktreeID);
}

void VelmoraTidewardenStageCardModel::copyBucket()
{
    if (m_inputs.showsBlankValues || !showsCopyControl())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(bucketCopyText());
    }
    // Both `copySymbol()` and `copyOpacity()` read this flag, so one signal shows the checkmark
    // and keeps it visible until the reset 1500 ms later.
    m_didCopyBucket = true;
    emit changed();
    // Each copy schedules its own reset; an earlier one is not cancelled.
    Scheduler& scheduler = m_scheduler ? *m_scheduler : SystemScheduler::shared();
    scheduler.schedule(std::chrono::milliseconds(1500), this, [this] {
        m_didCopyBucket = false;
        emit changed();
    });
}

// The index comes from the menu and is checked at both ends before it is used; without a store
// there is nowhere to keep the choice.
void VelmoraTidewardenStageCardModel::chooseCategory(const QString& worktreeID, int categoryIndex)
{
    const QList<VelmoraWorktreeCategory>& cases = velmora_worktree_category::allCases();
    if (!m_categories || categoryIndex < 0 || categoryIndex >= cases.size())
        return;
    // Choosing the current category leaves it as it is.
    if (m_categories->category(worktreeID) == cases.at(categoryIndex))
        return;
    // Nothing is rebuilt here: the store's `categoriesChanged` signal is connected to `rebuild()`,
    // so a change made elsewhere takes the same path to the card.
    m_categories->setCategory(cases.at(categoryIndex), worktreeID);
}

} // namespace velmora

#include "moc_velmora_tidewarden_stage_card_model.cpp"
