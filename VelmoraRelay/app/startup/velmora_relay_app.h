#pragma once

// The application: its constructor builds the whole service graph on the main thread before any
// window exists, in a fixed order (the delegate, the QA configuration, the stored sign-in check,
// the cloud services, the funnel event, the Codex session state reader, the worktree probe, the
// coordinator, the relay lifecycle with its widget storage and clean-up, the account session, the
// window controller, the launch tab repair and the delegate's handlers), then the tray item. Outside
// a test host it also starts the account restore and the providers once the event loop runs, and
// shows the main window at launch and on every reopen (a second start of the program).

#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"
#include "VelmoraRelay/app/startup/velmora_relay_application_delegate.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace velmora {

class AuroraCanvasWindowController;
class NotchShelfController;
class CodexSpeechUploadController;
class DefaultsStore;
class RelayViewModel;
class RelayWorktreeOrchestrator;
class VelmoraAccountCloudIdentity;
class VelmoraAccountSession;
class VelmoraRelayLifecycle;
class VelmoraRelayRootView;
class VelmoraWindowCommands;
struct GitTidewardenProbe;

// Holds an action whose target is built later than the object that runs it.
class VelmoraDeferredAction {
public:
    std::function<void()> action;
    void run() const
    {
        if (action)
            action();
    }
};

// "<short version> (<build>)"; a missing part contributes nothing, so both missing give " ()".
QString applicationVersionText(const QString& shortVersion, const QString& buildVersion);

// The name this computer registers under: its host name, or the localized name of a desktop
// computer when the system gives none.
QString deviceDisplayName(const QString& hostName);

// Start-up's repair of the stored page: "settings" under "macWindowTab" becomes "overview"; any
// other value, and no value, stays.
void repairLaunchWindowTab(DefaultsStore& defaults);

// Writes the settings section and then "settings" as the page, in this order.
void writeSettingsDestination(DefaultsStore& defaults, VelmoraMacSettingsSection section);

class VelmoraRelayApp : public QObject {
    Q_OBJECT
public:
    static constexpr char kWindowTabKey[] = "macWindowTab";
    static constexpr char kSettingsSectionKey[] = "macSettingsSection";
    static constexpr char kPreviewArgument[] = "-DuzavPreview";

    // `arguments`: the program's arguments without the program itself.
    explicit VelmoraRelayApp(QStringList arguments, QObject* parent = nullptr);
    ~VelmoraRelayApp() override;

    // The platform finished launching: runs the delegate's launch handler (which shows the window),
    // routes the URLs the program was started with, and shows the tray item (when the desktop has a
    // tray) once the window has drawn its first frame, or on the next turn of the event loop when no
    // window shows.
    void launch();
    // Arguments a later start forwarded: its URLs go to the pending sign-ins; without URLs it is a
    // reopen request.
    void handleForwardedArguments(const QStringList& arguments);

    // Sets the section, then "settings" as the page, then shows the window.
    void openSettings(VelmoraMacSettingsSection section);
    void showMainWindow();

    VelmoraRelayApplicationDelegate& delegate() { return m_delegate; }
    RelayViewModel& model() const { return *m_model; }
    RelayWorktreeOrchestrator& worktrees() const { return *m_worktrees; }
    VelmoraAccountSession& accountSession() const { return *m_accountSession; }
    VelmoraRelayLifecycle& relayLifecycle() const { return *m_relayLifecycle; }
    AuroraCanvasWindowController& windowController() const { return *m_windowController; }
    // None until the tray item is installed.
    VelmoraRelayRootView* rootView() const { return m_rootView.get(); }
    DefaultsStore& defaults() const { return *m_defaults; }
    bool hasStoredSignIn() const { return m_hasStoredSignIn; }
    // Whether the tray item is shown; without one, closing the main window quits.
    bool hasTrayItem() const { return m_hasTrayItem; }

    // The URLs among program arguments (a scheme and something after it).
    static QList<QUrl> openedURLs(const QStringList& arguments);

private:
    // At most this long after the launch, the tray item is installed even if the window has drawn
    // nothing yet.
    static constexpr std::chrono::milliseconds kTrayItemLatestDelay{3000};

    void installDelegateHandlers(bool underTestHost);
    // Builds the tray item and shows it where the desktop has a tray; once.
    void installTrayItem();
    void installTrayItemAfterFirstFrame();
    void presentWindow(QQuickWindow* window);

    QStringList m_arguments;
    VelmoraRelayApplicationDelegate m_delegate;
    std::optional<VelmoraQAConfiguration> m_qa;
    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_hasStoredSignIn = false;
    // A cloud project is configured on this computer (the settings file names one).
    bool m_isCloudConfigured = false;
    bool m_hasTrayItem = false;
    bool m_quitsWithWindow = false;
    bool m_tearingDown = false;
    std::shared_ptr<const GitTidewardenProbe> m_tidewardenProbe;
    // Destroyed in reverse: the tray and the window first, the stores they show last.
    std::unique_ptr<CodexSpeechUploadController> m_speechUploads;
    std::unique_ptr<RelayWorktreeOrchestrator> m_worktrees;
    std::unique_ptr<VelmoraRelayLifecycle> m_relayLifecycle;
    std::unique_ptr<RelayViewModel> m_model;
    std::unique_ptr<VelmoraAccountSession> m_accountSession;
    // The session as the cloud app's identity client.
    std::shared_ptr<VelmoraAccountCloudIdentity> m_cloudIdentity;
    VelmoraDeferredAction m_openApplication;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<AuroraCanvasWindowController> m_windowController;
    std::unique_ptr<NotchShelfController> m_notchShelf;
    std::unique_ptr<VelmoraRelayRootView> m_rootView;
    std::unique_ptr<VelmoraWindowCommands> m_windowCommands;
};

} // namespace velmora
