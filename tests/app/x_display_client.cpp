#include "x_display_client.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace velmora::testing {

XDisplayClient::XDisplayClient(const QString& display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data ? screens.data->root : 0;
}

XDisplayClient::~XDisplayClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XDisplayClient::isConnected() const { return m_connection && m_root; }

std::uint32_t XDisplayClient::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

QList<XTopLevelWindow> XDisplayClient::topLevelWindows()
{
    QList<XTopLevelWindow> windows;
    if (!isConnected())
        return windows;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        XTopLevelWindow window;
        window.id = children[i];
        if (xcb_get_property_reply_t* property = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr)) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(property)),
                                   xcb_get_property_value_length(property));
            const QList<QByteArray> parts = bytes.split('\0');
            window.instance = parts.value(0);
            window.className = parts.value(1);
            std::free(property);
        }
        if (xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr)) {
            window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
        if (xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[i]), nullptr)) {
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        windows.append(window);
    }
    std::free(tree);
    return windows;
}

bool XDisplayClient::requestClose(std::uint32_t window)
{
    if (!isConnected())
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    return xcb_flush(m_connection) > 0;
}

} // namespace velmora::testing
