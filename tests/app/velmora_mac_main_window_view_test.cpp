/*
 * Covers the main window view as the place where stored settings, page navigation and sidebar
 * visibility meet. Settings live in a standard store and a suite store, and the view reads them
 * live, so a write by a test, a second view or a reloaded file reaches it like a write of its own.
 * A change of the stored tab sets off reactions: settings, the overview's edit mode and the reset
 * planner save the sidebar visibility on the way in and put it back on the way out. Many tests
 * therefore write the stored text and then check what the view derived or wrote back.
 */
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"

#include "main_window_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using test_support::MainWindowStores;
using test_support::makeView;

namespace {

// A fresh fixture object is made for each test, so stored values do not leak from one test into
// the next.
class MainWindowViewTest : public ::testing::Test {
protected:
    QString stored(const char* key) const { return stores.standard->string(QString::fromLatin1(key)).value_or(u"<none>"_qs); }
    // Writes straight to the store, past the view's setters, as another writer would. A failed
    // assertion here leaves this helper but not the test that called it.
    void store(const char* key, const char* text) { ASSERT_TRUE(stores.standard->set(QString::fromLatin1(key), text)); }
    QString tab() const { return stored("macWindowTab"); }
    QString visibility() const { return stored("macWindowSidebarVisibility"); }

    MainWindowStores stores;
};

// ---- Stored settings ----

TEST_F(MainWindowViewTest, StoredSettingsHaveTheirDefaultsKeysAndStores)
{
    (void)stores.standard->remove(u"appLanguage"_qs);
    // The language key is removed beforehand because its row below expects the default, "system",
    // which needs the key to be absent.
    auto view = makeView(stores);
    struct Row {
        const char* property;
        const char* key;
        QVariant defaultValue;
        QVariant otherValue;
        bool inSuite;
    };
    // The property name and the stored key often differ, as with "atmosphereEnabled" and
    // "auroraEnabled", so both are listed. The last column tells which store owns the key.
    const Row rows[] = {
        {"tidewardenBucketLayoutRawValue", "tidewardenBucketLayout", u"list"_qs, u"row"_qs, false},
        {"languageRawValue", "appLanguage", u"system"_qs, u"vi"_qs, false},
        {"selectedSettingsSectionRawValue", "macSettingsSection", u"account"_qs, u"notch"_qs, false},
        {"selectedTabRawValue", "macWindowTab", u"overview"_qs, u"surfaces"_qs, false},
        {"overviewSurfaceLayoutRawValue", "overviewSurfaceLayout", QString(), u"{\"a\":1}"_qs, false},
        {"overviewTrackedChatsTabRawValue", "overviewTrackedChatsTab", QString(), u"pinned"_qs, true},
        {"selectedVariantRawValue", "macWindowVariant", u"dashboard"_qs, u"beacon"_qs, false},
        {"selectedProviderRawValue", "selectedAgentProvider", u"codex"_qs, u"claude"_qs, false},
        {"sidebarVisibilityRawValue", "macWindowSidebarVisibility", u"all"_qs, u"detailOnly"_qs, false},
        {"onboardingStateRawValue", "appearanceOnboarding.v1", QString(), u"done"_qs, false},
        {"auroraFramingRawValue", "auroraFraming", u"device"_qs, u"square"_qs, false},
        {"atmosphereStyleRawValue", "atmosphereStyle", u"customAurora"_qs, u"polarVeil"_qs, false},
        {"customAuroraProfileRawValue", "customAuroraProfileV1", QString(), u"{}"_qs, false},
        {"shaderLibraryProfileRawValue", "shaderLibraryProfileV1", u"{}"_qs, u"{\"x\":2}"_qs, false},
        {"atmosphereEnabled", "auroraEnabled", true, false, false},
        {"veilIntensity", "veilIntensity", 1.0, 0.25, false},
        {"auroraActivityMotionEnabled", "auroraActivityMotionEnabled", true, false, false},
        {"auroraUsagePaceColorEnabled", "auroraUsagePaceColorEnabled", true, false, false},
        {"circadianAllowanceEnabled", "circadianAllowanceEnabled", false, true, true},
        {"describeCodeBlocks", "speechDescribeCode", true, false, false},
        {"speechVoiceIdentifier", "speechVoiceIdentifier", QString(), u"voice-1"_qs, false},
        {"speechRate", "speechRate", 0.45, 0.6, false},
        {"worktreeToolNameRawValue", "worktreeToolDisplayName", u"viduza"_qs, u"tidewarden"_qs, false},
    };
    for (const Row& row : rows) {
        // Properties are reached by name through the meta-object, so a misspelt or removed one
        // fails in its own row.
        SCOPED_TRACE(row.property);
        EXPECT_EQ(view->property(row.property), row.defaultValue);
        // For "circadianAllowanceEnabled" `inSuite` is true, so `home` is the suite and `other`
        // the standard store: the value must appear in the first and stay out of the second.
        DefaultsStore& home = row.inSuite ? *stores.suite : *stores.standard;
        DefaultsStore& other = row.inSuite ? *stores.standard : *stores.suite;
        const QString key = QString::fromLatin1(row.key);
        EXPECT_FALSE(home.contains(key)) << "a default is not written";

        // Written through at once, into its own store only.
        ASSERT_TRUE(view->setProperty(row.property, row.otherValue));
        ASSERT_TRUE(home.value(key).has_value());
        EXPECT_FALSE(other.contains(key));
        EXPECT_EQ(view->property(row.property), row.otherValue);
    }
}

TEST_F(MainWindowViewTest, ASecondViewAndAnotherWriterSeeEveryChangeAndItIsAnnounced)
{
    auto first = makeView(stores);
    auto second = makeView(stores);
    // The signals are recorded on the second view while the first view or a store does the
    // writing, so they prove that a view hears of changes it did not make.
    test_support::SignalRecord tabChanged(second.get(), &VelmoraMacMainWindowView::selectedTabRawValueChanged);
    test_support::SignalRecord circadianChanged(second.get(), &VelmoraMacMainWindowView::circadianAllowanceEnabledChanged);
    first->setSelectedTabRawValue(u"surfaces"_qs);
    EXPECT_EQ(second->selectedTabRawValue(), u"surfaces");
    EXPECT_EQ(tabChanged.count(), 1);

    // This setting belongs to the suite, so a write there is seen and announced once.
    ASSERT_TRUE(stores.suite->set(u"circadianAllowanceEnabled"_qs, true));
    EXPECT_TRUE(second->circadianAllowanceEnabled());
    EXPECT_EQ(circadianChanged.count(), 1);
    // The same key in the standard defaults is not this field's.
    ASSERT_TRUE(stores.standard->set(u"circadianAllowanceEnabled"_qs, false));
    // The standard store now says false, but the view still shows the suite's true and the signal
    // count stays at one.
    EXPECT_TRUE(second->circadianAllowanceEnabled());
    EXPECT_EQ(circadianChanged.count(), 1);
}

TEST_F(MainWindowViewTest, AStoredValueOfAnotherKindReadsAsTheDefault)
{
    // A number under a text key and a text under a Boolean key. Neither is converted: "no" does
    // not turn the atmosphere off, it reads as the default, true.
    ASSERT_TRUE(stores.standard->set(u"macWindowTab"_qs, qint64(3)));
    ASSERT_TRUE(stores.standard->set(u"auroraEnabled"_qs, u"no"_qs));
    auto view = makeView(stores);
    EXPECT_EQ(view->selectedTabRawValue(), u"overview");
    EXPECT_TRUE(view->atmosphereEnabled());
}

TEST_F(MainWindowViewTest, TheCircadianSettingMovesIntoTheSuiteOnceAndNeverOverwrites)
{
    ASSERT_TRUE(stores.standard->set(u"circadianAllowanceEnabled"_qs, true));
    // The move happens while the view is built, so each further `makeView` is another chance for
    // it to run.
    auto view = makeView(stores);
    EXPECT_TRUE(view->circadianAllowanceEnabled());
    EXPECT_EQ(stores.suite->boolean(u"circadianAllowanceEnabled"_qs), true);

    // A value already in the suite stays.
    ASSERT_TRUE(stores.suite->set(u"circadianAllowanceEnabled"_qs, false));
    // The second view finds false in the suite and must leave it, or a later start would undo the
    // user's choice.
    auto again = makeView(stores);
    EXPECT_FALSE(again->circadianAllowanceEnabled());
    EXPECT_EQ(stores.suite->boolean(u"circadianAllowanceEnabled"_qs), false);

    // Only a Boolean moves.
    MainWindowStores fresh;
    ASSERT_TRUE(fresh.standard->set(u"circadianAllowanceEnabled"_qs, u"true"_qs));
    // The text "true" is not taken for the Boolean true: the suite gets no value and the setting
    // reads as its default, false.
    auto third = makeView(fresh);
    EXPECT_FALSE(fresh.suite->contains(u"circadianAllowanceEnabled"_qs));
    EXPECT_FALSE(third->circadianAllowanceEnabled());
}

// The copy fills a gap and does not synchronize: once the suite has "pinned", a later "recent" in
// the standard store has no effect, even on a new view.
TEST_F(MainWindowViewTest, TheTrackedChatsTabIsCopiedIntoTheSuiteWhenTheSuiteHasNone)
{
    ASSERT_TRUE(stores.standard->set(u"overviewTrackedChatsTab"_qs, u"pinned"_qs));
    auto view = makeView(stores);
    EXPECT_EQ(view->overviewTrackedChatsTabRawValue(), u"pinned");
    EXPECT_EQ(stores.suite->string(u"overviewTrackedChatsTab"_qs), u"pinned"_qs);

    ASSERT_TRUE(stores.standard->set(u"overviewTrackedChatsTab"_qs, u"recent"_qs));
    auto again = makeView(stores);
    EXPECT_EQ(again->overviewTrackedChatsTabRawValue(), u"pinned");
}

TEST_F(MainWindowViewTest, WithoutASuiteTheStandardDefaultsServe)
{
    const VelmoraMainWindowPages& pages = test_support::allPages();
    // The suite is the standard store itself (as when it cannot be opened).
    VelmoraMacMainWindowView view(nullptr, nullptr, nullptr, stores.standard, stores.standard, &pages);
    // One store plays both roles here, so this count makes sure that a single write is not
    // announced twice.
    test_support::SignalRecord changed(&view, &VelmoraMacMainWindowView::circadianAllowanceEnabledChanged);
    view.setCircadianAllowanceEnabled(true);
    EXPECT_EQ(stores.standard->boolean(u"circadianAllowanceEnabled"_qs), true);
    EXPECT_FALSE(stores.suite->contains(u"circadianAllowanceEnabled"_qs));
    EXPECT_EQ(changed.count(), 1);
}

// Clamping applies to finite values: 7 gives 1 and -0.5 gives 0. A value that is not finite gives
// 1 whatever its sign, so minus infinity gives 1 and not 0.
TEST_F(MainWindowViewTest, VeilIntensityIsClampedAndANonFiniteValueGivesOne)
{
    const std::pair<double, double> cases[] = {{7, 1},     {-0.5, 0}, {0.4, 0.4}, {1, 1},
                                               {0, 0},     {std::numeric_limits<double>::infinity(), 1},
                                               {-std::numeric_limits<double>::infinity(), 1},
                                               {std::numeric_limits<double>::quiet_NaN(), 1}};
    for (const auto& [storedValue, effective] : cases)
        EXPECT_EQ(VelmoraMacMainWindowView::clampedVeilIntensity(storedValue), effective) << storedValue;
    auto view = makeView(stores);
    EXPECT_EQ(view->effectiveVeilIntensity(), 1);
    view->setVeilIntensity(7);
    EXPECT_EQ(view->effectiveVeilIntensity(), 1);
    view->setVeilIntensity(-0.5);
    // The clamp is applied on reading. The store keeps -0.5 as written, which the last assertion
    // of this test relies on.
    EXPECT_EQ(view->effectiveVeilIntensity(), 0);
    // A number that cannot be stored leaves the stored one.
    view->setVeilIntensity(std::numeric_limits<double>::quiet_NaN());
    // NaN is refused by the setter, so the previous -0.5 remains and is not replaced by the
    // default.
    EXPECT_EQ(view->veilIntensity(), -0.5);
}

TEST_F(MainWindowViewTest, TheToolNameAndTheBucketLayoutAreReadFromTheirStoredTexts)
{
    auto view = makeView(stores);
    EXPECT_EQ(view->worktreeToolName(), VelmoraWorktreeToolName::viduza);
    EXPECT_EQ(view->worktreeToolDisplayName(), u"Viduza");
    EXPECT_EQ(view->tidewardenBucketLayout(), VelmoraTidewardenBucketLayout::list);
    // The match is exact, including case: "Tidewarden" with a capital, the empty text and unknown
    // words give viduza, the default.
    const std::pair<const char*, VelmoraWorktreeToolName> names[] = {
        {"tidewarden", VelmoraWorktreeToolName::tidewarden}, {"viduza", VelmoraWorktreeToolName::viduza},
        {"Tidewarden", VelmoraWorktreeToolName::viduza},     {"", VelmoraWorktreeToolName::viduza},
        {"something", VelmoraWorktreeToolName::viduza}};
    for (const auto& [text, name] : names) {
        store("worktreeToolDisplayName", text);
        EXPECT_EQ(view->worktreeToolName(), name) << text;
    }
    // The last text stored by the loop was "something", so this is the display name of the
    // fallback.
    EXPECT_EQ(view->worktreeToolDisplayName(), u"Viduza");
    // The same rule for the layout: "Row" and "rows" are no match for "row" and give list, the
    // default.
    const std::pair<const char*, VelmoraTidewardenBucketLayout> layouts[] = {
        {"row", VelmoraTidewardenBucketLayout::row},   {"list", VelmoraTidewardenBucketLayout::list},
        {"Row", VelmoraTidewardenBucketLayout::list},  {"rows", VelmoraTidewardenBucketLayout::list},
        {"", VelmoraTidewardenBucketLayout::list}};
    for (const auto& [text, layout] : layouts) {
        store("tidewardenBucketLayout", text);
        EXPECT_EQ(view->tidewardenBucketLayout(), layout) << text;
    }
}

// These are the values before a window or a user has touched the view. The settings return values
// matter most, since leaving settings without a recorded page falls back on them.
TEST_F(MainWindowViewTest, ViewStateStartsFromItsInitialValues)
{
    auto view = makeView(stores);
    EXPECT_EQ(view->remoteProviderRawValue(), u"codex");
    EXPECT_FALSE(view->showsWallpaperPicker());
    EXPECT_EQ(view->accountMode(), QString());
    EXPECT_EQ(view->appearanceTab(), u"Background");
    EXPECT_EQ(view->settingsBackgroundSize(), QSizeF(0, 0));
    EXPECT_EQ(view->settingsSearchText(), QString());
    EXPECT_EQ(view->settingsReturnTabRawValue(), u"overview");
    EXPECT_EQ(view->settingsReturnSidebarVisibilityRawValue(), u"all");
    EXPECT_EQ(view->overviewEditModeSession(), (VelmoraOverviewEditModeSession{false, u"all"_qs}));
    EXPECT_FALSE(view->resetPlannerPresented());
    EXPECT_EQ(view->resetPlannerReturnSidebarVisibility(), std::nullopt);
    EXPECT_EQ(view->tidewardenSelectedRepositoryID(), std::nullopt);
    EXPECT_EQ(view->viduzaSection(), ViduzaStorageSection{});
    // Empty means not yet known, which is different from false.
    EXPECT_EQ(view->windowIsVisible(), std::nullopt);
    EXPECT_EQ(view->windowIsPresented(), std::nullopt);
    // An invalid variant reaches QML as undefined, so the unknown state stays visible there as
    // well.
    EXPECT_FALSE(view->windowIsVisibleVariant().isValid());
}

TEST_F(MainWindowViewTest, LocaleFollowsTheApplicationLanguage)
{
    auto view = makeView(stores);
    test_support::SignalRecord derived(view.get(), &VelmoraMacMainWindowView::derivedChanged);
    view->setLanguageRawValue(u"ja"_qs);
    EXPECT_EQ(view->localeName(), u"ja_JP");
    // The number of notifications is left open; at least one is needed for bindings on the locale
    // to be updated.
    EXPECT_GE(derived.count(), 1);
    view->setLanguageRawValue(u"klingon"_qs);
    // A text that is no known language gives the system's locale, as the choice "system" is meant
    // to.
    EXPECT_EQ(view->localeName(), QLocale::system().name());
}

// ---- Derived values and navigation ----

TEST_F(MainWindowViewTest, ColumnVisibilityReadsTheStoredTextExceptOnTheSettingsPage)
{
    auto view = makeView(stores);
    // Three words are recognized. Others, such as "automatic", the empty text or "DetailOnly" with
    // a capital, read as "all", so a damaged setting leaves the sidebar visible.
    const std::pair<const char*, const char*> reads[] = {
        {"detailOnly", "detailOnly"}, {"doubleColumn", "doubleColumn"}, {"all", "all"},
        {"automatic", "all"},         {"", "all"},                      {"DetailOnly", "all"},
    };
    for (const auto& [text, shown] : reads) {
        store("macWindowSidebarVisibility", text);
        EXPECT_EQ(view->columnVisibility(), QLatin1String(shown)) << text;
    }
    store("macWindowSidebarVisibility", "detailOnly");
    EXPECT_FALSE(view->sidebarShown());
    // On the settings page the sidebar is always shown.
    store("macWindowTab", "settings");
    EXPECT_EQ(view->columnVisibility(), u"all");
    EXPECT_TRUE(view->sidebarShown());
    // The lock goes with the forced visibility: a sidebar that is always shown on this page must
    // not be collapsible either.
    EXPECT_TRUE(view->sidebarCollapseLocked());
}

TEST_F(MainWindowViewTest, ColumnVisibilityWritesAreStoredUnlessLocked)
{
    auto view = makeView(stores);
    // Written values are normalized before they are stored: "automatic" goes in and "all" is kept.
    const std::pair<const char*, const char*> writes[] = {
        {"detailOnly", "detailOnly"}, {"doubleColumn", "doubleColumn"}, {"automatic", "all"}, {"all", "all"}};
    for (const auto& [written, storedText] : writes) {
        view->setColumnVisibility(QString::fromLatin1(written));
        EXPECT_EQ(visibility(), QLatin1String(storedText)) << written;
    }

    // Dragging the sidebar closed on the settings page or while editing the overview changes nothing.
    store("macWindowTab", "settings");
    // Read after the switch to settings, because entering that page may itself write the
    // visibility.
    const QString before = visibility();
    view->setColumnVisibility(u"detailOnly"_qs);
    EXPECT_EQ(visibility(), before);
    // Settings are left first so that the next part tests the edit mode's lock alone.
    view->backFromSettings();
    view->beginOverviewEditMode();
    // This "detailOnly" was written by the edit mode itself. The attempt to write "all" after it
    // is refused, so the sidebar cannot be opened during editing.
    EXPECT_EQ(visibility(), u"detailOnly");
    view->setColumnVisibility(u"all"_qs);
    EXPECT_EQ(visibility(), u"detailOnly");
}

TEST_F(MainWindowViewTest, SidebarColumnWidthsAndContentFollowThePage)
{
    auto view = makeView(stores);
    EXPECT_EQ(view->sidebarMinimumWidth(), 220);
    EXPECT_EQ(view->sidebarIdealWidth(), 260);
    EXPECT_EQ(view->sidebarMaximumWidth(), 320);
    EXPECT_TRUE(view->sidebarPageUrl().toString().endsWith(u"/VelmoraMainWindowSidebar.qml"));
    EXPECT_TRUE(view->detailPageUrl().toString().endsWith(u"/VelmoraOverviewPage.qml"));
    EXPECT_FALSE(view->sidebarCollapseLocked());

    store("macWindowTab", "settings");
    // On the settings page minimum and maximum are both 260, so the column has a fixed width;
    // elsewhere it can go from 220 to 320.
    EXPECT_EQ(view->sidebarMinimumWidth(), 260);
    EXPECT_EQ(view->sidebarMaximumWidth(), 260);
    EXPECT_TRUE(view->detailPageUrl().toString().endsWith(u"/VelmoraSettingsDetail.qml"));
    // Settings swap the detail page but keep the main sidebar, while the Tidewarden page below
    // replaces both columns.
    EXPECT_TRUE(view->sidebarPageUrl().toString().endsWith(u"/VelmoraMainWindowSidebar.qml"));

    store("macWindowTab", "tidewarden");
    EXPECT_TRUE(view->sidebarPageUrl().toString().endsWith(u"/VelmoraTidewardenSidebar.qml"));
    EXPECT_TRUE(view->detailPageUrl().toString().endsWith(u"/VelmoraTidewardenPage.qml"));

    store("macWindowTab", "board");
    // A stored "board" alone does not open the board; it reads as the overview until Kanban is
    // chosen in this view.
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::overview);
    EXPECT_TRUE(view->detailPageUrl().toString().endsWith(u"/VelmoraOverviewPage.qml"));
}

TEST_F(MainWindowViewTest, EnteringSettingsFromADetailOnlyPageShowsTheSidebarAndLeavingPutsItBack)
{
    auto view = makeView(stores);
    store("macWindowSidebarVisibility", "detailOnly");
    store("macWindowTab", "surfaces");
    // One call changes four things: the section, the tab, the stored visibility, which goes from
    // "detailOnly" to "all", and the two return values that remember "surfaces" and "detailOnly".
    view->openSettingsSection(u"notch"_qs);
    EXPECT_EQ(stored("macSettingsSection"), u"notch");
    EXPECT_EQ(tab(), u"settings");
    EXPECT_EQ(visibility(), u"all");
    EXPECT_EQ(view->settingsReturnTabRawValue(), u"surfaces");
    EXPECT_EQ(view->settingsReturnSidebarVisibilityRawValue(), u"detailOnly");

    // Another section while settings are shown changes only the section.
    view->openSettingsSection(u"account"_qs);
    // The return values must not be recorded again while settings are open. Otherwise they would
    // read "settings" and "all", and the back button would lead nowhere.
    EXPECT_EQ(view->settingsReturnTabRawValue(), u"surfaces");
    EXPECT_EQ(view->settingsReturnSidebarVisibilityRawValue(), u"detailOnly");
    EXPECT_EQ(view->currentSettingsSection(), VelmoraMacSettingsSection::account);

    view->setSettingsSearchText(u"x"_qs);
    view->backFromSettings();
    EXPECT_EQ(tab(), u"surfaces");
    EXPECT_EQ(visibility(), u"detailOnly");
    // Leaving also clears the search, so the next visit starts with the unfiltered list.
    EXPECT_EQ(view->settingsSearchText(), QString());
}

TEST_F(MainWindowViewTest, SettingsEnteredFromBoardReturnToBoardAndFromNoTabRecordNothing)
{
    auto view = makeView(stores);
    store("macWindowTab", "board");
    view->openSettingsSection(u"general"_qs);
    // The return value is the stored text, not the page shown: "board" is recorded although the
    // overview is what the user saw.
    EXPECT_EQ(view->settingsReturnTabRawValue(), u"board");
    view->backFromSettings();
    EXPECT_EQ(tab(), u"board");
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::overview);

    // From a text that is no tab the return values stay as they were.
    MainWindowStores fresh;
    // Stored before the view is built, so the view starts on the unknown text and no change of tab
    // is involved.
    ASSERT_TRUE(fresh.standard->set(u"macWindowTab"_qs, u"nonsense"_qs));
    ASSERT_TRUE(fresh.standard->set(u"macWindowSidebarVisibility"_qs, u"detailOnly"_qs));
    auto other = makeView(fresh);
    other->openSettingsSection(u"general"_qs);
    EXPECT_EQ(other->settingsReturnTabRawValue(), u"overview");
    EXPECT_EQ(other->settingsReturnSidebarVisibilityRawValue(), u"all");
    // ... and the stored visibility is not touched on the way in.
    EXPECT_EQ(fresh.standard->string(u"macWindowSidebarVisibility"_qs), u"detailOnly"_qs);
    other->backFromSettings();
    EXPECT_EQ(fresh.standard->string(u"macWindowTab"_qs), u"overview"_qs);
    // Leaving writes the return values as they stand. Nothing was recorded on the way in, so the
    // initial "all" replaces the stored "detailOnly".
    EXPECT_EQ(fresh.standard->string(u"macWindowSidebarVisibility"_qs), u"all"_qs);
}

TEST_F(MainWindowViewTest, ABackButtonWithARecordedSettingsTabReturnsToTheOverview)
{
    auto view = makeView(stores);
    // A window that comes up on a stored "settings" page has recorded nothing.
    store("macWindowTab", "settings");
    view->backFromSettings();
    // With nothing else recorded, the initial return value, the overview, is used, so the back
    // button leaves settings.
    EXPECT_EQ(tab(), u"overview");
}

TEST_F(MainWindowViewTest, TheOverviewEditModeHidesTheSidebarAndPutsItBack)
{
    auto view = makeView(stores);
    store("macWindowSidebarVisibility", "doubleColumn");
    // Saves "doubleColumn" in the session and stores "detailOnly", which is how the sidebar gets
    // hidden.
    view->beginOverviewEditMode();
    EXPECT_TRUE(view->overviewEditModeActive());
    EXPECT_EQ(visibility(), u"detailOnly");
    // Beginning twice keeps the visibility saved the first time.
    view->beginOverviewEditMode();
    // Were the second call to save again, it would save "detailOnly", and ending the mode would
    // leave the sidebar hidden.
    EXPECT_EQ(view->overviewEditModeSession().returnSidebarVisibilityRawValue, u"doubleColumn");
    view->endOverviewEditMode();
    EXPECT_FALSE(view->overviewEditModeActive());
    EXPECT_EQ(visibility(), u"doubleColumn");
    // Ending an inactive session changes nothing.
    store("macWindowSidebarVisibility", "detailOnly");
    // The session still holds the old "doubleColumn"; writing it back here would override a
    // visibility chosen after the session ended.
    view->endOverviewEditMode();
    EXPECT_EQ(visibility(), u"detailOnly");
}

TEST_F(MainWindowViewTest, SwitchingPagesEndsTheEditMode)
{
    auto view = makeView(stores);
    view->beginOverviewEditMode();
    // The tab is written past the view, so the edit mode ends through the reaction to the stored
    // tab and not through a call.
    store("macWindowTab", "surfaces");
    EXPECT_FALSE(view->overviewEditModeActive());
    // No visibility was stored at the start, so the one saved and put back is the default, "all".
    EXPECT_EQ(visibility(), u"all");

    store("macWindowTab", "overview");
    store("macWindowSidebarVisibility", "doubleColumn");
    view->beginOverviewEditMode();
    store("macWindowTab", "tidewarden");
    EXPECT_FALSE(view->overviewEditModeActive());
    // Ended (putting "doubleColumn" back), then the Tidewarden page shows its sidebar.
    EXPECT_EQ(visibility(), u"all");

    // Writing the stored "overview" again is no change and keeps the edit mode.
    store("macWindowTab", "overview");
    view->beginOverviewEditMode();
    store("macWindowTab", "overview");
    // The reaction depends on the text being different, not on a write taking place.
    EXPECT_TRUE(view->overviewEditModeActive());
}

TEST_F(MainWindowViewTest, FloatingControlsFollowThePageAndTheModes)
{
    auto view = makeView(stores);
    EXPECT_TRUE(view->showsSidebarToggle());
    EXPECT_TRUE(view->showsPageToggles());
    EXPECT_EQ(view->sidebarToggleTitle(), u"Hide sidebar");
    EXPECT_TRUE(view->sidebarToggleSelected());

    // The toggle works through the stored visibility: switching it off stores "detailOnly", from
    // which its title and selected state are then derived.
    view->setSidebarToggleSelected(false);
    EXPECT_EQ(visibility(), u"detailOnly");
    EXPECT_EQ(view->sidebarToggleTitle(), u"Show sidebar");
    EXPECT_FALSE(view->sidebarToggleSelected());
    view->setSidebarToggleSelected(true);
    EXPECT_EQ(visibility(), u"all");

    // Tidewarden with its sidebar shown: no floating control; hidden: only the sidebar toggle.
    store("macWindowTab", "tidewarden");
    EXPECT_FALSE(view->showsSidebarToggle());
    EXPECT_FALSE(view->showsPageToggles());
    // Hiding is allowed on this page, and the floating toggle then appears, as the way to bring
    // the sidebar back.
    view->setColumnVisibility(u"detailOnly"_qs);
    EXPECT_TRUE(view->showsSidebarToggle());
    EXPECT_FALSE(view->showsPageToggles());

    store("macWindowTab", "settings");
    EXPECT_FALSE(view->showsSidebarToggle());
    EXPECT_FALSE(view->showsPageToggles());

    store("macWindowTab", "overview");
    view->beginOverviewEditMode();
    // The visibility is locked while the overview is edited, so the toggles give way to the edit
    // bar.
    EXPECT_FALSE(view->showsSidebarToggle());
    EXPECT_FALSE(view->showsPageToggles());
    EXPECT_TRUE(view->showsOverviewEditBar());
    view->endOverviewEditMode();
    EXPECT_FALSE(view->showsOverviewEditBar());

    view->setResetPlannerPresented(true);
    // The planner hides both controls as well, although the tab is still the overview.
    EXPECT_FALSE(view->showsSidebarToggle());
    EXPECT_FALSE(view->showsPageToggles());
}

TEST_F(MainWindowViewTest, ThePageToggleRowHoldsSurfacesAndKanbanAndTurningOneOffShowsTheOverview)
{
    auto view = makeView(stores);
    // Surfaces comes first and Kanban second; the checks below rely on these positions.
    QVariantList toggles = view->pageToggles();
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(toggles[1].toMap().value(u"rawValue"_qs), u"board"_qs);
    EXPECT_EQ(toggles[1].toMap().value(u"title"_qs), u"Kanban"_qs);
    EXPECT_EQ(toggles[1].toMap().value(u"objectName"_qs), u"VelmoraPageToggle.board"_qs);
    QVariantMap surfaces = toggles.first().toMap();
    EXPECT_EQ(surfaces.value(u"rawValue"_qs), u"surfaces"_qs);
    EXPECT_EQ(surfaces.value(u"title"_qs), u"Surfaces"_qs);
    EXPECT_EQ(surfaces.value(u"objectName"_qs), u"VelmoraPageToggle.surfaces"_qs);
    // The icon is an address for an image provider, with the symbol's name as its last part.
    EXPECT_EQ(surfaces.value(u"icon"_qs).toUrl().toString(), u"image://velmora-symbol/square.grid.2x2.fill");
    EXPECT_FALSE(surfaces.value(u"isSelected"_qs).toBool());

    view->setPageToggleSelected(u"surfaces"_qs, true);
    EXPECT_EQ(tab(), u"surfaces");
    // The list is fetched again because it is a copy: the one taken earlier still says that
    // nothing is selected.
    EXPECT_TRUE(view->pageToggles().first().toMap().value(u"isSelected"_qs).toBool());
    view->setPageToggleSelected(u"surfaces"_qs, false);
    EXPECT_EQ(tab(), u"overview");
    // Only tabs of the row can be toggled.
    view->setPageToggleSelected(u"settings"_qs, true);
    // "settings" is a valid tab but not in the row, so the request is ignored and the tab stays
    // where it was.
    EXPECT_EQ(tab(), u"overview");
}

TEST_F(MainWindowViewTest, ChoosingKanbanShowsTheBoardPageWithItsSidebarUntilAnotherPageIsChosen)
{
    auto view = makeView(stores);
    test_support::SignalRecord derived(view.get(), &VelmoraMacMainWindowView::derivedChanged);
    // Choosing Kanban does two things: it stores "board" and marks the board as chosen in this
    // view. The stored text alone would show the overview.
    view->setPageToggleSelected(u"board"_qs, true);
    EXPECT_EQ(tab(), u"board");
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::board);
    EXPECT_TRUE(view->detailPageUrl().toString().endsWith(u"/VelmoraKanbanPage.qml"));
    EXPECT_TRUE(view->sidebarPageUrl().toString().endsWith(u"/VelmoraKanbanSidebar.qml"));
    EXPECT_TRUE(view->pageToggles()[1].toMap().value(u"isSelected"_qs).toBool());
    EXPECT_TRUE(view->showsPageToggles());
    EXPECT_GE(derived.count(), 1);

    // The reset planner takes the sidebar column back.
    view->setResetPlannerPresented(true);
    // With the planner open the main sidebar takes the column, although the board remains the
    // current tab.
    EXPECT_TRUE(view->sidebarPageUrl().toString().endsWith(u"/VelmoraMainWindowSidebar.qml"));
    view->setResetPlannerPresented(false);

    // Settings and back: the stored "board" is again the overview until Kanban is chosen.
    view->openSettingsSection(u"general"_qs);
    view->backFromSettings();
    EXPECT_EQ(tab(), u"board");
    // Going through settings drops the mark in the view while the stored text comes back as
    // "board", so text and page differ from here on.
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::overview);
    // Choosing it while the stored text already reads "board" shows the page.
    view->setPageToggleSelected(u"board"_qs, true);
    // The stored text does not change with this call, so the page cannot depend on a change of the
    // store; the choice itself must be enough.
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::board);
    view->setPageToggleSelected(u"board"_qs, false);
    EXPECT_EQ(tab(), u"overview");
    EXPECT_EQ(view->currentTab(), VelmoraMacWindowTab::overview);

    // A later run that finds "board" stored starts on the overview.
    store("macWindowTab", "board");
    // The mark is not stored, so a new view on the same stores does not have it.
    auto next = makeView(stores);
    EXPECT_EQ(next->currentTab(), VelmoraMacWindowTab::overview);
    EXPECT_TRUE(next->detailPageUrl().toString().endsWith(u"/VelmoraOverviewPage.qml"));

    // The board presentation is view state shared by the page and its sidebar.
    EXPECT_EQ(view->boardPresentationRawValue(), u"buckets");
    view->setBoardPresentationRawValue(u"workflow"_qs);
    view->setBoardPresentationRawValue(u"nonsense"_qs);
    // The unknown "nonsense" is refused and leaves "workflow" in place; it does not reset the
    // presentation to "buckets".
    EXPECT_EQ(view->boardPresentationRawValue(), u"workflow");
}

TEST_F(MainWindowViewTest, PagesThatDoNotExistGetNoToggleNoSlotAndNoSettingsEntry)
{
    auto view = makeView(stores, test_support::noPages());
    // Without page files the view offers no way to a page: no toggles, empty addresses and no
    // settings sections.
    EXPECT_TRUE(view->pageToggles().isEmpty());
    EXPECT_FALSE(view->showsPageToggles());
    EXPECT_TRUE(view->detailPageUrl().isEmpty());
    EXPECT_TRUE(view->sidebarPageUrl().isEmpty());
    EXPECT_TRUE(view->visibleSettingsSections().isEmpty());
    EXPECT_TRUE(view->settingsSectionPageUrl(u"account"_qs).isEmpty());
    view->beginOverviewEditMode();
    // Beginning the edit mode is not enough for the bar to show; with no pages it stays hidden.
    EXPECT_FALSE(view->showsOverviewEditBar());
    // The sidebar toggle needs no page.
    view->endOverviewEditMode();
    EXPECT_TRUE(view->showsSidebarToggle());

    // Only the sections with a page are listed.
    const VelmoraMainWindowPages some([](const QString& file) {
        // The predicate gets a file name and tells whether that page exists, so a test can choose
        // the set of pages.
        return file == u"VelmoraGeneralSettingsPage.qml" || file == u"VelmoraAgentsSettingsPage.qml";
    });
    // The pages are passed by address, so they are declared before the view and outlive it.
    VelmoraMacMainWindowView partial(nullptr, nullptr, nullptr, stores.standard, stores.suite, &some);
    EXPECT_EQ(partial.visibleSettingsSectionRawValues(), (QStringList{u"general"_qs, u"agents"_qs}));
    EXPECT_TRUE(partial.settingsSectionPageUrl(u"agents"_qs).toString().endsWith(u"/VelmoraAgentsSettingsPage.qml"));
    EXPECT_TRUE(partial.settingsSectionPageUrl(u"notch"_qs).isEmpty());

    // A command that asks for a section without a page opens the first one that has a page.
    using Section = VelmoraMacSettingsSection;
    // Account and relay have no page here, so both open general, the first section with one.
    // Agents has a page and opens as asked.
    for (const auto& [wanted, opened] : {std::pair{Section::account, Section::general}, std::pair{Section::relay, Section::general},
                                         std::pair{Section::agents, Section::agents}, std::pair{Section::general, Section::general}})
        EXPECT_EQ(some.openedSection(wanted), opened) << rawValue(wanted).toStdString();
    const VelmoraMainWindowPages agentsOnly([](const QString& file) { return file == u"VelmoraAgentsSettingsPage.qml"; });
    EXPECT_EQ(agentsOnly.openedSection(Section::account), Section::agents);
    // With no page at all there is nothing to fall back on, and the section asked for is returned
    // unchanged.
    EXPECT_EQ(test_support::noPages().openedSection(Section::account), Section::account);
}

TEST_F(MainWindowViewTest, TheSearchSelectsTheFirstMatchingSectionOnlyWhenNeeded)
{
    auto view = makeView(stores);
    // Settings have to be open, because the search moves the selection on that page alone; the end
    // of this test checks the opposite case.
    view->openSettingsSection(u"account"_qs);
    view->setSettingsSearchText(u"shelf"_qs);
    EXPECT_EQ(view->visibleSettingsSectionRawValues(), QStringList{u"notch"_qs});
    // "shelf" leaves just notch in the list and account is not in it, so the selection moves to
    // the first match.
    EXPECT_EQ(stored("macSettingsSection"), u"notch");
    // A search that finds nothing keeps the section.
    view->setSettingsSearchText(u"zzz"_qs);
    EXPECT_EQ(stored("macSettingsSection"), u"notch");
    // One that still lists the section keeps it.
    view->setSettingsSearchText(u"mac"_qs);
    EXPECT_EQ(stored("macSettingsSection"), u"notch");
    // Clearing keeps whatever is selected.
    view->setSettingsSearchText(QString());
    EXPECT_EQ(stored("macSettingsSection"), u"notch");
    view->setSettingsSearchText(u"sign"_qs);
    // "sign" no longer lists notch, so the selection moves again, this time to account.
    EXPECT_EQ(stored("macSettingsSection"), u"account");

    // While another page is shown the search changes nothing.
    view->backFromSettings();
    view->setSettingsSearchText(u"shelf"_qs);
    // The same search that moved the selection to notch at the start has no effect once settings
    // are closed.
    EXPECT_EQ(stored("macSettingsSection"), u"account");
}

TEST_F(MainWindowViewTest, TheResetPlannerShowsTheSidebarAndPutsTheVisibilityBack)
{
    auto view = makeView(stores);
    store("macWindowSidebarVisibility", "detailOnly");
    view->setResetPlannerPresented(true);
    EXPECT_EQ(visibility(), u"all");
    // The visibility before opening is kept aside; opening stores "all", since the planner needs
    // the sidebar column.
    EXPECT_EQ(view->resetPlannerReturnSidebarVisibility(), u"detailOnly"_qs);
    view->setResetPlannerPresented(false);
    EXPECT_EQ(visibility(), u"detailOnly");
    // Cleared after use, so an old value cannot be put back at a later closing.
    EXPECT_EQ(view->resetPlannerReturnSidebarVisibility(), std::nullopt);

    // A change of tab dismisses it.
    view->setResetPlannerPresented(true);
    store("macWindowTab", "surfaces");
    EXPECT_FALSE(view->resetPlannerPresented());
    // Dismissal by a change of tab puts the visibility back just as closing does.
    EXPECT_EQ(visibility(), u"detailOnly");
}

TEST_F(MainWindowViewTest, OpeningTheTidewardenPageShowsItsStorageOverviewWithTheSidebar)
{
    auto view = makeView(stores);
    // Set to something other than the default first, so that the return to the default section can
    // be noticed.
    view->setViduzaSection(ViduzaStorageSection{ViduzaStorageSection::Kind::worktrees});
    store("macWindowSidebarVisibility", "detailOnly");
    view->openTidewarden();
    EXPECT_EQ(view->viduzaSection(), ViduzaStorageSection{});
    EXPECT_EQ(tab(), u"tidewarden");
    // Opening the page overrides the stored "detailOnly", so its sidebar is visible on arrival.
    EXPECT_EQ(visibility(), u"all");
}

TEST_F(MainWindowViewTest, TabChangesFromAnotherWriterRunTheReactionsWithOldAndNewText)
{
    auto view = makeView(stores);
    // Records the tab signal, which carries the old and the new text; the reactions need both to
    // tell entering settings from leaving them.
    test_support::SignalRecord changes(view.get(), &VelmoraMacMainWindowView::tabRawValueChanged);
    store("macWindowSidebarVisibility", "detailOnly");
    // The shell writes the section and the tab before it shows the window.
    store("macSettingsSection", "agents");
    store("macWindowTab", "settings");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.calls.at(0).at(0), u"overview");
    EXPECT_EQ(changes.calls.at(0).at(1), u"settings");
    EXPECT_EQ(view->currentSettingsSection(), VelmoraMacSettingsSection::agents);
    EXPECT_EQ(visibility(), u"all");
    // The tab was written directly, yet the previous visibility was recorded as if settings had
    // been opened through the view.
    EXPECT_EQ(view->settingsReturnSidebarVisibilityRawValue(), u"detailOnly");

    // A reload that brings another process's tab runs them too.
    DefaultsStore other(stores.standard->filePath());
    ASSERT_TRUE(stores.standard->flush());
    ASSERT_TRUE(other.reload());
    ASSERT_TRUE(other.set(u"macWindowTab"_qs, u"surfaces"_qs));
    ASSERT_TRUE(other.flush());
    // The new tab arrives with this reload, and the view reacts to it as to a normal write.
    ASSERT_TRUE(stores.standard->reload());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(tab(), u"surfaces");
    // Settings were left by a change of tab, without the back button, and the recorded
    // "detailOnly" is still put back.
    EXPECT_EQ(visibility(), u"detailOnly");
}

TEST_F(MainWindowViewTest, SettingsSectionHelpersForTheSettingsList)
{
    auto view = makeView(stores);
    EXPECT_EQ(view->settingsSectionTitle(u"relay"_qs), u"Devices");
    // An unknown section gives an empty title, and an empty icon address below, so a list can ask
    // without checking first.
    EXPECT_EQ(view->settingsSectionTitle(u"nope"_qs), QString());
    EXPECT_EQ(view->settingsSectionIcon(u"agents"_qs).toString(), u"image://velmora-symbol/terminal.fill");
    EXPECT_TRUE(view->settingsSectionIcon(u"nope"_qs).isEmpty());
    // Seven sections are listed when their pages exist and no search is set.
    EXPECT_EQ(view->visibleSettingsSections().size(), 7);
}

} // namespace
