/*
 * Starts the emulator as a child process at the first call of shared() and sends HTTP requests to
 * it. start() writes the configuration into a temporary home, spawns the process, then waits first
 * for the port and then for a REST answer. The result, a running emulator or a reason, lives in
 * function statics, so callers share one instance and its accounts. The request methods go through
 * send(), which runs the event loop until the reply is in.
 */
#include "identity_emulator.h"

#include "support/event_loop_wait.h"

#include "VelmoraRelay/platform/child_process.h"
#include "support/unused_loopback_port.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace velmora::testing {

namespace {

// The destructor body stops the child before any member goes. `home` is declared first and so
// destroyed last, which keeps the folder in place while the process still writes to it.
struct Running {
    QTemporaryDir home;
    std::unique_ptr<ChildProcess> child;
    IdentityEmulator emulator;
    ~Running()
    {
        if (child)
            child->stop(std::chrono::seconds(5));
    }
};

// Blocks for at most a second. It proves that something accepts connections on the port, not that
// HTTP works.
bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// Null with `whyNot` set on failure. Once `running` holds the child, each early return also stops
// the process through ~Running.
std::unique_ptr<Running> start(QString* whyNot)
{
    const QString firebase = identityPeerDirectory() + QStringLiteral("/node_modules/.bin/firebase");
    if (!QFileInfo(firebase).isExecutable()) {
        *whyNot = QStringLiteral("the identity emulator (npm package firebase-tools 15.34.2) could not be installed into ")
                  + identityPeerDirectory();
        return nullptr;
    }
    auto running = std::make_unique<Running>();
    if (!running->home.isValid()) {
        *whyNot = QStringLiteral("no temporary folder for the emulator");
        return nullptr;
    }
    const QString dir = running->home.path();
    const quint16 authPort = velmora::testing::unusedLoopbackPort();
    const quint16 hubPort = velmora::testing::unusedLoopbackPort();
    const quint16 loggingPort = velmora::testing::unusedLoopbackPort();
    QFile config(dir + QStringLiteral("/firebase.json"));
    // A port of 0 counts as a failure, as does a configuration file that cannot be created.
    if (!authPort || !hubPort || !loggingPort || !config.open(QIODevice::WriteOnly)) {
        *whyNot = QStringLiteral("no free port or configuration file for the emulator");
        return nullptr;
    }
    config.write(QStringLiteral(R"({"emulators":{"auth":{"host":"127.0.0.1","port":%1},"hub":{"host":"127.0.0.1","port":%2},)"
                                R"("logging":{"host":"127.0.0.1","port":%3},"ui":{"enabled":false}}})")
                     .arg(authPort)
                     .arg(hubPort)
                     .arg(loggingPort)
                     .toUtf8());
    // Closed before the spawn, so that the buffered JSON is on disk when the emulator reads it.
    config.close();

    QStringList environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary folder, which keeps the user's own settings out of the run.
    // PATH falls back to the two system folders when unset.
    environment << QStringLiteral("PATH=") + system.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"))
                << QStringLiteral("HOME=") + dir << QStringLiteral("CI=true")
                << QStringLiteral("FIREBASE_CLI_DISABLE_UPDATE_CHECK=true");
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    // "sh" becomes $0, `dir` $1 and `firebase` $2. As quoted arguments the paths may hold spaces
    // without being read as shell code. The cd lets the tool find firebase.json, and exec replaces
    // the shell, so that stopping the child reaches the tool and not a shell in front of it.
    options.arguments = {QStringLiteral("-c"),
                         QStringLiteral(R"(cd "$1" && exec "$2" emulators:start --only auth --project demo-test >"$1/emulator.log" 2>&1)"),
                         QStringLiteral("sh"), dir, firebase};
    options.environment = environment;
    options.errorOutput = ChildProcess::ErrorOutput::discarded;
    auto child = ChildProcess::spawn(options);
    if (!child) {
        *whyNot = QStringLiteral("the emulator could not be started: ") + child.error().message;
        return nullptr;
    }
    running->child = std::move(*child);
    running->child->closeOutput();
    running->emulator.port = authPort;

    // Start-up takes a while (it compiles its JavaScript on a loaded machine); wait for it to listen,
    // then for its REST interface to answer.
    const bool up = runEventLoopUntil(
        [&] { return !running->child->isRunning() || answers(authPort); }, std::chrono::seconds(180));
    // The wait also ends when the child exits, so `up` alone does not mean success; the process
    // has to be alive as well.
    if (!up || !running->child->isRunning()) {
        QFile log(dir + QStringLiteral("/emulator.log"));
        log.open(QIODevice::ReadOnly);
        *whyNot = QStringLiteral("the identity emulator did not start: ") + QString::fromUtf8(log.readAll().right(2000));
        return nullptr;
    }
    // Clearing the accounts doubles as the readiness check: it is true only on status 200, and it
    // leaves the first test with no accounts.
    const bool ready = runEventLoopUntil([&] { return running->emulator.clearAccounts(); }, std::chrono::seconds(60));
    if (!ready) {
        *whyNot = QStringLiteral("the identity emulator listens but does not answer");
        return nullptr;
    }
    return running;
}

} // namespace

IdentityEmulator* IdentityEmulator::shared(QString* whyNot)
{
    // Both statics are initialized once, so a failed start is not tried again and later calls get
    // the same reason. `reason` comes first because start() writes to it.
    static QString reason;
    static std::unique_ptr<Running> running = start(&reason);
    if (!running) {
        *whyNot = reason;
        return nullptr;
    }
    return &running->emulator;
}

QUrl IdentityEmulator::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)); }

QUrl IdentityEmulator::identityEndpoint() const
{
    return QUrl(baseUrl().toString() + QStringLiteral("/identitytoolkit.googleapis.com"));
}

QUrl IdentityEmulator::tokenEndpoint() const
{
    return QUrl(baseUrl().toString() + QStringLiteral("/securetoken.googleapis.com"));
}

std::pair<int, QByteArray> IdentityEmulator::request(const QByteArray& method, const QString& pathAndQuery,
                                                     const QByteArray& body, const QByteArray& contentType) const
{
    return send(method, pathAndQuery, body, contentType, true);
}

std::pair<int, QByteArray> IdentityEmulator::requestAsClient(const QByteArray& method, const QString& pathAndQuery,
                                                             const QByteArray& body, const QByteArray& contentType) const
{
    return send(method, pathAndQuery, body, contentType, false);
}

std::pair<int, QByteArray> IdentityEmulator::send(const QByteArray& method, const QString& pathAndQuery,
                                                  const QByteArray& body, const QByteArray& contentType,
                                                  bool asOwner) const
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(baseUrl().toString() + pathAndQuery));
    request.setRawHeader("Content-Type", contentType);
    // The emulator's own administrative paths take any bearer ("owner") credential.
    if (asOwner)
        request.setRawHeader("Authorization", "Bearer owner");
    // Declared after `manager`, so the reply is deleted before the manager that is its parent.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    runEventLoopUntil([&] { return reply->isFinished(); }, std::chrono::seconds(30));
    if (!reply->isFinished())
        return {0, {}};
    // A refused connection finishes without a status attribute, and toInt() then gives 0, the same
    // status as for a timeout.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

bool IdentityEmulator::clearAccounts() const
{
    // The project in the path has to be the one start() passes with --project.
    return request("DELETE", QStringLiteral("/emulator/v1/projects/demo-test/accounts")).first == 200;
}

bool IdentityEmulator::administer(const char* operation, const QString& userID, const QByteArray& members) const
{
    // For "u1" and `"disabled":true` the body is {"localId":"u1","disabled":true}; without members
    // the comma is left out. Both values go in as they are, so the caller passes text that needs
    // no JSON escaping.
    QByteArray body = R"({"localId":")" + userID.toUtf8() + '"';
    if (!members.isEmpty())
        body += ',' + members;
    body += '}';
    return request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/") + QString::fromLatin1(operation), body)
               .first
        == 200;
}

} // namespace velmora::testing
