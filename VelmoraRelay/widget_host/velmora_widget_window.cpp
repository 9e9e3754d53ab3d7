/*
 * A window for one widget that turns raw mouse and move events into clicks, menu requests and
 * position reports for the host. A left press may become a click or a drag: the move handler
 * decides by distance, and the release handler emits a click only if no drag began. In desktop
 * mode the constructor also sets the X11 window states before the window is first shown.
 */
#include "VelmoraRelay/widget_host/velmora_widget_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace velmora {

namespace {

// Passing 0 makes the server create the atom if it is missing. The reply is allocated by xcb and
// freed here; a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

} // namespace

VelmoraWidgetWindow::VelmoraWidgetWindow(QString widgetID, bool desktop)
    : m_widgetID(std::move(widgetID)), m_desktop(desktop)
{
    setObjectName(QStringLiteral("widgetWindow.") + m_widgetID);
    setColor(Qt::black);
    if (m_desktop) {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
        // Comes after setFlags because winId creates the native window, which should already have
        // these flags.
        markOffTaskBar();
    }
}

void VelmoraWidgetWindow::markOffTaskBar()
{
    // Null when Qt does not run on X11, where these states have no meaning.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    // The window exists, unmapped; the states the window manager reads when it maps it. Qt adds
    // its own (below) to these when it shows the window.
    const xcb_window_t id = xcb_window_t(winId());
    const std::array<xcb_atom_t, 4> states{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(connection, "_NET_WM_STATE_SKIP_PAGER"),
                                           internAtom(connection, "_NET_WM_STATE_BELOW"),
                                           internAtom(connection, "_NET_WM_STATE_STICKY")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

void VelmoraWidgetWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit menuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Reset on each press too, since the release that ends a system move may not reach this
        // window.
        m_dragging = false;
        m_pressPosition = event->position();
        event->accept();
        return;
    }
    QQuickWindow::mousePressEvent(event);
}

void VelmoraWidgetWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Distance is horizontal plus vertical: with a start distance of 10, an offset of (6, 4)
    // begins a drag and (5, 4) is still a click.
    if (m_pressed && !m_dragging
        && (event->position() - m_pressPosition).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        m_dragging = true;
        // Cleared before the window manager takes over, so a release that does arrive is not taken
        // for a click.
        m_pressed = false;
        // The window manager moves the window; a window manager that cannot leaves it in place.
        startSystemMove();
    }
    event->accept();
}

void VelmoraWidgetWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed && !m_dragging)
        emit clicked();
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

void VelmoraWidgetWindow::moveEvent(QMoveEvent* event)
{
    QQuickWindow::moveEvent(event);
    // The check keeps out the position the host sets before showing the window.
    if (isVisible())
        emit movedByUser(position());
}

} // namespace velmora

#include "moc_velmora_widget_window.cpp"
