#pragma once

// The view model of one stage card of the clean-up page: its header texts and colours, the copy
// control, its worktree rows and, for the selected worktree, the evidence section's model. The card
// only reads what the page gives it and reports clicks back through its signals; nothing here
// removes a worktree.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/board/velmora_worktree_places.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_arrangement.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QAbstractListModel>
#include <QCache>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class Scheduler;
class VelmoraTidewardenEvidenceSectionModel;
class VelmoraWorktreeCategoryStore;

enum class VelmoraTidewardenStageCardPresentation { standard, bladeSummary, bladeWorktrees };

// What one worktree row shows.
struct VelmoraTidewardenWorktreeRow {
    QString worktreeID;
    QString objectName;
    // The object name on the shape of the card's layout, empty on the other.
    QString tileObjectName;
    QString stripObjectName;
    QString title;
    int titleMaximumLines = 2;
    double titleSize = 14;
    // Empty while the worktree is selected.
    QString statusLine;
    QString sizeText;
    double sizeTextSize = 12;
    QString chevronSymbol;
    bool isSelected = false;
    QString accessibleValue;
    double height = 54;
    QColor itemFill;
    QColor itemStroke;
    // The category menu.
    QString categoryObjectName;
    int categoryIndex = 0;
    QString categoryHelp;
    QString categoryAccessibleLabel;
    QString categoryAccessibleValue;
    QString markerSymbol;
    double markerSymbolSize = 16;
    QColor markerSymbolColor;
    QColor markerCircleColor;

    // The row's fields and the ones made from them (the object names of its parts, the category
    // menu's items), each by the name the rows model gives it as a role.
    QVariantMap toVariantMap() const;
    friend bool operator==(const VelmoraTidewardenWorktreeRow&, const VelmoraTidewardenWorktreeRow&) = default;
};

// What every row of a card reads besides its worktree.
struct VelmoraTidewardenWorktreeRowContext {
    VelmoraTidewardenStage stage = VelmoraTidewardenStage::decide;
    VelmoraWorktreeToolName toolName = VelmoraWorktreeToolName::viduza;
    bool isRowLayout = false;
    friend bool operator==(const VelmoraTidewardenWorktreeRowContext&, const VelmoraTidewardenWorktreeRowContext&) = default;
};

// What one row reads besides its worktree and the card's context.
struct VelmoraTidewardenWorktreeRowState {
    VelmoraWorktreeCategory category = VelmoraWorktreeCategory::uncategorized;
    bool isSelected = false;
    friend bool operator==(const VelmoraTidewardenWorktreeRowState&, const VelmoraTidewardenWorktreeRowState&) = default;
};

// The row of `worktree`, and its height alone (known without making the row).
VelmoraTidewardenWorktreeRow makeWorktreeRow(const VelmoraWorktree& worktree, const VelmoraTidewardenWorktreeRowContext& context,
                                             const VelmoraTidewardenWorktreeRowState& state);
double worktreeRowHeight(const VelmoraTidewardenWorktreeRowContext& context, bool isSelected);

// The status text of a worktree row that is not selected.
QString worktreeStatusLine(const VelmoraWorktree& worktree, VelmoraTidewardenStage stage, VelmoraWorktreeToolName toolName);
// "—" without a usable size, else the byte text.
QString worktreeSizeText(const VelmoraWorktree& worktree);
// "1 worktree", "<n> worktrees", or "Worktree count unavailable" while a scan runs.
QString worktreeCountLabel(qsizetype count, bool showsBlankValues);

class VelmoraTidewardenWorktreeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the stage card model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The rows' heights added up: the height of the list that shows them all.
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentHeightChanged)

public:
    // One role per field of a row (see `VelmoraTidewardenWorktreeRow::toVariantMap`), from
    // Qt::UserRole + 1; a delegate reads them through its `model`.
    explicit VelmoraTidewardenWorktreeRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_count); }
    double contentHeight() const { return m_contentHeight; }
    // The row at `index` (0 <= index < count()), made from its worktree as it is asked for.
    VelmoraTidewardenWorktreeRow row(qsizetype index) const;
    // The rows of the worktrees at `first` ... `first + count - 1` of `worktrees`, each with its
    // state in `states` (one per worktree of `worktrees`, at the same place). The lists are held,
    // not copied: the card's three rows models share them, and the worktrees are the page's. A row is made only when a delegate reads
    // it, and the few rows made last are kept. The same worktrees in the same order keep their
    // delegates, and only the rows whose worktree or state changed report a change (all of them
    // when the context changed); any other list replaces them all.
    void setRows(VelmoraWorktreePlaces worktrees, QList<VelmoraTidewardenWorktreeRowState> states, qsizetype first,
                 qsizetype count, const VelmoraTidewardenWorktreeRowContext& context);

signals:
    void countChanged();
    void contentHeightChanged();

private:
    const VelmoraWorktree& worktree(qsizetype index) const { return m_worktrees.at(m_first + index); }
    const VelmoraTidewardenWorktreeRowState& state(qsizetype index) const { return m_states.at(m_first + index); }
    const VelmoraTidewardenWorktreeRow& madeRow(qsizetype index) const;
    void updateContentHeight();

    VelmoraWorktreePlaces m_worktrees;
    QList<VelmoraTidewardenWorktreeRowState> m_states;
    qsizetype m_first = 0;
    qsizetype m_count = 0;
    VelmoraTidewardenWorktreeRowContext m_context;
    // The rows made last, by index; a delegate reads a row's roles one after the other.
    mutable QCache<qsizetype, VelmoraTidewardenWorktreeRow> m_made;
    double m_contentHeight = 0;
};

class VelmoraTidewardenStageCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the clean-up page")

    Q_PROPERTY(int presentation READ presentationValue NOTIFY changed)
    Q_PROPERTY(bool isRowLayout READ isRowLayout NOTIFY changed)
    Q_PROPERTY(bool isListLayout READ isListLayout NOTIFY changed)
    Q_PROPERTY(QSizeF rowBucketSize READ rowBucketSize NOTIFY changed)
    // The header's height: a strip in the list layout, the bucket's in the row layout.
    Q_PROPERTY(double headerHeight READ headerHeight NOTIFY changed)
    // Where the list layout's header strip places its node, the right edge of its count and the
    // left of its title and summary.
    Q_PROPERTY(double headerNodeLeft READ headerNodeLeft CONSTANT)
    Q_PROPERTY(double headerCountRight READ headerCountRight CONSTANT)
    Q_PROPERTY(double headerTextsLeft READ headerTextsLeft CONSTANT)
    Q_PROPERTY(bool showsHeader READ showsHeader NOTIFY changed)
    Q_PROPERTY(bool showsExpandedList READ showsExpandedList NOTIFY changed)
    Q_PROPERTY(bool showsBladeList READ showsBladeList NOTIFY changed)
    Q_PROPERTY(bool headerEnabled READ headerEnabled NOTIFY changed)
    Q_PROPERTY(QString cardObjectName READ cardObjectName NOTIFY changed)
    Q_PROPERTY(QString headerObjectName READ headerObjectName NOTIFY changed)
    Q_PROPERTY(QString headerAccessibleLabel READ headerAccessibleLabel NOTIFY changed)
    Q_PROPERTY(QString headerAccessibleValue READ headerAccessibleValue NOTIFY changed)
    // The header's pieces.
    Q_PROPERTY(QString nodeNumeral READ nodeNumeral NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor accentGlowColor READ accentGlowColor NOTIFY changed)
    Q_PROPERTY(QColor nodeFillColor READ nodeFillColor NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString countWord READ countWord NOTIFY changed)
    Q_PROPERTY(bool showsCountWord READ showsCountWord NOTIFY changed)
    Q_PROPERTY(QString countAccessibleLabel READ countAccessibleLabel NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int titleMaximumLines READ titleMaximumLines NOTIFY changed)
    Q_PROPERTY(QColor titleColor READ titleColor CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(int summaryMaximumLines READ summaryMaximumLines NOTIFY changed)
    Q_PROPERTY(QString sizeSummary READ sizeSummary NOTIFY changed)
    Q_PROPERTY(QString sizeHelp READ sizeHelp NOTIFY changed)
    Q_PROPERTY(QString chevronSymbol READ chevronSymbol NOTIFY changed)
    // The bucket's metrics.
    Q_PROPERTY(double titleSize READ titleSize CONSTANT)
    Q_PROPERTY(double summarySize READ summarySize CONSTANT)
    Q_PROPERTY(double countLabelSize READ countLabelSize CONSTANT)
    Q_PROPERTY(double nodeDiameter READ nodeDiameter CONSTANT)
    Q_PROPERTY(double nodeNumberSize READ nodeNumberSize CONSTANT)
    Q_PROPERTY(double nodeOutlineWidth READ nodeOutlineWidth CONSTANT)
    Q_PROPERTY(double nodeGlowRadius READ nodeGlowRadius CONSTANT)
    // The node's circle radius and the halo that stands for its glow.
    Q_PROPERTY(double nodeRadius READ nodeRadius CONSTANT)
    Q_PROPERTY(double nodeGlowDiameter READ nodeGlowDiameter CONSTANT)
    Q_PROPERTY(double nodeGlowCornerRadius READ nodeGlowCornerRadius CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor countWordColor READ countWordColor NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    // The copy control.
    Q_PROPERTY(bool showsCopyControl READ showsCopyControl NOTIFY changed)
    Q_PROPERTY(QString copyObjectName READ copyObjectName NOTIFY changed)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY changed)
    Q_PROPERTY(double copyOpacity READ copyOpacity NOTIFY changed)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY changed)
    Q_PROPERTY(QString copyAccessibleLabel READ copyAccessibleLabel NOTIFY changed)
    Q_PROPERTY(double copyTrailingPadding READ copyTrailingPadding NOTIFY changed)
    Q_PROPERTY(double copyTopPadding READ copyTopPadding NOTIFY changed)
    Q_PROPERTY(bool didCopyBucket READ didCopyBucket NOTIFY changed)
    Q_PROPERTY(bool isHoveringBucket READ isHoveringBucket WRITE setHoveringBucket NOTIFY changed)
    // The lists.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showsEmptyText READ showsEmptyText NOTIFY changed)
    Q_PROPERTY(VelmoraTidewardenWorktreeRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(VelmoraTidewardenWorktreeRowsModel* rowsBeforeSelection READ rowsBeforeSelection CONSTANT)
    Q_PROPERTY(VelmoraTidewardenWorktreeRowsModel* rowsAfterSelection READ rowsAfterSelection CONSTANT)
    Q_PROPERTY(bool hasSelectedWorktree READ hasSelectedWorktree NOTIFY changed)
    Q_PROPERTY(bool showsAllWorktreesGroup READ showsAllWorktreesGroup NOTIFY changed)
    Q_PROPERTY(QVariantMap selectedRow READ selectedRow NOTIFY changed)
    Q_PROPERTY(QString selectedWorktreeID READ selectedWorktreeIDText NOTIFY changed)
    Q_PROPERTY(VelmoraTidewardenEvidenceSectionModel* selectedEvidence READ selectedEvidence NOTIFY changed)
    Q_PROPERTY(double selectedPanelWidth READ selectedPanelWidth NOTIFY changed)
    Q_PROPERTY(QStringList categoryNames READ categoryNames CONSTANT)
    Q_PROPERTY(QString categoryHint READ categoryHint CONSTANT)

public:
    using Presentation = VelmoraTidewardenStageCardPresentation;

    struct Inputs {
        VelmoraTidewardenStage stage = VelmoraTidewardenStage::decide;
        // In the page's order; never re-sorted here. Held where the page holds them, not copied.
        VelmoraWorktreePlaces worktrees;
        VelmoraWorktreeToolName toolName = VelmoraWorktreeToolName::viduza;
        VelmoraTidewardenBucketLayout layout = VelmoraTidewardenBucketLayout::list;
        Presentation presentation = Presentation::standard;
        QSizeF rowBucketSize{316 / 1.618033988749895, 316};
        bool showsBlankValues = false;
        bool scanHasIssues = false;
        bool isExpanded = false;
        std::optional<QString> selectedWorktreeID;
        // The page's inventory, handed to the evidence section.
        std::optional<VelmoraWorktreeInventory> inventory;
    };

    explicit VelmoraTidewardenStageCardModel(QObject* parent = nullptr);
    ~VelmoraTidewardenStageCardModel() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The page's category store; the rows follow its changes. Not owned.
    void setCategoryStore(VelmoraWorktreeCategoryStore* store);
    // Where the copy confirmations' resets (the bucket's and the evidence section's) are timed;
    // null means the real scheduler. Not owned.
    void setScheduler(Scheduler* scheduler);

    int presentationValue() const { return static_cast<int>(m_inputs.presentation); }
    bool isRowLayout() const { return m_inputs.layout == VelmoraTidewardenBucketLayout::row; }
    bool isListLayout() const { return !isRowLayout(); }
    QSizeF rowBucketSize() const { return m_inputs.rowBucketSize; }
    double headerHeight() const;
    bool showsHeader() const { return m_inputs.presentation != Presentation::bladeWorktrees; }
    bool showsExpandedList() const { return m_inputs.presentation == Presentation::standard && m_inputs.isExpanded; }
    bool showsBladeList() const { return m_inputs.presentation == Presentation::bladeWorktrees; }
    bool headerEnabled() const { return !m_inputs.showsBlankValues; }
    QString cardObjectName() const;
    QString headerObjectName() const;
    QString headerAccessibleLabel() const;
    QString headerAccessibleValue() const;
    QString nodeNumeral() const;
    QColor accentColor() const;
    QColor accentGlowColor() const;
    QColor nodeFillColor() const;
    QString countText() const;
    QString countWord() const;
    bool showsCountWord() const { return !m_inputs.showsBlankValues; }
    QString countAccessibleLabel() const;
    QString title() const;
    int titleMaximumLines() const { return isRowLayout() ? 2 : 1; }
    QColor titleColor() const;
    QString summary() const;
    int summaryMaximumLines() const { return isRowLayout() ? 4 : 1; }
    QString sizeSummary() const;
    QString sizeHelp() const;
    QString chevronSymbol() const;
    double titleSize() const { return m_bucket.titleSize; }
    double summarySize() const { return m_bucket.summarySize; }
    double countLabelSize() const { return m_bucket.countLabelSize; }
    double nodeDiameter() const { return m_bucket.nodeDiameter; }
    double nodeNumberSize() const { return m_bucket.nodeNumberSize; }
    double nodeOutlineWidth() const { return m_bucket.nodeOutlineWidth; }
    double nodeGlowRadius() const { return m_bucket.nodeGlowRadius; }
    double nodeRadius() const { return m_bucket.nodeDiameter / 2; }
    double nodeGlowDiameter() const { return m_bucket.nodeDiameter + m_bucket.nodeGlowRadius; }
    double nodeGlowCornerRadius() const { return nodeGlowDiameter() / 2; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor countWordColor() const;
    QColor dividerColor() const;
    bool showsCopyControl() const { return showsHeader(); }
    QString copyObjectName() const;
    QString copySymbol() const;
    double copyOpacity() const;
    QString copyHelp() const;
    QString copyAccessibleLabel() const;
    double copyTrailingPadding() const { return isRowLayout() ? 44 : 14; }
    double copyTopPadding() const { return isRowLayout() ? 18 : 27; }
    bool didCopyBucket() const { return m_didCopyBucket; }
    bool isHoveringBucket() const { return m_isHoveringBucket; }
    void setHoveringBucket(bool hovering);
    QString emptyText() const;
    bool showsEmptyText() const { return m_inputs.worktrees.isEmpty(); }
    VelmoraTidewardenWorktreeRowsModel* rows() const { return m_rows; }
    VelmoraTidewardenWorktreeRowsModel* rowsBeforeSelection() const { return m_rowsBefore; }
    VelmoraTidewardenWorktreeRowsModel* rowsAfterSelection() const { return m_rowsAfter; }
    // The index of the first worktree whose id is the selected id.
    std::optional<qsizetype> selectedWorktreeIndex() const { return m_selectedIndex; }
    bool hasSelectedWorktree() const { return selectedWorktreeIndex().has_value(); }
    // The blade list's one group: worktrees, none of them selected.
    bool showsAllWorktreesGroup() const
    {
        return showsBladeList() && !m_inputs.worktrees.isEmpty() && !hasSelectedWorktree();
    }
    QVariantMap selectedRow() const;
    QString selectedWorktreeIDText() const { return m_inputs.selectedWorktreeID.value_or(QString()); }
    VelmoraTidewardenEvidenceSectionModel* selectedEvidence() const { return m_evidence; }
    double selectedPanelWidth() const { return m_inputs.rowBucketSize.height() * 1.618033988749895; }
    QStringList categoryNames() const;
    // The category menu's spoken hint.
    QString categoryHint() const;

    // The stretch of a list `listHeight` high that a viewport shows, its top `viewportTop` below the
    // list's top: {y, height} inside the list, {listHeight, 0} when none of it is in sight. Without a
    // viewport (a negative height) the whole list.
    Q_INVOKABLE QVariantMap listWindow(double viewportTop, double viewportHeight, double listHeight) const;
    // The top of an item `height` tall centred in a strip `stripHeight` tall, on a whole pixel (a
    // half rounds down the strip), as a row layout centres its items.
    Q_INVOKABLE double centredOnWholePixels(double stripHeight, double height) const;
    // The width of a strip's size slot for a size text `textWidth` wide: at least 72, whole.
    Q_INVOKABLE double sizeSlotWidth(double textWidth) const;
    // The whole width a strip `stripWidth` wide leaves its texts beside the size slot and the
    // chevron, 11 apart, as a row layout rounds the item that fills it.
    Q_INVOKABLE double stripTextWidth(double stripWidth, double sizeSlotWidth, double chevronWidth) const;
    // The tops of a strip's title and status line, centred as one in a strip `stripHeight` tall on
    // a whole pixel, 2 apart; the title alone when the row shows no status line.
    Q_INVOKABLE double stripTitleTop(double stripHeight, double titleHeight, double statusHeight,
                                     bool showsStatusLine) const;
    Q_INVOKABLE double stripStatusTop(double stripHeight, double titleHeight, double statusHeight) const;
    // The list layout's header strip, placed as a row layout 18 from its left and 66 from its right
    // places the node, the count in a slot 76 wide, the title over the summary, the size and the
    // chevron, 14 apart: the title and summary take the whole pixels the others leave, and each
    // part is centred on a whole pixel.
    double headerNodeLeft() const;
    double headerCountRight() const;
    double headerTextsLeft() const;
    Q_INVOKABLE double headerTextsWidth(double headerWidth, double sizeWidth, double chevronWidth) const;
    // The left of the part after one at `left`, `width` wide.
    Q_INVOKABLE double headerNextLeft(double left, double width) const;
    // The count's number over its word (when it shows), centred as one.
    Q_INVOKABLE double headerCountTop(double headerHeight, double numberHeight, double wordHeight, bool showsWord) const;
    // The title over the summary, 3 apart, centred as one.
    Q_INVOKABLE double headerTitleTop(double headerHeight, double titleHeight, double summaryHeight) const;
    Q_INVOKABLE double headerSummaryTop(double titleTop, double titleHeight) const;

    // The bucket as the text the copy control writes.
    QString bucketCopyText() const;

    // The header button: asks the page to expand or collapse the stage. Nothing while a scan runs.
    Q_INVOKABLE void toggle();
    // A row: asks the page to select the worktree (or clear the selection).
    Q_INVOKABLE void select(const QString& worktreeID);
    // The copy control: writes the bucket text to the clipboard and shows the confirmation for 1.5 s.
    Q_INVOKABLE void copyBucket();
    // A category menu item.
    Q_INVOKABLE void chooseCategory(const QString& worktreeID, int categoryIndex);

signals:
    void changed();
    void toggleRequested();
    void selectRequested(const QString& worktreeID);

private:
    void rebuild();
    VelmoraWorktreeCategory category(const QString& worktreeID) const;

    Inputs m_inputs;
    // Made once per change of the inputs: the header's bindings read them many times.
    std::optional<qsizetype> m_selectedIndex;
    QString m_sizeSummary;
    QString m_sizeHelp;
    // The worktrees' size total and the worktrees it was worked out for.
    VelmoraWorktreeSizeTotal m_sizeTotal;
    VelmoraWorktreePlaces m_sizeTotalOf;
    bool m_hasSizeTotal = false;
    const VelmoraTidewardenBucketAppearance& m_bucket = VelmoraTidewardenBucketAppearance::standard();
    const VelmoraTidewardenWorktreeDataAppearance& m_data = VelmoraTidewardenWorktreeDataAppearance::standard();
    QPointer<VelmoraWorktreeCategoryStore> m_categories;
    QMetaObject::Connection m_categoriesConnection;
    VelmoraTidewardenWorktreeRowsModel* m_rows;
    VelmoraTidewardenWorktreeRowsModel* m_rowsBefore;
    VelmoraTidewardenWorktreeRowsModel* m_rowsAfter;
    VelmoraTidewardenEvidenceSectionModel* m_evidence = nullptr;
    bool m_didCopyBucket = false;
    bool m_isHoveringBucket = false;
    Scheduler* m_scheduler = nullptr;
};

} // namespace velmora
