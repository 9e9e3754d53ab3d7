#pragma once

// A small X client for the desktop session tests: the top-level windows of an X display with their
// class and map state, the close request a window manager sends when the user closes one, the
// moments another client takes the pointer from a window or gives it back, and button presses sent
// as the user's own.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace velmora::testing {

struct XTopLevelWindow {
    std::uint32_t id = 0;
    // WM_CLASS: instance and class.
    QString instance;
    QString className;
    bool viewable = false;
    QRect geometry;
};

class XDisplayClient {
public:
    // `display` like ":93"; isConnected() tells whether it worked.
    explicit XDisplayClient(const QString& display);
    ~XDisplayClient();
    XDisplayClient(const XDisplayClient&) = delete;
    XDisplayClient& operator=(const XDisplayClient&) = delete;

    bool isConnected() const;
    // The root window's children.
    QList<XTopLevelWindow> topLevelWindows();
    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window.
    bool requestClose(std::uint32_t window);
    // Asks the window manager to maximize a window (both ways) or to put it back, as its own
    // key binding or a task bar does (a _NET_WM_STATE message to the root window).
    bool requestMaximized(std::uint32_t window, bool maximized);
    // Asks the window manager to add or remove one state of a window (_NET_WM_STATE_ABOVE, ...).
    bool requestState(std::uint32_t window, bool add, const char* state);
    // Asks the window manager to minimize a window (WM_CHANGE_STATE to iconic).
    bool requestMinimized(std::uint32_t window);
    // The window's _NET_WM_STATE atoms by name, as the window manager keeps them.
    QStringList windowStates(std::uint32_t window);

    // From now on, notes when the pointer leaves or enters `window` because a client grabbed or
    // ungrabbed it (a window manager taking the pointer for a move or resize, and giving it back).
    bool watchPointerGrabs(std::uint32_t window);
    enum class PointerGrab { taken, released };
    // Waits up to `deadline` for the next such change on the watched window; true when it came.
    bool waitForPointerGrab(PointerGrab change, std::chrono::milliseconds deadline);

    // Presses or releases a pointer button where the pointer is, as the user's own input (XTEST),
    // at once: no tool is started for it, so presses follow each other as closely as a hand's.
    bool sendButton(int button, bool pressed);
    // Moves the pointer to a point of the screen the same way.
    bool sendMotion(int x, int y);

private:
    std::uint32_t atom(const char* name);
    bool sendState(std::uint32_t window, bool add, std::uint32_t first, std::uint32_t second);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace velmora::testing
