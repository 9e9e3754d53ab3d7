#pragma once

// The tray item and its menu: the beacon icon, and a menu with the status line, "Open Velmora",
// "Settings…" and "Quit Velmora". The status is read afresh from its source whenever the
// coordinator or the account session announces a change, and again when "Settings…" is chosen, so
// the settings section it opens follows the status at the moment of the click.

#include "VelmoraRelay/app/tray/velmora_menu_panel.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velmora {

class VelmoraRelayRootView : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openMainWindow;
        std::function<void()> openSettings;
        std::function<void()> openAccount;
        std::function<void()> openAgents;
        std::function<void()> openDevices;
        std::function<void()> quit;
        // Each time the menu is about to be shown (the account session restores then).
        std::function<void()> menuShown;
    };

    VelmoraRelayRootView(std::function<VelmoraMenuStatusInputs()> inputs, Actions actions, QObject* parent = nullptr);
    ~VelmoraRelayRootView() override;

    // The status now.
    VelmoraMenuPanel::Status menuStatus() const;
    // Runs the settings action of the status now.
    void openStatusDestination();

    // Redraws the status line (texts in the language chosen now).
    void refresh();

    // Shows the tray item; false when this desktop has no tray.
    bool show();
    bool isVisible() const;

    QMenu& menu() const { return *m_menu; }
    QSystemTrayIcon& trayIcon() const { return *m_tray; }
    QAction& statusAction() const { return *m_status; }
    QAction& openAction() const { return *m_open; }
    QAction& settingsAction() const { return *m_settings; }
    QAction& quitAction() const { return *m_quit; }

private:
    std::function<VelmoraMenuStatusInputs()> m_inputs;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QAction* m_status = nullptr;
    QAction* m_open = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
};

} // namespace velmora
