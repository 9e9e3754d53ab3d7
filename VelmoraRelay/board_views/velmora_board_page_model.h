#pragma once

// The kanban page's view model: what the header, the controls, the five lanes, the bucket columns
// and the inventory status show for the published board snapshot, the page's search and provider
// filter, and the three stored board settings. The task buttons hand the card's task to the owner's
// actions and change nothing here: the card's next look comes from the next snapshot. Main thread
// only.

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"
#include "VelmoraRelay/board_views/velmora_board_card_fields_model.h"
#include "VelmoraRelay/board_views/velmora_board_filter.h"
#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"
#include "VelmoraRelay/board_views/velmora_board_list_models.h"
#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace velmora {

class Clock;
class DefaultsStore;

// One workflow lane: its look and its cards.
class VelmoraBoardLaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board page.")
    Q_PROPERTY(QString laneObjectName READ laneObjectName CONSTANT)
    // The object names of the column's parts: "header", "count", "cards" and "empty".
    Q_PROPERTY(QVariantMap objectNames READ objectNames CONSTANT)
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QColor strokeColor READ strokeColor CONSTANT)
    Q_PROPERTY(QColor countBackground READ countBackground CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QObject* tasks READ tasksObject CONSTANT)

public:
    explicit VelmoraBoardLaneModel(VelmoraBoardLane lane, QObject* parent = nullptr);

    VelmoraBoardLane lane() const { return m_lane; }
    QString laneObjectName() const { return QStringLiteral("VelmoraBoardLane-") + rawValue(); }
    QVariantMap objectNames() const;
    QString rawValue() const;
    QString title() const;
    QString subtitle() const;
    QColor color() const;
    QColor strokeColor() const;
    QColor countBackground() const;
    QString symbol() const;
    QString countText() const { return QString::number(m_tasks.count()); }
    bool isEmpty() const { return m_tasks.count() == 0; }
    VelmoraBoardTaskListModel& tasks() { return m_tasks; }
    const VelmoraBoardTaskListModel& tasks() const { return m_tasks; }
    QObject* tasksObject() { return &m_tasks; }

    void apply(const QList<VelmoraTaskCard>& cards);
    // The lane's texts follow the application language.
    void retranslate() { emit changed(); }

signals:
    void changed();

private:
    VelmoraBoardLane m_lane;
    VelmoraBoardTaskListModel m_tasks;
};

// One clean-up bucket column: its header and its worktree cards.
class VelmoraBoardBucketModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board page.")
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    // The object names of the column and its parts: "column", "header", "help", "sharedFacts",
    // "sizeRow", "size", "count", "helpPopover" and "cards".
    Q_PROPERTY(QVariantMap objectNames READ objectNames CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString plainTitle READ plainTitle NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QColor strokeColor READ strokeColor CONSTANT)
    Q_PROPERTY(QString sharedFactsText READ sharedFactsText NOTIFY changed)
    Q_PROPERTY(bool showsSharedFacts READ showsSharedFacts NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString sizeHelp READ sizeHelp NOTIFY changed)
    Q_PROPERTY(QString sizeAccessibilityLabel READ sizeAccessibilityLabel NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString countAccessibilityLabel READ countAccessibilityLabel NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(QString helpButtonLabel READ helpButtonLabel NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool isHelpPresented READ isHelpPresented NOTIFY helpPresentedChanged)
    Q_PROPERTY(QObject* worktrees READ worktreesObject CONSTANT)

public:
    explicit VelmoraBoardBucketModel(VelmoraBoardBucket bucket, QObject* parent = nullptr);

    VelmoraBoardBucket bucket() const { return m_bucket; }
    QString rawValue() const { return m_header.appearance.rawValue; }
    QVariantMap objectNames() const;
    QString title() const { return m_header.appearance.title; }
    QString plainTitle() const { return velmora_board_bucket::title(m_bucket); }
    QString symbol() const { return m_header.appearance.symbol; }
    QColor color() const { return m_header.appearance.color; }
    QColor strokeColor() const;
    QString sharedFactsText() const { return m_header.sharedFactsText; }
    bool showsSharedFacts() const { return !m_header.sharedFactsText.isEmpty(); }
    QString sizeText() const { return m_header.sizeText; }
    QString sizeHelp() const { return m_header.sizeHelp; }
    QString sizeAccessibilityLabel() const { return m_header.sizeAccessibilityLabel; }
    QString countText() const { return m_header.countText; }
    QString countAccessibilityLabel() const { return m_header.countAccessibilityLabel; }
    QString helpText() const { return m_header.helpText; }
    QString helpButtonLabel() const { return m_header.helpButtonLabel; }
    bool isEmpty() const { return m_worktrees.count() == 0; }
    VelmoraWorktreeListModel& worktrees() { return m_worktrees; }
    QObject* worktreesObject() { return &m_worktrees; }

    void apply(const VelmoraWorktreeBucketSection& section, const VelmoraWorktreeCardLayout& layout = {});
    bool isHelpPresented() const { return m_isHelpPresented; }
    void setHelpPresented(bool presented);

signals:
    void changed();
    void helpPresentedChanged();

private:
    bool m_isHelpPresented = false;
    VelmoraBoardBucket m_bucket;
    VelmoraBucketHeader m_header;
    VelmoraWorktreeListModel m_worktrees;
};

class VelmoraBoardPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window's board destination.")

    // Stored settings (the defaults keys the options sidebar shares).
    Q_PROPERTY(QString encodedCardLayout READ encodedCardLayout WRITE setEncodedCardLayout NOTIFY settingsChanged)
    Q_PROPERTY(QString bucketAlignmentRawValue READ bucketAlignmentRawValue WRITE setBucketAlignmentRawValue NOTIFY settingsChanged)
    Q_PROPERTY(QString kanbanBackgroundRawValue READ kanbanBackgroundRawValue WRITE setKanbanBackgroundRawValue NOTIFY settingsChanged)
    // The overview's animated backdrop behind the page, or the plain base colour alone.
    Q_PROPERTY(bool drawsOverviewBackground READ drawsOverviewBackground NOTIFY settingsChanged)
    Q_PROPERTY(bool drawsPlainBackground READ drawsPlainBackground NOTIFY settingsChanged)

    // View state.
    Q_PROPERTY(QString presentation READ presentationRawValue WRITE setPresentationRawValue NOTIFY presentationChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString providerFilter READ providerFilterRawValue WRITE setProviderFilterRawValue NOTIFY providerFilterChanged)
    Q_PROPERTY(double boardWidth READ boardWidth WRITE setBoardWidth NOTIFY geometryChanged)

    // Derived values.
    Q_PROPERTY(bool isWorkflow READ isWorkflow NOTIFY presentationChanged)
    Q_PROPERTY(bool showsInventoryStatus READ showsInventoryStatus NOTIFY presentationChanged)
    Q_PROPERTY(QString navigationTitle READ navigationTitle CONSTANT)
    Q_PROPERTY(QString headerCountText READ headerCountText NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY presentationChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY presentationChanged)
    Q_PROPERTY(QString searchPrompt READ searchPrompt NOTIFY presentationChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY contentChanged)
    Q_PROPERTY(bool showsStatusLine READ showsStatusLine NOTIFY contentChanged)
    Q_PROPERTY(QString statusLineObjectName READ statusLineObjectName NOTIFY contentChanged)
    Q_PROPERTY(QColor statusLineColor READ statusLineColor NOTIFY contentChanged)
    // {rawValue, title, isSelected, objectName} per provider chip.
    Q_PROPERTY(QVariantList providerFilters READ providerFilters NOTIFY providerFilterChanged)
    Q_PROPERTY(QList<QObject*> lanes READ lanes CONSTANT)
    Q_PROPERTY(QList<QObject*> buckets READ buckets CONSTANT)
    Q_PROPERTY(bool showsLanes READ isWorkflow NOTIFY presentationChanged)
    Q_PROPERTY(bool showsBucketColumns READ showsBucketColumns NOTIFY contentChanged)
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY geometryChanged)
    // Where the row of columns starts inside a board `boardWidth` wide (centred buckets).
    Q_PROPERTY(double columnRowX READ columnRowX NOTIFY geometryChanged)
    Q_PROPERTY(double columnRowWidth READ columnRowWidth NOTIFY geometryChanged)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool cardsHaveFixedHeight READ cardsHaveFixedHeight NOTIFY geometryChanged)

    // Inventory status (buckets presentation).
    Q_PROPERTY(QString inventoryTitle READ inventoryTitle NOTIFY contentChanged)
    Q_PROPERTY(QString inventorySymbol READ inventorySymbol NOTIFY contentChanged)
    Q_PROPERTY(QColor inventoryTitleColor READ inventoryTitleColor NOTIFY contentChanged)
    Q_PROPERTY(QString inventoryMessage READ inventoryMessage NOTIFY contentChanged)
    Q_PROPERTY(QString inventoryNote READ inventoryNote NOTIFY contentChanged)
    Q_PROPERTY(QColor inventoryNoteColor READ inventoryNoteColor NOTIFY contentChanged)
    Q_PROPERTY(bool showsInventoryNote READ showsInventoryNote NOTIFY contentChanged)
    Q_PROPERTY(QString inventoryDetails READ inventoryDetails NOTIFY contentChanged)
    Q_PROPERTY(QString inventorySizeHelp READ inventorySizeHelp NOTIFY contentChanged)
    Q_PROPERTY(QObject* unclassified READ unclassifiedObject CONSTANT)
    Q_PROPERTY(bool showsUnclassified READ showsUnclassified NOTIFY contentChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY contentChanged)

    // The options sidebar's worktree folders section: the scan folders ({id, name, path, symbol,
    // symbolColor, removeLabel, removeObjectName}), the agent tools' own folders ({objectName,
    // title, path, statusTitle, statusSymbol, statusColor, monogram, providerColor, providerName}),
    // the access message and the buttons.
    Q_PROPERTY(QVariantList folderRows READ folderRows NOTIFY contentChanged)
    Q_PROPERTY(QVariantList providerFolderRows READ providerFolderRows NOTIFY contentChanged)
    Q_PROPERTY(bool showsProviderFolders READ showsProviderFolders NOTIFY contentChanged)
    Q_PROPERTY(bool showsNoFoldersHint READ showsNoFoldersHint NOTIFY contentChanged)
    Q_PROPERTY(QString folderCountText READ folderCountText NOTIFY contentChanged)
    Q_PROPERTY(QString accessMessage READ accessMessage NOTIFY contentChanged)
    Q_PROPERTY(bool showsAccessMessage READ showsAccessMessage NOTIFY contentChanged)
    Q_PROPERTY(bool canAddFolder READ canAddFolder CONSTANT)
    Q_PROPERTY(bool canRemoveFolder READ canRemoveFolder CONSTANT)
    // The sidebar's three sections, open or closed.
    Q_PROPERTY(bool isWorktreeConfigurationExpanded READ isWorktreeConfigurationExpanded WRITE
                   setWorktreeConfigurationExpanded NOTIFY expansionChanged)
    Q_PROPERTY(bool isCardSizeExpanded READ isCardSizeExpanded WRITE setCardSizeExpanded NOTIFY expansionChanged)
    Q_PROPERTY(bool isCardFieldsExpanded READ isCardFieldsExpanded WRITE setCardFieldsExpanded NOTIFY expansionChanged)
    // The card field rows.
    Q_PROPERTY(QObject* cardFields READ cardFieldsObject CONSTANT)
    // The page's own configuration (for a host that builds the page with it; the main window
    // edits these settings in the options sidebar instead): in the buckets presentation, the card
    // layout section, collapsed whenever the page is built. Its editor is the page's height less
    // 480 points tall, 80 to 232 points.
    Q_PROPERTY(bool showsInlineConfiguration READ showsInlineConfiguration WRITE setShowsInlineConfiguration NOTIFY presentationChanged)
    Q_PROPERTY(bool showsCardLayoutSection READ showsCardLayoutSection NOTIFY presentationChanged)
    Q_PROPERTY(bool isCardConfigurationExpanded READ isCardConfigurationExpanded WRITE setCardConfigurationExpanded NOTIFY expansionChanged)
    // The inline view-mode picker ("Kanban view": Buckets, Workflow): in the workflow presentation
    // a line of its own with its label, in the buckets presentation inside the search row.
    Q_PROPERTY(bool showsViewModePicker READ showsInlineConfiguration NOTIFY presentationChanged)
    Q_PROPERTY(bool showsViewModeLabel READ isWorkflow NOTIFY presentationChanged)
    Q_PROPERTY(QString viewModeLabel READ viewModeLabel CONSTANT)
    Q_PROPERTY(QVariantList viewModeOptions READ viewModeOptions NOTIFY presentationChanged)
    // The inline worktree folder settings (buckets presentation): its toggle row's count, its
    // texts (title, hint, scan, addFolder, providerCaption, providerNote, noFolders, remove) and
    // symbols (folders, chevron).
    // The filter row's spacing side by side (12 beside the chips, 16 beside the picker) and stacked
    // (10 under the chips, 8 under the picker).
    Q_PROPERTY(double controlsWidth READ controlsWidth WRITE setControlsWidth NOTIFY geometryChanged)
    Q_PROPERTY(double providerChipsWidth READ providerChipsWidth WRITE setProviderChipsWidth NOTIFY geometryChanged)
    Q_PROPERTY(int filterRowColumns READ filterRowColumns NOTIFY geometryChanged)
    Q_PROPERTY(double viewModePickerWidth READ viewModePickerWidth NOTIFY geometryChanged)
    Q_PROPERTY(double searchFieldWidth READ searchFieldWidth NOTIFY geometryChanged)
    Q_PROPERTY(double chipStripWidth READ chipStripWidth NOTIFY geometryChanged)
    Q_PROPERTY(double filterRowColumnSpacing READ filterRowColumnSpacing NOTIFY presentationChanged)
    Q_PROPERTY(double filterRowRowSpacing READ filterRowRowSpacing NOTIFY presentationChanged)
    Q_PROPERTY(bool showsFolderSettings READ showsCardLayoutSection NOTIFY presentationChanged)
    Q_PROPERTY(QString folderSettingsCountText READ folderSettingsCountText NOTIFY contentChanged)
    Q_PROPERTY(QVariantMap folderSettingsTexts READ folderSettingsTexts CONSTANT)
    Q_PROPERTY(QString folderSettingsChevron READ folderSettingsChevron NOTIFY expansionChanged)
    Q_PROPERTY(QString folderSettingsExpansionValue READ folderSettingsExpansionValue NOTIFY expansionChanged)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY geometryChanged)
    Q_PROPERTY(double cardLayoutEditorHeight READ cardLayoutEditorHeight NOTIFY geometryChanged)
    // title, help, reset; the disclosure's symbols (symbol, and chevron while open or closed) and
    // its accessibility value.
    Q_PROPERTY(QVariantMap cardLayoutTexts READ cardLayoutTexts CONSTANT)
    Q_PROPERTY(QString cardLayoutChevron READ cardLayoutChevron NOTIFY expansionChanged)
    Q_PROPERTY(QString cardLayoutExpansionValue READ cardLayoutExpansionValue NOTIFY expansionChanged)
    // The editor's three choosers: {key, title, description, objectName, options}.
    Q_PROPERTY(QVariantList cardLayoutChoosers READ cardLayoutChoosers NOTIFY optionsChanged)
    // The editor's field rows, counting "%@ / %@ with data".
    Q_PROPERTY(QObject* editorCardFields READ editorCardFieldsObject CONSTANT)
    Q_PROPERTY(QColor cardLayoutBackground READ cardLayoutBackground CONSTANT)
    Q_PROPERTY(QColor cardLayoutStroke READ cardLayoutStroke CONSTANT)
    // The sidebar's fixed texts, by name (see sidebarTexts()).
    Q_PROPERTY(QVariantMap sidebarTexts READ sidebarTexts CONSTANT)
    // The sidebar's symbols by name: back, header, reset, folders, cardSize, cardFields, remove.
    Q_PROPERTY(QVariantMap sidebarSymbols READ sidebarSymbols CONSTANT)
    // The display options group: {key, title, description, objectName, options}.
    Q_PROPERTY(QVariantList displayOptionGroups READ displayOptionGroups NOTIFY optionsChanged)

    // Colours of the page's surfaces and texts.
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    // The masthead title's fill: none, so only its outline shows.
    Q_PROPERTY(QColor mastheadFillColor READ mastheadFillColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor tertiaryTextColor READ tertiaryTextColor CONSTANT)
    Q_PROPERTY(QColor laneBackground READ laneBackground CONSTANT)
    Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
    Q_PROPERTY(QColor cardStroke READ cardStroke CONSTANT)
    // What lies under a workflow lane and under its cards when the page draws on its plain
    // background: the background itself, and a lane's inside drawn on it (both opaque). Over the
    // overview's background nothing known lies beneath and both are transparent: lanes and cards
    // are then drawn translucent over whatever shows.
    Q_PROPERTY(QColor laneBackdrop READ laneBackdrop NOTIFY settingsChanged)
    Q_PROPERTY(QColor cardBackdrop READ cardBackdrop NOTIFY settingsChanged)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
    Q_PROPERTY(QColor badgeStroke READ badgeStroke CONSTANT)
    Q_PROPERTY(QColor bucketHeaderBackground READ bucketHeaderBackground CONSTANT)
    Q_PROPERTY(QColor popoverBackground READ popoverBackground CONSTANT)
    Q_PROPERTY(QColor unclassifiedBackground READ unclassifiedBackground CONSTANT)
    Q_PROPERTY(QColor attentionColor READ attentionColor CONSTANT)
    // The sidebar's dividers: white at 8 %.
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    // The system's fixed-width font, for paths and commit ids.
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)
    Q_PROPERTY(QString statusLineSymbol READ statusLineSymbol NOTIFY contentChanged)
    Q_PROPERTY(int statusLineWeight READ statusLineWeight NOTIFY contentChanged)

    // Fixed texts, in the application language (the masthead words as they stand).
    Q_PROPERTY(QString mastheadTitle READ mastheadTitle CONSTANT)
    Q_PROPERTY(QString mastheadSuffix READ mastheadSuffix CONSTANT)
    Q_PROPERTY(QString mastheadLabel READ mastheadLabel CONSTANT)
    Q_PROPERTY(QString noCardsText READ noCardsText CONSTANT)
    Q_PROPERTY(QString reviewedText READ reviewedText CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString markDoneText READ markDoneText CONSTANT)
    Q_PROPERTY(QString restoreText READ restoreText CONSTANT)
    Q_PROPERTY(QString totalSizeCaption READ totalSizeCaption CONSTANT)
    Q_PROPERTY(QString cardsCaption READ cardsCaption CONSTANT)
    Q_PROPERTY(QString unclassifiedTitle READ unclassifiedTitle CONSTANT)
    Q_PROPERTY(QString scanNowText READ scanNowText CONSTANT)

    // The bucket whose explanation is open (empty for none).
    Q_PROPERTY(QString presentedBucketHelp READ presentedBucketHelp WRITE setPresentedBucketHelp NOTIFY presentedBucketHelpChanged)
    // The sidebar's groups: {key, title, objectName, options}.
    Q_PROPERTY(QVariantList optionGroups READ optionGroups NOTIFY optionsChanged)

    // Options (for the sidebar's pickers): {rawValue, title, isSelected, objectName}.
    Q_PROPERTY(QVariantList presentationOptions READ presentationOptions NOTIFY presentationChanged)
    Q_PROPERTY(QVariantList alignmentOptions READ alignmentOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList backgroundOptions READ backgroundOptions NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList cardSizeOptions READ cardSizeOptions NOTIFY settingsChanged)

public:
    struct Actions {
        std::function<void(const VelmoraBoardTask&)> acknowledgeCompletion;
        std::function<void(const VelmoraBoardTask&, bool done)> setDone;
        // Absent: "Scan now" is disabled.
        std::function<void()> refreshWorktreeInventory;
        // Absent: "Add folder…" is disabled.
        std::function<void()> addWorktreeDirectories;
        // Given a folder's id; absent: the remove buttons are disabled.
        std::function<void(const QString& id)> removeWorktreeDirectory;
        // The sidebar's back button.
        std::function<void()> showOverview;
    };

    // `defaults` holds the three settings; `clock` gives the page's time and `scheduler` runs the
    // workflow presentation's redraws (all three outlive the page).
    VelmoraBoardPageModel(DefaultsStore& defaults, const Clock& clock, Scheduler& scheduler, Actions actions,
                          QObject* parent = nullptr);
    ~VelmoraBoardPageModel() override;

    // The coordinator's published board and its status message.
    void setSnapshot(const VelmoraBoardSnapshot& snapshot, const QString& statusMessage);
    const VelmoraBoardSnapshot& snapshot() const { return m_snapshot; }
    // The scan folders, the agent tools' folders and the folder access message (none: not shown).
    // The first call also opens the folders section when there is no scan folder.
    void setWorktreeDirectories(const QList<VelmoraWorktreeDirectory>& directories,
                                const QList<VelmoraProviderWorktreeDirectory>& providerDirectories,
                                const std::optional<QString>& accessMessage = std::nullopt);

    QString encodedCardLayout() const;
    void setEncodedCardLayout(const QString& text);
    QString bucketAlignmentRawValue() const;
    void setBucketAlignmentRawValue(const QString& value);
    QString kanbanBackgroundRawValue() const;
    bool drawsOverviewBackground() const;
    bool drawsPlainBackground() const { return !drawsOverviewBackground(); }
    void setKanbanBackgroundRawValue(const QString& value);
    VelmoraWorktreeCardLayout cardLayout() const;

    VelmoraBoardPresentation presentation() const { return m_presentation; }
    void setPresentation(VelmoraBoardPresentation presentation);
    QString presentationRawValue() const { return rawValue(m_presentation); }
    void setPresentationRawValue(const QString& value);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString providerFilterRawValue() const { return rawValue(m_providerFilter); }
    void setProviderFilterRawValue(const QString& value);
    double boardWidth() const { return m_boardWidth; }
    void setBoardWidth(double width);

    bool isWorkflow() const { return m_presentation == VelmoraBoardPresentation::workflow; }
    bool showsInventoryStatus() const { return !isWorkflow(); }
    QString navigationTitle() const;
    QString headerCountText() const;
    QString title() const;
    QString explanation() const;
    QString searchPrompt() const;
    QString statusLine() const;
    bool showsStatusLine() const { return isWorkflow() && !statusLine().isEmpty(); }
    QString statusLineObjectName() const;
    QColor statusLineColor() const;
    QVariantList providerFilters() const;
    QList<QObject*> lanes() const;
    QList<QObject*> buckets() const;
    VelmoraBoardLaneModel& lane(VelmoraBoardLane lane) const;
    VelmoraBoardBucketModel* bucket(VelmoraBoardBucket bucket) const;
    bool showsBucketColumns() const;
    double columnWidth() const;
    double columnRowX() const;
    double columnRowWidth() const;
    double cardHeight() const;
    bool cardsHaveFixedHeight() const;

    QString inventoryTitle() const { return m_status.title; }
    QString inventorySymbol() const { return m_status.symbol; }
    QColor inventoryTitleColor() const { return m_status.titleColor; }
    QString inventoryMessage() const { return m_status.message; }
    QString inventoryNote() const { return m_status.note; }
    QColor inventoryNoteColor() const { return m_status.noteColor; }
    bool showsInventoryNote() const { return !m_status.note.isEmpty(); }
    QString inventoryDetails() const { return m_status.details.join(QStringLiteral("   ")); }
    QStringList inventoryDetailList() const { return m_status.details; }
    QString inventorySizeHelp() const { return m_status.sizeHelp; }
    VelmoraWorktreeListModel& unclassified() { return m_unclassified; }
    QObject* unclassifiedObject() { return &m_unclassified; }
    bool showsUnclassified() const { return m_unclassified.count() > 0; }
    bool canScan() const;
    QVariantList folderRows() const;
    QVariantList providerFolderRows() const;
    bool showsProviderFolders() const { return !m_providerDirectories.isEmpty(); }
    bool showsNoFoldersHint() const { return m_directories.isEmpty(); }
    QString folderCountText() const { return QString::number(m_directories.size()); }
    QString accessMessage() const { return m_accessMessage.value_or(QString()); }
    bool showsAccessMessage() const { return m_accessMessage.has_value(); }
    bool canAddFolder() const { return bool(m_actions.addWorktreeDirectories); }
    bool canRemoveFolder() const { return bool(m_actions.removeWorktreeDirectory); }
    bool isWorktreeConfigurationExpanded() const { return m_isWorktreeConfigurationExpanded; }
    void setWorktreeConfigurationExpanded(bool expanded);
    bool isCardSizeExpanded() const { return m_isCardSizeExpanded; }
    void setCardSizeExpanded(bool expanded);
    bool isCardFieldsExpanded() const { return m_isCardFieldsExpanded; }
    void setCardFieldsExpanded(bool expanded);
    VelmoraBoardCardFieldsModel& cardFields() { return m_cardFields; }
    QObject* cardFieldsObject() { return &m_cardFields; }
    bool showsInlineConfiguration() const { return m_showsInlineConfiguration; }
    void setShowsInlineConfiguration(bool shows);
    bool showsCardLayoutSection() const { return m_showsInlineConfiguration && !isWorkflow(); }
    bool isCardConfigurationExpanded() const { return m_isCardConfigurationExpanded; }
    void setCardConfigurationExpanded(bool expanded);
    double pageHeight() const { return m_pageHeight; }
    void setPageHeight(double height);
    double cardLayoutEditorHeight() const;
    QVariantMap cardLayoutTexts() const;
    QString cardLayoutChevron() const;
    QString cardLayoutExpansionValue() const { return expansionValue(m_isCardConfigurationExpanded); }
    QVariantList cardLayoutChoosers() const;
    QString viewModeLabel() const;
    double filterRowColumnSpacing() const { return isWorkflow() ? 12 : 16; }
    double filterRowRowSpacing() const { return isWorkflow() ? 10 : 8; }
    QVariantList viewModeOptions() const;
    QString folderSettingsCountText() const;
    QVariantMap folderSettingsTexts() const;
    QString folderSettingsChevron() const { return chevronSymbol(m_isWorktreeConfigurationExpanded); }
    QString folderSettingsExpansionValue() const { return expansionValue(m_isWorktreeConfigurationExpanded); }
    // The controls' width and the provider chips' natural width (all ten with their spacing), as
    // the page measures them.
    double controlsWidth() const { return m_controlsWidth; }
    void setControlsWidth(double width);
    double providerChipsWidth() const { return m_providerChipsWidth; }
    void setProviderChipsWidth(double width);
    // The buckets search row: the picker (200 wide, inline only) and the 300-wide search field side
    // by side with 16 between when they fit the controls, else one under the other.
    bool searchRowStacks() const;
    // The filter row's columns: 2 side by side, 1 stacked. In the workflow presentation the chips
    // and the search field stand side by side when both fit with 12 between; in the buckets
    // presentation as `searchRowStacks` says.
    int filterRowColumns() const;
    // The picker's width: 200 in the buckets search row (at most that when stacked), at most 360
    // on its own line in the workflow presentation.
    double viewModePickerWidth() const;
    // The search field: 300 wide, or the controls' width when that is narrower and the row stacks.
    double searchFieldWidth() const;
    // The provider chips take the row's width beside the search field, or the whole width stacked.
    double chipStripWidth() const;
    // The masthead row: the masthead with 132 points either side and the count line over its
    // trailing edge when that fits `rowWidth`, else the masthead with the count line 6 below it.
    Q_INVOKABLE bool mastheadStacks(double rowWidth, double mastheadWidth) const { return mastheadWidth + 264 > rowWidth; }
    Q_INVOKABLE double mastheadRowHeight(double rowWidth, double mastheadWidth, double mastheadHeight,
                                         double countHeight) const
    {
        return mastheadStacks(rowWidth, mastheadWidth) ? mastheadHeight + 6 + countHeight : mastheadHeight;
    }
    Q_INVOKABLE double countLineY(double rowWidth, double mastheadWidth, double mastheadHeight, double countHeight) const
    {
        return mastheadStacks(rowWidth, mastheadWidth) ? mastheadHeight + 6 : (mastheadHeight - countHeight) / 2;
    }
    // A scan folder row of the inline settings: as high as its name and path or its button.
    Q_INVOKABLE double folderRowHeight(double textHeight, double buttonHeight) const
    {
        return std::max(textHeight, buttonHeight);
    }
    VelmoraBoardCardFieldsModel& editorCardFields() { return m_editorCardFields; }
    QObject* editorCardFieldsObject() { return &m_editorCardFields; }
    QColor cardLayoutBackground() const;
    QColor cardLayoutStroke() const;
    // A chooser's label block and its choices: side by side (the label at its own width, the
    // choices 260 points wide) when both fit the width with 40 points between, else stacked at
    // the full width.
    // The card layout section: the width offered while open, as wide as its header (inset 12
    // points each side) while closed.
    Q_INVOKABLE double cardLayoutSectionWidth(double available, double headerWidth) const
    {
        return m_isCardConfigurationExpanded ? available : headerWidth + 24;
    }
    Q_INVOKABLE double cardChooserLabelWidth(double available, double titleWidth, double descriptionWidth) const;
    Q_INVOKABLE double cardChooserControlWidth(double available, double titleWidth, double descriptionWidth) const;
    // back, backHint, header, resetHelp, resetLabel, folders, cardSize, cardFields, addFolder,
    // scan, providerCaption, providerNote, noFolders, removeHelp, cardSizeDescription, expanded,
    // collapsed.
    QVariantMap sidebarTexts() const;
    QVariantList displayOptionGroups() const;
    QVariantMap sidebarSymbols() const;
    // A section header's chevron: down while open, right while closed.
    Q_INVOKABLE QString chevronSymbol(bool expanded) const;
    // Accessibility value of an open or closed section.
    Q_INVOKABLE QString expansionValue(bool expanded) const;
    // The empty layout, "center" and "off": the three settings' defaults.
    Q_INVOKABLE void resetCardLayout();

    QVariantList presentationOptions() const;
    QVariantList alignmentOptions() const;
    QVariantList backgroundOptions() const;
    QVariantList cardSizeOptions() const;
    Q_INVOKABLE void setCardSize(const QString& rawValue);
    QVariantList optionGroups() const;
    // A choice in a sidebar group: "presentation", "cardSize", "bucketAlignment" or "background".
    Q_INVOKABLE void chooseOption(const QString& key, const QString& rawValue);

    QColor backgroundColor() const;
    QColor primaryTextColor() const;
    QColor mastheadFillColor() const { return QColor(Qt::transparent); }
    QColor secondaryTextColor() const;
    QColor tertiaryTextColor() const;
    QColor laneBackground() const;
    QColor cardBackground() const;
    QColor cardStroke() const;
    QColor laneBackdrop() const;
    QColor cardBackdrop() const;
    QColor badgeFill() const;
    QColor badgeStroke() const;
    QColor bucketHeaderBackground() const;
    QColor popoverBackground() const;
    QColor unclassifiedBackground() const;
    QColor attentionColor() const;
    QColor dividerColor() const;
    QString monospaceFamily() const;
    // A control's label: white, dimmed while the control is disabled.
    Q_INVOKABLE QColor controlTextColor(bool enabled) const;
    QString statusLineSymbol() const;
    int statusLineWeight() const;
    QString mastheadTitle() const { return QStringLiteral("Velmora"); }
    QString mastheadSuffix() const { return QStringLiteral("Kanban"); }
    QString mastheadLabel() const { return QStringLiteral("Velmora Kanban"); }
    QString noCardsText() const;
    QString reviewedText() const;
    QString doneText() const;
    QString markDoneText() const;
    QString restoreText() const;
    QString totalSizeCaption() const;
    QString cardsCaption() const;
    QString unclassifiedTitle() const;
    QString scanNowText() const;
    QString presentedBucketHelp() const { return m_presentedBucketHelp; }
    void setPresentedBucketHelp(const QString& rawValue);
    // The platform closed the popover of `rawValue`: no help is presented unless another opened.
    Q_INVOKABLE void dismissBucketHelp(const QString& rawValue);

    // The height of a bucket header or worktree card whose content is `natural` high: `cardHeight`
    // (170 in the widget sizes) or, when that is 0, the natural height. Bindings pass the page's
    // `cardHeight` so that they follow a change of the card size.
    Q_INVOKABLE double cardHeightFor(double natural, double cardHeight) const;
    // A worktree card's field: its text colour, the fill of its fact badges, and its geometry from
    // the measured sizes of its text, symbol and badges.
    Q_INVOKABLE QColor cardFieldTextColor(bool isPrimary) const;
    Q_INVOKABLE QColor cardBadgeFill() const;
    Q_INVOKABLE double cardFieldNaturalWidth(const QVariantMap& field, double labelWidth, double factsWidth) const;
    Q_INVOKABLE double cardFieldHeight(const QVariantMap& field, double labelHeight, double symbolHeight,
                                       double factsHeight) const;
    Q_INVOKABLE double cardFieldWidth(bool fillsWidth, double regionWidth, double naturalWidth) const;
    Q_INVOKABLE double cardFieldLabelWidth(const QVariantMap& field, double fieldWidth, double naturalLabelWidth) const;
    // A region row: the right region is 40 % of the row, or the natural width of the size it alone
    // shows; the left region takes the rest less an 8 gap.
    Q_INVOKABLE double cardTrailingRegionWidth(int trailingCount, bool keepsNaturalWidth, double naturalWidth,
                                               double rowWidth) const;
    Q_INVOKABLE double cardLeadingRegionWidth(double rowWidth, double trailingWidth, int trailingCount) const;
    Q_INVOKABLE double cardRegionRowHeight(int fieldCount, double leadingHeight, double trailingHeight) const;
    // The space above a bucket header's size and count row: at least 12; in the widget sizes
    // (`cardHeight` above 0) what is left of the header's height, so the row sits at its bottom.
    Q_INVOKABLE double bucketHeaderSpacer(double cardHeight, double titleHeight, bool factsShown, double factsHeight,
                                          double sizeRowHeight) const;
    // The unclassified panel: title, list (at most 320) and insets.
    Q_INVOKABLE double unclassifiedPanelHeight(double listContentHeight) const;
    // The widget sizes keep their width in the panel; `cardHeight` as above.
    Q_INVOKABLE double unclassifiedCardWidth(double available, double cardHeight) const;

    // The page's time: the clock's whole seconds.
    std::int64_t nowEpochSeconds() const;
    // When the workflow presentation next redraws after `now`: the next minute mark or the first
    // task deadline (fresh-until, observed-at + 1 hour) after now, whichever is earlier.
    static std::int64_t nextRedrawEpochSeconds(const QList<VelmoraBoardTask>& tasks, std::int64_t now,
                                               std::int64_t minuteMark);

    // The card buttons, by the card's task id; a task no longer on the board is ignored.
    Q_INVOKABLE void markReviewed(const QString& taskId);
    Q_INVOKABLE void markDone(const QString& taskId);
    Q_INVOKABLE void restore(const QString& taskId);
    // A card button by its key (velmora_task_card_action::keys): its text, its object name for the
    // card's task, and its press (one of the three above); an unknown key has no text and does nothing.
    Q_INVOKABLE QString cardActionText(const QString& key) const;
    Q_INVOKABLE QString cardActionObjectName(const QString& key, const QString& taskId) const;
    Q_INVOKABLE void performCardAction(const QString& key, const QString& taskId);
    Q_INVOKABLE void scanNow();
    Q_INVOKABLE void addFolder();
    // The folder's id, never its path.
    Q_INVOKABLE void removeFolder(const QString& id);
    Q_INVOKABLE void showOverview();
    // Recomputes what the columns show at the clock's current time (the timeline calls it).
    Q_INVOKABLE void redraw();

signals:
    void settingsChanged();
    void presentationChanged();
    void searchTextChanged();
    void providerFilterChanged();
    void geometryChanged();
    void contentChanged();
    void presentedBucketHelpChanged();
    void optionsChanged();
    void expansionChanged();

private:
    const VelmoraBoardTask* task(const QString& id) const;
    void refreshLanes();
    void refreshBuckets();
    void refreshAll();
    void scheduleRedraw();
    VelmoraBoardFilter filter() const;

    DefaultsStore& m_defaults;
    const Clock& m_clock;
    Actions m_actions;
    VelmoraBoardSnapshot m_snapshot;
    QString m_statusMessage;
    QList<VelmoraWorktreeDirectory> m_directories;
    QList<VelmoraProviderWorktreeDirectory> m_providerDirectories;
    std::optional<QString> m_accessMessage;
    bool m_directoriesPublished = false;
    bool m_isWorktreeConfigurationExpanded = false;
    bool m_isCardSizeExpanded = false;
    bool m_isCardFieldsExpanded = false;
    VelmoraBoardPresentation m_presentation = VelmoraBoardPresentation::buckets;
    QString m_searchText;
    VelmoraBoardProviderFilter m_providerFilter = VelmoraBoardProviderFilter::all;
    double m_boardWidth = 0;
    QList<VelmoraBoardLaneModel*> m_lanes;
    QList<VelmoraBoardBucketModel*> m_buckets;
    VelmoraWorktreeListModel m_unclassified;
    VelmoraInventoryStatus m_status;
    Scheduler& m_scheduler;
    ScheduledWork m_redraw;
    std::int64_t m_minuteMark = 0;
    QString m_presentedBucketHelp;
    VelmoraBoardCardFieldsModel m_cardFields;
    VelmoraBoardCardFieldsModel m_editorCardFields;
    bool m_showsInlineConfiguration = false;
    bool m_isCardConfigurationExpanded = false;
    double m_pageHeight = 0;
    double m_controlsWidth = 0;
    double m_providerChipsWidth = 0;
};

} // namespace velmora
