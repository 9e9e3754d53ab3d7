#pragma once

// A private D-Bus message bus (a dbus-daemon of the test's own) with a stand-in for logind's
// manager object on it. It hands out each inhibitor lock as the write end of a pipe and keeps the
// read end: the lock is released once the holder closed its copy, which the read end sees as a
// hang-up. `prepareForSleep` sends the signal as logind does before sleep (true) and after wake
// (false). Header only; everything runs on the test's main thread.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace velmora::testing {

class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Lock {
        QString what;
        QString mode;
        int readEnd = -1;
    };
    std::vector<Lock> locks;

    ~FakeLogindManager() override
    {
        for (const Lock& lock : locks)
            ::close(lock.readEnd);
    }

    // Whether the holder still holds the lock handed out `index`-th.
    bool isHeld(std::size_t index) const
    {
        if (index >= locks.size())
            return false;
        pollfd p{locks[index].readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        locks.push_back({what, mode, ends[0]});
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }
};

class FakeLogind {
public:
    FakeLogind()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10'000) || !daemon.waitForReadyRead(10'000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        service = QDBusConnection::connectToBus(address, QStringLiteral("velmora-fake-logind"));
        if (!service.isConnected() || !service.registerService(QStringLiteral("org.freedesktop.login1")))
            return;
        ready = service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots);
    }

    ~FakeLogind()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-fake-logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-logind-client"));
        daemon.kill();
        daemon.waitForFinished(10'000);
    }

    // A connection of the application side to the same bus.
    QDBusConnection client() const { return QDBusConnection::connectToBus(address, QStringLiteral("velmora-logind-client")); }

    void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        service.send(signal);
    }

    QProcess daemon;
    QString address;
    QDBusConnection service{QStringLiteral("velmora-fake-logind-none")};
    FakeLogindManager manager;
    bool ready = false;
};

} // namespace velmora::testing
