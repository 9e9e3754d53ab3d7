/*
 * Tracks whether a window is worth animating for and publishes the answer as two flags, presented
 * and active. attach watches one window at a time through signal connections and an event filter.
 * Notices are queued through later: a close event ends in deactivate, which clears both flags, and
 * the others end in refresh, which works them out from the window's state at that time. The probe
 * is an empty Quick item that passes its scene's window to attach.
 */
#include "VelmoraRelay/app/atmosphere/velmora_mac_atmosphere_window_activity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

namespace velmora {

VelmoraMacAtmosphereWindowActivity::VelmoraMacAtmosphereWindowActivity(QObject* parent)
    : VelmoraMacAtmosphereWindowActivity(
          [] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; }, parent)
{
}

VelmoraMacAtmosphereWindowActivity::VelmoraMacAtmosphereWindowActivity(ApplicationHidden applicationHidden,
                                                                       QObject* parent)
    : QObject(parent), m_applicationHidden(std::move(applicationHidden))
{
}

VelmoraMacAtmosphereWindowActivity::~VelmoraMacAtmosphereWindowActivity() { removeObservers(); }

void VelmoraMacAtmosphereWindowActivity::attach(QWindow* window)
{
    QWindow* current = m_window.data();
    if (current) {
        if (!window) {
            removeObservers();
            m_window.clear();
            setActive(false);
            setPresented(false);
            return;
        }
        if (window == current) {
            // Already watched: connecting again would run refresh twice for each signal.
            refresh();
            return;
        }
    } else if (!window) {
        refresh();
        return;
    }

    // Must come before m_window is replaced, because removeObservers takes the event filter off
    // the window m_window still names.
    removeObservers();
    m_window = window;
    const auto refreshLater = [this] { later(&VelmoraMacAtmosphereWindowActivity::refresh); };
    m_observers << connect(window, &QWindow::activeChanged, this, refreshLater)
                << connect(window, &QWindow::visibleChanged, this, refreshLater)
                << connect(window, &QWindow::windowStateChanged, this, refreshLater)
                << connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                           &VelmoraMacAtmosphereWindowActivity::applicationHiddenChanged);
    // Exposure (the window being mapped, unmapped or fully obscured) and closing are seen as events.
    window->installEventFilter(this);
    refresh();
}

void VelmoraMacAtmosphereWindowActivity::applicationHiddenChanged()
{
    later(&VelmoraMacAtmosphereWindowActivity::refresh);
}

void VelmoraMacAtmosphereWindowActivity::refresh()
{
    QWindow* window = m_window.data();
    if (!window) {
        setActive(false);
        setPresented(false);
        return;
    }
    const bool visible = window->isVisible();
    const bool minimized = window->windowStates().testFlag(Qt::WindowMinimized);
    // An empty callable counts as not hidden.
    const bool hidden = m_applicationHidden && m_applicationHidden();
    // Presented first, then active, as the two are announced in that order everywhere else too.
    const bool presented = visible && !(minimized || hidden);
    // A hidden application's windows are covered as far as anyone can see.
    const bool active = visible && !minimized && !hidden && window->isExposed();
    // A visible, unminimized window that is not exposed ends up presented but not active;
    // minimizing it clears both.
    setPresented(presented);
    setActive(active);
}

void VelmoraMacAtmosphereWindowActivity::removeObservers()
{
    for (const auto& observer : std::as_const(m_observers))
        disconnect(observer);
    // Clearing the list makes a repeated call harmless, such as the destructor's after
    // attach(nullptr).
    m_observers.clear();
    if (QWindow* window = m_window.data())
        window->removeEventFilter(this);
}

bool VelmoraMacAtmosphereWindowActivity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.data()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
            later(&VelmoraMacAtmosphereWindowActivity::refresh);
            break;
        case QEvent::Close:
            later(&VelmoraMacAtmosphereWindowActivity::deactivate);
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the window still receives the event; this object only
    // watches.
    return QObject::eventFilter(watched, event);
}

void VelmoraMacAtmosphereWindowActivity::setActive(bool active)
{
    if (m_isActive == active)
        return;
    // Stored before the signal, so a handler that reads the flag sees the new value.
    m_isActive = active;
    emit isActiveChanged();
}

void VelmoraMacAtmosphereWindowActivity::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    emit isPresentedChanged();
}

void VelmoraMacAtmosphereWindowActivity::deactivate()
{
    setActive(false);
    setPresented(false);
}

void VelmoraMacAtmosphereWindowActivity::later(void (VelmoraMacAtmosphereWindowActivity::*work)())
{
    // Queuing lets the current signal or event finish first. An event filter runs before the
    // window handles the event, so a direct refresh could still read the old state.
    QMetaObject::invokeMethod(
        this, [self = QPointer(this), work] {
            if (self)
                (self.data()->*work)();
        },
        Qt::QueuedConnection);
}

VelmoraMacAtmosphereWindowProbe::VelmoraMacAtmosphereWindowProbe(QQuickItem* parent)
    : QQuickItem(parent), m_activity(new VelmoraMacAtmosphereWindowActivity(this))
{
    // Nothing to draw and no input to take, so clicks pass to the items underneath.
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
}

VelmoraMacAtmosphereWindowProbe::~VelmoraMacAtmosphereWindowProbe() = default;

void VelmoraMacAtmosphereWindowProbe::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // value.window is null when the item leaves its scene, which makes attach stop watching and
    // clear both flags.
    if (change == ItemSceneChange)
        m_activity->attach(value.window);
}

void VelmoraMacAtmosphereWindowProbe::componentComplete()
{
    QQuickItem::componentComplete();
    // The scene change may already have attached this window; attach then just refreshes, so
    // nothing is connected twice.
    m_activity->attach(window());
}

} // namespace velmora

#include "moc_velmora_mac_atmosphere_window_activity.cpp"
