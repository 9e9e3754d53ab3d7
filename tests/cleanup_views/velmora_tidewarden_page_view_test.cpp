// The clean-up page and its sidebar offscreen: each state the page and the sidebar show (no
// inventory, a scan under way, a typical inventory with history, a removal waiting for its
// confirmation, a sidebar with groups and folders to grant), found by object name, with a
// screenshot of each.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/manual_animation_clock.h"
#include "support/qml_offscreen.h"
#include "support/text_fit_check.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::ManualAnimationClock;
using velmora::testing::QmlOffscreen;
using State = VelmoraWorktreeInventory::State;

namespace {

// Loads the clean-up page and its repository sidebar from small QML scenes, feeds them made-up
// inventories, and checks what is drawn. A test fills a model's inputs, hands the model to a scene
// as its required property, then looks up items by object name and reads their text, colour or
// place in the scene. The fixture owns the page model and the hand-driven clock and scheduler it
// runs on, while the sidebar tests build their own model. Later inputs go to the same live model,
// so a scene has to follow changes as well as its first state. The last two tests count list rows
// instead, to keep long lists from making rows nobody sees.
const QByteArray kTidewardenPageScene = R"(
import QtQuick
import Velmora.Cleanup
TidewardenPage {
    required property VelmoraTidewardenPageModel model
    page: model
}
)";

// The sidebar fills this rectangle, so a test that sets the root's width sets the sidebar's width
// too. The rectangle paints the panel colour behind it.
const QByteArray kRepositorySidebarScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property VelmoraTidewardenRepositorySidebarModel model
    color: VelmoraPalette.panel
    TidewardenRepositorySidebar {
        anchors.fill: parent
        sidebar: scene.model
    }
}
)";

// Walks from the item up through its parents, so an item under a hidden ancestor counts as not
// shown. Null gives false: an EXPECT_FALSE on the result passes both for a hidden item and for one
// that was never made, while an ASSERT_TRUE also proves the pointer may be used.
bool pageShows(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

// A fixture worktree put into the group with the ID `repository`; that ID has to match a
// VelmoraRepositorySummary for the group to get the name and address listed there. A size of
// std::nullopt stands for a size not known.
VelmoraWorktree member(const QString& id, const QString& folder, std::optional<std::int64_t> size, const QString& repository)
{
    VelmoraWorktree made = worktree(id, folder, size, QStringLiteral("agent/") + folder);
    made.repositoryID = repository;
    return made;
}

// Two groups: r1 with two sized worktrees, r2 with one whose size is unknown. The known sizes are
// 3 GB and 52,428,800 bytes, about 3.05 GB, which the page's hero shows as "≥ 3.1 GB". Changing a
// size here changes that expected text and may change the order of the groups in the sidebar.
VelmoraWorktreeInventory typicalInventory()
{
    VelmoraWorktreeInventory inventory = readyInventory({member("w1", "relay-fix", 3 * kGB, "r1"),
                                                         member("w2", "relay-docs", 52'428'800, "r1"),
                                                         member("w3", "widgets-ui", std::nullopt, "r2")});
    inventory.repositories = {VelmoraRepositorySummary{"r1", "relay", "github.com/acme/relay", std::nullopt},
                              VelmoraRepositorySummary{"r2", "widgets", "github.com/acme/widgets", std::nullopt}};
    inventory.rootsCount = 1;
    inventory.totalWorktreeCount = 3;
    // 300 seconds before the fixture's clock, which stands at 1'797'500'300'000 milliseconds, so
    // the inventory is five minutes old when the page shows it.
    inventory.generatedAtEpochSeconds = 1'797'500'000;
    inventory.message = QStringLiteral("Found 3 linked worktrees.");
    return inventory;
}

// Gives every test a fresh page model over a fixed time, time zone, disk and settings file, so the
// texts compared don't depend on the machine. The page holds plain pointers into the other
// members, which makes their order of declaration matter.
class TidewardenPageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings lie in the test's own temporary directory, so nothing is read from or left
        // in the user's settings.
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        categories = std::make_unique<VelmoraWorktreeCategoryStore>(defaults);
        VelmoraTidewardenPageModel::Environment environment;
        environment.clock = &clock;
        environment.scheduler = &scheduler;
        // One terabyte in total with 600 GB free: the page shows the difference, "400.0 GB used of
        // 1.0 TB on startup disk".
        environment.diskUsage = [] { return VelmoraTidewardenDiskUsage::make(1'000'000'000'000, 600'000'000'000); };
        environment.timeZone = QTimeZone::utc();
        environment.categories = categories.get();
        page = std::make_unique<VelmoraTidewardenPageModel>(environment);
    }

    // The page over `worktrees` in `layout`, its decide stage open.
    void openTheDecideStage(const QList<VelmoraWorktree>& worktrees, VelmoraTidewardenBucketLayout layout)
    {
        // Fresh inputs replace whatever the page had before, so a loop can call this once per
        // layout without carrying over the previous one.
        VelmoraTidewardenPageModel::Inputs inputs;
        inputs.inventory = readyInventory(worktrees);
        inputs.bucketLayout = layout;
        page->setInputs(inputs);
        // toggleStage would close a stage that is already open, so it is called only when none is.
        if (!page->expandedStage())
            page->toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
        // A failed ASSERT in a helper returns from the helper alone. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        ASSERT_EQ(page->expandedStage(), VelmoraTidewardenStage::decide);
    }

    // `scene` made by `engine` over the page, 1100 by 900 and in no window yet; null (with the
    // component's errors reported) if it cannot be made.
    std::unique_ptr<QObject> makeScene(QQmlEngine& engine, const QByteArray& scene)
    {
        // The import path has to be set before the component is given its source, or the scene's
        // Velmora imports could not be resolved from the resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        velmora_symbol_image::install(engine);
        QQmlComponent component(&engine);
        // The source comes from the bytes. The URL is not read; it is the base for relative names
        // and the place that error messages give.
        component.setData(scene, QUrl(QStringLiteral("file:///offscreen.qml")));
        // `model` is a required property, so it has to be there at creation: setting it afterwards
        // would be too late and the creation would fail. The size goes in the same way, so the
        // page never exists at another size first.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(page.get())}, {QStringLiteral("width"), 1100},
             {QStringLiteral("height"), 900}}));
        // The cast also gives null for a null root, so a failed creation is reported here with the
        // component's errors. ADD_FAILURE doesn't return, so the caller still has to check the
        // result before using it.
        if (!qobject_cast<QQuickItem*>(root.get()))
            ADD_FAILURE() << component.errorString().toStdString();
        return root;
    }

    // The expected strings are English unless a test calls language.choose(), as the tests that go
    // through several languages do.
    EnglishLanguageScope language;
    QTemporaryDir dir;
    ManualClock clock{1'797'500'300'000};
    // Built over `clock`, so it has to be declared after it.
    ManualScheduler scheduler{clock};
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<VelmoraWorktreeCategoryStore> categories;
    // Declared last and so destroyed first, while the clock, the scheduler and the category store
    // it points to still exist.
    std::unique_ptr<VelmoraTidewardenPageModel> page;
};

} // namespace

// One page and one scene pass through the states in turn, so every step also checks that the step
// before has left nothing behind. `inputs` is kept from step to step, and each step changes only
// what differs.
TEST_F(TidewardenPageViewTest, EmptyScanningAndTypicalPages)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kTidewardenPageScene, {{QStringLiteral("model"), QVariant::fromValue(page.get())}}, QSize(1100, 900)))
        << view.errors().join(u'\n').toStdString();

    // No inventory: the placeholder figure and the empty state, no stages, no history.
    EXPECT_TRUE(pageShows(view.find("TidewardenEmptyState")));
    EXPECT_FALSE(pageShows(view.find("TidewardenStages")));
    EXPECT_FALSE(pageShows(view.find("TidewardenRemovedWorktrees")));
    EXPECT_EQ(view.find("TidewardenHeroFigure")->property("text").toString(), "—");
    EXPECT_EQ(view.find("TidewardenEmptyStateTitle")->property("text").toString(), "Add a repository");
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_empty").isEmpty());

    // A scan under way: progress in the hero, placeholder cards.
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = readyInventory();
    inputs.inventory->state = State::scanning;
    TidewardenScanProgress progress;
    progress.title = QStringLiteral("Scanning repositories");
    progress.detail = QStringLiteral("relay");
    // 5 of 20 is a quarter, which the page shows both as "25%" and as "5 of 20".
    progress.completed = 5;
    progress.total = 20;
    inputs.scanProgress = progress;
    page->setInputs(inputs);
    EXPECT_TRUE(pageShows(view.find("TidewardenScanProgress")));
    EXPECT_EQ(view.find("TidewardenScanProgressFigure")->property("text").toString(), "25%");
    EXPECT_EQ(view.find("TidewardenScanProgressDetail")->property("text").toString(), "5 of 20");
    EXPECT_TRUE(pageShows(view.find("TidewardenStages")));
    EXPECT_FALSE(pageShows(view.find("TidewardenEmptyState")));
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_scanning").isEmpty());

    // A typical inventory with one removed worktree, the history open.
    inputs.inventory = typicalInventory();
    // The same inputs are used again, so the progress has to be taken out by hand or the page
    // would still be told of a scan.
    inputs.scanProgress.reset();
    VelmoraWorktree gone = member("w9", "relay-old", 1'200'000'000, "r1");
    // Removed 7,200 seconds, two hours, before the fixture's clock. The worktree is not in the
    // inventory, only in the history.
    inputs.removedWorktrees = {{gone, clock.nowEpochSeconds() - 7'200}};
    page->setInputs(inputs);
    page->setPageVisible(true);
    page->setRecentlyRemovedExpanded(true);
    EXPECT_TRUE(pageShows(view.find("TidewardenHeroSize")));
    EXPECT_EQ(view.find("TidewardenHeroFigure")->property("text").toString(), "≥ 3.1 GB");
    EXPECT_EQ(view.find("TidewardenDiskUsage")->property("text").toString(), "400.0 GB used of 1.0 TB on startup disk");
    EXPECT_TRUE(pageShows(view.find("TidewardenHeroUpdated")));
    QQuickItem* stages = view.find("TidewardenStages");
    ASSERT_TRUE(pageShows(stages));
    EXPECT_NEAR(stages->width(), 750, 0.5) << "the list layout's stage width";
    // With 750 of the 1100 taken by the stages, 175 is left on either side.
    EXPECT_NEAR(stages->mapToScene({0, 0}).x(), (1100 - 750) / 2.0, 0.5) << "centred";
    QQuickItem* history = view.find("TidewardenRemovedWorktrees");
    ASSERT_TRUE(pageShows(history));
    EXPECT_NEAR(history->width(), 750, 0.5);
    QQuickItem* row = view.find("TidewardenRemovedWorktree.w9");
    ASSERT_TRUE(pageShows(row));
    EXPECT_TRUE(pageShows(view.find("TidewardenClearRemovedHistory")));
    EXPECT_FALSE(pageShows(view.find("ViduzaRepositoryGraph"))) << "no group selected";
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_typical").isEmpty());

    // The group "relay" selected under the Viduza name: its graph, its history entry.
    inputs.selectedRepositoryID = QStringLiteral("r1");
    // w9 was made with repository r1, so choosing that group must keep its history row.
    page->setInputs(inputs);
    QQuickItem* graph = view.find("ViduzaRepositoryGraph");
    ASSERT_TRUE(pageShows(graph));
    EXPECT_NEAR(graph->width(), 750, 0.5);
    EXPECT_TRUE(pageShows(view.find("TidewardenRemovedWorktree.w9")));
    QQuickItem* scroll = view.find("TidewardenPageScroll");
    // Mapping to the scroll view's content item gives the graph's place within the content,
    // whatever the present scroll position. Taking off 200 leaves the graph 200 below the top of
    // the view, so the screenshot shows it with something of what comes before.
    scroll->setProperty("contentY", graph->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 200);
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_selected_group").isEmpty());
    // The group stays selected and only the name changes, so the graph can only have gone because
    // of the name.
    inputs.toolName = VelmoraWorktreeToolName::tidewarden;
    page->setInputs(inputs);
    EXPECT_FALSE(pageShows(view.find("ViduzaRepositoryGraph"))) << "no graph under the Tidewarden name";
    EXPECT_EQ(view.find("TidewardenMastheadSuffix")->property("text").toString(), "Tidewarden");
}

// Every symbol of the inventory status, the folder access rows' included (made by a repeater),
// is drawn in the sidebar's colour for it, not in the symbol's black default.
TEST_F(TidewardenPageViewTest, TheInventoryStatusSymbolsTakeTheSidebarsColours)
{
    // The wanted colours are read from the model, not written out here, so a change of palette
    // doesn't break the test; what it checks is that the drawn symbols follow the model.
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = typicalInventory();
    // Two directories to grant make two folder rows, and with them the two folder symbols counted
    // at the end.
    inputs.inventory->folderAccessRequiredCount = 2;
    inputs.inventory->localAuthorizationDirectoryPaths = {QStringLiteral("/home/ada/code/relay/.git"),
                                                         QStringLiteral("/home/ada/code/widgets/.git")};
    inputs.home = QStringLiteral("/home/ada");
    sidebar.setInputs(inputs);
    // Without a status icon the count of one status symbol at the end could not be met, so the
    // test stops here with the clearer reason.
    ASSERT_TRUE(sidebar.statusHasIcon());
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}}, QSize(300, 700)))
        << view.errors().join(u'\n').toStdString();
    const QHash<QString, QColor> wanted{{QStringLiteral("folder.badge.plus"), sidebar.secondaryColor()},
                                        {sidebar.statusChevron(), sidebar.secondaryColor()},
                                        {sidebar.statusSymbol(), sidebar.statusSymbolColor()}};
    // How often each symbol was met. The colour check runs only for symbols that are found, so
    // without these counts the test would pass on a status that draws none.
    QHash<QString, int> seen;
    // Goes through the item and everything below it. Only an item that has one of the wanted
    // names, has a colour and is shown counts as a symbol; this leaves out hidden ones and items
    // that merely carry the same name without a colour.
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        const QString name = item->property("name").toString();
        if (wanted.contains(name) && item->property("color").isValid() && pageShows(item)) {
            ++seen[name];
            EXPECT_EQ(item->property("color").value<QColor>(), wanted.value(name)) << name.toStdString();
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    // The search starts at the status, not at the root, so a symbol of the same name elsewhere in
    // the sidebar can't upset the counts.
    QQuickItem* status = view.find("TidewardenInventoryStatus");
    ASSERT_NE(status, nullptr);
    visit(status);
    EXPECT_EQ(seen.value(QStringLiteral("folder.badge.plus")), 2) << "one symbol per folder";
    EXPECT_EQ(seen.value(sidebar.statusChevron()), 1);
    EXPECT_EQ(seen.value(sidebar.statusSymbol()), 1);
}

TEST_F(TidewardenPageViewTest, SidebarWithGroupsStatusAndFolders)
{
    // One folder to grant, one group selected, and `hasStorageOverview` left at its default, which
    // is why no way to the storage page is expected below.
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = typicalInventory();
    inputs.inventory->folderAccessRequiredCount = 1;
    inputs.inventory->localAuthorizationDirectoryPaths = {QStringLiteral("/home/ada/code/relay/.git")};
    inputs.selection = QStringLiteral("r1");
    inputs.home = QStringLiteral("/home/ada");
    sidebar.setInputs(inputs);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}}, QSize(300, 700)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* relay = view.find("TidewardenRepository.r1");
    QQuickItem* widgets = view.find("TidewardenRepository.r2");
    ASSERT_TRUE(pageShows(relay));
    ASSERT_TRUE(pageShows(widgets));
    // Group r1 holds about 3.05 GB, while r2 has only a worktree of unknown size. Both places are
    // taken in the scene's coordinates, so the comparison doesn't depend on the rows' parents.
    EXPECT_LT(relay->mapToScene({0, 0}).y(), widgets->mapToScene({0, 0}).y()) << "the larger group first";
    EXPECT_EQ(view.find("TidewardenInventoryStatusTitle")->property("text").toString(), "Needs folder access");
    EXPECT_TRUE(pageShows(view.find("TidewardenAuthorizeFolder")));
    EXPECT_FALSE(pageShows(view.find("TidewardenOpenStorageOverview"))) << "no storage page to open";
    EXPECT_FALSE(view.saveScreenshot("cleanup_sidebar_groups").isEmpty());

    // The click folds the details away. Afterwards they may be hidden or not exist at all;
    // pageShows takes either.
    QQuickItem* status = view.find("TidewardenInventoryStatusDisclosure");
    view.click(status->mapToScene({status->width() / 2, status->height() / 2}));
    EXPECT_FALSE(pageShows(view.find("TidewardenInventoryStatusDetails")));
}

// Two groups share the name "relay" and can be told apart only by owner and path, one has a name
// too long for its row, and one is plain, to measure the others against.
TEST_F(TidewardenPageViewTest, SidebarRowsOfNamesakesAndLongNamesAtAFractionalWidth)
{
    VelmoraWorktreeInventory inventory = readyInventory(
        {member("a1", "relay-fix", 3 * kGB, "work"), member("a2", "relay-docs", 7 * kGB, "work"),
         member("b1", "relay-ui", 52'428'800, "client"),
         member("l1", "long", 1'234'567, "long"), member("s1", "small", 4096, "plain")});
    // The two namesakes come with a local path, the other two without. "tool" has no namesake, so
    // its row has the height of a row without a path caption.
    inventory.repositories = {
        VelmoraRepositorySummary{"work", "relay", "github.com/acme/relay", QStringLiteral("/home/ada/work/relay")},
        VelmoraRepositorySummary{"client", "relay", "github.com/client/relay", QStringLiteral("/home/ada/clients/acme/relay")},
        VelmoraRepositorySummary{"long", "an-unusually-long-repository-name-that-needs-eliding", "github.com/acme/long", std::nullopt},
        VelmoraRepositorySummary{"plain", "tool", "github.com/acme/tool", std::nullopt}};
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = inventory;
    inputs.selection = QStringLiteral("client");
    inputs.home = QStringLiteral("/home/ada");
    sidebar.setInputs(inputs);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}}, QSize(283, 560)))
        << view.errors().join(u'\n').toStdString();
    // A width between whole pixels, as a dragged sidebar divider leaves it.
    view.root()->setWidth(283.4);
    // Draws a frame, so that the rows are laid out at the new width before they are measured.
    view.grab();
    QQuickItem* work = view.find("TidewardenRepository.work");
    QQuickItem* plain = view.find("TidewardenRepository.plain");
    ASSERT_TRUE(pageShows(work));
    ASSERT_TRUE(pageShows(plain));
    EXPECT_GT(work->height(), plain->height()) << "a namesake's row holds its path caption";
    // The texts found outside their place, one entry for each; they are joined into the failure
    // message, so a failed run names the culprits.
    const QStringList outside = velmora::testing::textsOutside(view.root());
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    EXPECT_FALSE(view.saveScreenshot("cleanup_sidebar_namesakes").isEmpty());
}

// Scrolls a list many viewports long to several places and checks at each that the rows present
// are exactly an unbroken run across the viewport, with nothing made beyond it.
TEST_F(TidewardenPageViewTest, TheSidebarMakesOnlyTheGroupRowsInItsViewport)
{
    constexpr int kCount = 300;
    QList<VelmoraWorktree> worktrees;
    for (int i = 0; i < kCount; ++i) {
        // Sizes rise by one byte from worktree to worktree, so no two are equal and an order by
        // size has no ties.
        VelmoraWorktree made = worktree(QStringLiteral("wt%1").arg(i), QStringLiteral("feature-%1").arg(i), kGB + i);
        // Each worktree names a repository of its own, so the worktrees don't fall together into a
        // few groups.
        made.repository = QStringLiteral("acme/tool-%1").arg(i);
        worktrees << made;
    }
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = readyInventory(worktrees);
    inputs.home = QStringLiteral("/home/ada");
    sidebar.setInputs(inputs);
    // The model decides the order of the groups, so the first and the last row are asked from it
    // and not taken from the loop above.
    const QString first = QStringLiteral("TidewardenRepository.") + sidebar.repositories().first().id;
    const QString last = QStringLiteral("TidewardenRepository.") + sidebar.repositories().last().id;
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}}, QSize(300, 700)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* list = view.find("TidewardenRepositoryList");
    ASSERT_NE(list, nullptr);
    // A list view's rows are children of its content item, not of the list itself.
    auto* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    // The list has to be laid out once before its height and content height can be read.
    view.grab();
    const double height = list->height();
    // The furthest scroll position: content height less one viewport, where the last row ends at
    // the viewport's bottom edge.
    const double end = list->property("contentHeight").toDouble() - height;
    // Makes sure the list is long enough for the test to mean something: the middle position is
    // then more than five viewports from either end.
    ASSERT_GT(end, 10 * height);
    // The top, a stretch deep in the list, one pixel on, the end, and the top again.
    for (const double top : {0.0, end / 2, end / 2 + 1, end, 0.0}) {
        SCOPED_TRACE(top);
        list->setProperty("contentY", top);
        // Lets the list drop and make rows for the new position before they are looked at.
        view.grab();
        // Rows let go with deleteLater stay children until their delete event is handled. No event
        // loop runs between the steps here, so those events are sent by hand; otherwise old rows
        // would be counted as still made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QQuickItem*> rows;
        // The content item can have other children besides rows, so rows are picked out by the
        // prefix of their name.
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QStringLiteral("TidewardenRepository.")))
                rows << child;
        }
        // The checks on the first and the last row need at least one.
        ASSERT_FALSE(rows.isEmpty());
        // Child items don't come in the order they stand in on the screen, and the checks below
        // compare neighbours.
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Together with the next check: the row has to overlap the viewport. One that only
            // touches an edge, starting exactly at `top + height` for instance, counts as outside.
            EXPECT_LT(rows.at(i)->y(), top + height) << rows.at(i)->objectName().toStdString() << " lies below the viewport";
            EXPECT_GT(rows.at(i)->y() + rows.at(i)->height(), top) << rows.at(i)->objectName().toStdString() << " lies above it";
            // Each row starts 2 below the end of the one before. A missing row would leave a
            // larger step, and a row made twice would lie on its twin. The first row has no
            // neighbour above.
            if (i > 0)
                EXPECT_EQ(rows.at(i)->y(), rows.at(i - 1)->y() + rows.at(i - 1)->height() + 2) << "rows in a run";
            // A row is its backing with its name, count and size, caption and size bar (track and fill).
            EXPECT_EQ(rows.at(i)->childItems().size(), 5) << rows.at(i)->objectName().toStdString();
        }
        // The run covers the viewport unless it reaches an end of the list.
        EXPECT_TRUE(rows.first()->y() <= top || rows.first()->objectName() == first);
        // The same at the bottom: the last row made reaches the viewport's lower edge, unless it
        // is the last of the list.
        EXPECT_TRUE(rows.last()->y() + rows.last()->height() >= top + height || rows.last()->objectName() == last);
    }
}

TEST_F(TidewardenPageViewTest, InTheWindowsSidebarColumnEveryHeaderButtonFitsAndTakesAClickOnItsCentre)
{
    // The main window's sidebar column is 260 wide; with no inventory the status says that access
    // is required, and the storage overview's chevron is shown too.
    for (const char* code : {"en", "vi", "th"}) {
        SCOPED_TRACE(code);
        // The language is chosen before the model and the view are made, so their texts come out
        // in it from the start.
        ASSERT_TRUE(language.choose(QString::fromLatin1(code)));
        VelmoraTidewardenRepositorySidebarModel sidebar;
        VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
        inputs.home = QStringLiteral("/home/ada");
        inputs.hasStorageOverview = true;
        sidebar.setInputs(inputs);
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}},
                                    QSize(260, 700)))
            << view.errors().join(u'\n').toStdString();
        QQuickItem* column = view.root();
        // One counter for each signal. As every button is clicked once, a click that lands on the
        // wrong button leaves its own count at 0 and pushes another one up.
        int hides = 0, overviews = 0, storage = 0, adds = 0, scans = 0;
        QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::hideSidebarRequested, [&] { ++hides; });
        QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::overviewRequested, [&] { ++overviews; });
        QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::storageOverviewRequested, [&] { ++storage; });
        QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::addRepositoryRequested, [&] { ++adds; });
        QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::scanRequested, [&] { ++scans; });
        const std::pair<const char*, int*> buttons[] = {
            {"TidewardenHideSidebar", &hides},        {"TidewardenBackToOverview", &overviews},
            {"TidewardenOpenStorageOverview", &storage}, {"TidewardenAddRepository", &adds},
            {"TidewardenScanLocalRepositories", &scans},
        };
        // The column's own bounds, 260 by 700. A button that ran from 240 to 268 would fail, even
        // if its centre could still be clicked.
        const QRectF inside(0, 0, column->width(), column->height());
        for (const auto& [name, count] : buttons) {
            QQuickItem* button = view.find(QString::fromLatin1(name));
            // Stops before the pointer is used, as a missing button is null.
            ASSERT_TRUE(pageShows(button)) << name;
            const QRectF frame = button->mapRectToItem(column, QRectF(0, 0, button->width(), button->height()));
            EXPECT_TRUE(inside.contains(frame)) << name << " lies at " << frame.x() << ".." << frame.right();
            // The click is given as a point in the scene, not as a call on the button, so an item
            // covering the button's centre would show up as a missing count.
            view.click(button->mapToScene({button->width() / 2, button->height() / 2}));
            EXPECT_EQ(*count, 1) << "a click on the centre of " << name;
        }
        // The wanted title is looked up by its English text, so this follows the chosen language
        // without a table of translations here.
        EXPECT_EQ(view.find("TidewardenInventoryStatusTitle")->property("text").toString(),
                  localizedText(u"Repository access required"));
        const QStringList outside = velmora::testing::textsOutside(column);
        EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
        // The language code in the name keeps the three screenshots from replacing one another.
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_sidebar_column_") + QString::fromLatin1(code)).isEmpty());
    }
}

TEST_F(TidewardenPageViewTest, TheRowLayoutSetsTheStagesInTheBladeDeckAndOpensAStageBesideItsCard)
{
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = typicalInventory();
    inputs.bucketLayout = VelmoraTidewardenBucketLayout::row;
    // The row layout is set before the scene is loaded, so the page is made with the deck and not
    // switched to it.
    page->setInputs(inputs);
    // Hides the fixture's member of the same name: `clock.advance` in this test moves the
    // animations and leaves the page's own time where it is.
    ManualAnimationClock clock;
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kTidewardenPageScene, {{QStringLiteral("model"), QVariant::fromValue(page.get())}}, QSize(1100, 900)))
        << view.errors().join(u'\n').toStdString();
    // `press` clicks an item at its centre; `frame` gives its rectangle in the scene, so that
    // items with different parents can be compared.
    const auto press = [&](QQuickItem* item) { view.click(item->mapToScene({item->width() / 2, item->height() / 2})); };
    const auto frame = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };

    // Four upright tiles side by side, the deck centred at the row layout's stage width.
    EXPECT_EQ(view.find("TidewardenStageList"), nullptr);
    QQuickItem* deck = view.find("TidewardenStageDeck");
    ASSERT_TRUE(pageShows(deck));
    // Four tiles of 316 / 1.618033988749895, about 195.30 each, make 781.19; three gaps of 12
    // bring it to 817.19.
    EXPECT_NEAR(deck->width(), 817.1949617798671, 0.01);
    EXPECT_NEAR(frame(deck).center().x(), 550, 0.5);
    const QStringList stages{"decide", "preserve", "integrate", "retire"};
    // Starts at the deck's left edge, so the first tile is held to the deck and each later one to
    // the right edge of the tile before it. The 0.01 allows for rounding.
    double previousRight = frame(deck).left();
    for (const QString& stage : stages) {
        QQuickItem* header = view.find("TidewardenStage." + stage);
        ASSERT_TRUE(pageShows(header)) << stage.toStdString();
        const QRectF tile = frame(header);
        EXPECT_NEAR(tile.width(), 316 / 1.618033988749895, 0.01) << stage.toStdString();
        EXPECT_NEAR(tile.height(), 316, 0.01) << stage.toStdString();
        EXPECT_NEAR(tile.top(), frame(deck).top(), 0.01);
        EXPECT_GE(tile.left(), previousRight - 0.01) << "in stage order";
        previousRight = tile.right();
    }
    EXPECT_FALSE(pageShows(view.find("TidewardenWorktree.w1"))) << "no stage open, no worktrees";
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_row_deck").isEmpty());

    // A click anywhere on a tile opens its stage: its card at the deck's leading edge, the
    // worktrees beside it, the other tiles outside the deck's clipped bounds.
    const VelmoraWorktree fix = inputs.inventory->worktrees.at(0);
    // The stage is asked from the worktree, so the test opens whichever stage w1 is sorted into.
    // Its raw value is the ending of the tile's object name.
    const QString open = rawValue(fix.reviewReason().stage);
    QQuickItem* tile = view.find("TidewardenStage." + open);
    // Measured before the click and from the deck's edge, not the scene's: the deck changes width
    // when a stage opens, and being centred it moves as well.
    const double closedLeft = frame(tile).left() - frame(deck).left();
    // Near the lower edge, 20 above it, to show that the whole tile takes the click and not just
    // its middle.
    view.click(tile->mapToScene({tile->width() / 2, tile->height() - 20}));
    ASSERT_EQ(page->expandedStage(), fix.reviewReason().stage);
    // The open card springs to the leading edge: 40 ms in it is where the spring puts it, then it
    // comes to rest there.
    EXPECT_TRUE(page->animatesStageMotion());
    clock.advance(0);
    clock.advance(40);
    // The spring takes seconds where the clock takes milliseconds: 0.04 is the 40 just advanced.
    const double springAt40 = VelmoraTidewardenPageModel::stageMotion().value(0.04);
    // These two bounds make sure the spring is well under way but not yet at rest. Otherwise a
    // card that jumped, or one that never moved, could pass the next check.
    EXPECT_GT(springAt40, 0.2);
    EXPECT_LT(springAt40, 0.9);
    // What is left of the way is 1 less the spring's value. A second tile starts at 195.30 + 12 =
    // 207.30, so with the spring at 0.5 it would stand at 103.65.
    EXPECT_NEAR(frame(tile).left() - frame(view.find("TidewardenStageDeck")).left(), closedLeft * (1 - springAt40), 1.5);
    clock.advance(page->stageMotionDuration());
    view.grab(); // lays the deck out anew
    QQuickItem* panel = view.find("TidewardenStageWorktrees." + open);
    ASSERT_TRUE(pageShows(panel));
    // Looked up again instead of relying on the earlier pointer, so the checks are on the deck as
    // it is after the stage has opened.
    deck = view.find("TidewardenStageDeck");
    const double w = 316 / 1.618033988749895;
    // About 195.30 for the card, 12 for the gap and 511.30 for the panel, 718.60 in all: narrower
    // than the closed deck's 817.19.
    EXPECT_NEAR(deck->width(), w + 12 + 316 * 1.618033988749895, 0.01);
    // The card itself: its chrome draws the header a fraction of a device pixel off, on whole pixels.
    EXPECT_NEAR(frame(view.find("TidewardenStageCard." + open)).left(), frame(deck).left(), 0.01);
    EXPECT_NEAR(frame(view.find("TidewardenStage." + open)).left(), frame(deck).left(), 0.5);
    EXPECT_NEAR(frame(panel).left(), frame(deck).left() + w + 12, 0.01);
    EXPECT_NEAR(frame(panel).width(), 316 * 1.618033988749895, 0.01);
    // The other tiles still exist outside the deck. Clipping is what keeps them from being drawn
    // there, and the loop below checks that none reaches into the part that is drawn.
    EXPECT_TRUE(deck->clip());
    for (const QString& stage : stages) {
        if (stage != open)
            EXPECT_FALSE(frame(deck).intersects(frame(view.find("TidewardenStage." + stage)))) << stage.toStdString();
    }
    QQuickItem* row = view.find("TidewardenWorktree.w1");
    ASSERT_TRUE(pageShows(row));
    EXPECT_TRUE(frame(panel).contains(frame(row)));
    EXPECT_GE(deck->height(), frame(panel).height() - 0.01) << "the deck grows with the panel";
    press(row);
    EXPECT_EQ(page->selectedWorktreeID(), QStringLiteral("w1"));
    EXPECT_TRUE(pageShows(view.find("TidewardenWorktreeEvidence"))) << "the selected worktree shows its evidence";
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_row_deck_open").isEmpty());

    // The open tile again closes the stage and clears the selection.
    press(view.find("TidewardenStage." + open));
    // Runs the closing motion to its end before asking whether the panel has gone.
    clock.advance(page->stageMotionDuration());
    EXPECT_FALSE(page->expandedStage());
    EXPECT_FALSE(page->selectedWorktreeID());
    EXPECT_FALSE(pageShows(view.find("TidewardenStageWorktrees." + open)));

    // The list layout stacks the cards at 750 again.
    inputs.bucketLayout = VelmoraTidewardenBucketLayout::list;
    page->setInputs(inputs);
    // The deck must be gone altogether, not just hidden, when the list takes its place.
    EXPECT_EQ(view.find("TidewardenStageDeck"), nullptr);
    EXPECT_TRUE(pageShows(view.find("TidewardenStageList")));
    EXPECT_NEAR(view.find("TidewardenStages")->width(), 750, 0.5);

    // An open card holds each of its rows once: no hidden twin for a search by name to find first.
    page->toggleStage(static_cast<int>(fix.reviewReason().stage));
    // Counts the items with the row's name in the whole tree. It doesn't ask whether they are
    // visible, so a hidden duplicate counts too.
    const std::function<int(QQuickItem*)> count = [&](QQuickItem* item) {
        int found = item->objectName() == u"TidewardenWorktree.w1";
        for (QQuickItem* child : item->childItems())
            found += count(child);
        return found;
    };
    EXPECT_EQ(count(view.root()), 1);
    EXPECT_TRUE(pageShows(view.find("TidewardenWorktree.w1")));
}

TEST_F(TidewardenPageViewTest, TheSidebarSaysNoInventoryYetAndCountsTheScanInTheChosenLanguage)
{
    // Before any scan the status names the tool in the chosen language's sentence; while the
    // first scan runs, its count lines are in that language too.
    struct Case {
        const char* code;
        const char* noInventory;
        const char* directories;
    };
    // The sentences are written out here instead of being looked up, so the test holds the
    // translations themselves, the place of the number and of the tool's name included.
    const Case cases[] = {
        {"en", "Viduza has not produced an inventory yet.", "3 directories scanned"},
        {"zh-Hans", "Viduza 尚未生成工作树清单。", "已扫描 3 个目录"},
        {"ja", "Viduza はまだインベントリを作成していません。", "3 個のディレクトリをスキャン済み"},
        {"ko", "Viduza이(가) 아직 인벤토리를 만들지 않았습니다.", "디렉터리 3개 스캔됨"},
        {"th", "Viduza ยังไม่ได้สร้างรายการเวิร์กทรี", "สแกนแล้ว 3 ไดเรกทอรี"},
        {"vi", "Viduza chưa tạo bản kiểm kê nào.", "Đã quét 3 thư mục"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(language.choose(QString::fromLatin1(c.code)));
        VelmoraTidewardenRepositorySidebarModel sidebar;
        VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
        inputs.home = QStringLiteral("/home/ada");
        // The tool's name is part of the expected sentences, so it is set here and not left to the
        // default.
        inputs.toolName = VelmoraWorktreeToolName::viduza;
        sidebar.setInputs(inputs);
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kRepositorySidebarScene, {{QStringLiteral("model"), QVariant::fromValue(&sidebar)}},
                                    QSize(260, 700)))
            << view.errors().join(u'\n').toStdString();
        QQuickItem* message = view.find("TidewardenInventoryStatusMessage");
        ASSERT_TRUE(pageShows(message));
        // The table's texts are UTF-8; reading them as Latin-1, which is enough for the language
        // codes, would garble all but the English ones.
        EXPECT_EQ(message->property("text").toString(), QString::fromUtf8(c.noInventory));
        // Compared as a string_view, since == between two char pointers would compare addresses
        // and not text.
        if (std::string_view(c.code) == "th")
            EXPECT_FALSE(view.saveScreenshot(QStringLiteral("cleanup_sidebar_no_inventory_th")).isEmpty());

        TidewardenScanProgress progress;
        // The number in the first count line: 3 gives "3 directories scanned". There is still no
        // inventory, so this is the first scan.
        progress.inventoryRoots = 3;
        inputs.scanProgress = progress;
        sidebar.setInputs(inputs);
        // Draws a frame so that the count lines exist and are laid out before they are collected.
        view.grab();
        QStringList lines;
        for (QQuickItem* text : velmora::testing::visibleTexts(view.root()))
            if (text->objectName() == u"TidewardenInventoryCountLine")
                lines << text->property("text").toString();
        // Three count lines are shown, and only the first is compared. The size check also keeps
        // first() off an empty list.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.directories));
    }
}

// An open stage of 300 worktrees, in each layout, makes only the rows about its viewport, from the
// moment the page is made: the lists are made while the page's viewport is still zero high, and a
// list view fills even that with every row whose height it does not know yet. The rows are counted
// as the page is made, before any layout pass could drop the rows a list made too many.
TEST_F(TidewardenPageViewTest, AnOpenStageMakesOnlyTheRowsAboutItsViewportFromTheStart)
{
    // Sizes fall from 300 times kGB at m0 to kGB at m299, and m0 is the row expected at the top
    // once the page is drawn.
    QList<VelmoraWorktree> many;
    for (int i = 0; i < 300; ++i)
        many << member(QStringLiteral("m%1").arg(i), QStringLiteral("feature-%1").arg(i), (300 - i) * kGB, "r1");
    // Anchored at both ends, so an item inside a row whose name only begins like the row's is not
    // counted as another row.
    const QRegularExpression rowName(QStringLiteral("^TidewardenWorktree\\.m\\d+$"));
    // Searches the whole tree below `from`, hidden items included, since a row made needlessly
    // costs as much when it isn't seen. The order of the walk has no bearing on the count.
    const auto rowsMade = [&](QQuickItem* from) {
        QList<QQuickItem*> pending{from};
        QStringList names;
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeLast();
            if (rowName.match(item->objectName()).hasMatch())
                names << item->objectName();
            pending << item->childItems();
        }
        return names;
    };
    for (const VelmoraTidewardenBucketLayout layout : {VelmoraTidewardenBucketLayout::list, VelmoraTidewardenBucketLayout::row}) {
        SCOPED_TRACE(layout == VelmoraTidewardenBucketLayout::list ? "list layout" : "row layout");
        ASSERT_NO_FATAL_FAILURE(openTheDecideStage(many, layout));

        // The root is declared after the engine and the window, so it is destroyed before both.
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1100, 900);
        // No window yet, so no layout pass has run when the rows are counted below.
        std::unique_ptr<QObject> root = makeScene(engine, kTidewardenPageScene);
        auto* item = qobject_cast<QQuickItem*>(root.get());
        ASSERT_NE(item, nullptr);
        // 900 points of 54-point rows, and the list view's cache above and below.
        EXPECT_LE(rowsMade(item).size(), 40) << "as the page is made";
        // This sets only the visual parent; `root` still owns the item.
        item->setParentItem(window.contentItem());
        window.grabWindow();
        const QStringList shown = rowsMade(item);
        // 900 / 54 is a little under 17, so about 18 rows can be in view at once. The limit of 40
        // leaves the rest to the cache and is still far from the 300 there are.
        EXPECT_LE(shown.size(), 40) << "after the first frame";
        EXPECT_TRUE(shown.contains(QStringLiteral("TidewardenWorktree.m0"))) << "the first row, at the viewport's top";
        // Closes the stage, so that the next layout begins with none open and its helper call
        // opens it anew.
        page->toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
    }
}

// Every row the lists make for the page's first frame is one the frame shows: none is made for a
// stretch a list stood at while the page's columns were still placing the cards, and then dropped.
// The page is made outside the window and put into it, and made by a loader inside a shown window.
TEST_F(TidewardenPageViewTest, TheFirstFrameMakesOnlyTheRowsItShows)
{
    QList<VelmoraWorktree> many;
    for (int i = 0; i < 300; ++i)
        many << member(QStringLiteral("m%1").arg(i), QStringLiteral("feature-%1").arg(i), (300 - i) * kGB, "r1");
    // The loader stays idle until `loads` is set, which lets the test make the page inside a
    // window that has already drawn a frame.
    const QByteArray loadedScene = R"(
import QtQuick
import Velmora.Cleanup
Item {
    required property VelmoraTidewardenPageModel model
    property alias loads: loader.active
    Loader {
        id: loader
        objectName: "pageLoader"
        active: false
        anchors.fill: parent
        sourceComponent: TidewardenPage { page: model }
    }
}
)";
    // The list views under `from` and the rows each holds now.
    const auto lists = [](QQuickItem* from) {
        // Gathers the lists' content items, as the rows are children of those. The list view's
        // class isn't public in C++, so it is recognised by its class name.
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{from};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeLast();
            if (item->inherits("QQuickListView"))
                found << qvariant_cast<QQuickItem*>(item->property("contentItem"));
            pending << item->childItems();
        }
        return found;
    };
    // Both layouts, each made outside and inside the window: four runs, as the order of making,
    // placing and drawing differs between them.
    for (const VelmoraTidewardenBucketLayout layout : {VelmoraTidewardenBucketLayout::list, VelmoraTidewardenBucketLayout::row}) {
        for (const bool madeInWindow : {false, true}) {
            SCOPED_TRACE(std::string(layout == VelmoraTidewardenBucketLayout::list ? "list layout" : "row layout") +
                         (madeInWindow ? ", made in the window" : ", made outside the window"));
            ASSERT_NO_FATAL_FAILURE(openTheDecideStage(many, layout));

            QQmlEngine engine;
            QQuickWindow window;
            window.resize(1100, 900);
            std::unique_ptr<QObject> root = makeScene(engine, madeInWindow ? loadedScene : kTidewardenPageScene);
            auto* item = qobject_cast<QQuickItem*>(root.get());
            ASSERT_NE(item, nullptr);
            // The window draws the empty scene first. Setting `loads` then makes the page at once,
            // as a loader isn't asynchronous unless told to be, so the lists can be found right
            // after.
            if (madeInWindow) {
                item->setParentItem(window.contentItem());
                window.grabWindow();
                item->setProperty("loads", true);
            }
            // Every row that lies in a list from now on, whether or not it stays.
            QSet<QQuickItem*> made;
            const QList<QQuickItem*> contents = lists(item);
            // With no list found, nothing would be watched and the comparison would pass without
            // testing anything.
            ASSERT_FALSE(contents.isEmpty());
            QList<QMetaObject::Connection> watches;
            for (QQuickItem* content : contents) {
                // Rows made along with the page are already there, and the signal tells only of
                // later changes.
                for (QQuickItem* row : content->childItems())
                    made << row;
                // Adds all present children at every change; the set ignores those it has, and a
                // row dropped later stays in it. The pointers are only compared, never followed,
                // because such a row may be gone by then.
                watches << QObject::connect(content, &QQuickItem::childrenChanged, content, [&made, content] {
                    for (QQuickItem* row : content->childItems())
                        made << row;
                });
            }
            // The page made outside enters the window only now, with the watches in place, so rows
            // made by its entry are caught too.
            if (!madeInWindow)
                item->setParentItem(window.contentItem());
            window.grabWindow();
            // The watches write to `made`, which is destroyed before the root. Left connected,
            // they would still run while the items are torn down.
            for (const QMetaObject::Connection& watch : std::as_const(watches))
                QObject::disconnect(watch);
            QSet<QQuickItem*> shown;
            for (QQuickItem* content : lists(item)) {
                for (QQuickItem* row : content->childItems())
                    shown << row;
            }
            EXPECT_FALSE(shown.isEmpty());
            // Equal sizes mean that every row made is also shown. If 25 rows were made and 5 of
            // them dropped, the intersection would hold 20 and the check would fail.
            EXPECT_EQ(made.size(), (made & shown).size()) << made.size() << " rows made, " << shown.size() << " shown";
            // Closes the stage for the next run, which opens it again through the helper.
            page->toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
        }
    }
}
