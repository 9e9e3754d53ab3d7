/*
 * Talks to an X server over its own xcb connection, beside the application under test. It lists
 * the root's child windows, asks for windows to be closed, maximized or minimized, and feeds
 * button and motion input through the XTEST extension. Close and state requests are one-way
 * messages: true means they were written to the server, not that anyone acted on them, so the
 * result has to be read back with topLevelWindows or windowStates. Pointer grabs are seen only
 * after watchPointerGrabs has selected the events that waitForPointerGrab reads.
 */
#include "x_display_client.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora::testing {

XDisplayClient::XDisplayClient(const QString& display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must be released too. The
    // null pointer left behind is what isConnected reports as no connection.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display text also chooses the screen: ":1.2" gives 2, so the iterator moves two steps to
    // reach that screen's root.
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

// Asks the server to create the atom if it does not exist yet, so 0 comes back only when the
// request fails. Each call waits for a reply; nothing is cached.
std::uint32_t XDisplayClient::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

// Lists the direct children of the root and goes no deeper. A window may vanish between the tree
// query and the reads that follow; its replies are then null, and it is still listed with those
// fields unset.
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
            // WM_CLASS holds two strings, each ended by a zero byte: "app\0App\0" splits into
            // "app", "App" and an empty rest. value() gives an empty text when a part is absent.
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
            // The position is relative to the parent, which is the root here, so these are screen
            // coordinates.
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        windows.append(window);
    }
    std::free(tree);
    return windows;
}

// Asks politely, by the WM_DELETE_WINDOW protocol: the message goes to the window itself, and with
// an empty event mask the server delivers it to the client that created the window. That client
// decides whether to close.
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

bool XDisplayClient::requestMaximized(std::uint32_t window, bool maximized)
{
    // Both directions travel in one message, so the window manager can apply them as a single
    // change.
    return sendState(window, maximized, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool XDisplayClient::requestState(std::uint32_t window, bool add, const char* state)
{
    // One state only: the empty second atom tells the window manager that there is no other
    // property to change.
    return sendState(window, add, atom(state), XCB_ATOM_NONE);
}

bool XDisplayClient::sendState(std::uint32_t window, bool add, std::uint32_t first, std::uint32_t second)
{
    if (!isConnected())
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = 2; // from a pager or a task bar: the user's own request
    // Sent to the root, not to the window: the window manager listens there with the substructure
    // masks, and message.window tells it which window is meant.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    return xcb_flush(m_connection) > 0;
}

// Uses the older WM_CHANGE_STATE message, which goes to the window manager by way of the root,
// like the state requests.
bool XDisplayClient::requestMinimized(std::uint32_t window)
{
    if (!isConnected())
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_CHANGE_STATE");
    message.data.data32[0] = 3; // IconicState
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    return xcb_flush(m_connection) > 0;
}

// Reads the property in which the window manager records the states it has applied, so this shows
// whether an earlier request took effect. An empty list can mean no states, no property or no
// connection.
QStringList XDisplayClient::windowStates(std::uint32_t window)
{
    QStringList names;
    if (!isConnected())
        return names;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!reply)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes and an atom takes four: 12 bytes are three states.
    const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atoms[i]), nullptr);
        if (name) {
            // The name in the reply has no closing zero byte, so its length must be passed along.
            names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
    }
    std::free(reply);
    return names;
}

// Must come before waitForPointerGrab, on the same object. The event mask belongs to this
// connection alone, so the application's own selection on the window is untouched. The checked
// request waits for the server's answer, so an unknown window gives false.
bool XDisplayClient::watchPointerGrabs(std::uint32_t window)
{
    if (!isConnected())
        return false;
    const std::uint32_t mask = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    const xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return !error;
}

// Takes events off the queue until one matches, and drops the others for good, so wait for the
// grab before its release. An event that was already queued before the call counts as well.
bool XDisplayClient::waitForPointerGrab(PointerGrab change, std::chrono::milliseconds deadline)
{
    if (!isConnected())
        return false;
    // A grab moves the pointer's focus away from the window it is over (a leave of mode "grab"); the
    // ungrab brings it back (an enter of mode "ungrab").
    const std::uint8_t type = change == PointerGrab::taken ? XCB_LEAVE_NOTIFY : XCB_ENTER_NOTIFY;
    const std::uint8_t mode = change == PointerGrab::taken ? XCB_NOTIFY_MODE_GRAB : XCB_NOTIFY_MODE_UNGRAB;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit only marks events sent by another client; without it the type can be
            // compared.
            const std::uint8_t eventType = event->response_type & 0x7f;
            bool matches = false;
            // Enter and leave events share one layout in xcb, so a single cast serves both. The
            // type is tested first because other events have no mode field, and the event is freed
            // only after the mode is read.
            if (eventType == XCB_LEAVE_NOTIFY || eventType == XCB_ENTER_NOTIFY)
                matches = eventType == type && reinterpret_cast<xcb_enter_notify_event_t*>(event)->mode == mode;
            std::free(event);
            if (matches)
                return true;
        }
        // The queue is emptied before the time is checked, so even a deadline of zero finds an
        // event that has already arrived.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(m_connection))
            return false;
        // Sleeps until the connection has data, for 100 ms at most, then looks again: with 250 ms
        // left and nothing arriving, it wakes about three times.
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
    }
}

// The server treats this as input from a real device. Press and release are separate calls, so a
// button stays down until the caller releases it. The range keeps the number within its single
// byte: 256 would turn into 0.
bool XDisplayClient::sendButton(int button, bool pressed)
{
    if (!isConnected() || button < 1 || button > 255)
        return false;
    const xcb_void_cookie_t cookie =
        xcb_test_fake_input_checked(m_connection, pressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button),
                                    XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return !error;
}

bool XDisplayClient::sendMotion(int x, int y)
{
    // The protocol carries coordinates as signed 16-bit numbers: 40000 would arrive as -25536, so
    // anything above 32767 is refused.
    if (!isConnected() || x < 0 || y < 0 || x > 0x7fff || y > 0x7fff)
        return false;
    // An absolute motion (detail 0) to a point of the root window.
    const xcb_void_cookie_t cookie = xcb_test_fake_input_checked(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                                                                 m_root, std::int16_t(x), std::int16_t(y), XCB_NONE);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return !error;
}

} // namespace velmora::testing
