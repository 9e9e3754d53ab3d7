#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {
class ChildProcess;
}

namespace velmora::testing {

// One message on the bus as dbus-monitor shows it: the fields of its header line.
struct BusMessage {
    QString type; // "method call", "method return", "error" or "signal"
    QString sender;
    QString destination;
    QString serial;
    QString replySerial;
    QString interface;
    QString member;
    QString line;
};

// Every message on a bus, in the order the bus passes them on, as a dbus-monitor child shows them.
// A message the bus has passed on before another is read before it, whichever connections sent
// them; so a signal the test sends itself marks a point in that order.
class BusMonitor {
public:
    BusMonitor();
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // Starts the monitor and returns once it sees what other connections send; false when it
    // does not. `environment` is the one a `gdbus` child reaches the same bus with. With match
    // rules, only the messages they match are shown (and the marks).
    bool start(const QString& address, const QStringList& environment, const QStringList& matchRules = {});

    // Sends a signal carrying `name` and returns the index of the messages it ends (what the bus
    // passed on before it); -1 when the monitor did not show it.
    qsizetype mark(const QString& name);

    // Takes in what the monitor has shown so far, without waiting; false once its output ended
    // or outgrew what is kept.
    bool refresh();

    // The messages taken in so far that `matches` accepts.
    qsizetype count(const std::function<bool(const BusMessage&)>& matches) const;

    const QList<BusMessage>& messages() const { return m_messages; }
    QByteArray output() const { return m_output; }

private:
    bool readUntil(const std::function<bool(const QList<BusMessage>&)>& seen, std::chrono::milliseconds deadline);
    void parse();

    std::unique_ptr<ChildProcess> m_child;
    QStringList m_environment;
    QByteArray m_output;
    qsizetype m_parsed = 0;
    QList<BusMessage> m_messages;
    QHash<qsizetype, QString> m_marks;
};

} // namespace velmora::testing
