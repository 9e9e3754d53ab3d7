#pragma once

// The view model of the clean-up page: the masthead, the assistant set-up row, the hero (the worktrees' size or the running
// scan's progress, the latter at most four times a second), the four stage cards or the empty
// state, the review workstreams and the review sheet they open (under the Viduza name), the
// selection inside the open card, and the recently removed history. The page removes nothing: its
// actions copy evidence and prompts, and the history lists what the removal ledger saw vanish. The page's creator sets the inputs and connects
// the signals; the page keeps its own state (open stage, selected worktree, open panels) across
// input changes.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_progress_throttle.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/view_kit/velmora_spring_curve.h"
#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <memory>
#include <array>
#include <optional>

namespace velmora {

class VelmoraTidewardenStageCardModel;
class VelmoraWorktreeCategoryStore;
class ViduzaInventoryAnnotationStore;
class ViduzaInventoryReviewSheetModel;
class ViduzaReviewWorkstreamsModel;

class VelmoraTidewardenPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the clean-up destination")
    Q_MOC_INCLUDE("VelmoraRelay/cleanup_views/velmora_review_sheet_model.h")
    Q_MOC_INCLUDE("VelmoraRelay/cleanup_views/viduza_review_workstreams_model.h")
    Q_MOC_INCLUDE("VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h")

    // Masthead.
    Q_PROPERTY(QString mastheadTitle READ mastheadTitle CONSTANT)
    Q_PROPERTY(QString mastheadSuffix READ mastheadSuffix NOTIFY changed)
    Q_PROPERTY(double pageHeight READ pageHeight WRITE setPageHeight NOTIFY changed)
    Q_PROPERTY(double mastheadTopPadding READ mastheadTopPadding NOTIFY changed)
    Q_PROPERTY(bool isPageVisible READ isPageVisible WRITE setPageVisible NOTIFY changed)
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    // The body inside its 28-point margins, at most 1,500 wide.
    Q_PROPERTY(double bodyWidth READ bodyWidth NOTIFY changed)
    // The stage block and the history: at least 520 (or the body) and at most the stage width.
    Q_PROPERTY(double stageBlockWidth READ stageBlockWidth NOTIFY changed)
    Q_PROPERTY(double emptyContentWidth READ emptyContentWidth NOTIFY changed)
    Q_PROPERTY(double progressBarWidth READ progressBarWidth NOTIFY changed)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    // The fill of the masthead's outlined word: only its outline draws.
    Q_PROPERTY(QColor outlineFillColor READ outlineFillColor CONSTANT)
    Q_PROPERTY(QColor scrimColor READ scrimColor CONSTANT)
    Q_PROPERTY(QColor sheetColor READ sheetColor CONSTANT)
    Q_PROPERTY(QColor sheetStrokeColor READ sheetStrokeColor CONSTANT)
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString clearHistoryTitle READ clearHistoryTitle CONSTANT)
    Q_PROPERTY(QString clearHistoryMessage READ clearHistoryMessage CONSTANT)
    Q_PROPERTY(QString clearHistoryText READ clearHistoryText CONSTANT)
    Q_PROPERTY(QString removedTitle READ removedTitle CONSTANT)
    Q_PROPERTY(QString removedChevron READ removedChevron NOTIFY changed)
    Q_PROPERTY(QString recoveredHelp READ recoveredHelp CONSTANT)
    // The assistant set-up row and the review workstreams: at most 750 wide, centred.
    Q_PROPERTY(double narrowBlockWidth READ narrowBlockWidth NOTIFY changed)
    Q_PROPERTY(QString betaText READ betaText CONSTANT)
    Q_PROPERTY(QString betaAccessibleLabel READ betaAccessibleLabel CONSTANT)
    Q_PROPERTY(QString assistantSetupTitle READ assistantSetupTitle CONSTANT)
    Q_PROPERTY(QString assistantSetupSymbol READ assistantSetupSymbol CONSTANT)
    Q_PROPERTY(QString assistantSetupHelp READ assistantSetupHelp CONSTANT)
    // Review workstreams (only under the Viduza name, only with a kept worktree) and the review
    // sheet a row opens.
    Q_PROPERTY(ViduzaReviewWorkstreamsModel* reviewWorkstreams READ reviewWorkstreams CONSTANT)
    Q_PROPERTY(bool showsReviewWorkstreams READ showsReviewWorkstreams NOTIFY changed)
    Q_PROPERTY(ViduzaInventoryReviewSheetModel* reviewSheet READ reviewSheet CONSTANT)
    Q_PROPERTY(bool showsReviewSheet READ showsReviewSheet NOTIFY changed)
    // Hero.
    Q_PROPERTY(bool heroShowsProgress READ heroShowsProgress NOTIFY changed)
    Q_PROPERTY(QString heroCaption READ heroCaption CONSTANT)
    Q_PROPERTY(QString heroFigure READ heroFigure NOTIFY changed)
    Q_PROPERTY(bool heroHasSource READ heroHasSource NOTIFY changed)
    Q_PROPERTY(double heroFigureSize READ heroFigureSize NOTIFY changed)
    Q_PROPERTY(QColor heroFigureColor READ heroFigureColor NOTIFY changed)
    Q_PROPERTY(QColor heroCaptionColor READ heroCaptionColor CONSTANT)
    Q_PROPERTY(QString heroHelp READ heroHelp NOTIFY changed)
    Q_PROPERTY(QString diskLine READ diskLine NOTIFY changed)
    Q_PROPERTY(QString diskHelp READ diskHelp CONSTANT)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY changed)
    Q_PROPERTY(bool progressIsDeterminate READ progressIsDeterminate NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    Q_PROPERTY(QString progressFigure READ progressFigure NOTIFY changed)
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY changed)
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    // Stages.
    Q_PROPERTY(bool showsStages READ showsStages NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(double stageWidth READ stageWidth NOTIFY changed)
    Q_PROPERTY(QList<QObject*> stageCards READ stageCards CONSTANT)
    // The list layout stacks the four cards; the row layout sets them in the blade deck, with the
    // open stage's worktree panel (`bladePanelCard`) beside its card.
    Q_PROPERTY(bool showsStageList READ showsStageList NOTIFY changed)
    Q_PROPERTY(bool showsStageDeck READ showsStageDeck NOTIFY changed)
    Q_PROPERTY(VelmoraTidewardenStageCardModel* bladePanelCard READ bladePanelCard CONSTANT)
    Q_PROPERTY(bool showsBladePanel READ showsBladePanel NOTIFY changed)
    // One map per stage card in stage order, then the panel's: x, y, width, height (in the deck).
    Q_PROPERTY(QVariantList deckPlacements READ deckPlacements NOTIFY changed)
    Q_PROPERTY(QVariantMap bladePanelPlacement READ bladePanelPlacement NOTIFY changed)
    Q_PROPERTY(double deckWidth READ deckWidth NOTIFY changed)
    Q_PROPERTY(double deckHeight READ deckHeight NOTIFY changed)
    // Opening or closing a stage moves the deck's cards on a spring (response 0.22 s, damping
    // 0.85), only while the page is on screen.
    Q_PROPERTY(bool animatesStageMotion READ animatesStageMotion NOTIFY changed)
    Q_PROPERTY(int stageMotionDuration READ stageMotionDuration CONSTANT)
    Q_PROPERTY(QEasingCurve stageMotionEasing READ stageMotionEasing CONSTANT)
    // The panel's content height at its placed width, as laid out.
    Q_PROPERTY(double bladePanelContentHeight READ bladePanelContentHeight WRITE setBladePanelContentHeight NOTIFY changed)
    // The selected group's graph (only under the Viduza name).
    Q_PROPERTY(bool showsRepositoryGraph READ showsRepositoryGraph NOTIFY changed)
    Q_PROPERTY(QVariantMap repositoryGraph READ repositoryGraph NOTIFY changed)
    Q_PROPERTY(QString repositoryGraphTitle READ repositoryGraphTitle CONSTANT)
    Q_PROPERTY(QColor graphFill READ graphFill CONSTANT)
    Q_PROPERTY(QColor graphStroke READ graphStroke CONSTANT)
    Q_PROPERTY(QColor graphCountColor READ graphCountColor CONSTANT)
    // Recently removed.
    Q_PROPERTY(bool showsRemovedPanel READ showsRemovedPanel NOTIFY changed)
    Q_PROPERTY(QString removedCountText READ removedCountText NOTIFY changed)
    Q_PROPERTY(bool isRecentlyRemovedExpanded READ isRecentlyRemovedExpanded WRITE setRecentlyRemovedExpanded NOTIFY changed)
    // One map per visible entry: id, objectName, folderName, subtitle, recoveredText, ageText,
    // accessibleLabel.
    Q_PROPERTY(QVariantList removedRows READ removedRows NOTIFY changed)
    Q_PROPERTY(QString removedExplanation READ removedExplanation CONSTANT)
    Q_PROPERTY(QColor roseColor READ roseColor CONSTANT)
    Q_PROPERTY(QColor removedFill READ removedFill CONSTANT)
    Q_PROPERTY(QColor removedStroke READ removedStroke CONSTANT)
    Q_PROPERTY(bool isConfirmingClearHistory READ isConfirmingClearHistory NOTIFY changed)

public:
    struct Inputs {
        std::optional<VelmoraWorktreeInventory> inventory;
        QList<TidewardenRemovedWorktree> removedWorktrees;
        std::optional<TidewardenScanProgress> scanProgress;
        std::optional<QString> selectedRepositoryID;
        VelmoraWorktreeToolName toolName = VelmoraWorktreeToolName::viduza;
        VelmoraTidewardenBucketLayout bucketLayout = VelmoraTidewardenBucketLayout::list;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    struct Environment {
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // The minute timelines the history's ages follow while the page is shown; the shared ones
        // when not set.
        MinuteTimelines* minuteTimelines = nullptr;
        // The volume figures under the hero; the start-up volume when not set.
        std::function<std::optional<VelmoraTidewardenDiskUsage>()> diskUsage;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        VelmoraWorktreeCategoryStore* categories = nullptr;
        // The review notes the workstreams and the review sheet read (the shared store in the
        // application); no workstreams without one.
        ViduzaInventoryAnnotationStore* annotations = nullptr;
        // Where the page writes the clean-up state while it is shown; the standard snapshot file
        // when not set.
        std::function<Expected<void>(const VelmoraViduzaStateSnapshot&)> publishSnapshot;
    };

    explicit VelmoraTidewardenPageModel(Environment environment, QObject* parent = nullptr);
    ~VelmoraTidewardenPageModel() override;

    // Inputs equal to the current ones change nothing.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The progress the hero shows (throttled).
    const std::optional<TidewardenScanProgress>& shownProgress() const { return m_shownProgress; }
    const std::optional<VelmoraTidewardenStage>& expandedStage() const { return m_expandedStage; }
    const std::optional<QString>& selectedWorktreeID() const { return m_selectedWorktreeID; }
    std::optional<VelmoraTidewardenRepository> selectedRepository() const;
    // The inventory's groups that hold worktrees, in sidebar order (the repository sidebar can take
    // them instead of grouping the same inventory again).
    const QList<VelmoraTidewardenRepository>& repositories() const { return m_repositories; }
    // The selected repository's worktrees, else the inventory's.
    QList<VelmoraWorktree> worktreesInScope() const;
    std::optional<VelmoraWorktree> selectedWorktree() const;
    // The clean-up state as the page shows it, written while it is on screen and once as it leaves.
    VelmoraViduzaStateSnapshot stateSnapshot() const;

    QString mastheadTitle() const { return QStringLiteral("Velmora"); }
    QString mastheadSuffix() const { return displayName(m_inputs.toolName); }
    double pageHeight() const { return m_pageHeight; }
    void setPageHeight(double height);
    double mastheadTopPadding() const;
    bool isPageVisible() const { return m_isPageVisible; }
    void setPageVisible(bool visible);
    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);
    double bodyWidth() const;
    double stageBlockWidth() const;
    double emptyContentWidth() const;
    double progressBarWidth() const;
    QColor primaryTextColor() const { return QColor(Qt::white); }
    QColor outlineFillColor() const { return QColor(Qt::transparent); }
    QColor scrimColor() const;
    QColor sheetColor() const;
    QColor sheetStrokeColor() const;
    QColor warningColor() const { return velmora_tidewarden_page_texts::statusOrange(); }
    QString cancelText() const;
    QString clearHistoryTitle() const;
    QString clearHistoryMessage() const;
    QString clearHistoryText() const;
    QString removedTitle() const;
    QString removedChevron() const;
    QString recoveredHelp() const;
    double narrowBlockWidth() const { return std::min(bodyWidth(), 750.0); }
    QString betaText() const;
    QString betaAccessibleLabel() const;
    QString assistantSetupTitle() const;
    QString assistantSetupSymbol() const { return QStringLiteral("text.bubble"); }
    QString assistantSetupHelp() const;
    ViduzaReviewWorkstreamsModel* reviewWorkstreams() const { return m_workstreams; }
    bool showsReviewWorkstreams() const;
    ViduzaInventoryReviewSheetModel* reviewSheet() const { return m_reviewSheet; }
    bool showsReviewSheet() const { return m_reviewSheetWorktreeID.has_value(); }
    const std::optional<QString>& reviewSheetWorktreeID() const { return m_reviewSheetWorktreeID; }
    bool heroShowsProgress() const { return velmora_tidewarden_page_texts::scanIsRunning(m_inputs.inventory); }
    QString heroCaption() const;
    QString heroFigure() const { return m_heroSize.figure; }
    bool heroHasSource() const { return m_heroSize.hasSource; }
    double heroFigureSize() const { return m_heroSize.hasSource ? 124 : 42; }
    QColor heroFigureColor() const;
    QColor heroCaptionColor() const;
    QString heroHelp() const { return m_heroSize.help; }
    QString diskLine() const { return m_heroSize.diskLine; }
    QString diskHelp() const;
    QString updatedText() const { return m_heroSize.updatedText; }
    bool progressIsDeterminate() const { return m_heroProgress.isDeterminate; }
    double progressFraction() const { return m_heroProgress.fraction; }
    QString progressFigure() const { return m_heroProgress.figure; }
    QString progressTitle() const { return m_heroProgress.title; }
    QString progressDetail() const { return m_heroProgress.detail; }
    QColor accentColor() const { return velmora_tidewarden_page_texts::accentBlue(); }
    QColor secondaryTextColor() const;
    bool showsStages() const { return !showsEmptyState(); }
    bool showsEmptyState() const;
    QString emptyTitle() const { return m_emptyState.title; }
    QString emptyMessage() const { return m_emptyState.message; }
    double stageWidth() const;
    QList<QObject*> stageCards() const;
    VelmoraTidewardenStageCardModel* stageCard(VelmoraTidewardenStage stage) const;
    bool showsStageList() const { return showsStages() && m_inputs.bucketLayout == VelmoraTidewardenBucketLayout::list; }
    bool showsStageDeck() const { return showsStages() && m_inputs.bucketLayout == VelmoraTidewardenBucketLayout::row; }
    VelmoraTidewardenStageCardModel* bladePanelCard() const { return m_bladePanelCard; }
    bool showsBladePanel() const { return showsStageDeck() && m_expandedStage.has_value(); }
    QVariantList deckPlacements() const;
    QVariantMap bladePanelPlacement() const;
    double deckWidth() const;
    double deckHeight() const;
    bool animatesStageMotion() const { return isPageVisible(); }
    static VelmoraSpringCurve stageMotion() { return {0.22, 0.85}; }
    int stageMotionDuration() const { return stageMotion().durationMilliseconds(); }
    QEasingCurve stageMotionEasing() const { return stageMotion().easing(); }
    double bladePanelContentHeight() const { return m_bladePanelContentHeight; }
    void setBladePanelContentHeight(double height);
    bool showsRepositoryGraph() const
    {
        return m_inputs.toolName == VelmoraWorktreeToolName::viduza && selectedRepository().has_value();
    }
    QVariantMap repositoryGraph() const;
    QString repositoryGraphTitle() const;
    QColor graphFill() const { return QColor::fromRgbF(0, 0, 0, 0.5f); }
    QColor graphStroke() const { return QColor::fromRgbF(1, 1, 1, 0.15f); }
    QColor graphCountColor() const { return QColor::fromRgbF(1, 1, 1, 0.65f); }
    bool showsRemovedPanel() const { return !visibleRemoved().isEmpty(); }
    QString removedCountText() const;
    bool isRecentlyRemovedExpanded() const { return m_isRecentlyRemovedExpanded; }
    void setRecentlyRemovedExpanded(bool expanded);
    QVariantList removedRows() const;
    QString removedExplanation() const;
    QColor roseColor() const { return velmora_tidewarden_page_texts::roseTint(); }
    QColor removedFill() const;
    QColor removedStroke() const;
    bool isConfirmingClearHistory() const { return m_isConfirmingClearHistory; }

    // A stage card's header: opens the stage, or closes it when it is the open one; clears the
    // selected worktree either way.
    Q_INVOKABLE void toggleStage(int stage);
    // A worktree row: selects it, or clears the selection when it is the selected one.
    Q_INVOKABLE void selectWorktree(const QString& worktreeID);
    // A review workstream row: presents the worktree's review sheet.
    Q_INVOKABLE void openReviewSheet(const QString& worktreeID);
    Q_INVOKABLE void requestClearHistory();
    Q_INVOKABLE void cancelClearHistory();
    // The clear-history dialog's destructive button.
    Q_INVOKABLE void confirmClearHistory();

signals:
    void changed();
    void clearRemovedWorktreesRequested();

private:
    void rebuild();
    void reconcileSelection();
    struct Deck;
    Deck deck() const;
    void refreshDiskUsage();
    // Writes the snapshot while the page is shown (or `force`s the leaving write).
    void publishStateSnapshot(bool force = false);
    QList<TidewardenRemovedWorktree> visibleRemoved() const;
    std::int64_t nowSeconds() const;

    Environment m_environment;
    Inputs m_inputs;
    std::optional<TidewardenScanProgress> m_shownProgress;
    std::unique_ptr<VelmoraTidewardenProgressThrottle> m_throttle;
    // Worked out again only when the inventory or the selected group changes, not for a stage
    // opened or a worktree selected: the groups, and each stage's worktrees in the scope, by size.
    bool m_scopeIsStale = true;
    QList<VelmoraTidewardenRepository> m_repositories;
    std::array<VelmoraWorktreePlaces, 4> m_stageMembers;
    std::optional<VelmoraTidewardenStage> m_expandedStage;
    std::optional<QString> m_selectedWorktreeID;
    std::optional<VelmoraTidewardenDiskUsage> m_diskUsage;
    velmora_tidewarden_page_texts::HeroSize m_heroSize;
    // The size total of the worktrees in scope, worked out again when the scope changes.
    std::optional<VelmoraWorktreeSizeTotal> m_scopeSizeTotal;
    velmora_tidewarden_page_texts::HeroProgress m_heroProgress;
    velmora_tidewarden_page_texts::EmptyState m_emptyState;
    QList<VelmoraTidewardenStageCardModel*> m_cards;
    VelmoraTidewardenStageCardModel* m_bladePanelCard = nullptr;
    double m_bladePanelContentHeight = 0;
    ViduzaReviewWorkstreamsModel* m_workstreams = nullptr;
    ViduzaInventoryReviewSheetModel* m_reviewSheet = nullptr;
    std::optional<QString> m_reviewSheetWorktreeID;
    double m_pageHeight = 0;
    double m_pageWidth = 0;
    bool m_isPageVisible = false;
    bool m_isRecentlyRemovedExpanded = false;
    bool m_isConfirmingClearHistory = false;
    MinuteTimeline m_minuteTick;
    bool m_didLogSnapshotFailure = false;
};

} // namespace velmora
