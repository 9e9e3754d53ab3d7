#pragma once

#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;
class RelayViewModel;
class VelmoraSpeechReader;
class VelmoraMacTidewardenDestination;
class RelayWorktreeOrchestrator;
class ViduzaStorageOverviewStore;
class VelmoraAccountSession;
class VelmoraComputerMonitor;
class VelmoraWallpaperStore;
class VelmoraMacWindowDisplaySource;
class VelmoraPublishedState;
class VelmoraSurfaceViews;
class VelmoraContentState;
struct VelmoraProviderPageInputs;
struct VelmoraShownComputer;
struct VelmoraViduzaStateSnapshot;

// The view state of the overview edit mode.
struct VelmoraOverviewEditModeSession {
    bool isActive = false;
    // The stored sidebar visibility to put back when editing ends.
    QString returnSidebarVisibilityRawValue = QStringLiteral("all");
    friend bool operator==(const VelmoraOverviewEditModeSession&, const VelmoraOverviewEditModeSession&) = default;
};

// The main window's root view model: it owns every piece of state the window's pages share, and
// every navigation rule between them.
//
// - Stored settings are read from the defaults on every read and written through at once, so two
//   views bound to one key always agree; each has a change signal that also fires when another
//   writer (or another process, on reload) changes the key. Most live in the user's standard
//   defaults; "circadianAllowanceEnabled" and "overviewTrackedChatsTab" live in the
//   application-group suite, which the widgets read too.
// - View state (return texts, the overview edit session, the search text, ...) starts from fixed
//   values whenever a view is made and is never stored.
// - Derived values (current page and section, the sidebar column's visibility and widths, which
//   floating controls show, which page each slot of the frame loads) are computed on every read.
//
// The page changes only through the stored "macWindowTab" and "macSettingsSection"; whenever the
// stored tab text changes (whoever wrote it) the tab-change reactions run, after the change, on the
// main thread. Main thread only.
class VelmoraMacMainWindowView : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    QML_ELEMENT
    QML_UNCREATABLE("The main window's view is made by the window factory.")

    // Given objects (may be null in tests; the notch shelf is optional).
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(QObject* accountSession READ accountSessionObject CONSTANT)
    Q_PROPERTY(QObject* notchShelfController READ notchShelfController CONSTANT)
    // The reader of replies: the playback manager, the task rows' read-aloud action and the panel.
    Q_PROPERTY(QObject* speechReader READ speechReaderObject CONSTANT)
    // The table of the views that draw each surface in each place, handed down the window's items.
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViews CONSTANT)
    // The Tidewarden tab's clean-up face (VelmoraMacTidewardenDestination), made on first use and
    // shared by the tab's page and its sidebar column.
    Q_PROPERTY(QObject* tidewardenDestination READ tidewardenDestinationObject CONSTANT)
    // The choice between this computer and the account's other computers (VelmoraComputerMonitor).
    Q_PROPERTY(QObject* computerMonitor READ computerMonitorObject CONSTANT)
    // The overview's wallpaper: the photo, its progress and messages, and the overlay over it.
    Q_PROPERTY(QObject* wallpaperStore READ wallpaperStoreObject CONSTANT)

    // Stored settings.
    Q_PROPERTY(QString tidewardenBucketLayoutRawValue READ tidewardenBucketLayoutRawValue WRITE setTidewardenBucketLayoutRawValue NOTIFY tidewardenBucketLayoutRawValueChanged)
    Q_PROPERTY(QString languageRawValue READ languageRawValue WRITE setLanguageRawValue NOTIFY languageRawValueChanged)
    Q_PROPERTY(QString selectedSettingsSectionRawValue READ selectedSettingsSectionRawValue WRITE setSelectedSettingsSectionRawValue NOTIFY selectedSettingsSectionRawValueChanged)
    Q_PROPERTY(QString selectedTabRawValue READ selectedTabRawValue WRITE setSelectedTabRawValue NOTIFY selectedTabRawValueChanged)
    Q_PROPERTY(QString overviewSurfaceLayoutRawValue READ overviewSurfaceLayoutRawValue WRITE setOverviewSurfaceLayoutRawValue NOTIFY overviewSurfaceLayoutRawValueChanged)
    Q_PROPERTY(QString overviewTrackedChatsTabRawValue READ overviewTrackedChatsTabRawValue WRITE setOverviewTrackedChatsTabRawValue NOTIFY overviewTrackedChatsTabRawValueChanged)
    Q_PROPERTY(QString selectedVariantRawValue READ selectedVariantRawValue WRITE setSelectedVariantRawValue NOTIFY selectedVariantRawValueChanged)
    Q_PROPERTY(QString selectedProviderRawValue READ selectedProviderRawValue WRITE setSelectedProviderRawValue NOTIFY selectedProviderRawValueChanged)
    Q_PROPERTY(QString sidebarVisibilityRawValue READ sidebarVisibilityRawValue WRITE setSidebarVisibilityRawValue NOTIFY sidebarVisibilityRawValueChanged)
    Q_PROPERTY(QString onboardingStateRawValue READ onboardingStateRawValue WRITE setOnboardingStateRawValue NOTIFY onboardingStateRawValueChanged)
    Q_PROPERTY(QString auroraFramingRawValue READ auroraFramingRawValue WRITE setAuroraFramingRawValue NOTIFY auroraFramingRawValueChanged)
    Q_PROPERTY(QString atmosphereStyleRawValue READ atmosphereStyleRawValue WRITE setAtmosphereStyleRawValue NOTIFY atmosphereStyleRawValueChanged)
    Q_PROPERTY(QString customAuroraProfileRawValue READ customAuroraProfileRawValue WRITE setCustomAuroraProfileRawValue NOTIFY customAuroraProfileRawValueChanged)
    Q_PROPERTY(QString shaderLibraryProfileRawValue READ shaderLibraryProfileRawValue WRITE setShaderLibraryProfileRawValue NOTIFY shaderLibraryProfileRawValueChanged)
    Q_PROPERTY(bool atmosphereEnabled READ atmosphereEnabled WRITE setAtmosphereEnabled NOTIFY atmosphereEnabledChanged)
    Q_PROPERTY(double veilIntensity READ veilIntensity WRITE setVeilIntensity NOTIFY veilIntensityChanged)
    Q_PROPERTY(bool auroraActivityMotionEnabled READ auroraActivityMotionEnabled WRITE setAuroraActivityMotionEnabled NOTIFY auroraActivityMotionEnabledChanged)
    Q_PROPERTY(bool auroraUsagePaceColorEnabled READ auroraUsagePaceColorEnabled WRITE setAuroraUsagePaceColorEnabled NOTIFY auroraUsagePaceColorEnabledChanged)
    Q_PROPERTY(bool circadianAllowanceEnabled READ circadianAllowanceEnabled WRITE setCircadianAllowanceEnabled NOTIFY circadianAllowanceEnabledChanged)
    Q_PROPERTY(bool describeCodeBlocks READ describeCodeBlocks WRITE setDescribeCodeBlocks NOTIFY describeCodeBlocksChanged)
    Q_PROPERTY(QString speechVoiceIdentifier READ speechVoiceIdentifier WRITE setSpeechVoiceIdentifier NOTIFY speechVoiceIdentifierChanged)
    Q_PROPERTY(double speechRate READ speechRate WRITE setSpeechRate NOTIFY speechRateChanged)
    Q_PROPERTY(QString worktreeToolNameRawValue READ worktreeToolNameRawValue WRITE setWorktreeToolNameRawValue NOTIFY worktreeToolNameRawValueChanged)

    // The window's activity, placed by the atmosphere host; undefined when unknown.
    Q_PROPERTY(QVariant windowIsVisible READ windowIsVisibleVariant WRITE setWindowIsVisibleVariant NOTIFY
                   windowIsVisibleChanged)
    Q_PROPERTY(QVariant windowIsPresented READ windowIsPresentedVariant WRITE setWindowIsPresentedVariant NOTIFY
                   windowIsPresentedChanged)

    // View state.
    Q_PROPERTY(QString remoteProviderRawValue READ remoteProviderRawValue WRITE setRemoteProviderRawValue NOTIFY
                   viewStateChanged)
    Q_PROPERTY(bool showsWallpaperPicker READ showsWallpaperPicker WRITE setShowsWallpaperPicker NOTIFY viewStateChanged)
    // "signIn", "createAccount", "resetPassword", or empty for none.
    Q_PROPERTY(QString accountMode READ accountMode WRITE setAccountMode NOTIFY viewStateChanged)
    Q_PROPERTY(QString appearanceTab READ appearanceTab WRITE setAppearanceTab NOTIFY viewStateChanged)
    Q_PROPERTY(QSizeF settingsBackgroundSize READ settingsBackgroundSize WRITE setSettingsBackgroundSize NOTIFY
                   viewStateChanged)
    Q_PROPERTY(QString settingsSearchText READ settingsSearchText WRITE setSettingsSearchText NOTIFY
                   settingsSearchTextChanged)
    Q_PROPERTY(QString settingsReturnTabRawValue READ settingsReturnTabRawValue NOTIFY viewStateChanged)
    Q_PROPERTY(QString settingsReturnSidebarVisibilityRawValue READ settingsReturnSidebarVisibilityRawValue NOTIFY
                   viewStateChanged)
    Q_PROPERTY(bool overviewEditModeActive READ overviewEditModeActive NOTIFY viewStateChanged)
    // Whether the reset planner is presented; the planner's host writes it.
    Q_PROPERTY(bool resetPlannerPresented READ resetPlannerPresented WRITE setResetPlannerPresented NOTIFY
                   viewStateChanged)
    // The Kanban page's presentation ("buckets" or "workflow"), shared by the page and its options
    // sidebar.
    Q_PROPERTY(QString boardPresentationRawValue READ boardPresentationRawValue WRITE setBoardPresentationRawValue
                   NOTIFY viewStateChanged)
    // Empty for none.
    Q_PROPERTY(QString tidewardenSelectedRepositoryID READ tidewardenSelectedRepositoryIDText WRITE
                   setTidewardenSelectedRepositoryIDText NOTIFY viewStateChanged)

    // Derived values.
    Q_PROPERTY(QString currentTab READ currentTabRawValue NOTIFY derivedChanged)
    // The atmosphere behind the detail column, for the see-through settings pages, which draw no
    // backdrop of their own.
    Q_PROPERTY(bool detailAtmosphereShown READ detailAtmosphereShown NOTIFY detailAtmosphereShownChanged)
    Q_PROPERTY(QString currentSettingsSection READ currentSettingsSectionRawValue NOTIFY derivedChanged)
    Q_PROPERTY(QStringList visibleSettingsSections READ visibleSettingsSectionRawValues NOTIFY derivedChanged)
    // "detailOnly", "doubleColumn" or "all".
    Q_PROPERTY(QString columnVisibility READ columnVisibility NOTIFY derivedChanged)
    Q_PROPERTY(bool sidebarShown READ sidebarShown NOTIFY derivedChanged)
    Q_PROPERTY(bool sidebarCollapseLocked READ sidebarCollapseLocked NOTIFY derivedChanged)
    Q_PROPERTY(double sidebarMinimumWidth READ sidebarMinimumWidth NOTIFY derivedChanged)
    Q_PROPERTY(double sidebarIdealWidth READ sidebarIdealWidth CONSTANT)
    Q_PROPERTY(double sidebarMaximumWidth READ sidebarMaximumWidth NOTIFY derivedChanged)
    Q_PROPERTY(QUrl sidebarPageUrl READ sidebarPageUrl NOTIFY derivedChanged)
    Q_PROPERTY(QUrl detailPageUrl READ detailPageUrl NOTIFY derivedChanged)
    Q_PROPERTY(bool showsSidebarToggle READ showsSidebarToggle NOTIFY derivedChanged)
    Q_PROPERTY(QString sidebarToggleTitle READ sidebarToggleTitle NOTIFY derivedChanged)
    Q_PROPERTY(bool sidebarToggleSelected READ sidebarToggleSelected NOTIFY derivedChanged)
    Q_PROPERTY(QUrl sidebarToggleIcon READ sidebarToggleIcon CONSTANT)
    Q_PROPERTY(bool showsPageToggles READ showsPageToggles NOTIFY derivedChanged)
    // One entry per page toggle: {rawValue, title, icon, isSelected, objectName}.
    Q_PROPERTY(QVariantList pageToggles READ pageToggles NOTIFY derivedChanged)
    Q_PROPERTY(bool showsOverviewEditBar READ showsOverviewEditBar NOTIFY derivedChanged)
    // The overview edit bar's page (empty while it does not exist); shown while showsOverviewEditBar.
    Q_PROPERTY(QUrl overviewEditBarUrl READ overviewEditBarUrl CONSTANT)
    // The locale of the application language ("system" and unknown texts: the system's).
    Q_PROPERTY(QString localeName READ localeName NOTIFY derivedChanged)
    Q_PROPERTY(double effectiveVeilIntensity READ effectiveVeilIntensity NOTIFY veilIntensityChanged)
    // The clean-up tool's shown name ("Tidewarden" or "Viduza") and whether the stage buckets are laid
    // out in a row.
    Q_PROPERTY(QString worktreeToolDisplayName READ worktreeToolDisplayName NOTIFY worktreeToolNameRawValueChanged)
    // The storage section of the Tidewarden page: "overview", "worktrees" or a storage category's raw value.
    Q_PROPERTY(QString viduzaSectionRawValue READ viduzaSectionRawValue WRITE setViduzaSectionRawValue NOTIFY viewStateChanged)
    // Whether the Tidewarden tab's storage page is on screen; the page says so.
    Q_PROPERTY(bool storagePageShown READ storagePageShown WRITE setStoragePageShown NOTIFY storagePageShownChanged)
    Q_PROPERTY(bool tidewardenBucketsInRow READ tidewardenBucketsInRow NOTIFY tidewardenBucketLayoutRawValueChanged)
    // The dashboard pages' source: the page state over this computer's published parts while this
    // computer is shown, the window's display of the chosen computer otherwise (it has no reset
    // snapshot and reads nothing aloud). Either way its displayed state is the selected provider's.
    Q_PROPERTY(QObject* pageRelayModel READ pageRelayModel NOTIFY shownComputerChanged)
    // What the overview page shows: a published state whose displayed state is the shown
    // computer's for the selected provider, beside this computer's other parts.
    Q_PROPERTY(VelmoraPublishedState* pageState READ pageState CONSTANT)
    Q_PROPERTY(bool showsRemoteComputer READ showsRemoteComputer NOTIFY shownComputerChanged)
    // Why the overview offers no tracked-chats choice (undefined while it does).
    Q_PROPERTY(QVariant trackedChatsUnavailableMessage READ trackedChatsUnavailableMessage NOTIFY
                   shownComputerChanged)

public:
    // The height of the band at the top of the window that acts as its title bar (the canvas
    // window's own, which the frame's window buttons sit in).
    static constexpr double kTitleBandHeight = 28;

    // `defaults` is the user's standard defaults (the stored settings' store); `suite` the
    // application-group suite (none: the shared one; it falls back to `defaults` when it cannot be
    // had). `pages` says which pages exist (the module's own when null). Runs the two settings
    // migrations into the suite.
    VelmoraMacMainWindowView(RelayViewModel* model, VelmoraAccountSession* accountSession, QObject* notchShelfController,
                             std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<DefaultsStore> suite = nullptr,
                             const VelmoraMainWindowPages* pages = nullptr, QObject* parent = nullptr);
    ~VelmoraMacMainWindowView() override;

    RelayViewModel* model() const;
    VelmoraAccountSession* accountSession() const;
    QObject* modelObject() const;
    QObject* accountSessionObject() const;
    QObject* notchShelfController() const { return m_notchShelfController; }
    const std::shared_ptr<DefaultsStore>& standardDefaults() const { return m_defaults; }
    VelmoraSpeechReader* speechReader() const { return m_speechReader.get(); }
    QObject* speechReaderObject() const;
    VelmoraSurfaceViews* surfaceViews() const { return m_surfaceViews; }
    VelmoraMacTidewardenDestination* tidewardenDestination();
    QObject* tidewardenDestinationObject();
    VelmoraComputerMonitor* computerMonitor() const { return m_computerMonitor.get(); }
    QObject* computerMonitorObject() const;
    QObject* wallpaperStoreObject() const;
    DefaultsStore& defaults() const { return *m_defaults; }
    // The coordinator's worktree machinery (none in tests without one). Given once, as the window
    // is made: the machinery is switched on then and its clean-up state published at once.
    RelayWorktreeOrchestrator* worktrees() const { return m_worktrees; }
    void setWorktrees(RelayWorktreeOrchestrator* worktrees);
    const VelmoraMainWindowPages& pages() const { return m_pages; }
    // The storage overview of the Tidewarden tab: the process-wide shared store (made on first use).
    ViduzaStorageOverviewStore& viduzaStorage() const;

    // ---- Stored settings ----
    QString tidewardenBucketLayoutRawValue() const;
    void setTidewardenBucketLayoutRawValue(const QString& value);
    QString languageRawValue() const;
    void setLanguageRawValue(const QString& value);
    QString selectedSettingsSectionRawValue() const;
    void setSelectedSettingsSectionRawValue(const QString& value);
    QString selectedTabRawValue() const;
    void setSelectedTabRawValue(const QString& value);
    QString overviewSurfaceLayoutRawValue() const;
    void setOverviewSurfaceLayoutRawValue(const QString& value);
    QString overviewTrackedChatsTabRawValue() const;
    void setOverviewTrackedChatsTabRawValue(const QString& value);
    QString selectedVariantRawValue() const;
    void setSelectedVariantRawValue(const QString& value);
    QString selectedProviderRawValue() const;
    void setSelectedProviderRawValue(const QString& value);
    QString sidebarVisibilityRawValue() const;
    void setSidebarVisibilityRawValue(const QString& value);
    QString onboardingStateRawValue() const;
    void setOnboardingStateRawValue(const QString& value);
    QString auroraFramingRawValue() const;
    void setAuroraFramingRawValue(const QString& value);
    QString atmosphereStyleRawValue() const;
    void setAtmosphereStyleRawValue(const QString& value);
    QString customAuroraProfileRawValue() const;
    void setCustomAuroraProfileRawValue(const QString& value);
    QString shaderLibraryProfileRawValue() const;
    void setShaderLibraryProfileRawValue(const QString& value);
    bool atmosphereEnabled() const;
    void setAtmosphereEnabled(bool value);
    double veilIntensity() const;
    void setVeilIntensity(double value);
    bool auroraActivityMotionEnabled() const;
    void setAuroraActivityMotionEnabled(bool value);
    bool auroraUsagePaceColorEnabled() const;
    void setAuroraUsagePaceColorEnabled(bool value);
    bool circadianAllowanceEnabled() const;
    void setCircadianAllowanceEnabled(bool value);
    bool describeCodeBlocks() const;
    void setDescribeCodeBlocks(bool value);
    QString speechVoiceIdentifier() const;
    void setSpeechVoiceIdentifier(const QString& value);
    double speechRate() const;
    void setSpeechRate(double value);
    QString worktreeToolNameRawValue() const;
    void setWorktreeToolNameRawValue(const QString& value);

    // ---- Environment ----
    std::optional<bool> windowIsVisible() const { return m_windowIsVisible; }
    std::optional<bool> windowIsPresented() const { return m_windowIsPresented; }
    void setWindowIsVisible(std::optional<bool> visible);
    void setWindowIsPresented(std::optional<bool> presented);
    QVariant windowIsVisibleVariant() const;
    void setWindowIsVisibleVariant(const QVariant& visible);
    QVariant windowIsPresentedVariant() const;
    void setWindowIsPresentedVariant(const QVariant& presented);

    // ---- View state ----
    QString remoteProviderRawValue() const { return m_remoteProviderRawValue; }
    void setRemoteProviderRawValue(const QString& rawValue);
    bool showsWallpaperPicker() const { return m_showsWallpaperPicker; }
    void setShowsWallpaperPicker(bool shows);
    QString accountMode() const { return m_accountMode; }
    void setAccountMode(const QString& mode);
    QString appearanceTab() const { return m_appearanceTab; }
    void setAppearanceTab(const QString& tab);
    QSizeF settingsBackgroundSize() const { return m_settingsBackgroundSize; }
    void setSettingsBackgroundSize(const QSizeF& size);
    QString settingsSearchText() const { return m_settingsSearchText; }
    void setSettingsSearchText(const QString& text);
    QString settingsReturnTabRawValue() const { return m_settingsReturnTabRawValue; }
    QString settingsReturnSidebarVisibilityRawValue() const { return m_settingsReturnSidebarVisibilityRawValue; }
    const VelmoraOverviewEditModeSession& overviewEditModeSession() const { return m_overviewEditModeSession; }
    bool overviewEditModeActive() const { return m_overviewEditModeSession.isActive; }
    bool resetPlannerPresented() const { return m_resetPlannerPresented; }
    void setResetPlannerPresented(bool presented);
    std::optional<QString> resetPlannerReturnSidebarVisibility() const { return m_resetPlannerReturnSidebarVisibility; }
    std::optional<QString> tidewardenSelectedRepositoryID() const { return m_tidewardenSelectedRepositoryID; }
    void setTidewardenSelectedRepositoryID(std::optional<QString> id);
    QString tidewardenSelectedRepositoryIDText() const { return m_tidewardenSelectedRepositoryID.value_or(QString()); }
    void setTidewardenSelectedRepositoryIDText(const QString& id);
    QString boardPresentationRawValue() const { return m_boardPresentationRawValue; }
    void setBoardPresentationRawValue(const QString& rawValue);
    // The user chose the Kanban page in this run (a stored "board" from an earlier run opens the
    // overview).
    bool boardChosen() const { return m_boardChosen; }
    ViduzaStorageSection viduzaSection() const { return m_viduzaSection; }
    void setViduzaSection(ViduzaStorageSection section);
    QString viduzaSectionRawValue() const;
    void setViduzaSectionRawValue(const QString& raw);

    // ---- Derived values ----
    VelmoraMacWindowTab currentTab() const;
    QString currentTabRawValue() const { return rawValue(currentTab()); }
    bool detailAtmosphereShown() const;
    VelmoraMacSettingsSection currentSettingsSection() const;
    QString currentSettingsSectionRawValue() const { return rawValue(currentSettingsSection()); }
    // The sections with a page that match the search text, in section order.
    QList<VelmoraMacSettingsSection> visibleSettingsSections() const;
    QStringList visibleSettingsSectionRawValues() const;
    QString columnVisibility() const;
    bool sidebarShown() const;
    bool sidebarCollapseLocked() const;
    double sidebarMinimumWidth() const;
    double sidebarIdealWidth() const { return 260; }
    double sidebarMaximumWidth() const;
    QUrl sidebarPageUrl() const;
    QUrl detailPageUrl() const;
    bool showsSidebarToggle() const;
    QString sidebarToggleTitle() const;
    bool sidebarToggleSelected() const;
    QUrl sidebarToggleIcon() const;
    bool showsPageToggles() const;
    QVariantList pageToggles() const;
    bool showsOverviewEditBar() const;
    QUrl overviewEditBarUrl() const;
    QString localeName() const;
    // The stored veil intensity clamped to 0...1; a value that is not finite gives 1.
    double effectiveVeilIntensity() const;
    static double clampedVeilIntensity(double stored);
    VelmoraWorktreeToolName worktreeToolName() const { return worktreeToolNameFromStoredText(worktreeToolNameRawValue()); }
    QString worktreeToolDisplayName() const { return displayName(worktreeToolName()); }
    VelmoraTidewardenBucketLayout tidewardenBucketLayout() const
    {
        return tidewardenBucketLayoutFromStoredText(tidewardenBucketLayoutRawValue());
    }
    bool tidewardenBucketsInRow() const { return tidewardenBucketLayout() == VelmoraTidewardenBucketLayout::row; }
    // The computer the monitor has chosen, and the provider pages' inputs over it, read now.
    VelmoraShownComputer shownComputer() const;
    VelmoraProviderPageInputs providerPageInputs() const;
    bool showsRemoteComputer() const;
    // The provider the pages focus, and the content state they show (both follow the computer).
    AgentProvider selectedProvider() const;
    VelmoraContentState displayedState() const;
    QObject* pageRelayModel() const;
    VelmoraMacWindowDisplaySource* displaySource() const { return m_displaySource.get(); }
    // Written for the first time on first use (its state reads the whole window view).
    VelmoraPublishedState* pageState();
    QVariant trackedChatsUnavailableMessage() const;

    // ---- Navigation ----
    // The split view reports a new column visibility (the user dragged the divider): ignored on the
    // settings page and in the overview edit mode; otherwise stored ("detailOnly", "doubleColumn",
    // "all" for anything else).
    Q_INVOKABLE void setColumnVisibility(const QString& visibility);
    // The split's geometry. The sidebar column: the width the user dragged to, kept within the
    // page's limits, or none while the sidebar is hidden. A divider dragged to `wanted` collapses
    // the sidebar when that is more than 60 points short of the narrowest width. A collapse of
    // the split asks for "detailOnly", an expansion for "all".
    // Every input is an argument, so that a binding follows each of them.
    Q_INVOKABLE double sidebarColumnWidth(bool shown, double minimum, double maximum, double preferredWidth) const;
    Q_INVOKABLE bool dividerDragCollapses(double wanted) const { return wanted < sidebarMinimumWidth() - 60; }
    Q_INVOKABLE void setSidebarCollapsed(bool collapsed) { setColumnVisibility(collapsed ? QStringLiteral("detailOnly") : QStringLiteral("all")); }
    // The overview edit bar moves in from below the detail column's bottom edge to 8 above it.
    Q_INVOKABLE double overviewEditBarY(bool shown, double columnHeight, double barHeight) const;
    Q_PROPERTY(double overviewEditBarOpacity READ overviewEditBarOpacity NOTIFY derivedChanged)
    double overviewEditBarOpacity() const { return showsOverviewEditBar() ? 1 : 0; }
    // The floating toggles sit 14 below the title band.
    Q_PROPERTY(double floatingTogglesTop READ floatingTogglesTop CONSTANT)
    double floatingTogglesTop() const { return kTitleBandHeight + 14; }
    // The clear band at the top of the Surfaces page, 56 below the title band (the toggles' own
    // origin), so that the page's first line starts below the floating toggles.
    Q_PROPERTY(double surfacesPageTopInset READ surfacesPageTopInset CONSTANT)
    double surfacesPageTopInset() const { return kTitleBandHeight + 56; }
    // The floating sidebar toggle was flipped: selected stores "all", cleared "detailOnly".
    Q_INVOKABLE void setSidebarToggleSelected(bool selected);
    // A page toggle was flipped: selected stores the tab, cleared stores "overview". Selecting
    // "board" shows the Kanban page for the rest of the run.
    Q_INVOKABLE void setPageToggleSelected(const QString& tabRawValue, bool selected);
    Q_INVOKABLE void beginOverviewEditMode();
    Q_INVOKABLE void endOverviewEditMode();
    // The overview's tracked-chats tab control chose a tab ("recent", "pinned", "powerQueue"): it is
    // stored for the window and the desktop widgets, and recent and pinned become the coordinator's
    // thread source. Another text changes nothing.
    Q_INVOKABLE void selectTrackedChatsTab(const QString& tabRawValue);
    // Stores the section, then "settings" as the tab (the way every control opens a section).
    Q_INVOKABLE void openSettingsSection(const QString& sectionRawValue);
    // Shows the Tidewarden page on its storage overview.
    Q_INVOKABLE void openTidewarden();
    // The settings page's back button: returns to the tab recorded when settings were entered
    // (overview when that was settings or no tab) and clears the search.
    Q_INVOKABLE void backFromSettings();

    // ---- Reactions ----
    // The window's content came on screen: the monitor is bound to the account session and made
    // visible unless the window is hidden or shows settings.
    Q_INVOKABLE void contentAppeared();
    // The window's content left the screen: the monitor stops refreshing.
    Q_INVOKABLE void contentDisappeared();
    // Hidden: the monitor stops refreshing. Shown: it refreshes the chosen computer, except under
    // a test host, where it never becomes visible.
    void updateComputerMonitorVisibility(bool hidden);
    // Keeps the worktree machinery told whether the Tidewarden page is on screen (its background
    // writer of the clean-up state stays silent while it is), switches it on unless the
    // application is quitting, and refreshes the storage overview's folder access.
    void syncTidewardenVisibility();
    // Stops whatever is read aloud or prepared for reading.
    void stopSpeechPlayback();

    // ---- The storage page's clean-up state snapshot ----
    // While the storage page is shown, the window writes the clean-up state snapshot for it: once
    // on the next turn of the main thread after the page comes on screen (or shows another storage
    // section), after each change of the board's worktree inventory, the scan progress, the
    // removed worktrees, the selected worktree group or the window's presentation, and once a
    // minute; and once with the page not shown when it leaves the screen.
    bool storagePageShown() const { return m_storagePageShown; }
    void setStoragePageShown(bool shown);
    // Writes a whole snapshot unless the tool is named "tidewarden" or the worktrees section is
    // shown (the clean-up page then writes instead): the board's inventory, the machinery's removed
    // worktrees and scan progress, the selected worktree group, and every worktree's stage and
    // category. Visibility: the given one; else shown unless the window is known not to be
    // presented and the stored tab restores to the Tidewarden tab. A failure is logged ("Could not
    // publish Viduza storage state snapshot: ...") and changes nothing else.
    void publishStorageStateSnapshot(std::optional<bool> pageIsVisible = std::nullopt);
    using StateSnapshotPublisher = std::function<Expected<void>(const VelmoraViduzaStateSnapshot&)>;
    // Tests: where the snapshots go (none: the app-group container's file).
    void setStateSnapshotPublisher(StateSnapshotPublisher publisher) { m_stateSnapshotPublisher = std::move(publisher); }

    // For the settings list and container: a section's title, icon and page (empty URL: none).
    Q_INVOKABLE QString settingsSectionTitle(const QString& sectionRawValue) const;
    Q_INVOKABLE QUrl settingsSectionIcon(const QString& sectionRawValue) const;
    Q_INVOKABLE QUrl settingsSectionPageUrl(const QString& sectionRawValue) const;

signals:
    void tidewardenBucketLayoutRawValueChanged();
    void languageRawValueChanged();
    void selectedSettingsSectionRawValueChanged();
    void selectedTabRawValueChanged();
    void overviewSurfaceLayoutRawValueChanged();
    void overviewTrackedChatsTabRawValueChanged();
    void selectedVariantRawValueChanged();
    void selectedProviderRawValueChanged();
    void sidebarVisibilityRawValueChanged();
    void onboardingStateRawValueChanged();
    void auroraFramingRawValueChanged();
    void atmosphereStyleRawValueChanged();
    void customAuroraProfileRawValueChanged();
    void shaderLibraryProfileRawValueChanged();
    void atmosphereEnabledChanged();
    void detailAtmosphereShownChanged();
    void veilIntensityChanged();
    void auroraActivityMotionEnabledChanged();
    void auroraUsagePaceColorEnabledChanged();
    void circadianAllowanceEnabledChanged();
    void describeCodeBlocksChanged();
    void speechVoiceIdentifierChanged();
    void speechRateChanged();
    void worktreeToolNameRawValueChanged();
    void windowIsVisibleChanged();
    void windowIsPresentedChanged();
    void viewStateChanged();
    void settingsSearchTextChanged();
    void derivedChanged();
    // The stored tab text changed from `oldRawValue` to `newRawValue` (after the navigation
    // reactions ran); the page reactions of the window hook in here.
    void tabRawValueChanged(const QString& oldRawValue, const QString& newRawValue);
    // Another computer was chosen, or the shown one's state changed.
    void shownComputerChanged();
    void storagePageShownChanged();

private:
    enum class Store { standard, trackedChats, circadian };
    struct KeyRow {
        const char* key;
        void (VelmoraMacMainWindowView::*changed)();
        Store store;
    };
    static const KeyRow kKeyRows[23];

    void writeSetting(DefaultsStore& store, const QString& key, const QString& value);
    void writeSetting(DefaultsStore& store, const QString& key, bool value);
    void writeSetting(DefaultsStore& store, const QString& key, double value);
    const std::shared_ptr<DefaultsStore>& storeFor(Store store) const;
    void onStoreChanged(Store store, const QString& key);
    void onTabTextChanged();
    void applySettingsSearch();
    void onSelectedProviderChanged();
    void onComputerMonitorChanged();
    void publishBackgroundViduzaState();
    // The storage page's snapshot on the next turn of the main thread, unless the page left or
    // another section was chosen meanwhile.
    void scheduleStorageStateSnapshot();
    // A snapshot after a change of what it holds, while the storage page is shown.
    void storageSnapshotInputsMayHaveChanged();

    QPointer<RelayViewModel> m_model;
    // Outlives the window and its view.
    RelayWorktreeOrchestrator* m_worktrees = nullptr;
    QPointer<VelmoraAccountSession> m_accountSession;
    QPointer<QObject> m_notchShelfController;
    std::unique_ptr<VelmoraSpeechReader> m_speechReader;
    VelmoraSurfaceViews* m_surfaceViews = nullptr;
    // Reads the view's settings; the destructor ends it first.
    std::unique_ptr<VelmoraMacTidewardenDestination> m_tidewardenDestination;
    std::unique_ptr<VelmoraComputerMonitor> m_computerMonitor;
    std::unique_ptr<VelmoraWallpaperStore> m_wallpaperStore;
    std::unique_ptr<VelmoraMacWindowDisplaySource> m_displaySource;
    // This computer's pages: over the page state.
    std::unique_ptr<VelmoraMacWindowDisplaySource> m_localPageSource;
    VelmoraPublishedState* m_pageState = nullptr;
    bool m_pageStateRead = false;
    // Writes the page state again once it has been read.
    void refreshPageState();
    void writePageState();
    // The computer the monitor had chosen when the window last looked.
    QString m_shownComputerID;
    std::shared_ptr<DefaultsStore> m_defaults;
    std::shared_ptr<DefaultsStore> m_circadianStore;
    std::shared_ptr<DefaultsStore> m_trackedChatsStore;
    VelmoraMainWindowPages m_pages;

    std::optional<bool> m_windowIsVisible;
    std::optional<bool> m_windowIsPresented;

    QString m_remoteProviderRawValue = QStringLiteral("codex");
    bool m_showsWallpaperPicker = false;
    QString m_accountMode;
    QString m_appearanceTab = QStringLiteral("Background");
    QSizeF m_settingsBackgroundSize{0, 0};
    QString m_settingsSearchText;
    QString m_settingsReturnTabRawValue = QStringLiteral("overview");
    QString m_settingsReturnSidebarVisibilityRawValue = QStringLiteral("all");
    VelmoraOverviewEditModeSession m_overviewEditModeSession;
    bool m_resetPlannerPresented = false;
    std::optional<QString> m_resetPlannerReturnSidebarVisibility;
    std::optional<QString> m_tidewardenSelectedRepositoryID;
    ViduzaStorageSection m_viduzaSection;
    QString m_boardPresentationRawValue = QStringLiteral("buckets");
    bool m_boardChosen = false;

    // The stored tab text the reactions last saw.
    QString m_observedTabText;

    bool m_storagePageShown = false;
    // Moves on whenever a scheduled storage snapshot is no longer wanted.
    quint64 m_storageSnapshotTicket = 0;
    MinuteTimeline m_storageSnapshotTimer;
    StateSnapshotPublisher m_stateSnapshotPublisher;
    // What the last storage snapshot held besides the time and the categories.
    std::shared_ptr<const VelmoraViduzaStateSnapshot> m_storageSnapshotInputs;
    std::optional<bool> m_storageSnapshotPresented;
};

} // namespace velmora
