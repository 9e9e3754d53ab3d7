/*
 * Derives the relay's status texts, colours and start button from the coordinator, the account
 * session and the stored port. Changes in any of them meet in the one changed signal, and the
 * getters work out their values on each read. The credential is the exception: it is kept as
 * state, taken in appear() or when the authorised connection changes, and start() passes it on.
 * appear() also repairs the stored port, on which startEnabled() and so start() depend.
 */
#include "VelmoraRelay/app/settings/velmora_relay_menu_view_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/coordinator/relay_launch_configuration.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"

namespace velmora {

namespace {

// Both ends count: 1024 and 65535 pass, 1023 and 65536 do not. A missing port is not usable
// either.
bool isUsablePort(std::optional<qint64> port) { return port && *port >= 1024 && *port <= 65535; }

const QColor& secondary()
{
    static const QColor colour = srgbColor(1, 1, 1, 0.6);
    return colour;
}

} // namespace

VelmoraRelayMenuViewModel::VelmoraRelayMenuViewModel(QObject* parent) : QObject(parent) { }

// Defined here because the unique_ptr member needs the complete RelayConnection type to delete it,
// and the header only declares that type.
VelmoraRelayMenuViewModel::~VelmoraRelayMenuViewModel() = default;

RelayViewModel* VelmoraRelayMenuViewModel::relayModel() const { return m_model; }

void VelmoraRelayMenuViewModel::setRelayModel(RelayViewModel* model)
{
    if (m_model == model)
        return;
    // Cuts every link from the old coordinator to this object, so onModelStateChanged only runs
    // for the current one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The old coordinator's connection must not serve as the baseline for the new one.
    m_seenConnection.reset();
    if (model) {
        // A connection that already exists is only noted as seen here. The next stateChanged then
        // finds no difference, so its credential is taken by appear() and not by that handler.
        if (model->authorizedConnection())
            m_seenConnection = std::make_unique<RelayConnection>(*model->authorizedConnection());
        connect(model, &RelayViewModel::stateChanged, this, &VelmoraRelayMenuViewModel::onModelStateChanged);
    }
    emit changed();
}

QObject* VelmoraRelayMenuViewModel::sessionObject() const { return m_session; }
void VelmoraRelayMenuViewModel::setSessionObject(QObject* session) { setSession(qobject_cast<VelmoraAccountSession*>(session)); }

void VelmoraRelayMenuViewModel::setSession(VelmoraAccountSession* session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        // The busy state, the verified owner and the selected tenant are followed along with the
        // identity, since the status text depends on more than being signed in.
        for (auto signal : {&VelmoraAccountSession::identityChanged, &VelmoraAccountSession::isBusyChanged,
                            &VelmoraAccountSession::verifiedOwnerContextChanged,
                            &VelmoraAccountSession::selectedRelayTenantIDChanged})
            connect(session, signal, this, &VelmoraRelayMenuViewModel::changed);
    }
    emit changed();
}

void VelmoraRelayMenuViewModel::setShowsDeviceGrid(bool shows)
{
    if (m_showsDeviceGrid == shows)
        return;
    m_showsDeviceGrid = shows;
    emit changed();
}

void VelmoraRelayMenuViewModel::setOpenMainWindow(const QJSValue& action)
{
    m_openMainWindow = action;
    // Each setter clears the other form of the action, so at most one of the two is held, and the
    // one set last is used.
    m_openMainWindowAction = nullptr;
    emit changed();
}

void VelmoraRelayMenuViewModel::setOpenMainWindow(std::function<void()> action)
{
    m_openMainWindow = QJSValue();
    m_openMainWindowAction = std::move(action);
    emit changed();
}

bool VelmoraRelayMenuViewModel::showsOpenButton() const
{
    return bool(m_openMainWindowAction) || m_openMainWindow.isCallable();
}

QString VelmoraRelayMenuViewModel::openTitle() const { return localizedText(u"Open Velmora"); }

QString VelmoraRelayMenuViewModel::openHint() const { return localizedText(u"Opens or focuses the Velmora main window"); }

QUrl VelmoraRelayMenuViewModel::openSymbol() const { return velmora_symbol_image::url(u"macwindow", startTextColor()); }

void VelmoraRelayMenuViewModel::open()
{
    if (m_openMainWindowAction)
        m_openMainWindowAction();
    else if (m_openMainWindow.isCallable())
        m_openMainWindow.call();
}

void VelmoraRelayMenuViewModel::setDefaults(std::shared_ptr<DefaultsStore> defaults)
{
    m_defaults = std::move(defaults);
    emit changed();
}

DefaultsStore& VelmoraRelayMenuViewModel::defaults() const
{
    // An injected store takes precedence. Reads and writes of the port both go through here, so
    // they use the same store.
    return m_defaults ? *m_defaults : *DefaultsStore::standard();
}

std::optional<qint64> VelmoraRelayMenuViewModel::storedPort() const
{
    return defaults().integer(QString::fromLatin1(kAppServerPortKey));
}

void VelmoraRelayMenuViewModel::onModelStateChanged()
{
    const std::optional<RelayConnection>& now = m_model->authorizedConnection();
    // True when a connection appeared, went away or differs from the one seen. The last comparison
    // is reached only when both exist: if just one does, the first test has already decided, so
    // m_seenConnection is not null there.
    const bool changedConnection = bool(now) != bool(m_seenConnection) || (now && !(*now == *m_seenConnection));
    if (changedConnection) {
        m_seenConnection = now ? std::make_unique<RelayConnection>(*now) : nullptr;
        // A connection that went away leaves the kept credential as it was.
        if (now)
            m_credential = now->credential;
    }
    // Emitted even when the connection is the same, because connecting and connected states also
    // reach the view through this signal.
    emit changed();
}

// The order of the tests decides. Work in progress hides every other state, and ready needs both a
// connected coordinator and a verified selected relay. Connected and signed in but not verified
// therefore reads as needing attention.
QString VelmoraRelayMenuViewModel::statusText() const
{
    const bool connecting = m_model && m_model->isConnecting();
    const bool busy = m_session && m_session->isBusy();
    if (connecting || busy)
        return localizedText(u"Getting this Mac ready…");
    if (m_model && m_model->isConnected() && m_session && m_session->hasVerifiedSelectedRelay())
        return localizedText(u"This Mac is ready.");
    if (m_session && m_session->isSignedIn())
        return localizedText(u"This Mac needs attention.");
    return localizedText(u"Sign in to make this Mac available.");
}

QColor VelmoraRelayMenuViewModel::badgeFill() const
{
    // The badge follows the connection alone, whatever the account says.
    if (m_model && m_model->isConnected()) {
        // A local copy, so the lower alpha applies to the fill and not to the green of the badge
        // symbol.
        QColor fill = VelmoraSystemColor::green();
        fill.setAlphaF(0.18f);
        return fill;
    }
    return srgbColor(1, 1, 1, 0.07);
}

QUrl VelmoraRelayMenuViewModel::badgeSymbol() const
{
    const bool connected = m_model && m_model->isConnected();
    return velmora_symbol_image::url(u"dot.radiowaves.left.and.right", connected ? VelmoraSystemColor::green() : secondary());
}

QColor VelmoraRelayMenuViewModel::statusTextColor() const { return secondary(); }

QColor VelmoraRelayMenuViewModel::startFill() const { return VelmoraSystemColor::blue(); }

QColor VelmoraRelayMenuViewModel::startTextColor() const { return VelmoraSystemColor::white(); }

// With no coordinator the row is shown too, but startEnabled() keeps its button off.
bool VelmoraRelayMenuViewModel::showsStartRow() const { return !(m_model && m_model->isConnected()); }

QString VelmoraRelayMenuViewModel::startTitle() const
{
    return m_model && m_model->isConnecting() ? localizedText(u"Starting…") : localizedText(u"Try Again");
}

bool VelmoraRelayMenuViewModel::startEnabled() const
{
    if (!m_model || m_model->isConnecting())
        return false;
    // A value that is no whole number gives no port here although the key exists, so the button is
    // off. A missing key leaves it on, and a stored 80 turns it off.
    const std::optional<qint64> port = storedPort();
    // Nothing stored reads as the default port.
    return !defaults().contains(QString::fromLatin1(kAppServerPortKey)) || isUsablePort(port);
}

void VelmoraRelayMenuViewModel::appear()
{
    // Only an existing connection replaces the credential; without one the kept value stays.
    if (m_model && m_model->authorizedConnection())
        m_credential = m_model->authorizedConnection()->credential;
    const QString key = QString::fromLatin1(kAppServerPortKey);
    // A missing port fails this test as well, so the first appearance writes the default. A stored
    // 80 is replaced, while 8080 is kept.
    if (!isUsablePort(storedPort()))
        defaults().set(key, qint64(RelayLaunchConfiguration::kDefaultAppServerPort));
    emit changed();
}

void VelmoraRelayMenuViewModel::start()
{
    // Besides repeating the button's own check, this guarantees that m_model is not null below and
    // that a stored port is in range.
    if (!startEnabled())
        return;
    RelayViewModel& model = *m_model;
    // Asking for the folder ends this call, so no launch configuration is built on this path.
    if (model.needsCodexHomeAuthorization()) {
        model.connectCodex(std::nullopt);
        return;
    }
    RelayLaunchConfiguration configuration = RelayLaunchConfiguration::make(
        m_defaults ? m_defaults : DefaultsStore::standard(), model.qaConfiguration(), m_credential,
        model.authorizedCodexHomeURL(), model.authorizedGrokHomeURL(), model.authorizedClaudeHomeURL(),
        qEnvironmentVariable("PATH"));
    // The fallback serves only a missing key, as other unusable values were refused above. A port
    // is at most 65535, so the narrowing to int loses nothing.
    configuration.appServerPort = int(storedPort().value_or(RelayLaunchConfiguration::kDefaultAppServerPort));
    // The Codex helper the coordinator found when it started the providers.
    if (const std::optional<RelayLaunchConfiguration>& current = model.currentConfiguration();
        current && !current->codexPath.isEmpty())
        configuration.codexPath = current->codexPath;
    model.connect(configuration);
}

} // namespace velmora

#include "moc_velmora_relay_menu_view_model.cpp"
