/*
 * Renders the stage card and the evidence section offscreen and checks their geometry, visibility,
 * accessibility and reactions to clicks and keys. A test fills an Inputs value, hands it to the
 * model with setInputs(), loads a small QML scene that takes the model as a required property, and
 * then finds items by object name. The stage card tests share a fixture whose card model reads
 * categories from a store in a temporary directory. The scenes hold a pointer to the model, so it
 * has to outlive the view, and a later setInputs() reaches the scene that is already loaded.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_section_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <span>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

// The card is inset by 16 on each side, so a scene 760 wide gives a card 728 wide. The tests that
// use this scene rely on that difference of 32, and on the property name card, under which load()
// passes the model.
const QByteArray kCardScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property VelmoraTidewardenStageCardModel card
    property real cardWidth: width - 32
    color: VelmoraPalette.canvas
    VelmoraTidewardenStageCard {
        x: 16
        y: 16
        width: scene.cardWidth
        card: scene.card
    }
}
)";

// The section starts at (16, 16) in the scene. Its own content inset adds another 16, which is why
// the evidence test expects the first cell at (32, 32).
const QByteArray kEvidenceScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property VelmoraTidewardenEvidenceSectionModel evidence
    color: VelmoraPalette.canvas
    TidewardenEvidenceSection {
        x: 16
        y: 16
        width: scene.width - 32
        evidence: scene.evidence
    }
}
)";

// The returned text is the suffix of the card's object names, such as TidewardenStageCard.retire,
// and part of the screenshot names, so it has to match what the QML builds. The empty string after
// the switch is only reached for a value that is none of the four enumerators.
const char* stageName(VelmoraTidewardenStage stage)
{
    switch (stage) {
    case VelmoraTidewardenStage::decide:
        return "decide";
    case VelmoraTidewardenStage::preserve:
        return "preserve";
    case VelmoraTidewardenStage::integrate:
        return "integrate";
    case VelmoraTidewardenStage::retire:
        return "retire";
    }
    return "";
}

// `count` worktrees with sizes, some long names, one with local changes, one unmeasured.
QList<VelmoraWorktree> worktrees(int count)
{
    // The special entries sit at fixed indexes, so the count decides which of them a test gets: 3
    // gives the local changes at index 1 and the long name at index 2, while the unmeasured size
    // at index 3 needs at least 4.
    QList<VelmoraWorktree> list;
    for (int i = 0; i < count; ++i) {
        const QString folder = i == 2 ? QStringLiteral("feature/very-long-branch-folder-name-that-does-not-fit-in-one-strip-%1").arg(i)
                                      : QStringLiteral("feature-%1").arg(i);
        // Sizes fall with the index and the last one is still 180,000,000, so none is zero. With
        // 40 worktrees the first is 7,200,000,000, beyond 32 bits; the LL suffix makes the product
        // 64 bits wide.
        VelmoraWorktree made = worktree(QStringLiteral("wt%1").arg(i), folder,
                                        i == 3 ? std::nullopt : std::optional<std::int64_t>((count - i) * 180'000'000LL),
                                        QStringLiteral("agent/task-%1").arg(i));
        if (i == 1) {
            made.details = VelmoraWorktreeDetails{};
            made.details.edit().unstagedCount = 4;
        }
        list << made;
    }
    return list;
}

// GoogleTest builds a new fixture for each test, so a category or an input set in one test does
// not reach the next.
class TidewardenCardsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store's file lies in the temporary directory, which is removed again when the
        // fixture is destroyed.
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("categories.json")));
        categories = std::make_unique<VelmoraWorktreeCategoryStore>(defaults);
        // The third worktree, wt2, is left without a category on purpose of the data: the
        // accessibility test expects the title "No category" for it, and expects wt0 to start as
        // stillWorking.
        categories->setCategory(VelmoraWorktreeCategory::stillWorking, QStringLiteral("wt0"));
        categories->setCategory(VelmoraWorktreeCategory::readyToCommit, QStringLiteral("wt1"));
        // The card gets a plain pointer and the fixture keeps ownership, so the store has to live
        // at least as long as the card uses it.
        card.setCategoryStore(categories.get());
    }

    bool load(QmlOffscreen& view, QSize size)
    {
        // The symbol images are installed on the engine before the scene is loaded. The tests that
        // load their own scene instead of calling load() keep the same order.
        velmora_symbol_image::install(view.engine());
        // The variant holds the address of the fixture's card, not a copy, so the test and the
        // scene work on the same object. A false result leaves the reasons in view.errors(), which
        // the callers print.
        return view.loadSource(kCardScene, {{QStringLiteral("card"), QVariant::fromValue(&card)}}, size);
    }

    // Members are destroyed in reverse order of declaration: the card goes first, then the
    // category store it points to, then the defaults store, the directory and the language scope.
    // Moving the card above the store would leave it with a dangling pointer during teardown.
    EnglishLanguageScope language;
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<VelmoraWorktreeCategoryStore> categories;
    VelmoraTidewardenStageCardModel card;
};

TEST_F(TidewardenCardsViewTest, ExpandedListCardsShowEveryWorktreeOfEachStage)
{
    // Each stage is tried with an empty list, a single row and a long list. The view is made anew
    // inside the loop, so no items are carried over from one combination to the next.
    for (VelmoraTidewardenStage stage : velmora_tidewarden_stage::allCases()) {
        for (int count : {0, 1, 40}) {
            SCOPED_TRACE(std::string(stageName(stage)) + " " + std::to_string(count));
            VelmoraTidewardenStageCardModel::Inputs inputs;
            inputs.stage = stage;
            inputs.worktrees = worktrees(count);
            inputs.isExpanded = true;
            card.setInputs(inputs);
            QmlOffscreen view;
            // The scene grows with the list so that the whole card fits: 40 rows give a height of
            // 2320, while the card ends at 16 + 82 + 2160 + 10 = 2268. That is why every row can
            // be looked up below.
            ASSERT_TRUE(load(view, QSize(760, 160 + count * 54))) << view.errors().join(u'\n').toStdString();
            const QString stageRaw = QString::fromLatin1(stageName(stage));
            QQuickItem* root = view.find(QStringLiteral("TidewardenStageCard.") + stageRaw);
            ASSERT_NE(root, nullptr);
            QQuickItem* header = view.find(QStringLiteral("TidewardenStage.") + stageRaw);
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->height(), 82);
            EXPECT_EQ(header->width(), 728);
            // The empty notice is expected to exist for each count and only its visibility
            // changes, so a null result is a failure even when there are rows.
            QQuickItem* empty = view.find(QStringLiteral("TidewardenStageEmpty"));
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->isVisible(), count == 0);
            for (int i = 0; i < count; ++i) {
                QQuickItem* row = view.find(QStringLiteral("TidewardenWorktree.wt%1").arg(i));
                ASSERT_NE(row, nullptr) << i;
                EXPECT_EQ(row->height(), 54) << i;
            }
            // The card holds its header, its rows and the list's bottom padding.
            EXPECT_EQ(root->height(), 82 + (count == 0 ? empty->height() : count * 54) + 10);
            QQuickItem* copy = view.find(QStringLiteral("TidewardenCopyBucket.") + stageRaw);
            ASSERT_NE(copy, nullptr);
            // The copy control is present but fully transparent until it is used, so it can be
            // found and measured here without being seen. Its right edge is 14 inside the card's
            // right edge.
            EXPECT_EQ(copy->opacity(), 0);
            EXPECT_EQ(copy->mapToItem(root, QPointF(copy->width(), 0)), QPointF(728 - 14, 27));
            EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_stage_card_%1_%2").arg(stageRaw).arg(count)).isEmpty());
        }
    }
}

// The expanded list makes the rows the page's viewport shows and no others, in their places, and
// follows the viewport as the page scrolls: a long stage holds a handful of rows, not a screenful
// more on either side.
TEST_F(TidewardenCardsViewTest, TheExpandedListMakesOnlyTheRowsInTheViewport)
{
    constexpr int kCount = 200;
    constexpr double kHeader = 82;
    constexpr double kRow = 54;
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = VelmoraTidewardenStage::decide;
    inputs.worktrees = worktrees(kCount);
    inputs.isExpanded = true;
    // Without a selection, and split around a selected worktree: the rows before it, its row with
    // its evidence, the rows after it.
    for (const std::optional<int> selected : {std::optional<int>(), std::optional<int>(100)}) {
    SCOPED_TRACE(selected ? "selected " + std::to_string(*selected) : std::string("no selection"));
    inputs.selectedWorktreeID = selected ? std::optional<QString>(QStringLiteral("wt%1").arg(*selected)) : std::nullopt;
    card.setInputs(inputs);
    // The first frame shows the top of the card, or the stretch about the selected worktree.
    const double firstTop = selected ? kHeader + (*selected - 2) * kRow : 0.0;
    // This scene binds the card's viewport to properties of its root, which the shared scene does
    // not have, so it is loaded here and not through load(). With worktree 100 selected the first
    // top is 82 + 98 * 54 = 5374, two rows above the selection.
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property VelmoraTidewardenStageCardModel card
    property real viewTop: 0
    property real viewHeight: 300
    color: VelmoraPalette.canvas
    VelmoraTidewardenStageCard {
        objectName: "card"
        width: 728
        card: scene.card
        viewportTop: scene.viewTop
        viewportHeight: scene.viewHeight
    }
}
)",
                                {{QStringLiteral("card"), QVariant::fromValue(&card)},
                                 {QStringLiteral("viewTop"), firstTop},
                                 {QStringLiteral("viewHeight"), 300.0}},
                                QSize(760, 400)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* root = view.root()->findChild<QQuickItem*>(QStringLiteral("card"));
    ASSERT_NE(root, nullptr);
    QQuickItem* selection = view.find(QStringLiteral("TidewardenSelectedWorktree"));
    // The selected worktree's item has to exist exactly when there is a selection; a leftover item
    // is as wrong as a missing one.
    ASSERT_EQ(selection != nullptr, selected.has_value());
    // How much taller the selected worktree is than a row: the rows after it lie that much lower.
    const double grown = selection ? selection->height() - kRow : 0;
    if (selection) {
        EXPECT_GT(grown, 0);
        EXPECT_EQ(selection->mapToItem(root, QPointF(0, 0)).y(), kHeader + *selected * kRow);
    }
    // Although only some rows are made, the card's height counts all of them: 82 + 200 * 54 + 10 =
    // 10892 without a selection. The page can only scroll over the full length if this holds.
    EXPECT_EQ(root->height(), kHeader + kCount * kRow + grown + 10);

    struct Case {
        double top, height;
    };
    // In the card's coordinates: across the header, deep in the list, a stretch inside one row,
    // partly above the card, past the last row, and back to the top.
    const Case cases[] = {{0, 300}, {5000, 420}, {kHeader + 60 * kRow + 10, 20}, {-200, 250},
                          {kHeader + 195 * kRow, 900}, {0, 300}};
    // Around a selection: across it, deep in the rows before it, deep in the rows after it, past
    // the last row, and back.
    const Case split[] = {{firstTop, 300},
                          {5000, 420},
                          {kHeader + 150 * kRow + grown + 10, 420},
                          {kHeader + 195 * kRow + grown, 900},
                          {firstTop + kRow, 300}};
    // The two arrays have different lengths and so different types; wrapping both in a span gives
    // the conditional expression one type to loop over.
    for (const Case& c : selected ? std::span<const Case>(split) : std::span<const Case>(cases)) {
        SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.height));
        // The scene is changed in place instead of being loaded again, so each step also checks
        // that the rows of the step before are let go. The stretch starting at 3332 with height 20
        // lies inside row 60, which spans 3322 to 3376, and should yield that row alone.
        view.root()->setProperty("viewTop", c.top);
        view.root()->setProperty("viewHeight", c.height);
        view.grab();
        // Grabbing a frame lets the list settle on the new viewport. Deferred deletions are then
        // delivered by hand, because otherwise rows already released could still be found and
        // counted as made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<int> made;
        QList<int> wanted;
        for (int i = 0; i < kCount; ++i) {
            // Rows after the selection are pushed down by its extra height, while the selected row
            // keeps its top and is only taller. For 0 to 300 the rows 0 to 4 are wanted: row 4
            // starts at 298 and shows by 2. The comparisons are strict, so a row that merely
            // touches an edge does not count.
            const double rowTop = kHeader + i * kRow + (selected && i > *selected ? grown : 0);
            const double height = selected && i == *selected ? kRow + grown : kRow;
            // The selected worktree is made wherever it lies.
            if ((rowTop < c.top + c.height && rowTop + height > c.top) || (selected && i == *selected))
                wanted << i;
            if (QQuickItem* row = view.find(QStringLiteral("TidewardenWorktree.wt%1").arg(i))) {
                made << i;
                EXPECT_EQ(row->mapToItem(root, QPointF(0, 0)).y(), rowTop) << i;
                EXPECT_TRUE(row->isVisible()) << i;
            }
        }
        // Both lists are filled in ascending order by the same loop, so comparing them directly
        // finds missing rows as well as surplus ones.
        if (!selected) {
            EXPECT_EQ(made, wanted);
            continue;
        }
        // Each of the two lists beside the selection that is wholly out of sight still makes a row
        // next to where it stands (a list view makes one even at no height), in its place; no more.
        for (int i : wanted)
            EXPECT_TRUE(made.contains(i)) << i;
        EXPECT_LE(made.size(), wanted.size() + 2);
    }
    }
}

TEST_F(TidewardenCardsViewTest, RowLayoutTilesKeepTheBucketSize)
{
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = VelmoraTidewardenStage::preserve;
    inputs.layout = VelmoraTidewardenBucketLayout::row;
    // Forty worktrees are far more than the tile could list, which shows that the tile's size does
    // not depend on their number.
    inputs.worktrees = worktrees(40);
    card.setInputs(inputs);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    // The tile takes its width from the model's rowBucketSize instead of the scene. The window is
    // the tile plus 16 on each side: 316 + 32 = 348 high, and 195.3 + 32 = 227.3, rounded up to
    // 228, wide.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property VelmoraTidewardenStageCardModel card
    color: VelmoraPalette.canvas
    VelmoraTidewardenStageCard {
        x: 16
        y: 16
        width: scene.card.rowBucketSize.width
        card: scene.card
    }
}
)", {{QStringLiteral("card"), QVariant::fromValue(&card)}}, QSize(228, 348)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* root = view.find(QStringLiteral("TidewardenStageCard.preserve"));
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->height(), 316, 0.5);
    EXPECT_NEAR(root->width(), 195.3, 0.05);
    QQuickItem* copy = view.find(QStringLiteral("TidewardenCopyBucket.preserve"));
    ASSERT_NE(copy, nullptr);
    // In this layout the copy control ends 44 before the right edge, not 14 as in the list layout,
    // and its top is at 18.
    EXPECT_NEAR(copy->mapToItem(root, QPointF(copy->width(), 0)).x(), root->width() - 44, 0.01);
    EXPECT_EQ(copy->mapToItem(root, QPointF(0, 0)).y(), 18);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_stage_tile_preserve_40")).isEmpty());
}

// A card makes only what its presentation and layout show: the items it is made of, and the
// loaders that stand idle for a part that is not shown (only the list of a card that is not
// expanded, and the selected worktree's panel beside the deck while none is selected).
TEST_F(TidewardenCardsViewTest, ACardMakesOnlyThePartsItShows)
{
    using P = VelmoraTidewardenStageCardPresentation;
    // The counts are exact and hold for three worktrees, so adding or removing a single item in
    // the card's QML changes them. Opening the list adds 33 items and uses up the idle loader;
    // selecting a worktree adds another 204.
    const struct {
        const char* name;
        VelmoraTidewardenBucketLayout layout;
        P presentation;
        bool expanded;
        std::optional<QString> selected;
        int items;
        int idleLoaders;
    } cases[] = {
        {"list, closed", VelmoraTidewardenBucketLayout::list, P::standard, false, std::nullopt, 23, 1},
        {"list, open", VelmoraTidewardenBucketLayout::list, P::standard, true, std::nullopt, 56, 0},
        {"list, open, selected", VelmoraTidewardenBucketLayout::list, P::standard, true, QStringLiteral("wt1"), 260, 0},
        {"deck card", VelmoraTidewardenBucketLayout::row, P::bladeSummary, false, std::nullopt, 31, 1},
        {"beside the deck", VelmoraTidewardenBucketLayout::row, P::bladeWorktrees, false, std::nullopt, 84, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraTidewardenStageCardModel::Inputs inputs;
        inputs.stage = VelmoraTidewardenStage::retire;
        inputs.layout = c.layout;
        inputs.presentation = c.presentation;
        inputs.worktrees = worktrees(3);
        inputs.isExpanded = c.expanded;
        inputs.selectedWorktreeID = c.selected;
        card.setInputs(inputs);
        QmlOffscreen view;
        ASSERT_TRUE(load(view, QSize(760, 900))) << view.errors().join(u'\n').toStdString();
        // The object name is asked of the model because the cases use different presentations, and
        // the name need not be the same for each.
        QQuickItem* root = view.find(card.cardObjectName());
        ASSERT_NE(root, nullptr);
        int items = 0;
        int idle = 0;
        // The visitor calls itself, which a lambda held in an auto variable cannot do by name,
        // hence std::function. It counts the root as well, and hidden items too, since
        // childItems() lists them regardless of visibility.
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            ++items;
            // The loader is recognised by its class name, as Qt Quick has no public C++ header for
            // that type. An inactive loader still counts as an item itself.
            if (item->inherits("QQuickLoader") && !item->property("active").toBool())
                ++idle;
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(root);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(idle, c.idleLoaders);
    }
}

TEST_F(TidewardenCardsViewTest, TheBladeListSplitsAroundTheSelectedWorktree)
{
    struct Case {
        int count;
        std::optional<QString> selected;
        bool before, all, after;
    };
    // With one worktree that is selected nothing remains for either side list, so neither is
    // shown. With 40 and wt5 selected, five rows go before it and 34 after it, and the undivided
    // list gives way to the two parts.
    const Case cases[] = {
        {0, std::nullopt, false, false, false},
        {1, QStringLiteral("wt0"), false, false, false},
        {40, std::nullopt, false, true, false},
        {40, QStringLiteral("wt5"), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        VelmoraTidewardenStageCardModel::Inputs inputs;
        inputs.stage = VelmoraTidewardenStage::retire;
        inputs.presentation = VelmoraTidewardenStageCardPresentation::bladeWorktrees;
        inputs.worktrees = worktrees(c.count);
        inputs.selectedWorktreeID = c.selected;
        card.setInputs(inputs);
        QmlOffscreen view;
        ASSERT_TRUE(load(view, QSize(560, c.count > 1 ? 1000 : 400))) << view.errors().join(u'\n').toStdString();
        ASSERT_NE(view.find(QStringLiteral("TidewardenStageWorktrees.retire")), nullptr);
        // An item that was not made and one that is hidden both count as not shown, so these
        // checks leave open which of the two the card does.
        const auto shows = [&view](const char* name) {
            QQuickItem* item = view.find(QString::fromLatin1(name));
            return item && item->isVisible();
        };
        EXPECT_EQ(shows("TidewardenWorktreesBeforeSelection"), c.before);
        EXPECT_EQ(shows("TidewardenWorktrees"), c.all);
        EXPECT_EQ(shows("TidewardenWorktreesAfterSelection"), c.after);
        EXPECT_EQ(shows("TidewardenSelectedWorktree"), c.selected.has_value());
        // This presentation shows the worktrees without the stage's own header and copy control.
        EXPECT_EQ(shows("TidewardenStage.retire"), false);
        EXPECT_EQ(shows("TidewardenCopyBucket.retire"), false);
        if (c.selected) {
            QQuickItem* panel = view.find(QStringLiteral("TidewardenSelectedWorktree"));
            // The panel is 316 times the golden ratio, about 511.3 wide. The scene of 560 leaves
            // the card 528, so the panel is not squeezed here.
            EXPECT_NEAR(panel->width(), 316 * 1.618033988749895, 0.01);
            EXPECT_EQ(panel->height(), 316);
            ASSERT_NE(view.find(QStringLiteral("TidewardenSelectedWorktreeContent")), nullptr);
            ASSERT_NE(view.find(QStringLiteral("TidewardenWorktreeEvidence")), nullptr);
        }
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_blade_list_%1%2").arg(c.count).arg(c.selected ? "_selected" : ""))
                         .isEmpty());
    }
}

TEST_F(TidewardenCardsViewTest, TheEvidenceSectionShowsEachKindOfEvidence)
{
    using C = VelmoraDefaultBranchContainment;
    struct Case {
        const char* name;
        std::optional<VelmoraWorktreeDetails> details;
        const char* statusTitle;
        int statusFields;
    };
    // The diagnostic outweighs the containment: these details say contained, yet the title
    // expected for them is the one for a tip that was not verified.
    VelmoraWorktreeDetails diagnosed = verifiedDetails(C::contained);
    diagnosed.defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::timeout;
    // Fills many kinds of evidence at once: active tasks, staged and untracked files, a submodule
    // change and both times, with the last file change about 22 days after the creation.
    VelmoraWorktreeDetails busy = verifiedDetails(C::notContained);
    busy.activeTaskCount = 2;
    busy.stagedCount = 3;
    busy.untrackedCount = 12;
    busy.submoduleChanges = QList<VelmoraSubmoduleChange>{{QStringLiteral("vendor/engine"), 1, 2, std::nullopt}};
    busy.worktreeCreatedAtEpochSeconds = 1'796'000'000;
    busy.lastFileChangeAtEpochSeconds = 1'797'900'000;
    // Details of either kind give two status fields, and missing details give none. The six
    // evidence rows are expected in all four cases, so the section keeps its shape when nothing is
    // known.
    const Case cases[] = {
        {"contained", verifiedDetails(C::contained), "LOCAL BRANCH TIP IN origin/main", 2},
        {"not_contained_active", busy, "LOCAL BRANCH TIP NOT IN origin/main", 2},
        {"diagnostic", diagnosed, "LOCAL BRANCH TIP NOT VERIFIED AGAINST origin/main", 2},
        {"no_details", std::nullopt, "DEFAULT BRANCH COMPARISON NOT VERIFIED", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraWorktree made = worktree("e", "feature-login-flow", 3'400'000'000, QStringLiteral("agent/login-flow"));
        made.details = c.details;
        // Only the case without details is marked dirty through the worktree itself.
        made.isDirty = !c.details;
        // Declared before the view so that it is destroyed after it; the scene refers to this
        // object until the view is gone.
        VelmoraTidewardenEvidenceSectionModel evidence;
        evidence.setInputs(made, readyInventory({made}), VelmoraWorktreeToolName::viduza, VelmoraTidewardenStage::integrate);
        // A fixed locale and UTC keep the formatted times from depending on the machine that runs
        // the test.
        evidence.setDateFormat(QLocale(QStringLiteral("en_US")), QTimeZone::utc());
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kEvidenceScene, {{QStringLiteral("evidence"), QVariant::fromValue(&evidence)}},
                                    QSize(560, 520)))
            << view.errors().join(u'\n').toStdString();
        QQuickItem* title = view.find(QStringLiteral("TidewardenBranchStatusTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.statusTitle));
        for (int row = 0; row < 6; ++row)
            EXPECT_NE(view.find(QStringLiteral("TidewardenEvidenceRow.%1").arg(row)), nullptr) << row;
        // Paired cells share the row; the first row starts at the content inset.
        QQuickItem* branch = view.find(QStringLiteral("TidewardenEvidence.localBranch"));
        QQuickItem* location = view.find(QStringLiteral("TidewardenEvidence.location"));
        ASSERT_TRUE(branch && location);
        EXPECT_EQ(branch->width(), location->width());
        EXPECT_EQ(branch->mapToScene(QPointF(0, 0)), QPointF(32, 32));
        // The second cell starts after the first one's width and a gap of 14; equal widths alone
        // would not show that the two stand side by side.
        EXPECT_EQ(location->mapToScene(QPointF(0, 0)).x(), 32 + branch->width() + 14);
        EXPECT_EQ(evidence.statusFields().size(), c.statusFields);
        QQuickItem* copy = view.find(QStringLiteral("TidewardenCopyWorktreeInfo"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->height(), 20);
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_evidence_%1").arg(QString::fromLatin1(c.name))).isEmpty());
    }
}

} // namespace

namespace {

// Gives the middle of an item in scene coordinates, the form in which the tests pass points to
// click(). The item is dereferenced at once, so it must not be null.
QPointF centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

TEST_F(TidewardenCardsViewTest, ClicksBecomeRequestsToThePageAndTheCopyWritesTheBucket)
{
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = VelmoraTidewardenStage::retire;
    inputs.worktrees = worktrees(3);
    inputs.isExpanded = true;
    card.setInputs(inputs);
    int toggles = 0;
    QStringList selections;
    // The handlers capture locals by reference while the card belongs to the fixture and outlives
    // the test body, so the signals may only fire while the body runs.
    QObject::connect(&card, &VelmoraTidewardenStageCardModel::toggleRequested, [&toggles] { ++toggles; });
    QObject::connect(&card, &VelmoraTidewardenStageCardModel::selectRequested,
                     [&selections](const QString& id) { selections << id; });
    QmlOffscreen view;
    ASSERT_TRUE(load(view, QSize(760, 360))) << view.errors().join(u'\n').toStdString();

    view.click(centre(view.find(QStringLiteral("TidewardenStage.retire"))));
    EXPECT_EQ(toggles, 1);
    // The row can still be clicked after the header was, because the card only asks for the
    // toggle: its list stays open until the page sends new inputs.
    view.click(centre(view.find(QStringLiteral("TidewardenWorktree.wt2"))));
    EXPECT_EQ(selections, QStringList{QStringLiteral("wt2")});
    // Nothing is removed or re-sorted by the card itself: the page decides.
    EXPECT_EQ(card.inputs().worktrees.size(), 3);

    // Cleared first, so that the text found afterwards can only come from the click.
    QGuiApplication::clipboard()->clear();
    view.click(centre(view.find(QStringLiteral("TidewardenCopyBucket.retire"))));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card.bucketCopyText());
    EXPECT_TRUE(card.didCopyBucket());
    EXPECT_EQ(card.copyOpacity(), 1);
    // The icon fades in and stays for the confirmation.
    QQuickItem* copy = view.find(QStringLiteral("TidewardenCopyBucket.retire"));
    // The model's opacity is 1 at once, but the item gets there through an animation, so the event
    // loop has to run until it arrives. Only then does the screenshot show the finished state.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([copy] { return copy->opacity() == 1; }));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_stage_card_retire_copied")).isEmpty());

    // While a scan runs the header and the copy control do nothing.
    inputs.showsBlankValues = true;
    // The inputs are sent again as a whole with one field changed, and the loaded scene picks them
    // up. The clipboard then gets a known text, so a copy that should not happen would be noticed.
    card.setInputs(inputs);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    view.click(centre(view.find(QStringLiteral("TidewardenStage.retire"))));
    view.click(centre(view.find(QStringLiteral("TidewardenCopyBucket.retire"))));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_stage_card_retire_scanning")).isEmpty());
}

// The first item below `item` (itself included) with this object name, popups' items included
// (they lie under the window's overlay, not under the scene's root).
QQuickItem* findBelow(QQuickItem* item, const QString& objectName)
{
    // A null start is returned as null by the same branch that returns a match.
    if (!item || item->objectName() == objectName)
        return item;
    // The search goes depth first in child order, so an item comes before its descendants and the
    // first match ends it.
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findBelow(child, objectName))
            return found;
    return nullptr;
}

// What each row tells assistive technology and does with the keyboard: its category button is a
// menu button named for the worktree, with the menu's hint, that says nothing more of its own (its
// marker is drawing only) and comes before the row's button; the row's button is named by its title
// and tells whether it is selected. Tab moves through the card without stopping in a row, as
// before; a tap on the category button opens its menu with the row's category checked, and a
// choice there redraws the button with the chosen category's marker.
TEST_F(TidewardenCardsViewTest, EachRowsCategoryButtonAndRowButtonSpeakAndTakeTheKeyboardAsBefore)
{
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = VelmoraTidewardenStage::retire;
    inputs.worktrees = worktrees(3);
    inputs.isExpanded = true;
    // The selected row is wt2, the one without a category, so its title and its accessible
    // description both differ from those of the other two rows.
    inputs.selectedWorktreeID = QStringLiteral("wt2");
    card.setInputs(inputs);
    QmlOffscreen view;
    ASSERT_TRUE(load(view, QSize(760, 420))) << view.errors().join(u'\n').toStdString();
    // Accessibility is a state of the whole application, so it is switched on for the queries
    // below and off again at the end of the test.
    QAccessible::setActive(true);

    // Name and title are kept apart because they differ for the selected row: the category button
    // is still named after the folder, while the row button takes the displayed title.
    const struct {
        const char* id;
        QString name;
        // The row's title: the selected row shows its category there.
        QString title;
        QString value;
    } rows[] = {
        {"wt0", QStringLiteral("feature-0"), QStringLiteral("feature-0"), localizedText(u"Collapsed")},
        {"wt1", QStringLiteral("feature-1"), QStringLiteral("feature-1"), localizedText(u"Collapsed")},
        {"wt2", QStringLiteral("feature/very-long-branch-folder-name-that-does-not-fit-in-one-strip-2"),
         QStringLiteral("No category"), localizedText(u"Expanded")},
    };
    for (const auto& row : rows) {
        const QString id = QString::fromLatin1(row.id);
        QQuickItem* category = view.find(QStringLiteral("TidewardenWorktreeCategory.") + id);
        QQuickItem* strip = view.find(QStringLiteral("TidewardenWorktree.") + id);
        ASSERT_NE(category, nullptr) << row.id;
        ASSERT_NE(strip, nullptr) << row.id;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(category);
        QAccessibleInterface* rowButton = QAccessible::queryAccessibleInterface(strip);
        ASSERT_NE(button, nullptr) << row.id;
        ASSERT_NE(rowButton, nullptr) << row.id;
        EXPECT_EQ(button->role(), QAccessible::ButtonMenu) << row.id;
        EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Category for ") + row.name) << row.id;
        EXPECT_EQ(button->text(QAccessible::Description), localizedText(u"Opens category options")) << row.id;
        // No children means that the marker inside the button is not announced as an element of
        // its own.
        EXPECT_EQ(button->childCount(), 0) << row.id;
        EXPECT_EQ(rowButton->role(), QAccessible::Button) << row.id;
        EXPECT_EQ(rowButton->text(QAccessible::Name), row.title) << row.id;
        EXPECT_EQ(rowButton->text(QAccessible::Description), row.value) << row.id;
        ASSERT_NE(button->parent(), nullptr) << row.id;
        EXPECT_EQ(button->parent(), rowButton->parent()) << row.id;
        // The index among the shared parent's children gives the reading order, so the category
        // has to come before the row. This only means something because both have the same parent,
        // as checked just above.
        EXPECT_LT(button->parent()->indexOfChild(button), button->parent()->indexOfChild(rowButton)) << row.id;
    }

    // Tab from the card's start: the header's controls take the focus, no part of a row does.
    QStringList focused;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(view.window(), Qt::Key_Tab);
        QQuickItem* item = view.window()->activeFocusItem();
        // Focus may sit on an item deep inside a row, so the chain of parents is searched as well.
        // The prefix matches both the row and its category button; with no focus item the loop
        // does not run.
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (up->objectName().startsWith(QStringLiteral("TidewardenWorktree")))
                focused << up->objectName();
        }
    }
    EXPECT_TRUE(focused.isEmpty()) << focused.join(u' ').toStdString();

    // The category menu from a tap, and a choice in it.
    view.click(centre(view.find(QStringLiteral("TidewardenWorktreeCategory.wt0"))));
    // Looked up anew on each turn of the wait, since the menu's items may not exist right after
    // the tap. A width above zero shows that the entry has been laid out, which a click at its
    // centre needs.
    QQuickItem* still = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] {
        still = findBelow(view.window()->contentItem(), QStringLiteral("TidewardenWorktreeCategory.wt0.menu.stillWorking"));
        return still && still->isVisible() && still->width() > 0;
    }));
    EXPECT_TRUE(still->property("checked").toBool());
    QQuickItem* ready = findBelow(view.window()->contentItem(), QStringLiteral("TidewardenWorktreeCategory.wt0.menu.readyToCommit"));
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->property("checked").toBool());
    const QImage before = view.grab();
    view.click(centre(ready));
    // The choice is read back from the store handed to the card in SetUp(), where wt0 began as
    // stillWorking. It is expected right after the click, without waiting for the menu to close.
    EXPECT_EQ(categories->category(QStringLiteral("wt0")), VelmoraWorktreeCategory::readyToCommit);
    QQuickItem* button = view.find(QStringLiteral("TidewardenWorktreeCategory.wt0"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return !ready->isVisible(); })) << "the menu closes";
    // The expected symbol comes from the category's own marker and not from a literal, so a change
    // of the marker does not break this check.
    EXPECT_EQ(button->property("symbol").toString(),
              velmora_worktree_category::marker(VelmoraWorktreeCategory::readyToCommit).symbol);
    EXPECT_NE(view.grab(), before);
    QAccessible::setActive(false);
}

} // namespace

namespace {

TEST_F(TidewardenCardsViewTest, LongThaiAndJapaneseNamesStayOnOneLineInTheListLayout)
{
    // The language is chosen before the inputs are set and the scene is loaded, so all texts are
    // made in Japanese from the start.
    ASSERT_TRUE(language.choose(QStringLiteral("ja")));
    // Both names are too long for a card of 560 - 32 = 528, and both scripts are written without
    // spaces between words, so there is no space at which a title could wrap.
    QList<VelmoraWorktree> list{
        worktree(QStringLiteral("th"), QStringLiteral("ระบบชำระเงินสำหรับร้านค้าออนไลน์และการจัดการคำสั่งซื้อทั้งหมด"), 4 * kGB,
                 QStringLiteral("งาน/ปรับปรุงหน้าชำระเงิน")),
        worktree(QStringLiteral("ja"), QStringLiteral("決済システムの全面的な書き換えと注文管理画面の改善作業"), 2 * kGB,
                 QStringLiteral("作業/決済画面")),
    };
    // The second worktree also has staged changes, so the list holds one row with local changes
    // and one without details set here.
    list[1].details = VelmoraWorktreeDetails{};
    list[1].details.edit().stagedCount = 2;
    VelmoraTidewardenStageCardModel::Inputs inputs;
    inputs.stage = VelmoraTidewardenStage::preserve;
    inputs.worktrees = list;
    inputs.isExpanded = true;
    card.setInputs(inputs);
    QmlOffscreen view;
    ASSERT_TRUE(load(view, QSize(560, 260))) << view.errors().join(u'\n').toStdString();
    for (const char* id : {"th", "ja"}) {
        QQuickItem* title = view.find(QStringLiteral("TidewardenWorktree.%1.title").arg(QString::fromLatin1(id)));
        ASSERT_NE(title, nullptr) << id;
        // One line alone would also hold for a name that fits; the truncation check shows that the
        // name really was too long. The fixed row height then shows that neither script stretches
        // its row.
        EXPECT_EQ(title->property("lineCount").toInt(), 1) << id;
        EXPECT_TRUE(title->property("truncated").toBool()) << id;
        EXPECT_EQ(view.find(QStringLiteral("TidewardenWorktree.%1").arg(QString::fromLatin1(id)))->height(), 54) << id;
    }
    // The first check would also pass if the lookup fell back to the English text; the second
    // rules that out, so together they show that a translation was used.
    EXPECT_EQ(card.headerAccessibleValue(), localizedText(u"Expanded"));
    EXPECT_NE(card.headerAccessibleValue(), QStringLiteral("Expanded"));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_stage_card_preserve_thai_japanese")).isEmpty());
}

} // namespace
