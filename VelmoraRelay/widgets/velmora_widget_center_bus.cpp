// The widget center's calls on the session bus, apart from the reload and placement slots so that
// what only asks for a reload or places a widget (the widget extension's views among them) needs
// no D-Bus.

#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_placement.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

namespace velmora {

void VelmoraWidgetCenter::installSessionBusReload()
{
    // The bus connection is fetched at each reload, and the result is dropped since a reload
    // reports nothing to its caller.
    setReloadAllTimelines([] { (void)sendReload(QDBusConnection::sessionBus()); });
}

void VelmoraWidgetPlacement::installSessionBus()
{
    // No program is passed on, so placeWidget looks up the host itself when the bus call cannot be
    // made.
    setPlace([](const QString& surface, const QString& size) {
        return VelmoraWidgetCenter::placeWidget(QDBusConnection::sessionBus(), surface, size);
    });
}

bool VelmoraWidgetCenter::sendReload(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface),
                                                          QString::fromLatin1(kReloadMethod));
    message.setAutoStartService(false);
    message.setDelayedReply(false);
    return connection.send(message);
}

bool VelmoraWidgetCenter::placeWidget(const QDBusConnection& connection, const QString& surface, const QString& size,
                                      const QString& hostProgram)
{
    const QString service = QString::fromLatin1(kService);
    // The name is checked first because send() can succeed while nobody owns it; without the check
    // the call would be lost and the program below would not be started.
    if (connection.isConnected() && connection.interface() && connection.interface()->isServiceRegistered(service)) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                              QString::fromLatin1(kInterface), QString::fromLatin1(kAddMethod));
        message << surface << size;
        message.setAutoStartService(false);
        // A message that cannot be queued falls through to starting the program.
        if (connection.send(message))
            return true;
    }
    const QString program = hostProgram.isEmpty() ? VelmoraWidgetCenter::hostProgram() : hostProgram;
    if (program.isEmpty())
        return false;
    // The arguments go as a list, without a shell, so they need no quoting: "active-agents" at
    // "small" gives --add active-agents --size small. The detached process outlives this one; true
    // means that it started, not that the widget is shown.
    return QProcess::startDetached(program, {QStringLiteral("--add"), surface, QStringLiteral("--size"), size});
}

} // namespace velmora
