#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

#include <mutex>

namespace velmora {

namespace {

struct ReloadSlot {
    std::mutex mutex;
    std::function<void()> reload;
};

ReloadSlot& slot()
{
    static ReloadSlot instance;
    return instance;
}

void reloadOverSessionBus() { (void)VelmoraWidgetCenter::sendReload(QDBusConnection::sessionBus()); }

} // namespace

void VelmoraWidgetCenter::reloadAllTimelines()
{
    std::function<void()> reload;
    {
        std::lock_guard lock(slot().mutex);
        reload = slot().reload;
    }
    if (reload)
        reload();
    else
        reloadOverSessionBus();
}

std::function<void()> VelmoraWidgetCenter::setReloadAllTimelines(std::function<void()> reload)
{
    std::lock_guard lock(slot().mutex);
    std::function<void()> before = std::move(slot().reload);
    slot().reload = std::move(reload);
    return before;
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
    if (connection.isConnected() && connection.interface() && connection.interface()->isServiceRegistered(service)) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                              QString::fromLatin1(kInterface), QString::fromLatin1(kAddMethod));
        message << surface << size;
        message.setAutoStartService(false);
        if (connection.send(message))
            return true;
    }
    return QProcess::startDetached(hostProgram, {QStringLiteral("--add"), surface, QStringLiteral("--size"), size});
}

} // namespace velmora
