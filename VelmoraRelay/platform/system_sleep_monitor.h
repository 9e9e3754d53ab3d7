#pragma once

// Tells the application when the computer is about to sleep and when it woke up, from logind's
// "PrepareForSleep" signal on the system bus. While it watches, it holds a "delay" inhibitor lock
// so that logind waits (up to its InhibitDelayMaxSec) until the sleep handlers ran: the lock is
// released right after `willSleep` was emitted and taken again after `didWake`. Without a bus or
// without logind it never fires. Main thread only; the bus calls are asynchronous.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace velmora {

class SystemSleepMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.login1";
    static constexpr char kPath[] = "/org/freedesktop/login1";
    static constexpr char kInterface[] = "org.freedesktop.login1.Manager";

    // Watches logind on the system bus.
    static SystemSleepMonitor* onSystemBus(QObject* parent = nullptr);
    // Watches logind on the given bus (tests pass a private one); a bus that is not connected
    // gives a monitor that never fires.
    explicit SystemSleepMonitor(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SystemSleepMonitor() override;

    // Connected to the bus and subscribed to the signal.
    bool isWatching() const { return m_watching; }
    // An inhibitor lock is held now.
    bool holdsSleepDelay() const { return m_lock >= 0; }

signals:
    void willSleep();
    void didWake();
    // The inhibitor lock was taken (tests wait for it).
    void sleepDelayTaken();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void takeSleepDelay();
    void releaseSleepDelay();

    QDBusConnection m_bus;
    bool m_watching = false;
    bool m_asking = false;
    int m_lock = -1;
};

} // namespace velmora
