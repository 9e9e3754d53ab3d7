#pragma once

// The real Claude Code CLI (npm package @anthropic-ai/claude-code) for the tests that run it: its
// install into the peers folder, a loopback Messages endpoint it talks to instead of the service,
// the offline environment it runs in, and a run that serves the event loop until it ends.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace velmora::testing {

QString claudePeerDirectory();
QString claudeBinary();
// Installs the CLI once per machine; true when it is there afterwards.
bool ensureClaudeCli();

// A Messages endpoint that answers every request with one short assistant text, streamed when asked
// (or, while `holdsAnswers` is set, takes requests and leaves them unanswered, as a model that has
// not answered yet).
class FakeMessagesEndpoint : public QObject {
public:
    FakeMessagesEndpoint();

    quint16 port() const { return m_server.serverPort(); }
    int requests = 0;
    bool holdsAnswers = false;
    // The bodies of the requests taken, in order.
    QList<QByteArray> bodies;
    // The subscription windows every answer reports, as Anthropic's headers carry them.
    qint64 sessionResetsAt = 0;
    qint64 weekResetsAt = 0;

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The CLI's environment: offline, in the temporary home, signed in with a subscription token (only
// then does Claude Code read the allowance windows).
QProcessEnvironment cliEnvironment(const QString& home, quint16 endpointPort);

struct CliResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the CLI to its end (two minutes at most), turning the event loop meanwhile.
CliResult runCli(const QProcessEnvironment& environment, const QString& folder, const QStringList& arguments);

} // namespace velmora::testing
