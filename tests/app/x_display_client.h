#pragma once

// A small X client for the desktop session tests: the top-level windows of an X display with their
// class and map state, and the close request a window manager sends when the user closes one.

#include <QList>
#include <QRect>
#include <QString>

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

private:
    std::uint32_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace velmora::testing
