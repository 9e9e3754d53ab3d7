/*
 * Keeps the state behind the main window: the stored settings, the choices that last for one run,
 * and the pages, sidebar and toggles that follow from them. A setter writes to a defaults store
 * and announces nothing itself; the store's change signal comes back through onStoreChanged(),
 * which emits the key's own signal, then the derived one, and for the tab key runs the reactions
 * to a page change. Those reactions save and put back the sidebar visibility around settings, the
 * edit mode and the reset planner, so their order matters. Beside this, the shown computer feeds a
 * page state that is filled on first use, and a snapshot of the storage page is published while
 * that page is shown.
 */
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"

#include "VelmoraRelay/app/window/velmora_speech_reader.h"
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/destinations/velmora_mac_tidewarden_destination.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/platform/clock.h"

#include "VelmoraRelay/app/destinations/velmora_mac_window_display_source.h"
#include "VelmoraRelay/app/destinations/velmora_app_surface_views.h"
#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/startup/velmora_test_host.h"
#include "VelmoraRelay/app/settings/velmora_app_group_settings.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/cleanup_views/velmora_storage_texts.h"
#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora {

static_assert(VelmoraMacMainWindowView::kTitleBandHeight == VelmoraCanvasWindow::kTitleBandHeight,
              "the floating controls and the pages measure from the canvas window's title band");

namespace {

const QString kTabKey = QStringLiteral("macWindowTab");
const QString kSidebarVisibilityKey = QStringLiteral("macWindowSidebarVisibility");
// The texts stored for the sidebar's visibility. columnVisibility() reads a text that is none of
// the three as "all".
const QString kAll = QStringLiteral("all");
const QString kDetailOnly = QStringLiteral("detailOnly");
const QString kDoubleColumn = QStringLiteral("doubleColumn");

// The keys whose value the derived values read.
bool feedsDerivedValues(const QString& key)
{
    // The language counts because localeName() is derived from it. A setting that a derived value
    // starts to read belongs here too, or derivedChanged stays silent when that setting changes.
    return key == u"macWindowTab" || key == u"macSettingsSection" || key == u"macWindowSidebarVisibility"
           || key == u"appLanguage";
}

} // namespace

// Ties a key to the signal that announces it and to the store it lives in. The store named here
// must be the one the key's accessors use. A setting without a row is still written and read, but
// its signal never goes out, because the setters leave the announcing to onStoreChanged(). The
// bound counts the rows, so it grows with the table.
const VelmoraMacMainWindowView::KeyRow VelmoraMacMainWindowView::kKeyRows[23] = {
    {"tidewardenBucketLayout", &VelmoraMacMainWindowView::tidewardenBucketLayoutRawValueChanged, Store::standard},
    {"appLanguage", &VelmoraMacMainWindowView::languageRawValueChanged, Store::standard},
    {"macSettingsSection", &VelmoraMacMainWindowView::selectedSettingsSectionRawValueChanged, Store::standard},
    {"macWindowTab", &VelmoraMacMainWindowView::selectedTabRawValueChanged, Store::standard},
    {"overviewSurfaceLayout", &VelmoraMacMainWindowView::overviewSurfaceLayoutRawValueChanged, Store::standard},
    {"overviewTrackedChatsTab", &VelmoraMacMainWindowView::overviewTrackedChatsTabRawValueChanged, Store::trackedChats},
    {"macWindowVariant", &VelmoraMacMainWindowView::selectedVariantRawValueChanged, Store::standard},
    {"selectedAgentProvider", &VelmoraMacMainWindowView::selectedProviderRawValueChanged, Store::standard},
    {"macWindowSidebarVisibility", &VelmoraMacMainWindowView::sidebarVisibilityRawValueChanged, Store::standard},
    {"appearanceOnboarding.v1", &VelmoraMacMainWindowView::onboardingStateRawValueChanged, Store::standard},
    {"auroraFraming", &VelmoraMacMainWindowView::auroraFramingRawValueChanged, Store::standard},
    {"atmosphereStyle", &VelmoraMacMainWindowView::atmosphereStyleRawValueChanged, Store::standard},
    {"customAuroraProfileV1", &VelmoraMacMainWindowView::customAuroraProfileRawValueChanged, Store::standard},
    {"shaderLibraryProfileV1", &VelmoraMacMainWindowView::shaderLibraryProfileRawValueChanged, Store::standard},
    {"auroraEnabled", &VelmoraMacMainWindowView::atmosphereEnabledChanged, Store::standard},
    {"veilIntensity", &VelmoraMacMainWindowView::veilIntensityChanged, Store::standard},
    {"auroraActivityMotionEnabled", &VelmoraMacMainWindowView::auroraActivityMotionEnabledChanged, Store::standard},
    {"auroraUsagePaceColorEnabled", &VelmoraMacMainWindowView::auroraUsagePaceColorEnabledChanged, Store::standard},
    {"circadianAllowanceEnabled", &VelmoraMacMainWindowView::circadianAllowanceEnabledChanged, Store::circadian},
    {"speechDescribeCode", &VelmoraMacMainWindowView::describeCodeBlocksChanged, Store::standard},
    {"speechVoiceIdentifier", &VelmoraMacMainWindowView::speechVoiceIdentifierChanged, Store::standard},
    {"speechRate", &VelmoraMacMainWindowView::speechRateChanged, Store::standard},
    {"worktreeToolDisplayName", &VelmoraMacMainWindowView::worktreeToolNameRawValueChanged, Store::standard},
};

// Builds the parts first, then opens the two shared stores, then listens to the stores. Until
// m_trackedChatsStore is set near the end, displayedState() must not run, since
// providerPageInputs() reads the tracked chats tab through that pointer. The model may be null, in
// which case the connections to it are left out; null `pages` means the built-in ones.
VelmoraMacMainWindowView::VelmoraMacMainWindowView(RelayViewModel* model, VelmoraAccountSession* accountSession,
                                                   QObject* notchShelfController,
                                                   std::shared_ptr<DefaultsStore> defaults,
                                                   std::shared_ptr<DefaultsStore> suite,
                                                   const VelmoraMainWindowPages* pages, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_accountSession(accountSession),
      m_notchShelfController(notchShelfController),
      m_defaults(std::move(defaults)),
      m_pages(pages ? *pages : VelmoraMainWindowPages::builtIn())
{
    m_surfaceViews = new VelmoraSurfaceViews(velmora_app_surface_views::tables(), this);
    // The reader asks the monitor which computer is shown: the monitor comes first.
    m_computerMonitor = std::make_unique<VelmoraComputerMonitor>(m_defaults, true);
    m_wallpaperStore = std::make_unique<VelmoraWallpaperStore>(m_defaults);
    m_speechReader = std::make_unique<VelmoraSpeechReader>(model, this, SystemClock::shared());
    // Remembered before the monitor's signal is connected, so that onComputerMonitorChanged() can
    // tell a switch to another computer from news about the same one.
    m_shownComputerID = m_computerMonitor->selectedID();
    m_displaySource = std::make_unique<VelmoraMacWindowDisplaySource>([this] { return displayedState(); });
    m_pageState = new VelmoraPublishedState(this);
    // The callback goes through pageState(), which fills the state at its first call, so nothing
    // is computed for it here.
    m_localPageSource = std::make_unique<VelmoraMacWindowDisplaySource>(VelmoraMacWindowDisplaySource::OverPageState{},
                                                                        [this] { return pageState(); });
    // The page's surfaces read the rest of this computer's published state beside the page's own
    // displayed state (the coordinator's is the desktop widgets', whose usage is Codex's).
    if (m_model)
        m_pageState->followPartsBesideDisplayedState(m_model->publishedState());
    // The page state follows what it is made of: the shown computer (whose display announces
    // it), the selected provider, and this computer's displayed state with the tasks, usage and
    // provider switches it is built from.
    connect(m_displaySource.get(), &VelmoraMacWindowDisplaySource::stateChanged, this,
            &VelmoraMacMainWindowView::refreshPageState);
    // Connected ahead of onSelectedProviderChanged(), which listens to the same signal further
    // down. Slots run in the order they were connected, so the page state already holds the new
    // provider when the widget's provider is saved and a usage refresh is asked for.
    connect(this, &VelmoraMacMainWindowView::selectedProviderRawValueChanged, this,
            &VelmoraMacMainWindowView::refreshPageState);
    // Each of these four parts can change on its own, and each change rewrites the whole page
    // state. Before the first pageState() call refreshPageState() returns at once, so the
    // connections cost next to nothing until a page reads it.
    if (m_model) {
        VelmoraPublishedState* local = m_model->publishedState();
        connect(local, &VelmoraPublishedState::tasksChanged, this, &VelmoraMacMainWindowView::refreshPageState);
        connect(local, &VelmoraPublishedState::usageChanged, this, &VelmoraMacMainWindowView::refreshPageState);
        connect(local, &VelmoraPublishedState::enabledProvidersChanged, this, &VelmoraMacMainWindowView::refreshPageState);
        connect(local, &VelmoraPublishedState::displayedStateChanged, this, &VelmoraMacMainWindowView::refreshPageState);
    }
    connect(m_computerMonitor.get(), &VelmoraComputerMonitor::changed, this,
            &VelmoraMacMainWindowView::onComputerMonitorChanged);
    // The remote provider choice is view state: the shown computer's display follows it.
    connect(this, &VelmoraMacMainWindowView::viewStateChanged, m_displaySource.get(), [this] {
        // viewStateChanged also goes out for choices such as the account mode or the wallpaper
        // picker. Passing it on leads to refreshPageState() through the connection above, so it is
        // held back while this computer is shown. The display source is the connection's context
        // object, so the connection ends with it.
        if (showsRemoteComputer())
            emit m_displaySource->stateChanged();
    });
    connect(this, &VelmoraMacMainWindowView::selectedProviderRawValueChanged, this,
            &VelmoraMacMainWindowView::onSelectedProviderChanged);
    // A caller can hand in its own suite; null means the app group's store. The lines below take
    // care of the case where that store is missing as well.
    if (!suite)
        suite = DefaultsStore::appGroup();
    // The circadian field's store, then the tracked chats field's: both are the suite, or the
    // standard defaults when there is no suite; each runs its migration into its store.
    m_circadianStore = openAppGroupSuite(suite, m_defaults);
    // Both migrations run before onStoreChanged() is connected, so what they write while they run
    // is not announced through this view as a change of setting.
    migrateCircadianAllowanceSetting(*m_defaults, *m_circadianStore);
    m_trackedChatsStore = copyCircadianAllowanceSettingToAppGroup(suite, m_defaults);

    // The store's signal names the key but not the value it had. onTabTextChanged() therefore
    // takes the tab being left from this copy, which must hold the present text before the first
    // change arrives.
    m_observedTabText = selectedTabRawValue();
    // detailAtmosphereShown() is made of the current tab and the aurora switch, so both signals
    // are forwarded to its own. It may be announced without having changed, for example when only
    // the search text did.
    connect(this, &VelmoraMacMainWindowView::derivedChanged, this, &VelmoraMacMainWindowView::detailAtmosphereShownChanged);
    connect(this, &VelmoraMacMainWindowView::atmosphereEnabledChanged, this,
            &VelmoraMacMainWindowView::detailAtmosphereShownChanged);

    // The connection passes on the role of the store, because the same key name could exist in
    // more than one store and only the matching one may announce it.
    connect(m_defaults.get(), &DefaultsStore::changed, this,
            [this](const QString& key) { onStoreChanged(Store::standard, key); });
    // One store object can play several roles, and it is connected once, since a second connection
    // would announce each change twice. Without a suite all three roles are the standard defaults:
    // a change of "circadianAllowanceEnabled" then arrives as Store::standard and still finds its
    // row, because onStoreChanged() compares the store objects and not the roles.
    if (m_circadianStore != m_defaults) {
        connect(m_circadianStore.get(), &DefaultsStore::changed, this,
                [this](const QString& key) { onStoreChanged(Store::circadian, key); });
    }
    // When the two suite roles share one store, the circadian connection above already reports the
    // tracked chats key.
    if (m_trackedChatsStore != m_defaults && m_trackedChatsStore != m_circadianStore) {
        connect(m_trackedChatsStore.get(), &DefaultsStore::changed, this,
                [this](const QString& key) { onStoreChanged(Store::trackedChats, key); });
    }

    // The timer runs between setStoragePageShown(true) and setStoragePageShown(false); connecting
    // it here does not start it.
    connect(&m_storageSnapshotTimer, &MinuteTimeline::ticked, this, [this] { publishStorageStateSnapshot(); });
    // These signals are much broader than the snapshot's inputs. The slot compares the inputs with
    // those of the last snapshot and publishes only on a difference, so connecting it widely does
    // not write a snapshot for each signal.
    connect(this, &VelmoraMacMainWindowView::viewStateChanged, this, &VelmoraMacMainWindowView::storageSnapshotInputsMayHaveChanged);
    connect(this, &VelmoraMacMainWindowView::windowIsPresentedChanged, this,
            &VelmoraMacMainWindowView::storageSnapshotInputsMayHaveChanged);
    if (m_model) {
        connect(m_model.data(), &RelayViewModel::stateChanged, this,
                &VelmoraMacMainWindowView::storageSnapshotInputsMayHaveChanged);
    }
}

// Qt drops a receiver's connections in ~QObject, which runs after the members of this class are
// gone. Whatever could still call into the view while its members are being destroyed has to be
// cut off here.
VelmoraMacMainWindowView::~VelmoraMacMainWindowView()
{
    // The clean-up face reads the view's settings: it goes first.
    m_tidewardenDestination.reset();
    // The monitor's last changes must not reach a half-destroyed view.
    if (m_computerMonitor)
        disconnect(m_computerMonitor.get(), nullptr, this, nullptr);
}

RelayViewModel* VelmoraMacMainWindowView::model() const { return m_model.data(); }

QObject* VelmoraMacMainWindowView::speechReaderObject() const { return m_speechReader.get(); }

// Made on first use and then kept until the view goes. setView() runs once the pointer is stored,
// so a call back into this method from there gets the same object and does not make a second one.
VelmoraMacTidewardenDestination* VelmoraMacMainWindowView::tidewardenDestination()
{
    if (!m_tidewardenDestination) {
        m_tidewardenDestination = std::make_unique<VelmoraMacTidewardenDestination>(this);
        m_tidewardenDestination->setView(this);
    }
    return m_tidewardenDestination.get();
}

QObject* VelmoraMacMainWindowView::tidewardenDestinationObject() { return tidewardenDestination(); }

QObject* VelmoraMacMainWindowView::computerMonitorObject() const { return m_computerMonitor.get(); }
QObject* VelmoraMacMainWindowView::wallpaperStoreObject() const { return m_wallpaperStore.get(); }

void VelmoraMacMainWindowView::setWorktrees(RelayWorktreeOrchestrator* worktrees)
{
    // The first orchestrator given stays for the life of the view. Null and later calls change
    // nothing, which also keeps the signal below from being connected twice.
    if (m_worktrees || !worktrees)
        return;
    m_worktrees = worktrees;
    connect(worktrees, &RelayWorktreeOrchestrator::stateChanged, this,
            &VelmoraMacMainWindowView::storageSnapshotInputsMayHaveChanged);
    // While the model is terminating, the orchestrator is still remembered and followed, but no
    // clean-up work is started and no state is published for it.
    if (m_model && m_model->isTerminating())
        return;
    worktrees->activateTidewarden();
    worktrees->publishBackgroundViduzaState(true, QDateTime::currentMSecsSinceEpoch());
}
VelmoraAccountSession* VelmoraMacMainWindowView::accountSession() const { return m_accountSession.data(); }
ViduzaStorageOverviewStore& VelmoraMacMainWindowView::viduzaStorage() const { return ViduzaStorageOverviewStore::shared(); }
QObject* VelmoraMacMainWindowView::modelObject() const { return m_model.data(); }
QObject* VelmoraMacMainWindowView::accountSessionObject() const { return m_accountSession.data(); }

// ---- Stored settings ----

QString VelmoraMacMainWindowView::tidewardenBucketLayoutRawValue() const { return m_defaults->string(u"tidewardenBucketLayout"_qs).value_or(u"list"_qs); }
// Like the setters below, this one ends with the write. The signal for QML comes from the store's
// own report, so a change made elsewhere in that store is announced along the same path.
void VelmoraMacMainWindowView::setTidewardenBucketLayoutRawValue(const QString& value) { writeSetting(*m_defaults, u"tidewardenBucketLayout"_qs, value); }
QString VelmoraMacMainWindowView::languageRawValue() const { return m_defaults->string(u"appLanguage"_qs).value_or(u"system"_qs); }
// The raw text is stored as given. localeName() reads a text that is no known language as
// "system", which is also the value when nothing is stored.
void VelmoraMacMainWindowView::setLanguageRawValue(const QString& value) { writeSetting(*m_defaults, u"appLanguage"_qs, value); }
QString VelmoraMacMainWindowView::selectedSettingsSectionRawValue() const { return m_defaults->string(u"macSettingsSection"_qs).value_or(u"account"_qs); }
void VelmoraMacMainWindowView::setSelectedSettingsSectionRawValue(const QString& value) { writeSetting(*m_defaults, u"macSettingsSection"_qs, value); }
QString VelmoraMacMainWindowView::selectedTabRawValue() const { return m_defaults->string(u"macWindowTab"_qs).value_or(u"overview"_qs); }
// Starts a change of page. The store's report emits the derived signal and then runs
// onTabTextChanged(), which in turn may write the sidebar visibility. The text is not checked
// here; currentTab() decides which page it stands for.
void VelmoraMacMainWindowView::setSelectedTabRawValue(const QString& value) { writeSetting(*m_defaults, u"macWindowTab"_qs, value); }
QString VelmoraMacMainWindowView::overviewSurfaceLayoutRawValue() const { return m_defaults->string(u"overviewSurfaceLayout"_qs).value_or(QString()); }
void VelmoraMacMainWindowView::setOverviewSurfaceLayoutRawValue(const QString& value) { writeSetting(*m_defaults, u"overviewSurfaceLayout"_qs, value); }
QString VelmoraMacMainWindowView::overviewTrackedChatsTabRawValue() const { return m_trackedChatsStore->string(u"overviewTrackedChatsTab"_qs).value_or(QString()); }
// Lives in the tracked chats store and not in the standard defaults. Getter, setter and the row in
// kKeyRows have to name the same store; otherwise a change is written in one place and listened
// for in another.
void VelmoraMacMainWindowView::setOverviewTrackedChatsTabRawValue(const QString& value) { writeSetting(*m_trackedChatsStore, u"overviewTrackedChatsTab"_qs, value); }
QString VelmoraMacMainWindowView::selectedVariantRawValue() const { return m_defaults->string(u"macWindowVariant"_qs).value_or(u"dashboard"_qs); }
void VelmoraMacMainWindowView::setSelectedVariantRawValue(const QString& value) { writeSetting(*m_defaults, u"macWindowVariant"_qs, value); }
QString VelmoraMacMainWindowView::selectedProviderRawValue() const { return m_defaults->string(u"selectedAgentProvider"_qs).value_or(u"codex"_qs); }
void VelmoraMacMainWindowView::setSelectedProviderRawValue(const QString& value) { writeSetting(*m_defaults, u"selectedAgentProvider"_qs, value); }
QString VelmoraMacMainWindowView::sidebarVisibilityRawValue() const { return m_defaults->string(u"macWindowSidebarVisibility"_qs).value_or(u"all"_qs); }
void VelmoraMacMainWindowView::setSidebarVisibilityRawValue(const QString& value) { writeSetting(*m_defaults, u"macWindowSidebarVisibility"_qs, value); }
QString VelmoraMacMainWindowView::onboardingStateRawValue() const { return m_defaults->string(u"appearanceOnboarding.v1"_qs).value_or(QString()); }
void VelmoraMacMainWindowView::setOnboardingStateRawValue(const QString& value) { writeSetting(*m_defaults, u"appearanceOnboarding.v1"_qs, value); }
QString VelmoraMacMainWindowView::auroraFramingRawValue() const { return m_defaults->string(u"auroraFraming"_qs).value_or(u"device"_qs); }
void VelmoraMacMainWindowView::setAuroraFramingRawValue(const QString& value) { writeSetting(*m_defaults, u"auroraFraming"_qs, value); }
QString VelmoraMacMainWindowView::atmosphereStyleRawValue() const { return m_defaults->string(u"atmosphereStyle"_qs).value_or(u"customAurora"_qs); }
void VelmoraMacMainWindowView::setAtmosphereStyleRawValue(const QString& value) { writeSetting(*m_defaults, u"atmosphereStyle"_qs, value); }
QString VelmoraMacMainWindowView::customAuroraProfileRawValue() const { return m_defaults->string(u"customAuroraProfileV1"_qs).value_or(QString()); }
void VelmoraMacMainWindowView::setCustomAuroraProfileRawValue(const QString& value) { writeSetting(*m_defaults, u"customAuroraProfileV1"_qs, value); }
QString VelmoraMacMainWindowView::shaderLibraryProfileRawValue() const { return m_defaults->string(u"shaderLibraryProfileV1"_qs).value_or(u"{}"_qs); }
void VelmoraMacMainWindowView::setShaderLibraryProfileRawValue(const QString& value) { writeSetting(*m_defaults, u"shaderLibraryProfileV1"_qs, value); }
bool VelmoraMacMainWindowView::atmosphereEnabled() const { return m_defaults->boolean(u"auroraEnabled"_qs).value_or(true); }
void VelmoraMacMainWindowView::setAtmosphereEnabled(bool value) { writeSetting(*m_defaults, u"auroraEnabled"_qs, value); }
double VelmoraMacMainWindowView::veilIntensity() const { return m_defaults->doubleValue(u"veilIntensity"_qs).value_or(1.0); }
// Stored without a range check. Drawing code should read effectiveVeilIntensity(), which limits
// the value to 0 to 1 on the way out.
void VelmoraMacMainWindowView::setVeilIntensity(double value) { writeSetting(*m_defaults, u"veilIntensity"_qs, value); }
bool VelmoraMacMainWindowView::auroraActivityMotionEnabled() const { return m_defaults->boolean(u"auroraActivityMotionEnabled"_qs).value_or(true); }
void VelmoraMacMainWindowView::setAuroraActivityMotionEnabled(bool value) { writeSetting(*m_defaults, u"auroraActivityMotionEnabled"_qs, value); }
bool VelmoraMacMainWindowView::auroraUsagePaceColorEnabled() const { return m_defaults->boolean(u"auroraUsagePaceColorEnabled"_qs).value_or(true); }
void VelmoraMacMainWindowView::setAuroraUsagePaceColorEnabled(bool value) { writeSetting(*m_defaults, u"auroraUsagePaceColorEnabled"_qs, value); }
bool VelmoraMacMainWindowView::circadianAllowanceEnabled() const { return m_circadianStore->boolean(u"circadianAllowanceEnabled"_qs).value_or(false); }
// Kept in the circadian store, the same one that saveUsageWidgetProvider() is given. Unlike the
// other switches here, this one is off when nothing is stored.
void VelmoraMacMainWindowView::setCircadianAllowanceEnabled(bool value) { writeSetting(*m_circadianStore, u"circadianAllowanceEnabled"_qs, value); }
bool VelmoraMacMainWindowView::describeCodeBlocks() const { return m_defaults->boolean(u"speechDescribeCode"_qs).value_or(true); }
void VelmoraMacMainWindowView::setDescribeCodeBlocks(bool value) { writeSetting(*m_defaults, u"speechDescribeCode"_qs, value); }
QString VelmoraMacMainWindowView::speechVoiceIdentifier() const { return m_defaults->string(u"speechVoiceIdentifier"_qs).value_or(QString()); }
void VelmoraMacMainWindowView::setSpeechVoiceIdentifier(const QString& value) { writeSetting(*m_defaults, u"speechVoiceIdentifier"_qs, value); }
double VelmoraMacMainWindowView::speechRate() const { return m_defaults->doubleValue(u"speechRate"_qs).value_or(0.45); }
void VelmoraMacMainWindowView::setSpeechRate(double value) { writeSetting(*m_defaults, u"speechRate"_qs, value); }
QString VelmoraMacMainWindowView::worktreeToolNameRawValue() const { return m_defaults->string(u"worktreeToolDisplayName"_qs).value_or(u"viduza"_qs); }
void VelmoraMacMainWindowView::setWorktreeToolNameRawValue(const QString& value) { writeSetting(*m_defaults, u"worktreeToolDisplayName"_qs, value); }

// A refused write is logged and goes no further: the caller gets no answer, and the getter goes on
// reading whatever the store holds. The log names the key but leaves out the value.
void VelmoraMacMainWindowView::writeSetting(DefaultsStore& store, const QString& key, const QString& value)
{
    if (auto written = store.set(key, value); !written)
        log(logCategory("velmora.app"), LogLevel::Warning, {{"event", "settingNotStored"}, {"key", key}});
}

// Needs a real bool. A plain character literal would also land here, since pointer to bool is a
// standard conversion and wins over the conversion to QString; text must be passed as a QString.
void VelmoraMacMainWindowView::writeSetting(DefaultsStore& store, const QString& key, bool value)
{
    if (auto written = store.set(key, value); !written)
        log(logCategory("velmora.app"), LogLevel::Warning, {{"event", "settingNotStored"}, {"key", key}});
}

void VelmoraMacMainWindowView::writeSetting(DefaultsStore& store, const QString& key, double value)
{
    // A number that is not finite is refused by the store, and the stored value stays.
    if (auto written = store.set(key, value); !written)
        log(logCategory("velmora.app"), LogLevel::Warning, {{"event", "settingNotStored"}, {"key", key}});
}

// Returns the member by reference, so that two roles can be compared as pointers without copying
// them. There is no default label, which lets a compiler warn when a new role is added to the
// enumeration and forgotten here.
const std::shared_ptr<DefaultsStore>& VelmoraMacMainWindowView::storeFor(Store store) const
{
    switch (store) {
    case Store::trackedChats:
        return m_trackedChatsStore;
    case Store::circadian:
        return m_circadianStore;
    case Store::standard:
        break;
    }
    return m_defaults;
}

// Announces a change in a fixed order: the key's own signal, then derivedChanged, then the
// reactions to a new tab. For "macWindowTab" all three happen; for "veilIntensity" just the first.
// A key without a row, or one that changed in another store than its row names, is passed over in
// silence.
void VelmoraMacMainWindowView::onStoreChanged(Store store, const QString& key)
{
    for (const auto& row : kKeyRows) {
        if (key != QLatin1String(row.key))
            continue;
        // The suite may be the standard defaults (when it could not be had).
        if (storeFor(row.store) != storeFor(store))
            continue;
        (this->*row.changed)();
        break;
    }
    // Sent before the tab's reactions, so a listener that reads the derived values now may still
    // find the sidebar visibility of the page being left. onTabTextChanged() then writes the new
    // visibility, and that key feeds the derived values as well, so they are announced again.
    if (store == Store::standard && feedsDerivedValues(key))
        emit derivedChanged();
    if (store == Store::standard && key == kTabKey)
        onTabTextChanged();
}

// ---- Environment ----

namespace {

// Carries three states to QML. A value that is not known becomes an invalid variant, which QML
// sees as undefined, and is thereby kept apart from false.
QVariant optionalBool(std::optional<bool> value) { return value ? QVariant(*value) : QVariant(); }

std::optional<bool> optionalBool(const QVariant& value)
{
    // Undefined and null from QML both mean not known. Anything else goes through toBool(), so the
    // number 0 arrives as false and not as unknown.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toBool();
}

} // namespace

// Only an explicit false hides the window from the monitor. An unknown state compares unequal to
// false and counts as visible, so the monitor then follows the tab alone: hidden on settings,
// active elsewhere.
void VelmoraMacMainWindowView::setWindowIsVisible(std::optional<bool> visible)
{
    if (m_windowIsVisible == visible)
        return;
    m_windowIsVisible = visible;
    emit windowIsVisibleChanged();
    updateComputerMonitorVisibility(visible == false || currentTab() == VelmoraMacWindowTab::settings);
}

// The migration rewrites the stored style before the signal goes out, so listeners that react to
// the window being shown already read the new style. The clean-up page's visibility is worked out
// last, from the value stored above.
void VelmoraMacMainWindowView::setWindowIsPresented(std::optional<bool> presented)
{
    if (m_windowIsPresented == presented)
        return;
    m_windowIsPresented = presented;
    // Each time the window is shown, a retired fixed aurora style becomes the custom aurora with
    // the matching look.
    if (presented == true)
        VelmoraCustomAuroraProfile::migrateAuroraPresetStyle(*m_defaults);
    emit windowIsPresentedChanged();
    syncTidewardenVisibility();
}

QVariant VelmoraMacMainWindowView::windowIsVisibleVariant() const { return optionalBool(m_windowIsVisible); }
void VelmoraMacMainWindowView::setWindowIsVisibleVariant(const QVariant& visible) { setWindowIsVisible(optionalBool(visible)); }
QVariant VelmoraMacMainWindowView::windowIsPresentedVariant() const { return optionalBool(m_windowIsPresented); }
void VelmoraMacMainWindowView::setWindowIsPresentedVariant(const QVariant& presented)
{
    setWindowIsPresented(optionalBool(presented));
}

// ---- View state ----

void VelmoraMacMainWindowView::setRemoteProviderRawValue(const QString& rawValue)
{
    // Setting the same value again must stay silent. For a remote computer viewStateChanged makes
    // the display announce itself and the page state be written again, which an echo from a bound
    // control would otherwise trigger for nothing.
    if (m_remoteProviderRawValue == rawValue)
        return;
    m_remoteProviderRawValue = rawValue;
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::setShowsWallpaperPicker(bool shows)
{
    if (m_showsWallpaperPicker == shows)
        return;
    m_showsWallpaperPicker = shows;
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::setAccountMode(const QString& mode)
{
    if (m_accountMode == mode)
        return;
    m_accountMode = mode;
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::setAppearanceTab(const QString& tab)
{
    if (m_appearanceTab == tab)
        return;
    m_appearanceTab = tab;
    emit viewStateChanged();
}

// The test is written as a negation so that a side that is not a number is turned away too. A size
// of 800 by 0 is ignored and the earlier one stays. QSizeF compares with a small tolerance, so
// differences at the level of rounding are not announced.
void VelmoraMacMainWindowView::setSettingsBackgroundSize(const QSizeF& size)
{
    // A canvas not laid out yet (a side of zero or less) keeps the size measured before.
    if (!(size.width() > 0 && size.height() > 0) || m_settingsBackgroundSize == size)
        return;
    m_settingsBackgroundSize = size;
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::setSettingsSearchText(const QString& text)
{
    if (m_settingsSearchText == text)
        return;
    // The text is stored before anything is emitted, because visibleSettingsSections() filters
    // with it and listeners of derivedChanged read that list at once.
    m_settingsSearchText = text;
    emit settingsSearchTextChanged();
    emit derivedChanged();
    // Comes last because it may select another section, and does so against the list the new text
    // leaves.
    applySettingsSearch();
}

void VelmoraMacMainWindowView::setTidewardenSelectedRepositoryID(std::optional<QString> id)
{
    if (m_tidewardenSelectedRepositoryID == id)
        return;
    m_tidewardenSelectedRepositoryID = std::move(id);
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::setTidewardenSelectedRepositoryIDText(const QString& id)
{
    // QML passes plain text here, which has no way to say "none"; the empty text takes that place
    // and clears the selection.
    setTidewardenSelectedRepositoryID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void VelmoraMacMainWindowView::setViduzaSection(ViduzaStorageSection section)
{
    if (m_viduzaSection == section)
        return;
    // The section is not among the inputs that storageSnapshotInputsMayHaveChanged() compares, so
    // the viewStateChanged below would not by itself lead to a new snapshot. That is why one is
    // scheduled explicitly. The worktrees section is left out because
    // publishStorageStateSnapshot() writes nothing for it.
    m_viduzaSection = section;
    // Another storage section shown: its snapshot is written afresh.
    if (m_storagePageShown && section.kind != ViduzaStorageSection::Kind::worktrees)
        scheduleStorageStateSnapshot();
    emit viewStateChanged();
}

QString VelmoraMacMainWindowView::viduzaSectionRawValue() const { return viduza_storage_texts::sectionRawValue(m_viduzaSection); }

void VelmoraMacMainWindowView::setViduzaSectionRawValue(const QString& raw)
{
    // A text that names no section is ignored, and the section shown before stays.
    if (const auto section = viduza_storage_texts::sectionFromRawValue(raw))
        setViduzaSection(*section);
}

// Opening the planner forces the sidebar to "all" and dismissing it puts the user's choice back.
// With "detailOnly" stored, opening saves "detailOnly" and writes "all"; closing writes
// "detailOnly" again. The early return matters: a second call with true would save the forced
// "all" over the user's value.
void VelmoraMacMainWindowView::setResetPlannerPresented(bool presented)
{
    if (m_resetPlannerPresented == presented)
        return;
    m_resetPlannerPresented = presented;
    emit viewStateChanged();
    emit derivedChanged();
    if (presented) {
        // Read before the next line overwrites it. The stored text is saved, and not
        // columnVisibility(), which may answer something else than what is stored.
        m_resetPlannerReturnSidebarVisibility = sidebarVisibilityRawValue();
        setSidebarVisibilityRawValue(kAll);
    } else if (m_resetPlannerReturnSidebarVisibility) {
        // Taking the value out leaves nothing behind, so a saved visibility is put back once and
        // the next opening saves a fresh one.
        const QString restored = *std::exchange(m_resetPlannerReturnSidebarVisibility, std::nullopt);
        setSidebarVisibilityRawValue(restored);
    }
}

// ---- Derived values ----

bool VelmoraMacMainWindowView::detailAtmosphereShown() const
{
    // The overview, board and Tidewarden pages draw the same backdrop themselves, and the surfaces
    // page lies on an opaque canvas of its own, where an aurora behind it would animate unseen.
    return atmosphereEnabled() && currentTab() == VelmoraMacWindowTab::settings;
}

// Turns the stored text into the page shown. A stored "board" is not enough to show the board:
// unless it was chosen in this run, the text goes to restoredTab() like any other. The page shown
// can therefore differ from selectedTabRawValue(), and code that tracks changes of the text itself
// must compare the raw values.
VelmoraMacWindowTab VelmoraMacMainWindowView::currentTab() const
{
    const QString stored = selectedTabRawValue();
    // The Kanban page shows only once chosen in this run.
    if (m_boardChosen && stored == rawValue(VelmoraMacWindowTab::board))
        return VelmoraMacWindowTab::board;
    return velmora_mac_window_tab::restoredTab(stored);
}

VelmoraMacSettingsSection VelmoraMacMainWindowView::currentSettingsSection() const
{
    return velmora_mac_settings_section::currentSection(selectedSettingsSectionRawValue());
}

// Keeps the order of allCases(), which applySettingsSearch() relies on when it takes the first
// match. A section needs both a page and a match with the search text, so a section without a page
// cannot be selected by searching.
QList<VelmoraMacSettingsSection> VelmoraMacMainWindowView::visibleSettingsSections() const
{
    QList<VelmoraMacSettingsSection> sections;
    for (VelmoraMacSettingsSection section : velmora_mac_settings_section::allCases()) {
        if (m_pages.hasPage(section) && velmora_mac_settings_section::matches(section, m_settingsSearchText))
            sections << section;
    }
    return sections;
}

QStringList VelmoraMacMainWindowView::visibleSettingsSectionRawValues() const
{
    QStringList rawValues;
    for (VelmoraMacSettingsSection section : visibleSettingsSections())
        rawValues << rawValue(section);
    return rawValues;
}

// Settings always shows its sidebar, whatever is stored. With "detailOnly" stored, this gives
// "all" on settings and "detailOnly" on the overview. The stored value itself is not touched here.
QString VelmoraMacMainWindowView::columnVisibility() const
{
    if (currentTab() == VelmoraMacWindowTab::settings)
        return kAll;
    const QString stored = sidebarVisibilityRawValue();
    if (stored == kDetailOnly || stored == kDoubleColumn)
        return stored;
    return kAll;
}

// "doubleColumn" counts as shown; only "detailOnly" hides the sidebar.
bool VelmoraMacMainWindowView::sidebarShown() const { return columnVisibility() != kDetailOnly; }

bool VelmoraMacMainWindowView::sidebarCollapseLocked() const { return currentTab() == VelmoraMacWindowTab::settings; }

// On settings the minimum and the maximum are both 260, which fixes the width. On the other tabs
// it may range from 220 to 320.
double VelmoraMacMainWindowView::sidebarMinimumWidth() const
{
    return currentTab() == VelmoraMacWindowTab::settings ? 260 : 220;
}

// Limits the preferred width to the bounds, and gives 0 for a hidden sidebar. With 220 and 320 as
// bounds, 400 becomes 320 and 100 becomes 220. The maximum is applied first, so the minimum wins
// should the two ever cross; std::clamp would have undefined behaviour in that case.
double VelmoraMacMainWindowView::sidebarColumnWidth(bool shown, double minimum, double maximum, double preferredWidth) const
{
    if (!shown)
        return 0;
    return std::max(minimum, std::min(maximum, preferredWidth));
}

// When shown, the bar stands 8 above the bottom of the column: a column of 600 and a bar of 48
// give 544. When hidden it starts at 600, just past the column's lower edge, so the two positions
// can be animated between.
double VelmoraMacMainWindowView::overviewEditBarY(bool shown, double columnHeight, double barHeight) const
{
    return shown ? columnHeight - barHeight - 8 : columnHeight;
}

double VelmoraMacMainWindowView::sidebarMaximumWidth() const
{
    return currentTab() == VelmoraMacWindowTab::settings ? 260 : 320;
}

QUrl VelmoraMacMainWindowView::sidebarPageUrl() const
{
    // The board has a sidebar of its own, but an open reset planner takes the general one, as does
    // a set of pages that holds no board sidebar.
    const VelmoraMacWindowTab tab = currentTab();
    if (tab == VelmoraMacWindowTab::board && !m_resetPlannerPresented
        && m_pages.hasPage(VelmoraMainWindowPages::Slot::boardSidebar))
        return m_pages.pageUrl(VelmoraMainWindowPages::Slot::boardSidebar);
    return m_pages.pageUrl(tab == VelmoraMacWindowTab::tidewarden ? VelmoraMainWindowPages::Slot::tidewardenSidebar
                                                                  : VelmoraMainWindowPages::Slot::generalSidebar);
}

QUrl VelmoraMacMainWindowView::detailPageUrl() const { return m_pages.pageUrl(currentTab()); }

bool VelmoraMacMainWindowView::showsSidebarToggle() const
{
    const VelmoraMacWindowTab tab = currentTab();
    // In these states the view sets the sidebar itself and keeps an earlier visibility to put
    // back, so the user gets no toggle to change it with.
    if (tab == VelmoraMacWindowTab::settings || m_resetPlannerPresented || m_overviewEditModeSession.isActive)
        return false;
    // On the clean-up page the toggle appears only while the sidebar is hidden, where it is needed
    // to bring the sidebar back.
    return tab != VelmoraMacWindowTab::tidewarden || columnVisibility() == kDetailOnly;
}

QString VelmoraMacMainWindowView::sidebarToggleTitle() const
{
    // The title names what a press will do and not the present state: a hidden sidebar gives "Show
    // sidebar".
    return columnVisibility() == kDetailOnly ? localizedText(u"Show sidebar") : localizedText(u"Hide sidebar");
}

bool VelmoraMacMainWindowView::sidebarToggleSelected() const { return columnVisibility() != kDetailOnly; }

QUrl VelmoraMacMainWindowView::sidebarToggleIcon() const { return velmora_symbol_image::url(u"sidebar.left"); }

namespace {

// The tabs that have a page toggle, in order.
constexpr VelmoraMacWindowTab kToggledTabs[] = {VelmoraMacWindowTab::surfaces, VelmoraMacWindowTab::board};

} // namespace

bool VelmoraMacMainWindowView::showsPageToggles() const
{
    const VelmoraMacWindowTab tab = currentTab();
    if (tab == VelmoraMacWindowTab::settings || tab == VelmoraMacWindowTab::tidewarden || m_resetPlannerPresented
        || m_overviewEditModeSession.isActive)
        return false;
    // Asks the same list that the toggles are made from, so an empty row is not shown when neither
    // page exists.
    return !pageToggles().isEmpty();
}

QVariantList VelmoraMacMainWindowView::pageToggles() const
{
    QVariantList toggles;
    const VelmoraMacWindowTab current = currentTab();
    for (VelmoraMacWindowTab tab : kToggledTabs) {
        // A page that is not built yet gets no toggle.
        if (!m_pages.hasPage(tab))
            continue;
        const QString raw = rawValue(tab);
        // The keys are a contract with the QML that draws the toggles. "rawValue" is the text that
        // setPageToggleSelected() takes back, and the selection follows currentTab(), so a stored
        // "board" that was not chosen in this run is not marked as selected.
        toggles << QVariantMap{
            {QStringLiteral("rawValue"), raw},
            {QStringLiteral("title"), velmora_mac_window_tab::title(tab)},
            {QStringLiteral("icon"), velmora_symbol_image::url(velmora_mac_window_tab::systemImage(tab))},
            {QStringLiteral("isSelected"), tab == current},
            {QStringLiteral("objectName"), QStringLiteral("VelmoraPageToggle.") + raw},
        };
    }
    return toggles;
}

bool VelmoraMacMainWindowView::showsOverviewEditBar() const
{
    // The session alone is not enough: the bar also needs the overview to be the page shown, and a
    // page to load for it.
    return m_overviewEditModeSession.isActive && currentTab() == VelmoraMacWindowTab::overview
           && m_pages.hasPage(VelmoraMainWindowPages::Slot::overviewEditBar);
}

QUrl VelmoraMacMainWindowView::overviewEditBarUrl() const
{
    return m_pages.pageUrl(VelmoraMainWindowPages::Slot::overviewEditBar);
}

QString VelmoraMacMainWindowView::localeName() const
{
    const VelmoraLanguage language =
        fromRawValue(std::type_identity<VelmoraLanguage>{}, languageRawValue()).value_or(VelmoraLanguage::system);
    return velmora_language::locale(language).name();
}

// The check for finite values comes first because std::clamp would let a value that is not a
// number through. So 1.7 gives 1 and -0.2 gives 0, while both infinities and NaN give 1, the value
// used when nothing is stored.
double VelmoraMacMainWindowView::clampedVeilIntensity(double stored)
{
    if (!std::isfinite(stored))
        return 1;
    return std::clamp(stored, 0.0, 1.0);
}

double VelmoraMacMainWindowView::effectiveVeilIntensity() const { return clampedVeilIntensity(veilIntensity()); }

// Copies the monitor's present values into one plain struct, so the provider page functions work
// on a single state of the monitor and need no access to the object itself.
VelmoraShownComputer VelmoraMacMainWindowView::shownComputer() const
{
    const VelmoraComputerMonitor& monitor = *m_computerMonitor;
    VelmoraShownComputer shown;
    shown.selectedID = monitor.selectedID();
    shown.snapshot = monitor.snapshot();
    shown.isLoading = monitor.isLoading();
    shown.message = monitor.message();
    shown.hasFreshSnapshot = monitor.hasFreshSnapshot();
    return shown;
}

// Gathers afresh, on each call, all that the provider page functions work from. The time is read
// once and used both for the local providers and as the inputs' own time, so the two agree.
// Without a model the local part keeps its default value. A new source that is read here also
// needs a connection to refreshPageState(), or the page state goes stale.
VelmoraProviderPageInputs VelmoraMacMainWindowView::providerPageInputs() const
{
    VelmoraProviderPageInputs in;
    in.nowEpochSeconds = SystemClock::shared().nowEpochMilliseconds() / 1000;
    if (m_model)
        in.local = VelmoraLocalProviders::of(*m_model->publishedState(), in.nowEpochSeconds);
    in.computer = shownComputer();
    in.selectedProviderRawValue = selectedProviderRawValue();
    in.remoteProviderRawValue = m_remoteProviderRawValue;
    in.overviewTrackedChatsTabRawValue = overviewTrackedChatsTabRawValue();
    return in;
}

bool VelmoraMacMainWindowView::showsRemoteComputer() const { return m_computerMonitor->isRemote(); }

AgentProvider VelmoraMacMainWindowView::selectedProvider() const
{
    return velmora_provider_pages::selectedProvider(providerPageInputs());
}

VelmoraContentState VelmoraMacMainWindowView::displayedState() const
{
    return velmora_provider_pages::displayedState(providerPageInputs());
}

// The first call fills the state, and from then on refreshPageState() keeps it up to date. The
// flag is raised before the write, so a listener that asks for the page state while it is being
// written gets the object and does not start another write.
VelmoraPublishedState* VelmoraMacMainWindowView::pageState()
{
    if (!m_pageStateRead) {
        m_pageStateRead = true;
        writePageState();
    }
    return m_pageState;
}

void VelmoraMacMainWindowView::refreshPageState()
{
    // Changes that come before the first read are not lost, since that read builds the state from
    // the inputs as they are then.
    if (m_pageStateRead)
        writePageState();
}

// Refills the one object made in the constructor and does not replace it, so pointers handed out
// by pageState() stay good across a change of computer or provider.
void VelmoraMacMainWindowView::writePageState()
{
    // The sample is read afresh each time, as the coordinator's own displays read it.
    if (velmora_provider_pages::showsSampleData(providerPageInputs()))
        m_pageState->showSample();
    else
        m_pageState->setDisplayedState(displayedState());
}

// A remote computer is shown through the display source even when there is no model. For this
// computer a missing model gives null, which the pages have to expect.
QObject* VelmoraMacMainWindowView::pageRelayModel() const
{
    if (showsRemoteComputer())
        return m_displaySource.get();
    return m_model ? m_localPageSource.get() : nullptr;
}

QVariant VelmoraMacMainWindowView::trackedChatsUnavailableMessage() const
{
    // An invalid variant means that the tracked chats can be changed here; a text means that they
    // cannot, and says so.
    if (!showsRemoteComputer())
        return QVariant();
    return localizedText(u"Change tracked chats on the selected Mac.");
}

// ---- Navigation ----

void VelmoraMacMainWindowView::setColumnVisibility(const QString& visibility)
{
    // On settings and in the edit mode the visibility is forced, and the user's own value waits to
    // be put back. A write from the split view would be overwritten on leaving, so it is refused.
    // A text that is not known is stored as "all" further down.
    if (currentTab() == VelmoraMacWindowTab::settings || m_overviewEditModeSession.isActive)
        return;
    if (visibility == kDetailOnly || visibility == kDoubleColumn)
        setSidebarVisibilityRawValue(visibility);
    else
        setSidebarVisibilityRawValue(kAll);
}

void VelmoraMacMainWindowView::setSidebarToggleSelected(bool selected)
{
    // Knows two states only: a sidebar that was on "doubleColumn", hidden and then shown again,
    // comes back as "all".
    setSidebarVisibilityRawValue(selected ? kAll : kDetailOnly);
}

void VelmoraMacMainWindowView::setPageToggleSelected(const QString& tabRawValue, bool selected)
{
    const auto tab = velmora_mac_window_tab::fromRawValue(tabRawValue);
    // Only tabs that have a toggle are accepted, so this path cannot lead to settings or to the
    // clean-up page.
    if (!tab || std::find(std::begin(kToggledTabs), std::end(kToggledTabs), *tab) == std::end(kToggledTabs))
        return;
    const bool choosesBoard = selected && *tab == VelmoraMacWindowTab::board;
    if (choosesBoard && !m_boardChosen) {
        // Raised before the tab is written. The write leads to derivedChanged, whose listeners
        // call currentTab(), and without the flag they would still not be given the board.
        m_boardChosen = true;
        // The stored text may already read "board" (from an earlier run): the page changes anyway.
        if (selectedTabRawValue() == rawValue(VelmoraMacWindowTab::board)) {
            // The stored text stays the same here, so onTabTextChanged() has no change to react to
            // and tabRawValueChanged is not emitted. The derived signal is what makes the page
            // change.
            emit derivedChanged();
            return;
        }
    }
    // Switching a toggle off leads to the overview, and not to the page shown before it was
    // switched on.
    setSelectedTabRawValue(selected ? rawValue(*tab) : rawValue(VelmoraMacWindowTab::overview));
}

void VelmoraMacMainWindowView::setBoardPresentationRawValue(const QString& rawValue)
{
    // Two presentations exist, and another text leaves the present one in place. The choice is a
    // member of the view and is not written to a store here.
    if (rawValue != u"buckets" && rawValue != u"workflow")
        return;
    if (m_boardPresentationRawValue == rawValue)
        return;
    m_boardPresentationRawValue = rawValue;
    emit viewStateChanged();
}

void VelmoraMacMainWindowView::beginOverviewEditMode()
{
    // A second begin while the mode is active keeps the visibility saved by the first. Reading the
    // store again would pick up the "detailOnly" that the first begin wrote, and ending the mode
    // would then leave the sidebar hidden.
    const QString returnVisibility = m_overviewEditModeSession.isActive
                                         ? m_overviewEditModeSession.returnSidebarVisibilityRawValue
                                         : sidebarVisibilityRawValue();
    m_overviewEditModeSession = {true, returnVisibility};
    emit viewStateChanged();
    emit derivedChanged();
    // Written through the raw setter, because setColumnVisibility() refuses changes once the
    // session is active.
    setSidebarVisibilityRawValue(kDetailOnly);
}

void VelmoraMacMainWindowView::selectTrackedChatsTab(const QString& tabRawValue)
{
    // This computer is the only one the window shows, so the choice is always its own.
    const std::optional<VelmoraTrackedChatsTab> tab = fromRawValue(std::type_identity<VelmoraTrackedChatsTab>(), tabRawValue);
    // A text that is no known tab neither changes the stored choice nor reaches the model.
    if (!tab)
        return;
    // The window's value and the one the desktop widgets read are the same key of the suite; the
    // widget host reads the container itself, so there is no reload to ask for.
    setOverviewTrackedChatsTabRawValue(rawValue(*tab));
    if (!m_model)
        return;
    // Just the recent and pinned tabs stand for a thread source. Another tab is stored as the
    // window's choice, and the model keeps the source it had.
    if (*tab == VelmoraTrackedChatsTab::recent)
        m_model->sendThreadSource(CodexThreadSource::recent);
    else if (*tab == VelmoraTrackedChatsTab::pinned)
        m_model->sendThreadSource(CodexThreadSource::pinned);
}

void VelmoraMacMainWindowView::endOverviewEditMode()
{
    // Ending a mode that is not active must do nothing; otherwise an old saved visibility would be
    // written over the present one.
    const bool wasActive = m_overviewEditModeSession.isActive;
    m_overviewEditModeSession.isActive = false;
    if (!wasActive)
        return;
    emit viewStateChanged();
    emit derivedChanged();
    // The session is already inactive at this point, so its listeners see the end of the mode
    // before the sidebar comes back. The saved visibility stays in the session until the next
    // begin replaces it.
    setSidebarVisibilityRawValue(m_overviewEditModeSession.returnSidebarVisibilityRawValue);
}

void VelmoraMacMainWindowView::openSettingsSection(const QString& sectionRawValue)
{
    // The section is written before the tab, so that the settings page comes up on the wanted
    // section and does not first show the earlier one.
    setSelectedSettingsSectionRawValue(sectionRawValue);
    setSelectedTabRawValue(rawValue(VelmoraMacWindowTab::settings));
}

void VelmoraMacMainWindowView::openTidewarden()
{
    // A default section replaces the one last looked at, and does so before the tab changes.
    setViduzaSection(ViduzaStorageSection{});
    setSelectedTabRawValue(rawValue(VelmoraMacWindowTab::tidewarden));
}

void VelmoraMacMainWindowView::backFromSettings()
{
    // The tab to return to was noted by onTabTextChanged() on the way into settings. If it names
    // no tab, or settings itself, the overview is used, so the back button cannot end on the page
    // it leaves.
    const auto returnTab = velmora_mac_window_tab::fromRawValue(m_settingsReturnTabRawValue);
    const bool usable = returnTab && *returnTab != VelmoraMacWindowTab::settings;
    setSelectedTabRawValue(usable ? m_settingsReturnTabRawValue : rawValue(VelmoraMacWindowTab::overview));
    // Cleared after the tab is written: applySettingsSearch() then no longer finds the settings
    // tab current and leaves the selected section alone.
    setSettingsSearchText(QString());
}

// A text that names no section gives an empty title; the icon and the page address below answer
// with an empty URL in the same case.
QString VelmoraMacMainWindowView::settingsSectionTitle(const QString& sectionRawValue) const
{
    const auto section = velmora_mac_settings_section::fromRawValue(sectionRawValue);
    return section ? velmora_mac_settings_section::title(*section) : QString();
}

QUrl VelmoraMacMainWindowView::settingsSectionIcon(const QString& sectionRawValue) const
{
    const auto section = velmora_mac_settings_section::fromRawValue(sectionRawValue);
    return section ? velmora_symbol_image::url(velmora_mac_settings_section::systemImage(*section)) : QUrl();
}

QUrl VelmoraMacMainWindowView::settingsSectionPageUrl(const QString& sectionRawValue) const
{
    const auto section = velmora_mac_settings_section::fromRawValue(sectionRawValue);
    return section ? m_pages.pageUrl(*section) : QUrl();
}

// ---- Reactions ----

void VelmoraMacMainWindowView::onTabTextChanged()
{
    // The text is exchanged before anything reacts, so a nested call compares against the new one,
    // and a repeated report of the same text ends at the check below. After that the order counts:
    // the planner and the edit mode each put back the visibility they saved, and only then may the
    // settings branch save it in its turn.
    const QString newText = selectedTabRawValue();
    const QString oldText = std::exchange(m_observedTabText, newText);
    if (oldText == newText)
        return;

    // The reset planner is dismissed (which puts its sidebar visibility back).
    setResetPlannerPresented(false);
    // Leaving the Kanban page: a later "board" (from a menu, a command or another process) is
    // again the overview until the user chooses the page.
    if (newText != rawValue(VelmoraMacWindowTab::board))
        m_boardChosen = false;

    // Follows the reset of m_boardChosen, because syncTidewardenVisibility() works from
    // currentTab(), which reads that flag.
    syncTidewardenVisibility();
    updateComputerMonitorVisibility(m_windowIsVisible == false || newText == rawValue(VelmoraMacWindowTab::settings));

    // Page bookkeeping, on the raw texts: "board" stays board, a text that is no tab stays none.
    const auto oldTab = velmora_mac_window_tab::fromRawValue(oldText);
    const auto newTab = velmora_mac_window_tab::fromRawValue(newText);
    if (m_overviewEditModeSession.isActive && newText != rawValue(VelmoraMacWindowTab::overview))
        endOverviewEditMode();
    // By now the edit mode has ended and put the user's visibility back. If "all" was stored,
    // editing wrote "detailOnly" and the user opens settings, endOverviewEditMode() writes "all"
    // first, so "all" is what gets saved below and returns after settings, not "detailOnly".
    if (newTab == VelmoraMacWindowTab::settings) {
        // Coming from a text that is no tab, there is nothing to return to. The values noted
        // earlier stay, and the sidebar shows anyway, since columnVisibility() answers "all" on
        // settings.
        if (oldTab && *oldTab != VelmoraMacWindowTab::settings) {
            m_settingsReturnTabRawValue = rawValue(*oldTab);
            // Has to be read before the sidebar is forced to "all" two lines further down.
            m_settingsReturnSidebarVisibilityRawValue = sidebarVisibilityRawValue();
            emit viewStateChanged();
            setSidebarVisibilityRawValue(kAll);
        }
    } else {
        if (oldTab == VelmoraMacWindowTab::settings)
            setSidebarVisibilityRawValue(m_settingsReturnSidebarVisibilityRawValue);
        // Checked after the value from before settings is restored, so going from settings to the
        // clean-up page ends with "all" whatever was restored.
        if (newTab == VelmoraMacWindowTab::tidewarden)
            setSidebarVisibilityRawValue(kAll);
    }
    // Emitted last, so that listeners find the sidebar, the return tab and the edit mode already
    // settled for the new page.
    emit tabRawValueChanged(oldText, newText);
}

void VelmoraMacMainWindowView::contentAppeared()
{
    syncTidewardenVisibility();
    // The account session is attached before the monitor can become visible, because becoming
    // visible starts a refresh of the selected computer.
    m_computerMonitor->attach(m_accountSession);
    updateComputerMonitorVisibility(m_windowIsVisible == false || currentTab() == VelmoraMacWindowTab::settings);
    // The usage widget's provider is saved from this computer's choice only; a provider looked at
    // on a remote computer must not change it. onSelectedProviderChanged() keeps to the same rule.
    if (!showsRemoteComputer()) {
        velmora_provider_pages::saveUsageWidgetProvider(selectedProvider(), *m_circadianStore,
                                                        &VelmoraWidgetCenter::reloadAllTimelines);
    }
    const VelmoraMacWindowTab tab = currentTab();
    if (tab == VelmoraMacWindowTab::settings) {
        // A tab that is already stored when the content appears brings no change of text, so
        // onTabTextChanged() does not run for it. Its sidebar bookkeeping for settings and for the
        // clean-up page is repeated here.
        m_settingsReturnSidebarVisibilityRawValue = sidebarVisibilityRawValue();
        emit viewStateChanged();
        setSidebarVisibilityRawValue(kAll);
    } else if (tab == VelmoraMacWindowTab::tidewarden) {
        setSidebarVisibilityRawValue(kAll);
    }

    // The two tasks of the content's appearance, each on a later turn of the main thread: this
    // computer's Claude usage is refreshed when due, and the account session restored (once per
    // session; later appearances return at once).
    const QPointer<VelmoraMacMainWindowView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Checked when the queued call runs and not when it is posted, since another computer
            // may have been chosen or the model may have gone in between.
            if (self && self->m_model && !self->showsRemoteComputer())
                self->m_model->refreshClaudeUsageIfDue();
        },
        Qt::QueuedConnection);
    // Captures the session itself and not the view, and tests it for null when the call runs. The
    // view is the context object, so Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [session = m_accountSession] {
            if (session)
                session->restore();
        },
        Qt::QueuedConnection);
}

void VelmoraMacMainWindowView::contentDisappeared()
{
    // Content that has gone counts as hidden whatever the window or the tab says.
    // contentAppeared() works the visibility out again.
    updateComputerMonitorVisibility(true);
    if (m_worktrees)
        m_worktrees->setViduzaPageIsVisible(false);
    // Published after the page has been marked as not visible just above.
    publishBackgroundViduzaState();
}

void VelmoraMacMainWindowView::publishBackgroundViduzaState()
{
    if (m_worktrees)
        m_worktrees->publishBackgroundViduzaState(true, SystemClock::shared().nowEpochMilliseconds());
}

void VelmoraMacMainWindowView::syncTidewardenVisibility()
{
    // The clean-up is activated whichever tab is current, except while the model is terminating.
    // Reporting whether the page is visible, further down, happens in both cases.
    if (m_worktrees && !(m_model && m_model->isTerminating())) {
        m_worktrees->activateTidewarden();
        publishBackgroundViduzaState();
    }
    // Only an explicit "not presented" counts as hidden.
    const bool pageShown = m_windowIsPresented != false && currentTab() == VelmoraMacWindowTab::tidewarden;
    if (m_worktrees)
        m_worktrees->setViduzaPageIsVisible(pageShown);
    // The publish above came before the orchestrator was told that the page is hidden; this one
    // follows it.
    if (!pageShown)
        publishBackgroundViduzaState();
    viduzaStorage().restoreHomeAccess();
}

void VelmoraMacMainWindowView::stopSpeechPlayback() { m_speechReader->stopReading(); }

// ---- The storage page's clean-up state snapshot ----

void VelmoraMacMainWindowView::setStoragePageShown(bool shown)
{
    if (shown == m_storagePageShown)
        return;
    // Stored before the signal and the scheduling, because the queued snapshot tests the flag when
    // it runs.
    m_storagePageShown = shown;
    emit storagePageShownChanged();
    if (shown) {
        // Queued for a later turn, so changes made while the page is still being set up go into
        // the first snapshot. The timer repeats it from then on.
        scheduleStorageStateSnapshot();
        m_storageSnapshotTimer.start();
    } else {
        // Moving the ticket on cancels a snapshot that is queued but has not run yet; it could
        // otherwise run after the page was shown again.
        ++m_storageSnapshotTicket;
        m_storageSnapshotTimer.stop();
        // The window may still be presented with the clean-up tab current, in which case the
        // visibility worked out from them would be true. The false is therefore passed in.
        publishStorageStateSnapshot(false);
    }
}

void VelmoraMacMainWindowView::scheduleStorageStateSnapshot()
{
    // Lets only the latest request run. If two are made in the same turn and take the tickets 5
    // and 6, the first call finds 6 and does nothing, and the second publishes, so a burst of
    // changes gives one snapshot.
    const quint64 ticket = ++m_storageSnapshotTicket;
    QMetaObject::invokeMethod(
        this,
        [this, ticket] {
            if (ticket == m_storageSnapshotTicket && m_storagePageShown)
                publishStorageStateSnapshot();
        },
        Qt::QueuedConnection);
}

void VelmoraMacMainWindowView::storageSnapshotInputsMayHaveChanged()
{
    // Before the first snapshot there is nothing to compare with, and that one is already
    // scheduled by setStoragePageShown().
    if (!m_storagePageShown || !m_storageSnapshotInputs)
        return;
    const VelmoraViduzaStateSnapshot& last = *m_storageSnapshotInputs;
    const std::optional<VelmoraWorktreeInventory> inventory =
        m_model ? m_model->boardSnapshot().worktreeInventory : std::nullopt;
    const QList<TidewardenRemovedWorktree> removed = m_worktrees ? m_worktrees->removedWorktrees() : QList<TidewardenRemovedWorktree>();
    const std::optional<TidewardenScanProgress> progress = m_worktrees ? m_worktrees->scanProgress() : std::nullopt;
    // The time and the worktree categories are not compared. A change in those alone goes out with
    // the next snapshot that something else causes, at the latest with the timer's tick while the
    // page is shown.
    if (inventory == last.inventory && removed == last.removedWorktrees && progress == last.scanProgress
        && m_tidewardenSelectedRepositoryID == last.selectedRepositoryID && m_windowIsPresented == m_storageSnapshotPresented)
        return;
    publishStorageStateSnapshot();
}

void VelmoraMacMainWindowView::publishStorageStateSnapshot(std::optional<bool> pageIsVisible)
{
    // This return and the next come before the last inputs are stored, so a skipped snapshot does
    // not count as published.
    if (worktreeToolNameRawValue() == u"tidewarden")
        return;
    if (m_viduzaSection.kind == ViduzaStorageSection::Kind::worktrees)
        return;
    // A visibility passed in wins. Without one, the page counts as visible when the clean-up tab
    // is stored and the window is not explicitly hidden; an unknown presentation counts as
    // presented, as in syncTidewardenVisibility().
    const bool visible = pageIsVisible
        ? *pageIsVisible
        : m_windowIsPresented != false
              && velmora_mac_window_tab::restoredTab(selectedTabRawValue()) == VelmoraMacWindowTab::tidewarden;
    const std::optional<VelmoraWorktreeInventory> inventory =
        m_model ? m_model->boardSnapshot().worktreeInventory : std::nullopt;
    VelmoraViduzaStateSnapshot snapshot = VelmoraViduzaStateSnapshot::capture(
        SystemClock::shared().nowEpochSeconds(), visible, inventory,
        m_worktrees ? m_worktrees->removedWorktrees() : QList<TidewardenRemovedWorktree>(),
        m_worktrees ? m_worktrees->scanProgress() : std::nullopt,
        VelmoraWorktreeCategoryStore::shared().categoriesByWorktreeID());
    // capture() is not given the selected repository, so it is filled in here, before the copy for
    // later comparison is made.
    snapshot.selectedRepositoryID = m_tidewardenSelectedRepositoryID;
    // Noted before the write and whatever its outcome. A failed write is therefore not tried again
    // on each signal, but with the next tick or the next real change.
    m_storageSnapshotPresented = m_windowIsPresented;
    m_storageSnapshotInputs = std::make_shared<const VelmoraViduzaStateSnapshot>(snapshot);
    // The file is written by the machinery's state writer, in order with its background captures.
    if (!m_stateSnapshotPublisher && m_worktrees) {
        // The snapshot is moved away and must not be used after this; later comparisons read the
        // copy stored above. The "%1" is left open for the writer to fill in.
        m_worktrees->writeViduzaState(std::move(snapshot), QStringLiteral("Could not publish Viduza storage state snapshot: %1"));
        return;
    }
    // Reached with a publisher of its own, which takes precedence over the orchestrator's writer,
    // or when there is no orchestrator. In both cases the write happens within this call and its
    // error is logged here.
    const Expected<void> published = m_stateSnapshotPublisher ? m_stateSnapshotPublisher(snapshot)
                                                              : VelmoraViduzaStatePublisher::standard().publish(snapshot);
    if (!published) {
        log(logCategory("velmora.worktrees"), LogLevel::Warning,
            {{QStringLiteral("event"), "viduzaStorageStateSnapshotNotPublished"},
             {QStringLiteral("message"),
              QStringLiteral("Could not publish Viduza storage state snapshot: %1").arg(published.error().message)}});
    }
}

void VelmoraMacMainWindowView::onSelectedProviderChanged()
{
    // While a remote computer is shown, this computer's provider drives neither the widget nor a
    // usage refresh.
    if (showsRemoteComputer())
        return;
    const AgentProvider provider = selectedProvider();
    velmora_provider_pages::saveUsageWidgetProvider(provider, *m_circadianStore, &VelmoraWidgetCenter::reloadAllTimelines);
    if (provider == AgentProvider::claude && !showsRemoteComputer() && m_model)
        m_model->refreshClaudeUsageIfDue();
}

void VelmoraMacMainWindowView::onComputerMonitorChanged()
{
    // The monitor also reports news about the computer already shown. Comparing the identifiers
    // keeps such news from cutting off speech, while both signals below go out in either case.
    const QString previous = std::exchange(m_shownComputerID, m_computerMonitor->selectedID());
    // Another computer chosen: whatever is being read aloud stops at once.
    if (previous != m_shownComputerID)
        stopSpeechPlayback();
    emit shownComputerChanged();
    // This also brings the page state up to date, through the connection to refreshPageState()
    // made in the constructor.
    emit m_displaySource->stateChanged();
}

void VelmoraMacMainWindowView::updateComputerMonitorVisibility(bool hidden)
{
    VelmoraComputerMonitor& monitor = *m_computerMonitor;
    // Under tests the target is always false, so the monitor is not made visible and starts no
    // refresh from here.
    const bool target = !hidden && !isRunningUnderTests();
    // Callers report freely, on each change of tab or window; an unchanged target ends here, so a
    // running refresh is neither started again nor cancelled.
    if (monitor.visible() == target)
        return;
    monitor.setVisible(target);
    // Stamped on both transitions, and before the refresh starts or is cancelled.
    monitor.stampObservedAt();
    if (target)
        monitor.refreshSelection();
    else
        monitor.cancelRefresh();
}

void VelmoraMacMainWindowView::applySettingsSearch()
{
    if (currentTab() != VelmoraMacWindowTab::settings)
        return;
    const QList<VelmoraMacSettingsSection> visible = visibleSettingsSections();
    // A search without any match leaves the selection alone, as does one that still includes the
    // selected section. Otherwise the first match is selected: with "account" open and a text that
    // matches just one later section, that section opens.
    if (visible.isEmpty() || visible.contains(currentSettingsSection()))
        return;
    setSelectedSettingsSectionRawValue(rawValue(visible.first()));
}

} // namespace velmora

#include "moc_velmora_mac_main_window_view.cpp"
