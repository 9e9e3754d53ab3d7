/*
 * Places the account panel in its page from three inputs: the session, the page's width and the
 * panel's own width. Each setter drops an unchanged value, stores a new one and emits the single
 * changed signal, on which QML reads the derived values again; none of them is stored. The
 * session's identityChanged is forwarded to that same signal.
 */
#include "VelmoraRelay/app/settings/velmora_account_settings_page_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"

#include <algorithm>

namespace velmora {

VelmoraAccountSettingsPageModel::VelmoraAccountSettingsPageModel(QObject* parent) : QObject(parent) { }

QObject* VelmoraAccountSettingsPageModel::sessionObject() const { return m_session; }

void VelmoraAccountSettingsPageModel::setSessionObject(QObject* session)
{
    // An object of another type casts to null, so it clears the session.
    auto* accountSession = qobject_cast<VelmoraAccountSession*>(session);
    if (accountSession == m_session)
        return;
    // The old link is cut before m_identity is overwritten; otherwise the previous session would
    // go on emitting changed here.
    disconnect(m_identity);
    m_session = accountSession;
    if (accountSession)
        m_identity = connect(accountSession, &VelmoraAccountSession::identityChanged, this,
                             &VelmoraAccountSettingsPageModel::changed);
    emit changed();
}

void VelmoraAccountSettingsPageModel::setPageWidth(double width)
{
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    emit changed();
}

void VelmoraAccountSettingsPageModel::setImplicitPanelWidth(double width)
{
    if (width == m_implicitPanelWidth)
        return;
    m_implicitPanelWidth = width;
    emit changed();
}

bool VelmoraAccountSettingsPageModel::alignsLeading() const { return m_session && m_session->isSignedIn(); }

double VelmoraAccountSettingsPageModel::panelX(double pageWidth, double panelWidth) const
{
    if (alignsLeading())
        return 0;
    // A 500 wide panel in an 800 wide page sits at 150.
    return std::max(0.0, (pageWidth - panelWidth) / 2);
}

double VelmoraAccountSettingsPageModel::panelWidth(double pageWidth, double implicitPanelWidth) const
{
    // The inner max keeps the upper bound at 0 or more, because std::clamp needs bounds in order.
    // A 500 wide panel in a 400 wide page becomes 400.
    return std::clamp(implicitPanelWidth, 0.0, std::max(0.0, pageWidth));
}

} // namespace velmora

#include "moc_velmora_account_settings_page_model.cpp"
