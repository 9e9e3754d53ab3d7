// The storage page, its sidebar and a category's detail: the page model over a real storage store
// (its snapshots in a real defaults file, its scans handed back from a worker thread) and the QML
// views loaded offscreen in each state, found by object name and saved as screenshots.

#include "VelmoraRelay/cleanup_views/velmora_storage_overview_model.h"
#include "VelmoraRelay/cleanup_views/velmora_storage_sidebar_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/backdrop_contrast_check.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>

#include <mutex>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

// `storage` is a required property, so the scene cannot be created unless the model is handed over
// at load under exactly that name. The rectangle supplies the canvas colour behind the page, which
// fills the whole view.
const QByteArray kPageScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property ViduzaStorageOverviewModel storage
    color: VelmoraPalette.canvas
    ViduzaStorageOverviewView {
        anchors.fill: parent
        storage: scene.storage
    }
}
)";

// Works like the page scene, with `sidebar` as the required property and the panel colour behind
// it.
const QByteArray kSidebarScene = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Cleanup
Rectangle {
    id: scene
    required property ViduzaStorageSidebarModel sidebar
    color: VelmoraPalette.panel
    ViduzaStorageSidebar {
        anchors.fill: parent
        sidebar: scene.sidebar
    }
}
)";

// Unlike a fixed sample, the name is a parameter here because the cards show it. `repository` and
// `inCheckout` go together and are given for build outputs alone.
ViduzaStorageSourceReading source(const QString& name, const QString& path, std::int64_t bytes,
                                  std::optional<QString> repository = std::nullopt, std::optional<QString> inCheckout = std::nullopt)
{
    ViduzaStorageSourceReading made;
    made.name = name;
    made.relativePath = path;
    made.bytes = bytes;
    made.repository = std::move(repository);
    made.checkoutRelativePath = std::move(inCheckout);
    return made;
}

// A snapshot with npm and cargo caches, three build outputs of one repository and one of another,
// and a partial editor reading.
ViduzaStorageSnapshot typicalSnapshot(double scannedAt, std::int64_t diskUsed, std::int64_t npmBytes)
{
    ViduzaStorageSnapshot s;
    s.scannedAt = scannedAt;
    s.diskUsedBytes = diskUsed;
    // Agrees with the four build folders below: relay-a, relay-b, relay-c and site.
    s.checkoutCount = 4;
    // Goes through all categories, not just the shown ones, so the snapshot also carries readings
    // that must not turn into cards. Categories without a branch below keep an empty source list
    // and a total of zero.
    for (const auto category : viduza_storage_category::allCases()) {
        ViduzaStorageReading reading;
        reading.category = category;
        if (category == ViduzaStorageCategory::packageCaches) {
            // The cargo cache is fixed at 1 GB, so the category total is `npmBytes` plus 1 GB: 3
            // GB of npm shows as 4.0 GB.
            reading.sources = {source(u"npm cache"_qs, u".npm"_qs, npmBytes), source(u"Rust crate registry"_qs, u".cargo/registry"_qs, kGB)};
        } else if (category == ViduzaStorageCategory::buildOutputs) {
            auto inUse = source(u"Build products"_qs, u"code/relay-a/build"_qs, 2 * kGB, u"relay"_qs, u"build"_qs);
            // Only relay-a is protected, and it carries both protections, so the relay group must
            // report 1 in use and 1 with tracked files out of 3 checkouts.
            inUse.protections = QList{ViduzaBuildOutputProtection::runningApplication, ViduzaBuildOutputProtection::trackedFiles};
            reading.sources = {inUse, source(u"Build products"_qs, u"code/relay-b/build"_qs, kGB, u"relay"_qs, u"build"_qs),
                               source(u"Build products"_qs, u"code/relay-c/build"_qs, kGB, u"relay"_qs, u"build"_qs),
                               source(u"Web build"_qs, u"code/site/dist"_qs, 300'000'000, u"site"_qs, u"dist"_qs)};
        } else if (category == ViduzaStorageCategory::editors) {
            auto partial = source(u"VS Code extensions"_qs, u".vscode/extensions"_qs, 700'000'000);
            // The flag is set twice, here for the location's own card and below on the reading for
            // the category card, because this helper does not derive one from the other.
            partial.isPartial = true;
            reading.sources = {partial};
            reading.isPartial = true;
        }
        // Adding up the sources keeps the category total consistent with its locations; build
        // outputs come to 2 + 1 + 1 + 0.3 = 4.3 GB.
        for (const auto& one : reading.sources)
            reading.bytes += one.bytes;
        s.readings << reading;
    }
    return s;
}

// Gives each test its own temporary home, defaults file and clock, and a scan that returns a
// prepared snapshot instead of walking the disk. A store from `makeStore` points back into the
// fixture through the clock and the scan function, so it must not outlive it; the tests keep their
// stores as locals, which are destroyed first.
class StorageViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home folder has to exist before `makeStore` creates a bookmark to it.
        QDir().mkpath(home);
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    }

    // With `granted` the bookmark is written to the defaults before the store is built, so the
    // store finds the grant from its first read. Without it the defaults stay empty and the store
    // has no access to the home.
    std::unique_ptr<ViduzaStorageOverviewStore> makeStore(bool granted)
    {
        if (granted) {
            const auto bookmark = createBookmark(home);
            // An `ASSERT` macro returns without a value and so cannot be used in a function that
            // returns a pointer; `EXPECT` is what fits here.
            EXPECT_TRUE(bookmark);
            EXPECT_TRUE(defaults->set(QString::fromLatin1(ViduzaStorageOverviewStore::homeBookmarkKey), *bookmark));
        }
        ViduzaStorageOverviewStore::Dependencies d;
        d.clock = &clock;
        d.ownApplication = QStringLiteral("/usr/bin/velmora-relay");
        // The store calls this on a worker thread while the test thread may be reading the
        // counter, hence the lock. The arguments are ignored, and `next` is copied rather than
        // moved out, so a further scan without a new `setNext` hands back the same snapshot.
        d.scan = [this](const QString&, const std::optional<ViduzaStorageCheckoutScope>&, const Cancellation&) {
            std::lock_guard lock(mutex);
            ++scans;
            return next;
        };
        return std::make_unique<ViduzaStorageOverviewStore>(defaults, home, std::move(d));
    }

    // Call this before whatever starts the scan, since the scan takes the value that is set when
    // it runs.
    void setNext(std::optional<ViduzaStorageSnapshot> snapshot)
    {
        std::lock_guard lock(mutex);
        next = std::move(snapshot);
    }
    int scanCount()
    {
        std::lock_guard lock(mutex);
        return scans;
    }
    // The result of a scan reaches the store through the event loop, so waiting has to run that
    // loop; blocking the thread would keep `isScanning` true. It also succeeds when no scan was
    // running, which is why tests check `scanCount` as well.
    bool scanFinished(ViduzaStorageOverviewStore& store)
    {
        return velmora::testing::runEventLoopUntil([&] { return !store.isScanning(); });
    }
    // A page model over the store with a fixed disk and the UTC zone.
    void attach(ViduzaStorageOverviewModel& model, ViduzaStorageOverviewStore& store)
    {
        model.setStore(&store);
        model.setTimeZone(QTimeZone::utc());
        // The second argument is the free space: 500 GB less 320 GB free leaves 180 GB used. This
        // figure differs on purpose from the 200 GB in the snapshots, so a test can tell the live
        // disk reading from the stored one.
        model.setDiskReader([this] {
            ++diskReads;
            return VelmoraTidewardenDiskUsage::make(500 * kGB, 500 * kGB - 180 * kGB);
        });
    }
    // Snapshots are stamped from the same clock the store uses, so a snapshot made with `now()`
    // counts as fresh and `now() - 60` as one minute old.
    double now() const { return ViduzaStorageSnapshot::scannedAtFromEpochMilliseconds(clock.nowEpochMilliseconds()); }

    EnglishLanguageScope language;
    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    QString home = dir.path() + QStringLiteral("/home");
    std::shared_ptr<DefaultsStore> defaults;
    ManualClock clock;
    // Guards `scans` and `next`, the two members shared with the scanning thread.
    std::mutex mutex;
    int scans = 0;
    std::optional<ViduzaStorageSnapshot> next;
    // Needs no lock: the tests read it straight after the model call that triggers a disk reading,
    // which runs within that call.
    int diskReads = 0;
};

// A missing item yields a marker with its name, so a failed comparison says which object was not
// found instead of showing an empty text.
QString textOf(QmlOffscreen& view, const QString& name)
{
    QQuickItem* item = view.find(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

// False both for an item that does not exist and for one that is hidden, itself or through a
// parent. Where an item must not exist at all, the tests use `find` directly.
bool shows(QmlOffscreen& view, const QString& name)
{
    QQuickItem* item = view.find(name);
    return item && item->isVisible();
}

} // namespace

// Being shown and being in a presented window are separate conditions, and both are needed before
// the model registers with the store and asks for a scan. The test switches them one at a time.
TEST_F(StorageViewsTest, APageInAVisibleWindowRegistersAndAsksForAScanAndAHiddenOneDoesNot)
{
    auto store = makeStore(true);
    setNext(typicalSnapshot(now(), 200 * kGB, 3 * kGB));
    ViduzaStorageOverviewModel model;
    attach(model, *store);

    // Hidden window: the page reads the disk when shown, but neither registers nor scans.
    model.setWindowIsPresented(false);
    model.setShown(true);
    EXPECT_EQ(diskReads, 1);
    // The set of visible observers is how the store knows that a page is on screen, so a page in a
    // hidden window must stay out of it.
    EXPECT_FALSE(store->visibleObservers().contains(model.observerID()));
    EXPECT_FALSE(store->isScanning());
    model.tick();
    EXPECT_EQ(diskReads, 1) << "a hidden window re-measures nothing on the minute tick";

    // The window comes on screen: registered, and the missing snapshot is scanned.
    model.setWindowIsPresented(true);
    EXPECT_TRUE(store->visibleObservers().contains(model.observerID()));
    ASSERT_TRUE(scanFinished(*store));
    EXPECT_EQ(scanCount(), 1);
    ASSERT_TRUE(store->latest());
    // 3 GB of npm and 1 GB of cargo; the card at index 1 is the package caches.
    EXPECT_EQ(model.categoryCards()[1].toMap().value(u"value"_qs).toString(), u"4.0 GB"_qs);

    // A fresh snapshot is not scanned again on the tick; the disk is.
    model.tick();
    EXPECT_EQ(diskReads, 2);
    EXPECT_FALSE(store->isScanning());
    EXPECT_EQ(scanCount(), 1);

    // An absent presented state counts as visible; leaving the page removes it from the set.
    model.setWindowIsPresented(QVariant());
    // An invalid variant stands for a window state that is not known, and the page must then keep
    // its registration rather than drop out.
    EXPECT_TRUE(store->visibleObservers().contains(model.observerID()));
    model.setShown(false);
    EXPECT_FALSE(store->visibleObservers().contains(model.observerID()));
}

// `refresh` is called on a model that was never shown, so an explicit request does not depend on
// visibility.
TEST_F(StorageViewsTest, RefreshReadsTheDiskAgainAndShowsScanningUntilTheScanHandsBack)
{
    auto store = makeStore(true);
    ViduzaStorageOverviewModel model;
    attach(model, *store);
    setNext(typicalSnapshot(now(), 200 * kGB, 3 * kGB));
    model.refresh();
    EXPECT_EQ(diskReads, 1);
    // The event loop has not run since `refresh`, so the result cannot have been handed back yet,
    // even if the worker is already done. That makes these checks free of a race.
    EXPECT_FALSE(model.refreshEnabled());
    EXPECT_EQ(model.refreshTitle(), u"Scanning\u2026"_qs);
    // There is no snapshot yet, so the card reports the running scan in place of a measurement.
    EXPECT_EQ(model.categoryCards()[2].toMap().value(u"detail"_qs).toString(), u"Scanning known locations"_qs);
    ASSERT_TRUE(scanFinished(*store));
    EXPECT_TRUE(model.refreshEnabled());
    EXPECT_EQ(model.refreshTitle(), u"Refresh"_qs);
}

// One long walk through the page: the overview after two scans, a card click, then four category
// sections in turn. Later steps build on the snapshot and view of earlier ones, so the order
// matters.
TEST_F(StorageViewsTest, ThePageShowsTheSnapshotsFiguresInEveryState)
{
    auto store = makeStore(true);
    // The coordinator's scope: four checkouts, stamped on each snapshot.
    ViduzaStorageCheckoutScope scope;
    // The scope supplies the number of checkouts. Repository names on the page come from the
    // scanned sources, which is why site keeps its own name below although all four checkouts are
    // entered here as relay.
    for (const char* root : {"/code/relay-a", "/code/relay-b", "/code/relay-c", "/code/site"})
        scope.checkouts << ViduzaStorageCheckout{QString::fromLatin1(root), u"relay"_qs};
    scope.runningApplication = u"/usr/bin/velmora-relay"_qs;
    store->setCheckoutScope(scope);
    ViduzaStorageOverviewModel model;
    attach(model, *store);
    // Set before loading, so that the page becoming shown is the last condition for its first
    // scan.
    model.setWindowIsPresented(true);
    // The page asks for the missing snapshot as soon as it is shown.
    setNext(typicalSnapshot(now() - 60, 201'500'000'000, 2 * kGB));
    QmlOffscreen view;
    // Goes before `loadSource`, because the items that need the images are created while the scene
    // loads.
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPageScene, {{u"storage"_qs, QVariant::fromValue(&model)}}, QSize(900, 1500)))
        << view.errors().join(u'\n').toStdString();
    ASSERT_TRUE(scanFinished(*store));
    // Loading must have caused exactly one scan; an extra one would upset which snapshot becomes
    // the previous one in the next step.
    ASSERT_EQ(scanCount(), 1);
    // The second scan moves the first to previous: the disk shrank by 1.5 GB, npm grew by 1 GB.
    setNext(typicalSnapshot(now(), 200 * kGB, 3 * kGB));
    model.refresh();
    ASSERT_TRUE(scanFinished(*store));

    EXPECT_EQ(textOf(view, u"ViduzaStorageSectionTitle"_qs), u"Storage overview"_qs);
    // Comes from the live disk reader of the fixture, while the change below it compares the two
    // snapshots: 200 GB less 201.5 GB.
    EXPECT_EQ(textOf(view, u"ViduzaStorageDiskText"_qs), u"180.0 GB used of 500.0 GB on startup disk"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageDiskDelta"_qs), u"\u22121.5 GB since previous scan"_qs);
    EXPECT_FALSE(shows(view, u"ViduzaStorageAccessCard"_qs));
    EXPECT_TRUE(shows(view, u"ViduzaOpenWorktrees"_qs));
    EXPECT_EQ(textOf(view, u"ViduzaOpenWorktrees.detail"_qs), u"Worktree scan not available yet"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageOpen.packageCaches.value"_qs), u"4.0 GB"_qs);
    // Totals of 4 GB now and 3 GB before, as cargo holds 1 GB in both scans; hence 1.0 GB of
    // growth.
    EXPECT_EQ(textOf(view, u"ViduzaStorageOpen.packageCaches.detail"_qs), u"2 locations \u00B7 +1.0 GB since previous scan"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageOpen.editors.value"_qs), u"\u2265 700.0 MB"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageOpen.systemManaged.value"_qs), u"Not measured"_qs);
    EXPECT_TRUE(shows(view, u"ViduzaStorageFootnote"_qs));
    // A card per category this system lists, in order, one below the other, inside the 960-point
    // column; a grab lays out what the second scan changed first, as a frame would. The simulators
    // have no card, though the stored snapshot carries their reading.
    view.grab();
    EXPECT_FALSE(view.find(u"ViduzaStorageOpen.simulators"_qs));
    // Starts above the page so that the first card passes; from then on each card must lie
    // strictly below the one before it.
    double lastY = -1;
    for (const auto category : viduza_storage_category::shownCases()) {
        QQuickItem* card = view.find(u"ViduzaStorageOpen."_qs + rawValue(category));
        ASSERT_TRUE(card) << rawValue(category).toStdString();
        const QPointF at = card->mapToScene(QPointF(0, 0));
        EXPECT_GT(at.y(), lastY);
        // The window is narrower than the 960-point limit, so the card takes the window's width
        // less 64 points: 836.
        EXPECT_DOUBLE_EQ(card->width(), 900 - 64);
        lastY = at.y();
    }
    EXPECT_FALSE(view.saveScreenshot(u"storage_page_overview"_qs).isEmpty());

    // A category card opens its section through the host.
    QList<QVariantList> requested;
    QObject::connect(&model, &ViduzaStorageOverviewModel::sectionRequested, [&requested](const QString& section) { requested.append(QVariantList{section}); });
    QQuickItem* npm = view.find(u"ViduzaStorageOpen.packageCaches"_qs);
    // The click is given in scene coordinates, so the card's centre has to be mapped out of its
    // own coordinates first.
    view.click(npm->mapToScene(QPointF(npm->width() / 2, npm->height() / 2)));
    ASSERT_EQ(requested.size(), 1);
    // The click is reported through the signal; the test then plays the host and sets the section
    // itself.
    EXPECT_EQ(requested[0][0].toString(), u"packageCaches"_qs);

    // The package caches' detail: caution and one card per location.
    model.setSectionRawValue(u"packageCaches"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageSectionTitle"_qs), u"Package caches"_qs);
    EXPECT_TRUE(shows(view, u"ViduzaStorageGuidance"_qs));
    EXPECT_FALSE(shows(view, u"ViduzaOpenWorktrees"_qs));
    // Object names end in the relative path, and `.npm` begins with a dot of its own, which gives
    // the two dots in a row.
    EXPECT_EQ(textOf(view, u"ViduzaStorageSource..npm.size"_qs), u"3.0 GB"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageSource..cargo/registry.path"_qs), u".cargo/registry"_qs);

    // Build outputs: the three checkouts of one repository fold into one group; the single one is a card.
    model.setSectionRawValue(u"buildOutputs"_qs);
    EXPECT_EQ(textOf(view, u"ViduzaStorageCheckoutsExamined"_qs), u"4 checkouts examined"_qs);
    const QString group = u"ViduzaStorageBuildGroup.relay \u00B7 build"_qs;
    EXPECT_EQ(textOf(view, group + u".summary"_qs), u"3 checkouts \u00B7 1 in use \u00B7 1 with tracked files"_qs);
    // The three relay folders together: 2 + 1 + 1 GB.
    EXPECT_EQ(textOf(view, group + u".size"_qs), u"4.0 GB"_qs);
    EXPECT_FALSE(shows(view, u"ViduzaStorageSource.code/relay-a/build"_qs)) << "a group starts collapsed";
    EXPECT_EQ(textOf(view, u"ViduzaStorageSource.code/site/dist.headline"_qs), u"site \u00B7 Web build"_qs);
    EXPECT_FALSE(view.saveScreenshot(u"storage_category_build_outputs"_qs).isEmpty());
    model.toggleGroup(u"relay \u00B7 build"_qs);
    // The members of a group appear only after it is opened, and the view may need the event loop
    // for that, so the test waits instead of checking at once.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return shows(view, u"ViduzaStorageSource.code/relay-a/build"_qs); }));
    EXPECT_EQ(textOf(view, u"ViduzaStorageSource.code/relay-a/build.protections"_qs),
              u"In use by the running app \u00B7 Contains Git-tracked files"_qs);
    // The page lies on the window's atmosphere, its location cards translucent on it: the orange
    // warnings read over whatever shows through.
    {
        view.grab();
        // Returns one entry for each problem found, so an empty list means the named text is
        // readable; the entries are printed on failure.
        const QStringList faults = velmora::testing::unreadableOverBackdrops(
            view.find(u"ViduzaStorageOverview"_qs), velmora::testing::Placement::onAtmosphere,
            {u"ViduzaStorageSource.code/relay-a/build.protections"_qs});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    EXPECT_FALSE(view.saveScreenshot(u"storage_category_build_outputs_open"_qs).isEmpty());

    // A partial location carries the orange partial line.
    model.setSectionRawValue(u"editors"_qs);
    EXPECT_TRUE(shows(view, u"ViduzaStorageSource..vscode/extensions.partial"_qs));
    {
        view.grab();
        const QStringList faults = velmora::testing::unreadableOverBackdrops(
            view.find(u"ViduzaStorageOverview"_qs), velmora::testing::Placement::onAtmosphere,
            {u"ViduzaStorageSource..vscode/extensions.partial"_qs});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(textOf(view, u"ViduzaStorageSource..vscode/extensions.size"_qs), u"\u2265 700.0 MB"_qs);

    // The system and service data: its caution and the not-measured-here sentence only.
    model.setSectionRawValue(u"systemManaged"_qs);
    EXPECT_TRUE(shows(view, u"ViduzaStorageDetailNotice"_qs));
    EXPECT_TRUE(textOf(view, u"ViduzaStorageDetailNotice"_qs).startsWith(u"Not measured here."_qs));
    EXPECT_FALSE(shows(view, u"ViduzaStorageCheckoutsExamined"_qs));
    EXPECT_FALSE(shows(view, u"ViduzaStorageBuildGroups"_qs));
}

// The window is presented and a category is selected, so the missing grant is the one thing that
// holds the scan back.
TEST_F(StorageViewsTest, WithoutTheHomeGrantTheAccessCardShowsAndACategoryHasNoMeasurement)
{
    auto store = makeStore(false);
    ViduzaStorageOverviewModel model;
    attach(model, *store);
    model.setWindowIsPresented(true);
    model.setSectionRawValue(u"containers"_qs);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPageScene, {{u"storage"_qs, QVariant::fromValue(&model)}}, QSize(900, 700)))
        << view.errors().join(u'\n').toStdString();
    // Checked right after loading, when a page with the grant would have started its first scan.
    EXPECT_FALSE(store->isScanning()) << "without the grant the page never scans";
    EXPECT_TRUE(shows(view, u"ViduzaStorageAccessCard"_qs));
    EXPECT_TRUE(shows(view, u"ViduzaStorageGrantHomeAccess"_qs));
    EXPECT_EQ(textOf(view, u"ViduzaStorageDetailNotice"_qs), u"No measurement yet."_qs);
    // The footnote and the disk change both need a snapshot, and none exists here.
    EXPECT_FALSE(shows(view, u"ViduzaStorageFootnote"_qs));
    EXPECT_FALSE(shows(view, u"ViduzaStorageDiskDelta"_qs));
    EXPECT_FALSE(view.saveScreenshot(u"storage_page_without_access"_qs).isEmpty());

    // A folder other than the home is refused with the store's message, which reads over whatever
    // shows behind the page.
    const QString elsewhere = dir.filePath(u"elsewhere"_qs);
    // The folder is really created, so the refusal comes from its not being the home and not from
    // a missing path.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    store->completeHomeAccess(elsewhere);
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return shows(view, u"ViduzaStorageMessage"_qs); }));
    view.grab();
    const QStringList faults = velmora::testing::unreadableOverBackdrops(
        view.find(u"ViduzaStorageOverview"_qs), velmora::testing::Placement::onAtmosphere, {u"ViduzaStorageMessage"_qs});
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    EXPECT_FALSE(view.saveScreenshot(u"storage_page_refused_folder"_qs).isEmpty());
}

TEST_F(StorageViewsTest, TheSidebarHighlightsOnlyTheSelectedEntryAndReportsEveryChoice)
{
    ViduzaStorageSidebarModel sidebar;
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kSidebarScene, {{u"sidebar"_qs, QVariant::fromValue(&sidebar)}}, QSize(260, 640)))
        << view.errors().join(u'\n').toStdString();
    const QColor primary = sidebar.primaryTextColor();
    // A missing title gives an invalid colour, which differs from the primary one. An inequality
    // alone would therefore pass for a missing row, so the loop below also checks that the row
    // exists and what its title says.
    const auto colorOf = [&](const QString& name) {
        QQuickItem* title = view.find(name + u".title"_qs);
        return title ? title->property("color").value<QColor>() : QColor();
    };
    // The overview is the selected entry of a new sidebar model, before any section has been set.
    EXPECT_EQ(colorOf(u"ViduzaStorageSidebarOverview"_qs), primary);
    EXPECT_FALSE(view.find(u"ViduzaStorageSidebar.simulators"_qs));
    double lastY = -1;
    for (const auto category : viduza_storage_category::shownCases()) {
        const QString name = u"ViduzaStorageSidebar."_qs + rawValue(category);
        QQuickItem* row = view.find(name);
        ASSERT_TRUE(row) << name.toStdString();
        EXPECT_NE(colorOf(name), primary);
        EXPECT_EQ(textOf(view, name + u".title"_qs), viduza_storage_category::title(category));
        EXPECT_GT(row->mapToScene(QPointF(0, 0)).y(), lastY);
        lastY = row->mapToScene(QPointF(0, 0)).y();
    }
    EXPECT_FALSE(view.saveScreenshot(u"storage_sidebar_overview"_qs).isEmpty());

    sidebar.setSectionRawValue(u"agentData"_qs);
    // The rows are laid out anew with the next frame.
    view.grab();
    // The highlight must leave the old entry as well as reach the new one; backups stands for the
    // entries that were never selected.
    EXPECT_NE(colorOf(u"ViduzaStorageSidebarOverview"_qs), primary);
    EXPECT_EQ(colorOf(u"ViduzaStorageSidebar.agentData"_qs), primary);
    EXPECT_NE(colorOf(u"ViduzaStorageSidebar.backups"_qs), primary);

    QList<QVariantList> selected;
    QObject::connect(&sidebar, &ViduzaStorageSidebarModel::sectionSelected, [&selected](const QString& section) { selected.append(QVariantList{section}); });
    QList<QVariantList> back;
    QObject::connect(&sidebar, &ViduzaStorageSidebarModel::agentOverviewRequested, [&back] { back.append(QVariantList{}); });
    // The assertion leaves just this lambda and the test goes on, but a press that did not happen
    // still shows up in the counts below. The click lands near the top left corner, at 8, 6 within
    // the item.
    const auto press = [&](const QString& name) {
        QQuickItem* item = view.find(name);
        ASSERT_TRUE(item) << name.toStdString();
        view.click(item->mapToScene(QPointF(8, 6)));
    };
    press(u"ViduzaStorageSidebarWorktrees"_qs);
    press(u"ViduzaStorageSidebar.backups"_qs);
    press(u"ViduzaStorageSidebarOverview"_qs);
    press(u"ViduzaStorageSidebarBack"_qs);
    // Four presses give three selections, in the order pressed; the back entry has its own signal
    // and must not count as a section.
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected[0][0].toString(), u"worktrees"_qs);
    EXPECT_EQ(selected[1][0].toString(), u"backups"_qs);
    EXPECT_EQ(selected[2][0].toString(), u"overview"_qs);
    EXPECT_EQ(back.size(), 1);
    sidebar.setSectionRawValue(u"worktrees"_qs);
    // The worktrees section is a valid selection, yet the storage sidebar is not shown for it.
    EXPECT_FALSE(sidebar.showsSidebar());
}
