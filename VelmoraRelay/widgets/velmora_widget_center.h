#pragma once

// Asks the desktop widget host to reload every widget timeline, after a setting the widgets draw
// with has changed. The host (`velmora-widgets`) listens on the session bus as
// "org.velmora.WidgetHost"; a host that does not run is not started, and nothing waits for it.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

class VelmoraWidgetCenter {
public:
    static constexpr char kService[] = "org.velmora.WidgetHost";
    static constexpr char kPath[] = "/org/velmora/WidgetHost";
    static constexpr char kInterface[] = "org.velmora.WidgetHost";
    static constexpr char kReloadMethod[] = "ReloadAllTimelines";
    static constexpr char kAddMethod[] = "AddWidget";
    // The host program's name: installed beside the application, and placed beside it in the
    // build tree.
    static constexpr char kHostProgram[] = "velmora-widgets";

    // The host program to start: the one in `programDirectory` (the application's own folder)
    // first, then the first on `searchPaths` (the PATH's folders when empty). Empty when neither
    // holds an executable file of that name.
    static QString findHostProgram(const QString& programDirectory, const QStringList& searchPaths = {});
    // The host program beside the running application, else on the PATH (findHostProgram).
    static QString hostProgram();

    // Runs the installed reload; none until the program installs one (installSessionBusReload).
    static void reloadAllTimelines();
    // Replaces the reload (nullptr: none); returns the one before.
    static std::function<void()> setReloadAllTimelines(std::function<void()> reload);
    // Installs the call to the host on the session bus as the reload: the application does at start.
    static void installSessionBusReload();

    // A reload for writers of the desktop widget store: each call asks for one reload on the
    // next turn of `context`'s event loop, and the calls made before it runs (a burst of writes)
    // make that one reload. Nothing runs once `context` is gone. Callable from any thread.
    static std::function<void()> coalescedReload(QObject* context);

    // Sends the reload call on the connection without waiting for an answer and without starting
    // the host. False when the connection is not usable or the message could not be queued.
    static bool sendReload(const QDBusConnection& connection);

    // Places a desktop widget of a surface (its raw identifier, "active-agents", ...) at a size ("small",
    // "medium", "large" or "extraLarge"): the running host gets the AddWidget call on the
    // connection; without one, the host program (`hostProgram`, the one hostProgram() finds when
    // empty) is started with "--add SURFACE --size SIZE" and shows it with the widgets placed
    // before. False when neither could be done.
    static bool placeWidget(const QDBusConnection& connection, const QString& surface, const QString& size,
                            const QString& hostProgram = QString());
};

} // namespace velmora
