// The review workstreams of the clean-up page over a real note store (its JSON file in a temporary
// folder): which worktrees are listed, in which group and order, the one open group, the page's
// review sheet a row opens and the assistant set-up menu, offscreen with screenshots.

#include "VelmoraRelay/cleanup_views/velmora_review_sheet_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/viduza_review_workstreams_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;
using Disposition = ViduzaInventoryDisposition;
using Priority = ViduzaInventoryPriority;
using Workstream = ViduzaInventoryWorkstream;

namespace {

// The page model is passed in as `model` and bound to the page's own `page` property, so the test
// can set it as an initial property of the root item.
const QByteArray kReviewPageScene = R"(
import QtQuick
import Velmora.Cleanup
TidewardenPage {
    required property VelmoraTidewardenPageModel model
    page: model
}
)";

// True when the item and all its parents are visible. Null gives false, which lets the tests say
// "not shown" alike for an item that is hidden and for one that was not created.
bool reviewShows(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

// Searches the visual tree depth first and returns the first match, the start item included, or
// null. It follows childItems() rather than QObject children, because a popup's content hangs
// under the window's popup layer while its QObject parent can be elsewhere.
QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    if (!in || in->objectName() == name)
        return in;
    for (QQuickItem* child : in->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// A worktree of repository "r1" on the branch "agent/" plus its folder name. All worktrees here
// share the repository and size, so what tells them apart is the id, the folder and the note.
VelmoraWorktree scoped(const QString& id, const QString& folder)
{
    VelmoraWorktree made = worktree(id, folder, kGB, QStringLiteral("agent/") + folder);
    made.repositoryID = QStringLiteral("r1");
    return made;
}

// What a test says about a worktree; the fields left out keep these defaults. No workstream at all
// is a different case from Workstream::unassigned: note() takes the former to mean a note that
// lacks the field.
struct Note {
    Disposition disposition = Disposition::keep;
    std::optional<Workstream> workstream;
    Priority priority = Priority::unspecified;
    QString nextAction;
};

// Gives each test a store of its own in a fresh temporary folder, a clock that the test controls
// and English texts. Notes go in through note(), and the models under test read them from `store`.
class ReviewWorkstreamsTest : public ::testing::Test {
protected:
    // Saves the note through the store, as the editor does, and publishes the file's notes.
    void note(const VelmoraWorktree& worktree, const Note& note)
    {
        ViduzaInventoryAnnotationDraft draft;
        draft.disposition = note.disposition;
        draft.priority = note.priority;
        draft.nextAction = note.nextAction;
        // The draft has to carry some workstream, so a missing one is saved as unassigned and
        // taken out again below.
        draft.workstream = note.workstream.value_or(Workstream::unassigned);
        draft.source = QStringLiteral("human");
        // Remembered across calls, because every save brings back the whole collection as it was
        // saved. Once w6 is noted without a workstream, the saves for w7, w8 and w9 would each
        // bring its unassigned value back if it were not reset again.
        if (!note.workstream)
            withoutWorkstream << worktree.id;
        // A save names the revision it builds on: 0 for a first note, otherwise the one in the
        // store. That is what lets a test note the same worktree a second time, as the next test
        // does with relay-tools.
        const std::int64_t revision = store.annotation(worktree) ? store.annotation(worktree)->revision : 0;
        auto saved = store.saveAnnotation(worktree, revision, draft, clock.nowEpochSeconds());
        // Ends note() only; the test that called it goes on and is reported as failed.
        ASSERT_TRUE(saved) << saved.error().errorDescription().toStdString();
        ViduzaInventoryAnnotationStore::Collection notes = saved->second;
        // Notes written before workstreams existed have none (the editor always writes one).
        for (const QString& id : withoutWorkstream)
            notes[id].workstream.reset();
        store.setAnnotations(notes);
    }

    // The folder names of a group in its own order, so that one comparison checks both members and
    // sorting.
    static QStringList folders(const viduza_review_workstreams::Group& group)
    {
        QStringList names;
        for (const viduza_review_workstreams::Member& member : group.members)
            names << member.worktree.folderName();
        return names;
    }

    // Members are made in this order and destroyed in reverse. The language is therefore set
    // before anything else is built, and the folder exists before the store is given its path and
    // is removed after the store is gone.
    EnglishLanguageScope language;
    QTemporaryDir dir;
    ManualClock clock{1'797'500'300'000};
    ViduzaInventoryAnnotationStore store{dir.path()};
    QStringList withoutWorkstream;
};

} // namespace

// Starts from ten worktrees and checks filtering, grouping and sorting in one go. The ids play no
// part in the expected order, which follows from the notes and the folder names.
TEST_F(ReviewWorkstreamsTest, OnlyKeptWorktreesWithAMatchingNoteAreListedByWorkstreamAndPriority)
{
    const QList<VelmoraWorktree> scope{
        scoped("w1", "wt10"),      scoped("w2", "wt9"),      scoped("w3", "beta"),   scoped("w4", "alpha"),
        scoped("w5", "enabling"),  scoped("w6", "unsorted"), scoped("w7", "review"), scoped("w8", "retire"),
        scoped("w9", "moved"),     scoped("w10", "untouched")};
    note(scope[0], {Disposition::keep, Workstream::app, Priority::a});
    note(scope[1], {Disposition::keep, Workstream::app, Priority::a});
    note(scope[2], {Disposition::keep, Workstream::app, Priority::b});
    note(scope[3], {Disposition::keep, Workstream::app, Priority::unspecified});
    note(scope[4], {Disposition::keep, Workstream::enabling, Priority::c});
    note(scope[5], {Disposition::keep, std::nullopt, Priority::d});
    note(scope[6], {Disposition::review, Workstream::app, Priority::a});
    note(scope[7], {Disposition::retireCandidate, Workstream::app, Priority::a});
    note(scope[8], {Disposition::keep, Workstream::app, Priority::a});
    // The last worktree has no note; the moved one was noted at its old place.
    QList<VelmoraWorktree> now = scope;
    // Only this copy is changed, so the store still holds the note made for the old location. The
    // id is the same as before, which shows that an equal id is not enough for a note to match.
    now[8].location = QStringLiteral("elsewhere/moved");

    const QList<viduza_review_workstreams::Member> kept = viduza_review_workstreams::keptWorktrees(now, store);
    // Ten less four: the one under review, the retire candidate, the moved one and the one without
    // a note.
    ASSERT_EQ(kept.size(), 6);
    const QList<viduza_review_workstreams::Group> groups = viduza_review_workstreams::groups(kept);
    ASSERT_EQ(groups.size(), 3) << "no adjacent group without members";
    EXPECT_EQ(groups[0].workstream, Workstream::unassigned);
    EXPECT_EQ(folders(groups[0]), QStringList{"unsorted"}) << "a note without a workstream counts as unassigned";
    EXPECT_EQ(groups[1].workstream, Workstream::app);
    // wt10 and wt9 both have priority A, so their names decide. Compared character by character
    // wt10 would come first, as '1' is below '9'; compared by number, 9 comes before 10. alpha has
    // no priority and so stands behind beta, although its name sorts earlier.
    EXPECT_EQ(folders(groups[1]), (QStringList{"wt9", "wt10", "beta", "alpha"}))
        << "priority first (the unspecified last), then folder names with digit runs by value";
    EXPECT_EQ(groups[2].workstream, Workstream::enabling);

    // Badges and sort positions as a table.
    const struct {
        Priority priority;
        const char* badge;
        int position;
    } table[] = {{Priority::a, "A", 0}, {Priority::b, "B", 1}, {Priority::c, "C", 2}, {Priority::d, "D", 3},
                 {Priority::unspecified, "\u2014", 4}};
    for (const auto& row : table) {
        EXPECT_EQ(viduza_review_workstreams::priorityBadge(row.priority), QString::fromUtf8(row.badge));
        EXPECT_EQ(viduza_review_workstreams::prioritySortPosition(row.priority), row.position);
    }

    // Notes that keep nothing: no panel at all.
    ViduzaReviewWorkstreamsModel model;
    // One worktree under review, one retire candidate and one without a note: each is left out for
    // a reason of its own.
    model.setInputs({scope[6], scope[7], scope[9]}, &store);
    EXPECT_FALSE(model.showsPanel());
}

// Drives the model alone, without a page. The steps build on each other: the open group carries
// over from one call to the next, and the last part changes the store under a model that already
// has its inputs.
TEST_F(ReviewWorkstreamsTest, OneGroupIsOpenAtATimeAndTheListFollowsTheStore)
{
    const VelmoraWorktree app = scoped("w1", "relay-app");
    const VelmoraWorktree tools = scoped("w2", "relay-tools");
    note(app, {Disposition::keep, Workstream::app, Priority::a, QStringLiteral("Land the widget API")});
    note(tools, {Disposition::keep, Workstream::enabling, Priority::b});
    ViduzaReviewWorkstreamsModel model;
    model.setInputs({app, tools}, &store);
    ASSERT_TRUE(model.showsPanel());
    EXPECT_EQ(model.countText(), "2");

    model.setWorkstreamExpanded("enabling", true);
    EXPECT_EQ(model.expandedWorkstream(), Workstream::enabling);
    model.setWorkstreamExpanded("app", true);
    EXPECT_EQ(model.expandedWorkstream(), Workstream::app) << "opening App development closes Enabling work";
    // App development is the open group at this point, not Enabling work, and it is closed all the
    // same.
    model.setWorkstreamExpanded("enabling", false);
    EXPECT_FALSE(model.expandedWorkstream()) << "closing any group leaves none open";
    // No group is open before this call, so a name that matches no workstream is shown to open
    // nothing.
    model.setWorkstreamExpanded("nonsense", true);
    EXPECT_FALSE(model.expandedWorkstream());

    // Rows are there for both groups although neither is open: the open group is a state beside
    // the list, not a filter on it. App development comes first, so index 0 holds w1 and index 1
    // holds w2.
    const QVariantList groups = model.groupRows();
    ASSERT_EQ(groups.size(), 2);
    const QVariantList rows = groups[0].toMap()["rows"].toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()["objectName"].toString(), "ViduzaReviewWorktree.w1");
    EXPECT_EQ(rows[0].toMap()["nextAction"].toString(), "Land the widget API");
    EXPECT_TRUE(rows[0].toMap()["showsNextAction"].toBool());
    EXPECT_FALSE(groups[1].toMap()["rows"].toList()[0].toMap()["showsNextAction"].toBool())
        << "an empty next action shows only the folder name";

    // Only a listed worktree asks for its sheet.
    QStringList requested;
    // Collects the ids in the order they are emitted. After one unknown and one listed id the list
    // must be exactly w2, which rules out a signal for w9 as well as a doubled one for w2.
    QObject::connect(&model, &ViduzaReviewWorkstreamsModel::reviewRequested, [&](const QString& id) { requested << id; });
    model.openWorktree("w9");
    model.openWorktree("w2");
    EXPECT_EQ(requested, QStringList{"w2"});

    // The user changes a note elsewhere: the list follows the store, and the group that lost its
    // last member disappears.
    note(tools, {Disposition::review, Workstream::enabling, Priority::b});
    // setInputs() is not called again after the note changed, so the model has to read the store
    // afresh or be told by it. The other group stays with its one member.
    ASSERT_EQ(model.currentGroups().size(), 1);
    EXPECT_EQ(model.countText(), "1");
}

// Runs the whole page in one window, step by step, with each step relying on what the last one
// left open or closed. A new step has to leave the page as the following one expects it.
TEST_F(ReviewWorkstreamsTest, ThePageListsTheKeptWorktreesUnderViduzaAndARowOpensItsReviewSheet)
{
    QTemporaryDir defaultsDir;
    auto defaults = std::make_shared<DefaultsStore>(defaultsDir.filePath(QStringLiteral("defaults.json")));
    VelmoraWorktreeCategoryStore categories(defaults);
    ManualScheduler scheduler{clock};
    // Takes plain addresses of the clock, scheduler, categories and store. They are declared
    // before the page, or belong to the fixture, so they outlive it.
    VelmoraTidewardenPageModel::Environment environment;
    environment.clock = &clock;
    environment.scheduler = &scheduler;
    environment.diskUsage = [] { return VelmoraTidewardenDiskUsage::make(1'000'000'000'000, 600'000'000'000); };
    environment.timeZone = QTimeZone::utc();
    environment.categories = &categories;
    environment.annotations = &store;
    // Reports success without writing anything, so the page can publish its state without leaving
    // files behind.
    environment.publishSnapshot = [](const VelmoraViduzaStateSnapshot&) { return Expected<void>(); };
    VelmoraTidewardenPageModel page(environment);

    const VelmoraWorktree app = scoped("w1", "relay-app");
    const VelmoraWorktree docs = scoped("w2", "relay-docs");
    note(app, {Disposition::keep, Workstream::app, Priority::a, QStringLiteral("Land the widget API")});
    note(docs, {Disposition::keep, Workstream::app, Priority::c});
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = readyInventory({app, docs, scoped("w3", "relay-old")});
    // Ten seconds before the manual clock's present, so the inventory's age is the same in every
    // run.
    inputs.inventory->generatedAtEpochSeconds = clock.nowEpochSeconds() - 10;
    inputs.toolName = VelmoraWorktreeToolName::viduza;
    page.setInputs(inputs);

    // Declared after the page model, so the view and its items, which are bound to that model, are
    // destroyed first.
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kReviewPageScene, {{QStringLiteral("model"), QVariant::fromValue(&page)}}, QSize(1100, 900)))
        << view.errors().join(u'\n').toStdString();
    // Clicks the middle of an item, turned into scene coordinates as click() expects. The item
    // must exist and be uncovered at that point, or the click goes elsewhere.
    const auto press = [&](QQuickItem* item) { view.click(item->mapToScene({item->width() / 2, item->height() / 2})); };

    // The assistant set-up row above the hero, its menu holding the steward prompt entry.
    QQuickItem* setup = view.find("ViduzaAssistantSetupMenu");
    ASSERT_TRUE(reviewShows(setup));
    EXPECT_EQ(setup->property("text").toString(), "Assistant setup");
    EXPECT_TRUE(reviewShows(view.find("ViduzaBetaMarker")));
    QQuickItem* row = view.find("TidewardenAssistantSetupRow");
    EXPECT_NEAR(row->width(), 750, 0.5);
    // The column is centred in the window of 1100, so its left edge is at 175.
    EXPECT_NEAR(row->mapToScene({0, 0}).x(), (1100 - 750) / 2.0, 0.5);
    EXPECT_LT(row->mapToScene({0, 0}).y(), view.find("TidewardenHeroFigure")->mapToScene({0, 0}).y());
    // The menu's entries live in the window's popup layer, outside the page.
    const auto inPopup = [&](const char* name) { return findItem(view.window()->contentItem(), QString::fromLatin1(name)); };
    EXPECT_FALSE(reviewShows(inPopup("ViduzaCopyStewardPrompt")));
    EXPECT_EQ(setup->findChild<QObject*>(QStringLiteral("ViduzaAssistantSetupMenuPopup")), nullptr) << "made on the first click";
    press(setup);
    QQuickItem* copy = nullptr;
    // The menu need not be up as soon as the click returns, so the event loop is run until its
    // entry shows. The condition also stores the item it found, so `copy` is the visible entry
    // once the wait succeeds.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return reviewShows(copy = inPopup("ViduzaCopyStewardPrompt")); }));
    EXPECT_EQ(copy->property("text").toString(), "Copy daily steward prompt");
    EXPECT_GE(copy->mapToScene({0, 0}).y(), setup->mapToScene({0, setup->height()}).y() - 0.5) << "the menu opens below its button";
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_assistant_setup_menu").isEmpty());
    QObject* menu = setup->findChild<QObject*>(QStringLiteral("ViduzaAssistantSetupMenuPopup"));
    ASSERT_NE(menu, nullptr);
    // Called by name, as the menu is known here only as a QObject. Waiting for the entry to vanish
    // matters for the steps below, whose clicks an open menu could take.
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !reviewShows(inPopup("ViduzaCopyStewardPrompt")); }));

    // The panel under the hero; closed, then opened with its App development group.
    QQuickItem* panel = view.find("ViduzaReviewWorkstreams");
    ASSERT_TRUE(reviewShows(panel));
    EXPECT_NEAR(panel->width(), 750, 0.5);
    EXPECT_EQ(view.find("ViduzaReviewWorkstreamsCount")->property("text").toString(), "2");
    // The panel starts closed, and opening it shows the groups but not yet their rows; those need
    // a second click on the group.
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewWorkstream.app")));
    press(view.find("ViduzaReviewWorkstreamsDisclosure"));
    ASSERT_TRUE(reviewShows(view.find("ViduzaReviewWorkstream.app")));
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewWorktree.w1")));
    press(view.find("ViduzaReviewWorkstream.app"));
    QQuickItem* first = view.find("ViduzaReviewWorktree.w1");
    QQuickItem* second = view.find("ViduzaReviewWorktree.w2");
    ASSERT_TRUE(reviewShows(first));
    ASSERT_TRUE(reviewShows(second));
    EXPECT_LT(first->mapToScene({0, 0}).y(), second->mapToScene({0, 0}).y()) << "priority A before C";
    // That makes 718 of the panel's 750.
    EXPECT_NEAR(first->width(), 750 - 32, 0.5) << "the row takes the click over the panel's whole width";
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewWorktree.w3"))) << "no note, not listed";
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_review_workstreams").isEmpty());

    // A click at the row's trailing end, away from its texts, opens the worktree's review sheet.
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewSheetPresentation")));
    // For a row 718 wide this is 678 from its left edge, where a click area as wide as the texts
    // alone would miss it.
    view.click(first->mapToScene({first->width() - 40, first->height() / 2}));
    ASSERT_TRUE(reviewShows(view.find("ViduzaReviewSheetPresentation")));
    EXPECT_EQ(page.reviewSheetWorktreeID(), QStringLiteral("w1"));
    ASSERT_TRUE(reviewShows(view.find("ViduzaReviewSheet")));
    EXPECT_EQ(view.find("ViduzaReviewSheetTitle")->property("text").toString(), "relay-app");
    EXPECT_FALSE(view.saveScreenshot("cleanup_page_review_sheet").isEmpty());
    press(view.find("ViduzaReviewSheetClose"));
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewSheetPresentation")));
    // Closing has to clear the model's id too, not just hide the sheet.
    EXPECT_FALSE(page.reviewSheetWorktreeID());

    // Under the Tidewarden name there is no review panel; the assistant row stays.
    inputs.toolName = VelmoraWorktreeToolName::tidewarden;
    // The same inputs with just the tool name changed, so the notes and worktrees that filled the
    // panel are still there and the name alone takes it away.
    page.setInputs(inputs);
    EXPECT_FALSE(reviewShows(view.find("ViduzaReviewWorkstreams")));
    EXPECT_TRUE(reviewShows(view.find("ViduzaAssistantSetupMenu")));
}
