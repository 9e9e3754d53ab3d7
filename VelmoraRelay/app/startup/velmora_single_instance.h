#pragma once

// One running instance per user. The first start listens on a local socket in the user's runtime
// folder (the socket and its folder are the user's only); a later start connects, forwards its
// arguments (among them the URLs it was opened with) and exits. Both ends check that the process
// at the other end runs as the same user and drop the connection otherwise.
//
// Wire form, UTF-8: the line "velmora-open 1", one line per argument with the argument
// percent-encoded, then an empty line; the first instance answers "ok" and a line feed once it
// took the message. A message over 64 KiB or 256 arguments, or one not finished within 5 s, is
// dropped.

#include "VelmoraRelay/app/startup/velmora_instance_message.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace velmora {

class FileLock;

// The user id of the process at the other end of a connected local socket; -1 when it cannot be
// told.
qint64 localPeerUserID(qintptr socketDescriptor);

class VelmoraSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process listens: it is the running instance.
        primary,
        // A running instance took the arguments: this process should exit.
        forwarded,
        // Neither: the user has no private place for the socket, or its lock cannot be taken. The
        // process runs on its own.
        standalone,
        // An instance runs (it holds the lock) but did not take the arguments in time: this
        // process should exit too, rather than run a second instance beside it.
        unanswered,
    };

    static constexpr qsizetype kMessageLimit = instance_message::kMessageLimit;
    static constexpr qsizetype kArgumentLimit = instance_message::kArgumentLimit;
    // How long a running instance has to read a message.
    static constexpr std::chrono::milliseconds kMessageTimeout{5'000};
    // How long a later start waits for the running instance to take its arguments: the running
    // one may still be starting up (its keychain reads may take their time-out first).
    static constexpr std::chrono::milliseconds kForwardTimeout{20'000};

    // "<runtime folder>/app.velmora.relay.instance"; empty when the user has no private runtime
    // folder.
    static QString defaultSocketPath();

    // `expectedUserID`: the user the other end must run as (this process's effective user).
    explicit VelmoraSingleInstance(QString socketPath, uid_t expectedUserID, QObject* parent = nullptr);
    explicit VelmoraSingleInstance(QObject* parent = nullptr);
    ~VelmoraSingleInstance() override;

    // Becomes the running instance, or forwards `arguments` to the one that runs. Blocking; may be
    // called before the event loop runs. A socket left behind by an instance that ended is
    // replaced.
    Role start(const QStringList& arguments);

    // Forwards the arguments to the instance listening at `socketPath`; true once it answered.
    static bool forward(const QString& socketPath, uid_t expectedUserID, const QStringList& arguments,
                        std::chrono::milliseconds timeout = kForwardTimeout);

    QString socketPath() const { return m_socketPath; }
    void setForwardTimeout(std::chrono::milliseconds timeout) { m_forwardTimeout = timeout; }
    bool isListening() const;

signals:
    // A later start's arguments, as it was given them.
    void argumentsReceived(const QStringList& arguments);

private:
    bool listen();
    void acceptConnections();
    void readMessage(QLocalSocket* socket);

    QString m_socketPath;
    uid_t m_expectedUserID;
    std::chrono::milliseconds m_forwardTimeout = kForwardTimeout;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<FileLock> m_lock;
};

} // namespace velmora
