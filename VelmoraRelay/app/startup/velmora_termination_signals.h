#pragma once

// SIGTERM and SIGINT end the application the way "Quit Velmora" does: the signal handler only
// writes a byte to a socket pair; the main thread reads it and asks the application to quit, so
// the termination steps run on the main thread before the event loop ends. A second signal while
// quitting changes nothing.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace velmora {

class VelmoraTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; at most one instance per process. Without a socket pair the
    // signals keep their default action.
    explicit VelmoraTerminationSignals(QObject* parent = nullptr);
    ~VelmoraTerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    // On the main thread, once per signal received.
    void terminationRequested(int signalNumber);

private:
    void readSignals();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace velmora
