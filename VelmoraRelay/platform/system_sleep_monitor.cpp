#include "VelmoraRelay/platform/system_sleep_monitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

SystemSleepMonitor* SystemSleepMonitor::onSystemBus(QObject* parent)
{
    return new SystemSleepMonitor(QDBusConnection::systemBus(), parent);
}

SystemSleepMonitor::SystemSleepMonitor(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_watching = m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                               QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (m_watching)
        takeSleepDelay();
}

SystemSleepMonitor::~SystemSleepMonitor()
{
    if (m_watching)
        m_bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    releaseSleepDelay();
}

void SystemSleepMonitor::prepareForSleep(bool sleeping)
{
    if (sleeping) {
        emit willSleep();
        // The handlers ran; the machine may go to sleep now.
        releaseSleepDelay();
        return;
    }
    takeSleepDelay();
    emit didWake();
}

void SystemSleepMonitor::takeSleepDelay()
{
    if (m_lock >= 0 || m_asking)
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Velmora Relay")
         << QStringLiteral("Pausing device updates before sleep") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError() || !reply.value().isValid())
            return;
        // The reply's descriptor is closed with the reply: keep a duplicate of our own.
        const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = fd;
        emit sleepDelayTaken();
    });
}

void SystemSleepMonitor::releaseSleepDelay()
{
    if (m_lock < 0)
        return;
    ::close(m_lock);
    m_lock = -1;
}

} // namespace velmora

// Its meta-object is compiled here, not with the library's other ones: what uses only those (the
// widget extension) then needs no D-Bus.
#include "moc_system_sleep_monitor.cpp"
