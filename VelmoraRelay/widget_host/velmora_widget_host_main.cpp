/*
 * Starts the widget host process, or passes a request to the one already running. Options are read
 * first, then the extension plugin is loaded and the host tries to take its name on the session
 * bus. The process that gets the name reads the placed widgets and enters the event loop; one that
 * finds it taken hands over its --add request, if any, and ends. Without a session bus the host
 * runs all the same, just not reachable by others. The exit code is 1 when the plugin or the
 * placements file fails and 2 when a widget is refused.
 */
#include "VelmoraRelay/widget_host/velmora_widget_host_main.h"

#include "VelmoraRelay/widget_host/velmora_widget_host.h"

#include "VelmoraMacWidgets/velmora_mac_widget_extension.h"

#include "VelmoraRelay/platform/velmora_item_probe.h"

#include "VelmoraRelay/platform/clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QPluginLoader>

#include <cstdio>

namespace velmora {

namespace {

// The environment variable wins over the path relative to the program's own folder, so another
// build of the plugin can be loaded without installing it.
QString pluginPath()
{
    const QString given = qEnvironmentVariable("VELMORA_WIDGETS_PLUGIN");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/velmora/VelmoraMacWidgets.so");
}

QString applicationProgram()
{
    const QString given = qEnvironmentVariable("VELMORA_RELAY_PROGRAM");
    if (!given.isEmpty())
        return given;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-relay");
    // Without an executable beside this one, the bare name is left for the search path to resolve
    // when a widget is clicked.
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("velmora-relay");
}

// Hands the widget to the host that runs; false when it refused it or did not answer.
bool addOnRunningHost(const QString& surface, const QString& size)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.velmora.WidgetHost"),
                                                       QStringLiteral("/org/velmora/WidgetHost"),
                                                       QStringLiteral("org.velmora.WidgetHost"), QStringLiteral("AddWidget"));
    // Must follow the parameter order of the AddWidget slot: both are strings, so swapped
    // arguments would still be accepted by the bus.
    call << surface << size;
    const QDBusReply<bool> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
    // The reply is invalid on a bus error or when 10 seconds pass without an answer, and its value
    // is then not read.
    return reply.isValid() && reply.value();
}

} // namespace

int runWidgetHost(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("velmora-widgets"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Widgets"));
    QApplication::setDesktopFileName(QStringLiteral("app.velmora.WidgetHost"));
    // The context menu and a removed last widget close windows; the host stays for new widgets.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption add(QStringLiteral("add"), QStringLiteral("Place a widget of the surface."), QStringLiteral("SURFACE"));
    // The default makes --add alone ask for a small widget. Without --add the size is not used.
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The size of the widget placed."),
                                  QStringLiteral("small|medium|large|extraLarge"), QStringLiteral("small"));
    parser.addOption(add);
    parser.addOption(size);
    // Ends the process itself for --help or an unknown option, before the plugin is loaded or the
    // bus is touched.
    parser.process(application);

    QPluginLoader loader(pluginPath());
    auto* extension = qobject_cast<VelmoraMacWidgetExtension*>(loader.instance());
    if (!extension) {
        std::fprintf(stderr, "velmora-widgets: the widget extension cannot be loaded: %s\n", qPrintable(loader.errorString()));
        return 1;
    }

    VelmoraWidgetHost::Options options;
    options.placementsFile = VelmoraPlacedWidgets::defaultFilePath();
    options.applicationProgram = applicationProgram();
    // On Wayland a client cannot keep itself below the other windows or place itself.
    options.desktopWindows = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Holds a reference to the extension, and is declared after the loader so that it is destroyed
    // first.
    VelmoraWidgetHost host(*extension, SystemClock::shared(), options);

    // The name is claimed before start, so a second process leaves without opening windows or
    // reading the placements.
    const bool isOnlyHost = host.registerOnSessionBus();
    if (!isOnlyHost && QDBusConnection::sessionBus().isConnected()) {
        // Another host runs: it places the widget, or there is nothing to do.
        if (!parser.isSet(add))
            return 0;
        if (addOnRunningHost(parser.value(add), parser.value(size)))
            return 0;
        std::fprintf(stderr, "velmora-widgets: no widget shows %s at the size %s\n", qPrintable(parser.value(add)),
                     qPrintable(parser.value(size)));
        return 2;
    }
    if (!host.start())
        return 1;
    // Has to come after start: until then m_placed is empty, and the save in addWidget would
    // replace the file with this one widget.
    if (parser.isSet(add) && !host.addWidget(parser.value(add), parser.value(size))) {
        std::fprintf(stderr, "velmora-widgets: no widget shows %s at the size %s\n", qPrintable(parser.value(add)),
                     qPrintable(parser.value(size)));
        return 2;
    }
    VelmoraItemProbe::startIfAsked(&host);
    return application.exec();
}

} // namespace velmora
