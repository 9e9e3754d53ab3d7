#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/app/window/aurora_canvas_window_controller.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/app/onboarding/velmora_onboarding_state.h"
#include "VelmoraRelay/app/tray/velmora_relay_root_view.h"
#include "VelmoraRelay/app/window/velmora_window_commands.h"
#include "VelmoraRelay/app/startup/velmora_start_up_keychain.h"
#include "VelmoraRelay/app/startup/velmora_test_host.h"

#include "VelmoraRelay/account/velmora_account_client.h"
#include "VelmoraRelay/account/velmora_account_cloud_identity.h"
#include "VelmoraRelay/account/velmora_account_records.h"
#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/account/velmora_account_url_session.h"
#include "VelmoraRelay/account/velmora_cloud_startup.h"
#include "VelmoraRelay/account/velmora_device_access_store.h"
#include "VelmoraRelay/account/velmora_device_connection.h"
#include "VelmoraRelay/account/velmora_firebase_configuration.h"
#include "VelmoraRelay/account/velmora_local_device_records.h"
#include "VelmoraRelay/account/velmora_local_device_store.h"
#include "VelmoraRelay/codex/codex_session_state_reader.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/velmora_product_event.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/relay/velmora_reset_widget_storage.h"
#include "VelmoraRelay/speech/codex_speech_upload_controller.h"
#include "VelmoraRelay/usage_views/velmora_color_dialog.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_settings_page.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_placement.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace velmora {

namespace {

constexpr double kTidewardenScanSeconds = 600;

} // namespace

QString deviceDisplayName(const QString& hostName)
{
    return hostName.isEmpty() ? localizedText(u"Mac") : hostName;
}

QString applicationVersionText(const QString& shortVersion, const QString& buildVersion)
{
    return shortVersion + QStringLiteral(" (") + buildVersion + QStringLiteral(")");
}

void repairLaunchWindowTab(DefaultsStore& defaults)
{
    const QString key = QString::fromLatin1(VelmoraRelayApp::kWindowTabKey);
    if (defaults.string(key) == rawValue(VelmoraMacWindowTab::settings))
        defaults.set(key, rawValue(VelmoraMacWindowTab::overview));
}

void writeSettingsDestination(DefaultsStore& defaults, VelmoraMacSettingsSection section)
{
    defaults.set(QString::fromLatin1(VelmoraRelayApp::kSettingsSectionKey), rawValue(section));
    defaults.set(QString::fromLatin1(VelmoraRelayApp::kWindowTabKey), rawValue(VelmoraMacWindowTab::settings));
}

QList<QUrl> VelmoraRelayApp::openedURLs(const QStringList& arguments)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        const qsizetype colon = argument.indexOf(u':');
        if (colon < 2 || argument.startsWith(u'-'))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

VelmoraRelayApp::VelmoraRelayApp(QStringList arguments, QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments))
{
    const bool underTestHost = isRunningUnderTests();
    // The delegate exists from the start with every handler absent; then the QA configuration.
    m_qa = VelmoraQAConfiguration::current();
    m_defaults = DefaultsStore::standard();
    // The widget host hears the reloads and placements on the session bus; the colour pickers are the platform's dialog.
    VelmoraWidgetCenter::installSessionBusReload();
    VelmoraWidgetPlacement::installSessionBus();
    VelmoraWidgetColorSettingsPage::installColorPresenter(presentColorDialog);

    // The stored sign-in decides the first onboarding step; it is read only where onboarding
    // is seeded, in the background: the window does not wait for the keychain. Whether this is a
    // clean installation is judged by the settings there were at launch, before start-up writes
    // any of its own.
    if (!underTestHost && !m_arguments.contains(QString::fromLatin1(kPreviewArgument))
        && !QString::fromLatin1(kBundleIdentifier).isEmpty()) {
        VelmoraStartUpKeychain::readStoredSignIn(nullptr, this, [this, launchKeys = m_defaults->keys()](bool stored) {
            m_hasStoredSignIn = stored;
            velmora_onboarding::seedForInstall(*m_defaults, launchKeys, stored);
        });
    }

    configureCloudServices();
    VelmoraFunnelMeasurement::shared().recordOnce(VelmoraProductEvent::measurementStarted);

    // Codex home and session state reader.
    const QUrl codexHome = codexHomeDirectoryURL();
    CodexSessionStateReader sessionStateReader(codexHome.toLocalFile());

    // The worktree probe: the launcher beside this program, a 600 s scan limit and the stored key.
    auto probe = std::make_shared<GitTidewardenProbe>();
    probe->executableURL = GitTidewardenProbe::findExecutable(QCoreApplication::applicationDirPath());
    probe->timeout = kTidewardenScanSeconds;
    probe->identifierKey = VelmoraStartUpKeychain::worktreeIdentifierKey(WorktreeIdentifierKeyStorage::standard());
    m_tidewardenProbe = probe;
    // The programs this one starts, as found for this run (beside it first): the log of a new
    // installation says where they are, or that one is missing (an empty path).
    const QString widgetHost = VelmoraWidgetCenter::hostProgram();
    log(logCategory("velmora.app"), probe->executableURL && !widgetHost.isEmpty() ? LogLevel::Info : LogLevel::Warning,
        {{"event", "companions.found"}, {"scanner", probe->executableURL.value_or(QString())}, {"widgetHost", widgetHost}});

    // The speech upload controller the coordinator sends finished replies through.
    CodexSpeechUploadController::Dependencies speech;
    speech.defaults = m_defaults;
    speech.keychain = CodexSpeechKeychain::standard();
    speech.authority = VelmoraRelayAuthority::shared();
    speech.services = BridgePublisher::Services::shared();
    m_speechUploads = std::make_unique<CodexSpeechUploadController>(std::move(speech));

    // The worktree scans, their roots and the clean-up state, working for the coordinator.
    RelayWorktreeOrchestrator::Dependencies worktrees;
    worktrees.defaults = m_defaults;
    worktrees.probe = m_tidewardenProbe;
    worktrees.storageOverview = &ViduzaStorageOverviewStore::shared();
    m_worktrees = std::make_unique<RelayWorktreeOrchestrator>(std::move(worktrees));

    // The coordinator.
    RelayViewModel::Dependencies coordinator;
    coordinator.defaults = m_defaults;
    coordinator.sessionStateReader = std::move(sessionStateReader);
    coordinator.tidewardenProbe = m_tidewardenProbe;
    coordinator.speechUploads = m_speechUploads.get();
    coordinator.worktreeScanRoots = m_worktrees.get();
    m_model = std::make_unique<RelayViewModel>(std::move(coordinator));
    m_worktrees->attach(*m_model);

    // Cloud configuration, device access store and relay lifecycle.
    const VelmoraFirebaseConfiguration configuration = VelmoraFirebaseConfiguration::builtIn();
    m_isCloudConfigured = configuration.isConfigured();
    m_relayLifecycle = std::make_unique<VelmoraRelayLifecycle>(
        configuration.bridgeURL, VelmoraRelayAuthority::shared(),
        makeDeviceAccessStore(VelmoraDeviceAccessPersistence::keychain()));
    if (underTestHost)
        m_relayLifecycle->installDesktopWidgetStorage(std::nullopt, [] { });
    else
        // The widget host is asked once for the writes of a turn of the event loop.
        m_relayLifecycle->installDesktopWidgetStorage(VelmoraDesktopWidgetStorage::appGroup(m_qa),
                                                      VelmoraWidgetCenter::coalescedReload(m_relayLifecycle.get()));
    m_relayLifecycle->setCleanup(VelmoraResetWidgetStorage::scopeCleanup());

    // Account client, token store, durable device configuration and account session.
    VelmoraAccountClient client;
    client.configuration = configuration;
    client.session = VelmoraAccountURLSession::shared();
    // The emulators of the identity service and the document store speak plain http, on this
    // computer only.
    if (configuration.usesIdentityEmulator || configuration.usesDocumentStoreEmulator)
        client.session.allowsPlainLoopback = true;
    client.qaConfiguration = m_qa;
    VelmoraDurableDeviceConfiguration device;
    device.store = VelmoraLocalDeviceRecords::offMainThread(
        VelmoraLocalDeviceStore::keychain(VelmoraLocalDeviceStore::defaultService()));
    device.metadata.displayName = [] { return deviceDisplayName(QSysInfo::machineHostName()); };
    device.metadata.appVersion = [] {
        return applicationVersionText(QStringLiteral(VELMORA_APP_VERSION), QStringLiteral(VELMORA_APP_BUILD));
    };
    device.metadata.osVersion = [] { return QSysInfo::prettyProductName(); };
    device.lifecycle = m_relayLifecycle.get();
    m_accountSession = std::make_unique<VelmoraAccountSession>(std::move(client), VelmoraAccountTokenStore::keychain(),
                                                               std::move(device), m_qa);
    m_accountSession->setConnectStep(VelmoraDeviceConnection::connectStep(m_accountSession.get()));
    // The cloud services ask the session who is signed in and for its identity token.
    m_cloudIdentity = installCloudIdentity(m_accountSession.get(), currentCloudApp());
    m_accountSession->setProductEventSink([](const QString& name) {
        if (const auto event = fromRawValue(std::type_identity<VelmoraProductEvent>(), name))
            logProductEvent(*event);
    });

    // The coordinator follows the relay binding: it publishes while one is active.
    m_model->attach(m_relayLifecycle.get());

    // The main window's controller; the window is built the first time it is shown.
    m_engine = std::make_unique<QQmlEngine>();
    // The application's QML modules are compiled in, under the resource prefix of their module.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_windowController = std::make_unique<AuroraCanvasWindowController>(
        [this] {
            return makeVelmoraMainWindow(*m_engine, m_model.get(), m_accountSession.get(), m_notchShelf.get(), m_defaults,
                                         nullptr, nullptr, m_worktrees.get());
        },
        [] { },
        [this](QQuickWindow* window) { presentWindow(window); }, m_defaults);

    // The notch shelf at the top of the screen; a tap on it opens the main window.
    m_notchShelf = std::make_unique<NotchShelfController>(m_model->publishedState(), m_defaults, m_engine.get(), [this] { showMainWindow(); });

    // The window's commands: "Settings…" (the account section, while its page exists) and the
    // tray's "Quit Velmora".
    const std::function<void()> quit = [] { QCoreApplication::quit(); };
    m_windowCommands = std::make_unique<VelmoraWindowCommands>(VelmoraWindowCommands::Actions{
        [this] { openSettings(VelmoraMacSettingsSection::account); }, quit});

    repairLaunchWindowTab(*m_defaults);
    m_openApplication.action = [this] { showMainWindow(); };

    installDelegateHandlers(underTestHost);

    // The application's own events reach the delegate.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_delegate.applicationDidBecomeActive();
        });
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_delegate.applicationWillTerminate(); });
}

VelmoraRelayApp::~VelmoraRelayApp()
{
    // The window hides as it goes: that is no close that would build a tray item or quit.
    m_tearingDown = true;
    // The window and the tray go before the objects they show.
    m_rootView.reset();
    m_windowController.reset();
    m_windowCommands.reset();
}

void VelmoraRelayApp::installDelegateHandlers(bool underTestHost)
{
    QPointer<RelayViewModel> terminating(m_model.get());
    m_delegate.terminationHandler = [terminating] {
        if (terminating)
            terminating->prepareForTermination();
        ViduzaStorageOverviewStore::shared().stopForTermination();
    };
    // Coming back to the application restarts the remote sync of a signed-in account.
    m_delegate.didBecomeActiveHandler = [session = QPointer<VelmoraAccountSession>(m_accountSession.get()),
                                         model = QPointer<RelayViewModel>(m_model.get())] {
        if (session && session->identity().has_value() && model)
            model->startRemoteSync();
    };

    if (underTestHost)
        return;

    // Both start-up tasks run once the event loop does, neither waiting for the other.
    QPointer<VelmoraAccountSession> session(m_accountSession.get());
    QPointer<RelayViewModel> model(m_model.get());
    QTimer::singleShot(0, this, [session] {
        if (session)
            session->restore();
    });
    QTimer::singleShot(0, this, [model] {
        if (model)
            model->startProviders();
    });

    m_delegate.didFinishLaunchingHandler = [this] { showMainWindow(); };
    m_delegate.reopenHandler = [this] { showMainWindow(); };
}

void VelmoraRelayApp::installTrayItem()
{
    if (m_rootView || m_tearingDown)
        return;
    // The tray item: its status follows the coordinator and the account session.
    VelmoraRelayRootView::Actions actions;
    actions.openMainWindow = [this] { showMainWindow(); };
    actions.openSettings = [this] { openSettings(VelmoraMacSettingsSection::account); };
    actions.openAccount = [this] { openSettings(VelmoraMacSettingsSection::account); };
    actions.openAgents = [this] { openSettings(VelmoraMacSettingsSection::agents); };
    actions.openDevices = [this] { openSettings(VelmoraMacSettingsSection::relay); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.menuShown = [session = QPointer<VelmoraAccountSession>(m_accountSession.get())] {
        if (session)
            session->restore();
    };
    RelayViewModel* model = m_model.get();
    VelmoraAccountSession* session = m_accountSession.get();
    m_rootView = std::make_unique<VelmoraRelayRootView>(
        [model, session, cloudConfigured = m_isCloudConfigured] {
            VelmoraMenuStatusInputs inputs;
            inputs.isCloudConfigured = cloudConfigured;
            inputs.hasConnectedLocalAgent = model->isGrokConnected() || model->isClaudeConnected();
            inputs.isSignedIn = session->identity().has_value();
            inputs.isSessionBusy = session->isBusy();
            inputs.hasVerifiedSelectedRelay = session->hasVerifiedSelectedRelay();
            inputs.isConnected = model->isConnected();
            inputs.isConnecting = model->isConnecting();
            inputs.needsCodexHomeAuthorization = model->needsCodexHomeAuthorization();
            inputs.needsGrokHomeAuthorization = model->needsGrokHomeAuthorization();
            inputs.needsClaudeHomeAuthorization = model->needsClaudeHomeAuthorization();
            return inputs;
        },
        std::move(actions));
    VelmoraRelayRootView* rootView = m_rootView.get();
    connect(model, &RelayViewModel::stateChanged, rootView, &VelmoraRelayRootView::refresh);
    connect(session, &VelmoraAccountSession::identityChanged, rootView, &VelmoraRelayRootView::refresh);
    connect(session, &VelmoraAccountSession::isBusyChanged, rootView, &VelmoraRelayRootView::refresh);
    connect(session, &VelmoraAccountSession::selectedRelayTenantIDChanged, rootView, &VelmoraRelayRootView::refresh);
    connect(m_defaults.get(), &DefaultsStore::changed, rootView, [rootView](const QString& key) {
        if (key == u"appLanguage")
            rootView->refresh();
    });

    m_hasTrayItem = m_rootView->show();
    // Without a tray the window is the only way to reach the application: closing it quits.
    m_quitsWithWindow = !m_hasTrayItem;
}

void VelmoraRelayApp::installTrayItemAfterFirstFrame()
{
    QQuickWindow* window = m_windowController->window();
    if (!window || !window->isVisible()) {
        QMetaObject::invokeMethod(this, [this] { installTrayItem(); }, Qt::QueuedConnection);
        return;
    }
    // The frame may be swapped on the render thread; the tray item is built here, on the main one.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            disconnect(*connection);
            installTrayItem();
        },
        Qt::QueuedConnection);
    // A window that draws nothing for a while (its desktop never exposes it) does not keep the
    // tray item away.
    QTimer::singleShot(kTrayItemLatestDelay, this, [this] { installTrayItem(); });
}

void VelmoraRelayApp::launch()
{
    m_delegate.applicationDidFinishLaunching();
    // The window first: the tray item (its menu, its status text and its registration with the
    // desktop's tray host, each a round trip on the session bus) once the window has drawn.
    installTrayItemAfterFirstFrame();
    if (const QList<QUrl> urls = openedURLs(m_arguments); !urls.isEmpty())
        m_delegate.openURLs(urls);
}

void VelmoraRelayApp::handleForwardedArguments(const QStringList& arguments)
{
    const QList<QUrl> urls = openedURLs(arguments);
    if (urls.isEmpty())
        m_delegate.applicationShouldHandleReopen();
    else
        m_delegate.openURLs(urls);
}

void VelmoraRelayApp::openSettings(VelmoraMacSettingsSection section)
{
    // A section whose page is not built yet would be an empty card: the command opens one that is.
    writeSettingsDestination(m_windowController->defaults(), VelmoraMainWindowPages::builtIn().openedSection(section));
    showMainWindow();
}

void VelmoraRelayApp::showMainWindow() { m_windowController->showWindow(); }

void VelmoraRelayApp::presentWindow(QQuickWindow* window)
{
    if (!window->property("velmoraClosingWatched").toBool()) {
        window->setProperty("velmoraClosingWatched", true);
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible || m_tearingDown)
                return;
            // Closed before the tray item came: whether there is a tray decides now.
            installTrayItem();
            if (m_quitsWithWindow)
                QCoreApplication::quit();
        });
    }
    m_windowCommands->install(window);
    // Shown in the state it has: a maximized or full-screen window stays so (show() would put it
    // back to its normal size); the controller has already restored a minimized one.
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

} // namespace velmora

#include "moc_velmora_relay_app.cpp"
