/*
 * Builds the tray item and its menu once, then only rewrites their texts and the status dot.
 * Status is pulled from the `inputs` callback whenever it is needed and never cached, so what the
 * menu shows and where its settings entry leads can differ if the state changed in between. What
 * the user chooses goes out through the `Actions` callbacks, and an empty one does nothing.
 */
#include "VelmoraRelay/app/tray/velmora_relay_root_view.h"

#include "VelmoraRelay/app/tray/velmora_menu_bar_beacon_icon.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velmora {

namespace {

void run(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

VelmoraRelayRootView::VelmoraRelayRootView(std::function<VelmoraMenuStatusInputs()> inputs, Actions actions,
                                           QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>())
{
    // The entries start without text; the refresh at the end of the constructor fills them in. The
    // status line is disabled because it is a label, not a command.
    m_status = m_menu->addAction(QString());
    m_status->setEnabled(false);
    m_menu->addSeparator();
    m_open = m_menu->addAction(QString());
    m_settings = m_menu->addAction(QString());
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_quit = m_menu->addAction(QString());
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(m_open, &QAction::triggered, this, [this] { run(m_actions.openMainWindow); });
    connect(m_settings, &QAction::triggered, this, [this] { openStatusDestination(); });
    connect(m_quit, &QAction::triggered, this, [this] { run(m_actions.quit); });
    // The texts and the status are brought up to date before the menu appears, and only then is
    // the owner told. A change that `menuShown` starts and finishes later needs another refresh to
    // become visible.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        refresh();
        run(m_actions.menuShown);
    });

    m_tray = std::make_unique<QSystemTrayIcon>(velmoraMenuBarBeaconIcon());
    // The tray item does not take ownership of the menu, so both are held here and the menu must
    // outlive it.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click on the item itself (where the desktop does not open the menu for it) opens the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            run(m_actions.openMainWindow);
    });
    // This has to come last, as refresh writes to the tray item as well as to the menu entries.
    refresh();
}

VelmoraRelayRootView::~VelmoraRelayRootView()
{
    // The tray item goes before the menu it shows.
    m_tray.reset();
}

VelmoraMenuPanel::Status VelmoraRelayRootView::menuStatus() const
{
    // The qualified name is needed because this method hides the free function of the same name.
    // With no `inputs` callback the default flags apply, which give signedOut: a cloud is
    // configured and nobody is signed in.
    return velmora::menuStatus(m_inputs ? m_inputs() : VelmoraMenuStatusInputs{});
}

void VelmoraRelayRootView::openStatusDestination()
{
    // The status is worked out anew here, not taken from the line on display. Ready and connecting
    // open the general settings; the other three go to the place where the user can act.
    switch (menuStatus()) {
    case VelmoraMenuPanel::Status::ready:
    case VelmoraMenuPanel::Status::connecting:
        run(m_actions.openSettings);
        return;
    case VelmoraMenuPanel::Status::signedOut:
        run(m_actions.openAccount);
        return;
    case VelmoraMenuPanel::Status::needsAgentAccess:
        run(m_actions.openAgents);
        return;
    case VelmoraMenuPanel::Status::needsAttention:
        run(m_actions.openDevices);
        return;
    }
}

void VelmoraRelayRootView::refresh()
{
    const VelmoraMenuPanel::Status status = menuStatus();
    m_status->setText(VelmoraMenuPanel::statusText(status));
    m_status->setIcon(statusDotIcon(VelmoraMenuPanel::dotColor(status)));
    m_open->setText(localizedText(u"Open Velmora"));
    m_settings->setText(localizedText(u"Settings…"));
    m_quit->setText(localizedText(u"Quit Velmora"));
    m_tray->setToolTip(localizedText(u"Velmora"));
}

bool VelmoraRelayRootView::show()
{
    // Availability is checked at each call, so a caller that got false may try again later.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_tray->show();
    return true;
}

bool VelmoraRelayRootView::isVisible() const { return m_tray->isVisible(); }

} // namespace velmora

#include "moc_velmora_relay_root_view.cpp"
