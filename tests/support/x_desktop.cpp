/*
 * Sets up a desktop of its own for tests: XDesktop's constructor starts Xvfb, a session bus and
 * openbox in turn, and ends at the first failure with the reason in `problem`. On the way it fills
 * `environment`, which the window manager and the tools started later by run() and
 * visibleWindows() get. waitForWindowManager tells when the desktop is ready, over an X connection
 * of its own. The screen's picture comes from the file Xvfb draws into, inside the scratch folder.
 */
#include "support/x_desktop.h"

#include "support/xvfb_screen_image.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::testing {

using namespace std::chrono_literals;

QString toolPath(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Gives the ids xdotool prints, one a line. The list is empty when nothing matches, and also when
// xdotool does not start, crashes or takes more than 60 s. A search that met an X error is made
// again, since its result may lack windows.
QStringList searchWindows(const QProcessEnvironment& environment, const QStringList& arguments)
{
    const QString xdotool = toolPath("xdotool");
    // Each search cut short saw a window go; on a display whose windows never stop going the
    // searching ends after these many.
    for (int search = 0; search < 1000; ++search) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(xdotool, QStringList{QStringLiteral("search")} + arguments);
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart)
            return {};
        // No window found is exit status 1 without an error.
        if (!process.readAllStandardError().contains("X Error"))
            return QString::fromLatin1(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    return {};
}

namespace {

// The 0 asks the server to create the atom if nobody has named it yet, so this works before the
// window manager has used the name. A failed request gives XCB_ATOM_NONE.
xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The windows of a WINDOW list property (empty when it is not set).
std::vector<xcb_window_t> windowList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // The length counts units of four bytes, so up to 4096 windows are read. A property that is
    // not set comes back with format 0, and a failed request as null; both leave the list empty.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::vector<xcb_window_t> windows;
    if (reply && reply->format == 32) {
        const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // The value's length is in bytes and a window id takes four: 12 bytes are 3 windows.
        windows.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

// Waits for the connection's next events at most `most` (or until `timer` expires), and drops
// them: the caller reads the state it waits for itself.
void awaitEvents(xcb_connection_t* connection, std::chrono::milliseconds most, const QDeadlineTimer& timer)
{
    // Reading a reply can move events from the socket into xcb's queue, where poll does not see
    // them, so the queue is emptied first. If a change was told by one of these, the caller still
    // sees it after this wait, which `most` bounds.
    for (xcb_generic_event_t* event; (event = xcb_poll_for_event(connection));)
        std::free(event);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    // With 100 ms asked and 30 ms left on the timer this waits 30 ms. The lower bound of 0 matters
    // because poll takes a negative time as no limit.
    poll(&descriptor, 1, int(std::min<qint64>(most.count(), std::max<qint64>(timer.remainingTime(), 0))));
    for (xcb_generic_event_t* event; (event = xcb_poll_for_event(connection));)
        std::free(event);
}

} // namespace

// Maps a window of its own until the manager lists it in _NET_CLIENT_LIST, then destroys it and
// waits for it to leave the list, so that the caller starts without it. Returns an empty string on
// success, otherwise what went wrong.
QString waitForWindowManager(const QString& display, std::chrono::milliseconds deadline)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect returns an object to be disconnected even when it fails, so the guard comes
    // before the error check.
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return QStringLiteral("the display %1 could not be opened").arg(display);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display's name: ":99.1" leads to the second screen's root,
    // ":99" to the first's.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clientList = internedAtom(connection, "_NET_CLIENT_LIST");
    // Changes of the root's properties (the client list among them) wake the waits below.
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screens.data->root_visual, 0, nullptr);
    const auto listed = [&] {
        const std::vector<xcb_window_t> windows = windowList(connection, root, clientList);
        return std::find(windows.cbegin(), windows.cend(), probe) != windows.cend();
    };

    const QDeadlineTimer timer(deadline);
    // The list is read before the timer is asked, so a window taken in during the last wait still
    // counts.
    bool managed = false;
    while (!(managed = listed()) && !timer.hasExpired()) {
        // Made again each round: a request the manager dropped is never answered. One it has
        // answered already only brings the window to the front.
        xcb_map_window(connection, probe);
        // xcb buffers requests; without the flush the map request could stay here while the wait
        // below runs.
        xcb_flush(connection);
        awaitEvents(connection, std::chrono::milliseconds(100), timer);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    if (!managed)
        return QStringLiteral("the window manager took no window in");
    // The same timer goes on, so both waits together keep to one deadline.
    while (listed()) {
        if (timer.hasExpired())
            return QStringLiteral("the window manager kept a destroyed window");
        awaitEvents(connection, std::chrono::milliseconds(100), timer);
    }
    // On a broken connection every reply is null and the list reads as empty, just as if the
    // window had gone, so the connection is checked before success is reported.
    if (xcb_connection_has_error(connection))
        return QStringLiteral("the display %1 closed the connection").arg(display);
    return {};
}

// Gives the child 10 s to end by itself before it is killed, and returns once it has ended.
OwnedChild::~OwnedChild()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(10'000)) {
        process->kill();
        process->waitForFinished();
    }
}

QByteArray OwnedChild::firstLine()
{
    // A child that ends, or is silent for 30 s, before its newline gives what it had printed; the
    // constructor below takes an empty result as a failed start.
    QByteArray line;
    while (!line.contains('\n') && process->waitForReadyRead(30'000))
        line += process->readAllStandardOutput();
    return line.trimmed();
}

XDesktop::XDesktop(QSize screenSize)
{
    for (const char* name : {"Xvfb", "openbox", "dbus-daemon", "xprop", "xdotool"}) {
        if (toolPath(name).isEmpty()) {
            problem = QString::fromLatin1(name) + QStringLiteral(" is not installed (tools/setup.sh installs it)");
            return;
        }
    }
    if (!m_root.isValid()) {
        problem = QStringLiteral("no scratch folder");
        return;
    }
    home = path(QStringLiteral("home"));
    const QString runtime = path(QStringLiteral("runtime"));
    const QString frames = path(QStringLiteral("frames"));
    for (const QString& folder : {home, runtime, frames}) {
        if (!QDir().mkpath(folder)) {
            problem = folder + QStringLiteral(" could not be made");
            return;
        }
    }
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Xvfb gives the file of screen 0 this name in the folder passed as -fbdir; screen() reads it.
    m_screenFile = frames + QStringLiteral("/Xvfb_screen0");

    // The server must not reset when its last client leaves, since the connection of
    // waitForWindowManager and the xdotool searches come and go.
    m_xvfb.process->start(toolPath("Xvfb"),
                          {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()), QStringLiteral("-fbdir"),
                           frames, QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QByteArray display = m_xvfb.firstLine();
    if (display.isEmpty()) {
        problem = QStringLiteral("Xvfb did not start");
        return;
    }
    // With --nofork the daemon stays the process started here, which its owner can stop; it prints
    // its address to standard output, where firstLine() reads it.
    m_bus.process->start(toolPath("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    busAddress = QString::fromLatin1(m_bus.firstLine());
    if (busAddress.isEmpty()) {
        problem = QStringLiteral("the session bus did not start");
        return;
    }

    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    // Home and the XDG folders lie in the scratch folder, so that programs which follow them leave
    // the user's own settings alone.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));

    // The process takes a copy of the environment, so all entries must be in place by now.
    m_windowManager.process->setProcessEnvironment(environment);
    m_windowManager.process->start(toolPath("openbox"), {});
    if (!m_windowManager.process->waitForStarted()) {
        problem = QStringLiteral("openbox did not start");
        return;
    }
    // The window manager is up once it takes windows in (not once it names itself on the root
    // window, which it does before it reads the first map request).
    const QString managing = waitForWindowManager(environment.value(QStringLiteral("DISPLAY")), 60s);
    if (!managing.isEmpty())
        problem = QStringLiteral("openbox did not take the display: ") + managing;
}

QString XDesktop::run(const QString& program, const QStringList& arguments, int* status) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(30'000);
    // A process that never started also reports a normal exit, so the error is looked at too;
    // otherwise a missing program could pass for exit code 0.
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

QString XDesktop::describeWindow(const QString& window) const
{
    const QString xprop = toolPath("xprop");
    const QString root = run(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST"), QStringLiteral("_NET_WORKAREA")});
    const QString own = run(xprop, {QStringLiteral("-id"), window, QStringLiteral("WM_STATE"), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QString info = run(toolPath("xwininfo"), {QStringLiteral("-id"), window});
    const qsizetype mapState = info.indexOf(QStringLiteral("Map State:"));
    // Only the line with the map state is kept, such as "Map State: IsViewable". Without one, the
    // whole output is shown, which holds the tool's error message because run() merges both
    // channels.
    const QString mapped = mapState < 0 ? info.trimmed() : info.mid(mapState).section(u'\n', 0, 0);
    return (root + own).trimmed() + u'\n' + mapped.trimmed();
}

QStringList XDesktop::visibleWindows(const QString& instance) const
{
    // xdotool reads the name as a regular expression, so "app" also finds "app2"; "^app$" finds
    // just the one.
    return searchWindows(environment, {QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), instance});
}

QImage XDesktop::screen() const { return xvfbScreenImage(m_screenFile); }

} // namespace velmora::testing
