/*
 * Turns the worktree inventory, the removal history and the page's own choices (open stage,
 * selected worktree, visibility, size) into the values and card models that the clean-up page
 * binds to. New data enters through setInputs(), and clicks through toggleStage() and
 * selectWorktree(); these end in rebuild(), which first repairs the selection, then refreshes the
 * derived texts, then hands inputs to the cards and emits changed(). Grouping and sorting by stage
 * are cached and redone only while m_scopeIsStale is set. Scan progress takes a separate,
 * throttled path to the page. State snapshots are published after such changes while the page is
 * visible.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"

#include "VelmoraRelay/cleanup_views/velmora_review_sheet_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_blade_deck.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/cleanup_views/viduza_repository_graph.h"
#include "VelmoraRelay/cleanup_views/viduza_review_workstreams_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmora {

namespace {

namespace texts = velmora_tidewarden_page_texts;
using State = VelmoraWorktreeInventory::State;

// This order is the index shared by m_cards, m_stageMembers and the selected blade in deck().
// Reordering it moves all three together, but a stage missing here gets no card and its worktrees
// are left out of the stage lists.
constexpr std::array kStages{VelmoraTidewardenStage::decide, VelmoraTidewardenStage::preserve,
                             VelmoraTidewardenStage::integrate, VelmoraTidewardenStage::retire};

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

VelmoraTidewardenPageModel::VelmoraTidewardenPageModel(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // The clock and the scheduler get their fallbacks first because the throttle created below
    // dereferences both.
    if (!m_environment.clock)
        m_environment.clock = &SystemClock::shared();
    if (!m_environment.scheduler)
        m_environment.scheduler = &SystemScheduler::shared();
    // The history's ages move on once a minute while the page is shown.
    m_minuteTick.setTimelines(m_environment.minuteTimelines);
    connect(&m_minuteTick, &MinuteTimeline::ticked, this, [this] {
        emit changed();
        publishStateSnapshot();
    });
    if (!m_environment.diskUsage)
        m_environment.diskUsage = [] { return VelmoraTidewardenDiskUsage::current(); };
    if (!m_environment.publishSnapshot)
        m_environment.publishSnapshot = [](const VelmoraViduzaStateSnapshot& snapshot) {
            return VelmoraViduzaStatePublisher::standard().publish(snapshot);
        };
    // The cards receive the store themselves through setCategoryStore, so a category change only
    // leads to a new snapshot here, not to a rebuild.
    if (m_environment.categories)
        connect(m_environment.categories, &VelmoraWorktreeCategoryStore::categoriesChanged, this, [this] { publishStateSnapshot(); });
    // This callback is where progress reaches the page: m_shownProgress can lag behind
    // m_inputs.scanProgress, which stateSnapshot() reads unthrottled.
    m_throttle = std::make_unique<VelmoraTidewardenProgressThrottle>(
        *m_environment.clock, *m_environment.scheduler, this, [this](const std::optional<TidewardenScanProgress>& progress) {
            m_shownProgress = progress;
            m_heroProgress = texts::HeroProgress::make(m_shownProgress, m_inputs.inventory ? m_inputs.inventory->rootsCount : 0);
            emit changed();
        });
    for (const VelmoraTidewardenStage stage : kStages) {
        auto* card = new VelmoraTidewardenStageCardModel(this);
        card->setCategoryStore(m_environment.categories);
        card->setScheduler(m_environment.scheduler);
        connect(card, &VelmoraTidewardenStageCardModel::toggleRequested, this,
                [this, stage] { toggleStage(static_cast<int>(stage)); });
        connect(card, &VelmoraTidewardenStageCardModel::selectRequested, this,
                [this](const QString& id) { selectWorktree(id); });
        m_cards << card;
    }
    m_bladePanelCard = new VelmoraTidewardenStageCardModel(this);
    m_bladePanelCard->setCategoryStore(m_environment.categories);
    m_bladePanelCard->setScheduler(m_environment.scheduler);
    // The panel card shows whichever stage is open, so the stage is read when the signal arrives
    // instead of being captured as for the four cards. Toggling the open stage closes it.
    connect(m_bladePanelCard, &VelmoraTidewardenStageCardModel::toggleRequested, this, [this] {
        if (m_expandedStage)
            toggleStage(static_cast<int>(*m_expandedStage));
    });
    connect(m_bladePanelCard, &VelmoraTidewardenStageCardModel::selectRequested, this,
            [this](const QString& id) { selectWorktree(id); });
    m_workstreams = new ViduzaReviewWorkstreamsModel(this);
    connect(m_workstreams, &ViduzaReviewWorkstreamsModel::changed, this, &VelmoraTidewardenPageModel::changed);
    connect(m_workstreams, &ViduzaReviewWorkstreamsModel::reviewRequested, this, &VelmoraTidewardenPageModel::openReviewSheet);
    m_reviewSheet = new ViduzaInventoryReviewSheetModel(this);
    connect(m_reviewSheet, &ViduzaInventoryReviewSheetModel::closeRequested, this, [this] {
        // An id here means the sheet is open, so a second close request changes nothing and emits
        // nothing.
        if (!m_reviewSheetWorktreeID)
            return;
        m_reviewSheetWorktreeID.reset();
        emit changed();
    });
    // Runs last because it passes inputs to the cards, the panel card and the workstreams model,
    // which must exist by then.
    rebuild();
}

VelmoraTidewardenPageModel::~VelmoraTidewardenPageModel() { m_minuteTick.stop(); }

std::int64_t VelmoraTidewardenPageModel::nowSeconds() const { return m_environment.clock->nowEpochSeconds(); }

// Compares the old inputs with the new ones before replacing them, since what has to be refreshed
// depends on the difference. Equal inputs return at once, so repeating the same values costs no
// rebuild, progress offer or snapshot.
void VelmoraTidewardenPageModel::setInputs(Inputs inputs)
{
    if (inputs == m_inputs)
        return;
    const std::int64_t generatedBefore = m_inputs.inventory ? m_inputs.inventory->generatedAtEpochSeconds : 0;
    const bool hadInventory = m_inputs.inventory.has_value();
    // Copied now because inputs is moved from below, before the throttle is offered the value.
    const std::optional<TidewardenScanProgress> progress = inputs.scanProgress;
    const bool inventoryChanged = inputs.inventory != m_inputs.inventory;
    // The scope depends on the inventory and the chosen repository alone. A change of layout or
    // tool name keeps the cached stage lists and only passes them to the cards again.
    if (inventoryChanged || inputs.selectedRepositoryID != m_inputs.selectedRepositoryID)
        m_scopeIsStale = true;
    m_inputs = std::move(inputs);
    // The open review sheet saves against the scan the page now shows.
    if (inventoryChanged && m_reviewSheetWorktreeID)
        m_reviewSheet->setInventory(m_inputs.inventory);
    const std::int64_t generatedNow = m_inputs.inventory ? m_inputs.inventory->generatedAtEpochSeconds : 0;
    // Disk usage is read again only when a different scan arrives or the inventory appears or goes
    // away. While the page is hidden the old reading stays, and setPageVisible(true) replaces it.
    if (m_isPageVisible && (generatedBefore != generatedNow || hadInventory != m_inputs.inventory.has_value()))
        m_diskUsage = m_environment.diskUsage();
    rebuild();
    m_throttle->offer(progress);
    publishStateSnapshot();
}

// Looks the id up in m_repositories, so that list must be current before this is called; rebuild()
// refreshes it first. An id that is not in the list gives no repository.
std::optional<VelmoraTidewardenRepository> VelmoraTidewardenPageModel::selectedRepository() const
{
    if (!m_inputs.selectedRepositoryID)
        return std::nullopt;
    for (const VelmoraTidewardenRepository& repository : m_repositories) {
        if (repository.id == *m_inputs.selectedRepositoryID)
            return repository;
    }
    return std::nullopt;
}

// The selected repository's worktrees, or the whole inventory when none is selected or its id is
// not found. The cards, the selection and the review sheet all work on this list.
QList<VelmoraWorktree> VelmoraTidewardenPageModel::worktreesInScope() const
{
    if (const auto repository = selectedRepository())
        return repository->worktrees.toList();
    return m_inputs.inventory ? m_inputs.inventory->worktrees : QList<VelmoraWorktree>();
}

// Searches the scope only, so a worktree outside the selected repository counts as not selected
// even if the inventory holds it.
std::optional<VelmoraWorktree> VelmoraTidewardenPageModel::selectedWorktree() const
{
    if (!m_selectedWorktreeID)
        return std::nullopt;
    for (const VelmoraWorktree& worktree : worktreesInScope()) {
        if (worktree.id == *m_selectedWorktreeID)
            return worktree;
    }
    return std::nullopt;
}

// Keeps two rules: no worktree is selected while no stage is open, and the open stage is the one
// the selected worktree belongs to. A selection that has left the scope is dropped, but its stage
// stays open.
void VelmoraTidewardenPageModel::reconcileSelection()
{
    if (!m_expandedStage) {
        m_selectedWorktreeID.reset();
        return;
    }
    if (!m_selectedWorktreeID)
        return;
    const std::optional<VelmoraWorktree> selected = selectedWorktree();
    if (!selected) {
        m_selectedWorktreeID.reset();
        return;
    }
    // The stage follows the worktree: if a new scan moves the selected one from decide to retire,
    // retire becomes the open stage and the selection survives.
    m_expandedStage = selected->reviewReason().stage;
}

// Recomputes all derived state in dependency order: repositories, selection, texts, stage lists,
// cards. The lookups in the first steps read m_repositories, and the cards read the repaired
// selection, so moving a step up would show values from the previous inputs.
void VelmoraTidewardenPageModel::rebuild()
{
    if (m_scopeIsStale)
        m_repositories = VelmoraTidewardenRepository::repositoriesWithWorktrees(m_inputs.inventory);
    reconcileSelection();
    const std::optional<VelmoraTidewardenRepository> selected = selectedRepository();
    if (m_scopeIsStale)
        m_scopeSizeTotal = texts::HeroSize::sourceTotal(m_inputs.inventory, selected);
    // Worked out on each rebuild, unlike the cached total it starts from, because the disk reading
    // can change while the scope stays the same.
    m_heroSize = texts::HeroSize::ofTotal(m_scopeSizeTotal, m_inputs.inventory, m_diskUsage, m_environment.timeZone);
    m_heroProgress = texts::HeroProgress::make(m_shownProgress, m_inputs.inventory ? m_inputs.inventory->rootsCount : 0);
    m_emptyState = texts::EmptyState::make(m_inputs.inventory, m_inputs.toolName);

    const QList<VelmoraWorktree> scope = worktreesInScope();
    m_workstreams->setInputs(scope, m_environment.annotations);
    // Cards go blank only with no repository selected, no worktrees known and a scan running. A
    // rescan over an inventory that still lists worktrees keeps showing real values.
    const bool placeholders = !selected && (!m_inputs.inventory || m_inputs.inventory->worktrees.isEmpty())
                              && texts::scanIsRunning(m_inputs.inventory);
    // m_stageMembers is indexed with positions in kStages, so a stage added to one and not the
    // other must fail to compile.
    static_assert(std::tuple_size_v<decltype(m_stageMembers)> == kStages.size());
    if (m_scopeIsStale) {
        // Each worktree's stage, worked out once for the four cards. The cards read their stage's
        // stretch of one list of places in the scope, stage after stage, each stretch in size order.
        std::vector<qsizetype> stageOf(std::size_t(scope.size()), -1);
        // Counts go one slot up, so that the running sum turns them into start positions. For
        // decide, retire, decide, preserve the counts 0, 2, 1, 0, 1 become 0, 2, 3, 3, 4: decide
        // starts at 0, preserve at 2, integrate is empty at 3 and retire starts at 3.
        std::array<qsizetype, kStages.size() + 1> firstOfStage{};
        for (qsizetype i = 0; i < scope.size(); ++i) {
            const auto at = std::find(kStages.begin(), kStages.end(), scope.at(i).reviewReason().stage);
            if (at != kStages.end()) {
                stageOf[std::size_t(i)] = at - kStages.begin();
                ++firstOfStage.at(std::size_t(stageOf[std::size_t(i)]) + 1);
            }
        }
        for (size_t i = 1; i < firstOfStage.size(); ++i)
            firstOfStage.at(i) += firstOfStage.at(i - 1);
        // The parentheses matter: they make a list of that many entries, where braces would make a
        // list holding that one number.
        QList<qsizetype> places(firstOfStage.back());
        // The filling moves these write positions forward, while firstOfStage must keep the starts
        // for the sorting and slicing below.
        std::array<qsizetype, kStages.size()> next{};
        std::copy(firstOfStage.begin(), firstOfStage.end() - 1, next.begin());
        // Continuing the example, places becomes 0, 2, 3, 1: both decide worktrees in scope order,
        // then preserve, then retire.
        for (qsizetype i = 0; i < scope.size(); ++i) {
            if (stageOf[std::size_t(i)] >= 0)
                places[next.at(std::size_t(stageOf[std::size_t(i)]))++] = i;
        }
        // Each stretch is sorted on its own, since sorting across a boundary would put worktrees
        // into another stage's card. An empty stretch has equal ends.
        for (size_t i = 0; i < kStages.size(); ++i)
            velmora_tidewarden_worktree_order::sortPlacesBySize(scope, places.data() + firstOfStage.at(i),
                                                                places.data() + firstOfStage.at(i + 1));
        for (size_t i = 0; i < kStages.size(); ++i)
            m_stageMembers.at(i) =
                VelmoraWorktreePlaces(scope, places, firstOfStage.at(i), firstOfStage.at(i + 1) - firstOfStage.at(i));
        // Cleared only here because the repositories, the size total and the stage lists above all
        // test it during the same rebuild.
        m_scopeIsStale = false;
    }
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const VelmoraTidewardenStage stage = kStages.at(static_cast<size_t>(i));
        const bool row = m_inputs.bucketLayout == VelmoraTidewardenBucketLayout::row;
        VelmoraTidewardenStageCardModel::Inputs card;
        card.stage = stage;
        card.worktrees = m_stageMembers.at(static_cast<size_t>(i));
        card.toolName = m_inputs.toolName;
        card.layout = m_inputs.bucketLayout;
        // In the row layout the open stage's own card shrinks to a summary, since the panel card
        // lists its worktrees. In other layouts the card keeps the standard presentation and is
        // merely expanded.
        card.presentation = row && m_expandedStage == stage ? VelmoraTidewardenStageCardPresentation::bladeSummary
                                                            : VelmoraTidewardenStageCardPresentation::standard;
        card.showsBlankValues = placeholders;
        card.scanHasIssues = m_inputs.inventory && m_inputs.inventory->scanIssueCount > 0;
        card.isExpanded = m_expandedStage == stage;
        card.selectedWorktreeID = m_selectedWorktreeID;
        card.inventory = m_inputs.inventory;
        // Beside the blade deck, the open stage's worktrees in a list card of their own.
        if (row && m_expandedStage == stage) {
            // Must be copied before card is moved into its own model below. It differs from the
            // card only in layout and presentation, so both show the same worktrees and selection.
            VelmoraTidewardenStageCardModel::Inputs panel = card;
            panel.layout = VelmoraTidewardenBucketLayout::list;
            panel.presentation = VelmoraTidewardenStageCardPresentation::bladeWorktrees;
            panel.isExpanded = true;
            m_bladePanelCard->setInputs(std::move(panel));
        }
        m_cards.at(i)->setInputs(std::move(card));
    }
    // Empties the panel card while it is not shown, so that it does not hold on to the worktrees
    // and selection of the stage that was open before.
    if (!showsBladePanel()) {
        VelmoraTidewardenStageCardModel::Inputs closed;
        closed.presentation = VelmoraTidewardenStageCardPresentation::bladeWorktrees;
        closed.toolName = m_inputs.toolName;
        m_bladePanelCard->setInputs(std::move(closed));
    }
    emit changed();
}

// The masthead padding is computed from this height on reading, so announcing the change is enough
// and the cards are not rebuilt.
void VelmoraTidewardenPageModel::setPageHeight(double height)
{
    if (height == m_pageHeight)
        return;
    m_pageHeight = height;
    emit changed();
}

void VelmoraTidewardenPageModel::setPageWidth(double width)
{
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    emit changed();
}

// The page counts up to 1500 wide, less 56, and never below zero: 1600 gives 1444, 1000 gives 944
// and 40 gives 0.
double VelmoraTidewardenPageModel::bodyWidth() const { return std::max(0.0, std::min(m_pageWidth, 1500.0) - 56); }

// Never wider than the body. In the row layout a body of 944 gives the stage width of about 817.2,
// and a body of 400 gives 400, because the outer limit wins over the 520 minimum.
double VelmoraTidewardenPageModel::stageBlockWidth() const
{
    return std::min(bodyWidth(), std::max(std::min(bodyWidth(), stageWidth()), 520.0));
}

// The body less 80, held between 0 and 520: a body of 944 gives 520 and one of 500 gives 420.
double VelmoraTidewardenPageModel::emptyContentWidth() const { return std::max(0.0, std::min(bodyWidth() - 80, 520.0)); }
double VelmoraTidewardenPageModel::progressBarWidth() const { return std::min(bodyWidth(), 360.0); }
QColor VelmoraTidewardenPageModel::scrimColor() const { return QColor::fromRgbF(0, 0, 0, 0.55f); }
QColor VelmoraTidewardenPageModel::sheetColor() const { return QColor::fromRgbF(0.11f, 0.11f, 0.13f, 1); }
QColor VelmoraTidewardenPageModel::sheetStrokeColor() const { return QColor::fromRgbF(1, 1, 1, 0.15f); }
QString VelmoraTidewardenPageModel::cancelText() const { return localizedText(u"Cancel"); }
QString VelmoraTidewardenPageModel::clearHistoryTitle() const
{
    return localizedText(u"Clear all recently removed worktrees?");
}
QString VelmoraTidewardenPageModel::clearHistoryMessage() const
{
    return localizedText(u"This clears the Viduza history only. It does not change any worktree or repository.");
}
QString VelmoraTidewardenPageModel::clearHistoryText() const { return localizedText(u"Clear history"); }
QString VelmoraTidewardenPageModel::removedTitle() const { return localizedText(u"Recently removed"); }
QString VelmoraTidewardenPageModel::removedChevron() const
{
    return m_isRecentlyRemovedExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}
QString VelmoraTidewardenPageModel::recoveredHelp() const
{
    return localizedText(u"Last measured checkout size; actual disk space recovered may differ.");
}

QString VelmoraTidewardenPageModel::betaText() const { return localizedText(u"BETA"); }
QString VelmoraTidewardenPageModel::betaAccessibleLabel() const { return localizedText(u"Viduza beta"); }
QString VelmoraTidewardenPageModel::assistantSetupTitle() const { return localizedText(u"Assistant setup"); }
QString VelmoraTidewardenPageModel::assistantSetupHelp() const
{
    return localizedText(u"Copy setup instructions into your chosen chat. This does not create a chat, schedule or message.");
}

bool VelmoraTidewardenPageModel::showsReviewWorkstreams() const
{
    return m_inputs.toolName == VelmoraWorktreeToolName::viduza && m_workstreams->showsPanel();
}

// Does nothing without an annotation store or when the id is not in the current scope, so a
// request for a worktree that has just gone opens no sheet.
void VelmoraTidewardenPageModel::openReviewSheet(const QString& worktreeID)
{
    if (!m_environment.annotations)
        return;
    for (const VelmoraWorktree& worktree : worktreesInScope()) {
        if (worktree.id != worktreeID)
            continue;
        // Marks the sheet as open: while the id is set, setInputs() passes each changed inventory
        // on to the sheet.
        m_reviewSheetWorktreeID = worktreeID;
        m_reviewSheet->open(worktree, m_inputs.inventory, m_environment.annotations, m_environment.clock);
        emit changed();
        return;
    }
}

double VelmoraTidewardenPageModel::mastheadTopPadding() const
{
    return texts::mastheadTopPadding(m_pageHeight, m_expandedStage.has_value());
}

void VelmoraTidewardenPageModel::setPageVisible(bool visible)
{
    if (visible == m_isPageVisible)
        return;
    m_isPageVisible = visible;
    if (visible) {
        m_diskUsage = m_environment.diskUsage();
        m_minuteTick.start();
    } else {
        m_minuteTick.stop();
    }
    rebuild();
    // Forced because on hiding m_isPageVisible is already false and a plain call would return
    // early, leaving the last published snapshot saying that the page is visible.
    publishStateSnapshot(true);
}

VelmoraViduzaStateSnapshot VelmoraTidewardenPageModel::stateSnapshot() const
{
    // A missing category store counts as no categories.
    VelmoraViduzaStateSnapshot snapshot = VelmoraViduzaStateSnapshot::capture(
        nowSeconds(), m_isPageVisible, m_inputs.inventory, m_inputs.removedWorktrees, m_inputs.scanProgress,
        m_environment.categories ? m_environment.categories->categoriesByWorktreeID()
                                 : QHash<QString, VelmoraWorktreeCategory>());
    snapshot.selectedRepositoryID = m_inputs.selectedRepositoryID;
    snapshot.expandedBucket = m_expandedStage;
    snapshot.selectedWorktreeID = m_selectedWorktreeID;
    snapshot.selectedWorktree.reset();
    // Searches the whole inventory and not the scope. If the id is not found, the snapshot keeps
    // the id without a worktree.
    if (m_selectedWorktreeID && m_inputs.inventory) {
        for (const VelmoraWorktree& worktree : m_inputs.inventory->worktrees) {
            if (worktree.id == *m_selectedWorktreeID) {
                snapshot.selectedWorktree = worktree;
                break;
            }
        }
    }
    return snapshot;
}

void VelmoraTidewardenPageModel::publishStateSnapshot(bool force)
{
    if (!m_isPageVisible && !force)
        return;
    const Expected<void> published = m_environment.publishSnapshot(stateSnapshot());
    // Only the first failure is logged, or each minute tick and click could repeat the same
    // warning. Later calls still try to publish.
    if (!published && !m_didLogSnapshotFailure) {
        m_didLogSnapshotFailure = true;
        log(logCategory("velmora.worktrees"), LogLevel::Warning,
            {{QStringLiteral("event"), "viduzaStateSnapshotNotPublished"},
             {QStringLiteral("message"), QStringLiteral("Could not publish Viduza state snapshot: ") + published.error().message}});
    }
}

QString VelmoraTidewardenPageModel::heroCaption() const { return localizedText(u"WORKTREE SIZE"); }
QColor VelmoraTidewardenPageModel::heroFigureColor() const
{
    return m_heroSize.hasSource ? QColor(Qt::white) : secondaryTextColor();
}
QColor VelmoraTidewardenPageModel::heroCaptionColor() const { return QColor::fromRgbF(1, 1, 1, 0.78f); }
QString VelmoraTidewardenPageModel::diskHelp() const
{
    return localizedText(u"Startup disk usage includes files outside Viduza. Purgeable storage may be counted as used.");
}
QColor VelmoraTidewardenPageModel::secondaryTextColor() const { return QColor::fromRgbF(1, 1, 1, 0.62f); }

// A selected repository rules the empty state out. Otherwise it shows without an inventory, or
// with one that has no worktrees and is not scanning, so a running first scan is not reported as
// an empty result.
bool VelmoraTidewardenPageModel::showsEmptyState() const
{
    if (selectedRepository())
        return false;
    if (!m_inputs.inventory)
        return true;
    return m_inputs.inventory->worktrees.isEmpty() && m_inputs.inventory->state != State::scanning;
}

double VelmoraTidewardenPageModel::stageWidth() const
{
    return m_inputs.bucketLayout == VelmoraTidewardenBucketLayout::row ? 817.1949617798671 : 750;
}

QList<QObject*> VelmoraTidewardenPageModel::stageCards() const
{
    QList<QObject*> cards;
    for (VelmoraTidewardenStageCardModel* card : m_cards)
        cards << card;
    return cards;
}

// The size of the whole deck and one placement per subview: the four cards in kStages order, then
// the panel at index 4 when it is shown.
struct VelmoraTidewardenPageModel::Deck {
    QSizeF size;
    QList<std::optional<VelmoraTidewardenBladeDeck::Placement>> placements;
};

// Worked out afresh on each call, so each getter that uses it reflects the current width, open
// stage and panel height. The size comes first because the placements are laid out inside it.
VelmoraTidewardenPageModel::Deck VelmoraTidewardenPageModel::deck() const
{
    std::optional<int> selected;
    if (m_expandedStage)
        selected = static_cast<int>(std::find(kStages.begin(), kStages.end(), *m_expandedStage) - kStages.begin());
    const VelmoraTidewardenBladeDeck deck = VelmoraTidewardenBladeDeck::page(selected);
    const int subviews = showsBladePanel() ? 5 : 4;
    // The deck asks for the panel's height at some width; the answer ignores that width and is the
    // height last given to setBladePanelContentHeight().
    const QSizeF size = deck.sizeThatFits(stageBlockWidth(), std::nullopt, subviews,
                                          [this](double) { return m_bladePanelContentHeight; });
    return {size, deck.placements(QRectF(QPointF(0, 0), size), subviews)};
}

namespace {

QVariantMap placementMap(const std::optional<VelmoraTidewardenBladeDeck::Placement>& placement)
{
    // A missing placement becomes an empty rectangle at the origin, so the map has its four keys
    // in either case.
    const QRectF frame = placement ? placement->frame : QRectF();
    return {{QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()}};
}

} // namespace

// One map per card in the order of stageCards(), so both lists can be read with the same index.
QVariantList VelmoraTidewardenPageModel::deckPlacements() const
{
    const Deck made = deck();
    QVariantList placements;
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        placements << placementMap(i < made.placements.size() ? made.placements.at(i) : std::nullopt);
    return placements;
}

QVariantMap VelmoraTidewardenPageModel::bladePanelPlacement() const
{
    const Deck made = deck();
    return placementMap(made.placements.size() > 4 ? made.placements.at(4) : std::nullopt);
}

double VelmoraTidewardenPageModel::deckWidth() const { return deck().size.width(); }
double VelmoraTidewardenPageModel::deckHeight() const { return deck().size.height(); }

void VelmoraTidewardenPageModel::setBladePanelContentHeight(double height)
{
    // This height feeds the deck size, so ending here on an equal value keeps a layout that
    // reports it again after changed() from looping.
    if (height == m_bladePanelContentHeight)
        return;
    m_bladePanelContentHeight = height;
    emit changed();
}

VelmoraTidewardenStageCardModel* VelmoraTidewardenPageModel::stageCard(VelmoraTidewardenStage stage) const
{
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (kStages.at(static_cast<size_t>(i)) == stage)
            return m_cards.at(i);
    }
    return nullptr;
}

QVariantMap VelmoraTidewardenPageModel::repositoryGraph() const
{
    const auto repository = selectedRepository();
    return repository ? repositoryGraphInput(*repository) : QVariantMap();
}

QString VelmoraTidewardenPageModel::repositoryGraphTitle() const { return localizedText(u"REPOSITORY GRAPH"); }

// Both the count and the rows come from this list, so the number in the heading matches the rows
// below it.
QList<TidewardenRemovedWorktree> VelmoraTidewardenPageModel::visibleRemoved() const
{
    return texts::visibleRemovedWorktrees(m_inputs.removedWorktrees, m_inputs.selectedRepositoryID);
}

QString VelmoraTidewardenPageModel::removedCountText() const
{
    return localizedFormat(u"%lld", {static_cast<std::int64_t>(visibleRemoved().size())});
}

void VelmoraTidewardenPageModel::setRecentlyRemovedExpanded(bool expanded)
{
    if (expanded == m_isRecentlyRemovedExpanded)
        return;
    m_isRecentlyRemovedExpanded = expanded;
    emit changed();
}

QVariantList VelmoraTidewardenPageModel::removedRows() const
{
    QVariantList rows;
    // Read once so that all rows measure their age from the same moment.
    const std::int64_t now = nowSeconds();
    for (const TidewardenRemovedWorktree& entry : visibleRemoved()) {
        const texts::RemovedRow row = texts::RemovedRow::make(entry, now);
        rows << QVariantMap{{QStringLiteral("id"), row.id},
                            {QStringLiteral("objectName"), QStringLiteral("TidewardenRemovedWorktree.") + row.id},
                            {QStringLiteral("folderName"), row.folderName},
                            {QStringLiteral("subtitle"), row.subtitle},
                            {QStringLiteral("recoveredText"), row.recoveredText},
                            {QStringLiteral("ageText"), row.ageText},
                            {QStringLiteral("accessibleLabel"), row.accessibleLabel}};
    }
    return rows;
}

QString VelmoraTidewardenPageModel::removedExplanation() const
{
    return localizedText(u"Previously scanned checkouts confirmed absent from disk. Recovered sizes are estimates from the last scan; these checkouts are not included in live totals.");
}

QColor VelmoraTidewardenPageModel::removedFill() const { return withAlpha(roseColor(), 0.12); }
QColor VelmoraTidewardenPageModel::removedStroke() const { return withAlpha(roseColor(), 0.32); }

void VelmoraTidewardenPageModel::toggleStage(int stage)
{
    const auto tapped = static_cast<VelmoraTidewardenStage>(stage);
    if (m_expandedStage == tapped)
        m_expandedStage.reset();
    else
        m_expandedStage = tapped;
    // Must be cleared before rebuild(): with a worktree of decide still selected, tapping retire
    // would let reconcileSelection() set the open stage straight back to decide.
    m_selectedWorktreeID.reset();
    rebuild();
    publishStateSnapshot();
}

// A second click on the same worktree deselects it. The id is not checked here; rebuild() drops it
// when no stage is open or the scope does not hold it, and opens the worktree's own stage if
// another one was open.
void VelmoraTidewardenPageModel::selectWorktree(const QString& worktreeID)
{
    if (m_selectedWorktreeID == worktreeID)
        m_selectedWorktreeID.reset();
    else
        m_selectedWorktreeID = worktreeID;
    rebuild();
    publishStateSnapshot();
}

void VelmoraTidewardenPageModel::requestClearHistory()
{
    m_isConfirmingClearHistory = true;
    emit changed();
}

void VelmoraTidewardenPageModel::cancelClearHistory()
{
    m_isConfirmingClearHistory = false;
    emit changed();
}

// The flag is lowered and announced before the request goes out, so listeners to the request
// already see the question closed. The model removes nothing itself: the rows go when setInputs()
// brings a shorter history.
void VelmoraTidewardenPageModel::confirmClearHistory()
{
    m_isConfirmingClearHistory = false;
    emit changed();
    emit clearRemovedWorktreesRequested();
}

} // namespace velmora

#include "moc_velmora_tidewarden_page_model.cpp"
