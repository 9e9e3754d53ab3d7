#pragma once

// A desktop of its own for a test that runs real programs on it: an X server (Xvfb, which also
// writes its screen to a file for screenshots), a private session bus and a window manager that
// honours the hints (openbox), with a scratch folder holding a home and a runtime folder.
// Everything it started ends with it.

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace velmora::testing {

// The path of an installed tool, empty when there is none.
QString toolPath(const char* name);

// The windows `xdotool search` finds with these arguments (after "search") on the display of
// `environment`, by X id. The search walks the whole window tree, and a window another client
// destroys meanwhile ends it with an X error before it has listed the rest: a search that ended so
// is made again, so that the list is never one cut short.
QStringList searchWindows(const QProcessEnvironment& environment, const QStringList& arguments);

// Waits until the window manager on `display` takes in the windows mapped from now on: it maps a
// window of its own, waits until the manager lists it in _NET_CLIENT_LIST, and destroys it again.
// Openbox takes the root window's map requests early in its start and names itself on the root
// window then, but drops every request that came before its event loop runs (such a window stays
// unmapped and unmanaged for good), and nothing on the root window tells when that loop runs. A
// request it answers shows the loop runs; the window is mapped again while none is answered.
// Empty when the manager took the window in and let it go before `deadline`, else what went wrong.
QString waitForWindowManager(const QString& display, std::chrono::milliseconds deadline);

// A child that is ended (asked, then killed) when its owner ends.
struct OwnedChild {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    OwnedChild() = default;
    OwnedChild(const OwnedChild&) = delete;
    OwnedChild& operator=(const OwnedChild&) = delete;
    ~OwnedChild();
    // The first line the child writes on its standard output (empty when none came in 30 s).
    QByteArray firstLine();
};

class XDesktop {
public:
    explicit XDesktop(QSize screenSize);
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Why the desktop is not up (a tool that is not installed, a server that did not start); empty
    // when it is.
    QString problem;
    QString home;
    QString busAddress;
    // The environment of a child on this desktop: the display, the bus, the home with its XDG
    // folders, a plain PATH, English texts, X11 with Mesa's software renderer, and nothing else.
    QProcessEnvironment environment;

    // A path in the scratch folder.
    QString path(const QString& name) const { return m_root.filePath(name); }
    // Runs a program on the desktop to its end (at most 30 s), its output and errors merged; `status`
    // gets its exit code, -1 when it did not end normally.
    QString run(const QString& program, const QStringList& arguments, int* status = nullptr) const;
    // What the desktop shows of a window (an X id), for a failure's message: the window manager's
    // managed windows (_NET_CLIENT_LIST) and work area, and the window's map state, WM_STATE and
    // _NET_FRAME_EXTENTS.
    QString describeWindow(const QString& window) const;
    // The mapped top-level windows whose class instance is `instance`, by X id.
    QStringList visibleWindows(const QString& instance) const;
    // What the screen shows now.
    QImage screen() const;

private:
    QTemporaryDir m_root;
    QString m_screenFile;
    OwnedChild m_xvfb;
    OwnedChild m_bus;
    OwnedChild m_windowManager;
};

} // namespace velmora::testing
