// Finding Antigravity's language server in the process list and its listening sockets, and asking
// its ports for the quota summary: the parsers on their own, the fetch against loopback servers
// with a scripted process table, and the real /proc with a real process started by the test (and a
// look-alike of another user that must be ignored).

#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/provider_usage/antigravity_local_server.h"
#include "support/coroutine_run.h"
#include "support/loopback_https_server.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace ag = antigravity_local_server;
using testing::LoopbackHttpsServer;
using testing::ScriptedReply;
using Kind = AdditionalUsageError::Kind;

const QString kMarker = ag::kDefaultInstallationMarker;
const QString kServerPath = QStringLiteral("/usr/share/antigravity") + kMarker + QStringLiteral("bin/language_server_linux_x64");

ag::ProcessEntry process(std::int64_t pid, uid_t uid, QStringList arguments) { return {pid, uid, std::move(arguments)}; }

TEST(AntigravityServerSearchTest, FindsTheFirstUsableServerOfTheUser)
{
    const uid_t me = 1000;
    struct Case {
        const char* name;
        QList<ag::ProcessEntry> processes;
        std::optional<ag::Server> server;
    } cases[] = {
        {"csrf flag last on the first line: the second is used",
         {process(10, me, {kServerPath, QStringLiteral("--enable_lsp"), QStringLiteral("--csrf_token")}),
          process(11, me, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("tok-2")})},
         ag::Server{11, QStringLiteral("tok-2")}},
        {"a token that starts with enc: is unusable",
         {process(10, me, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("enc:abc")})},
         std::nullopt},
        {"only the first csrf flag counts",
         {process(10, me, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("enc:x"), QStringLiteral("--csrf_token"),
                           QStringLiteral("ok")})},
         std::nullopt},
        {"another user's process is not trusted",
         {process(10, 0, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("theirs")}),
          process(12, me, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("mine")})},
         ag::Server{12, QStringLiteral("mine")}},
        {"the installation marker and the name are both needed",
         {process(10, me, {QStringLiteral("/opt/other/language_server"), QStringLiteral("--csrf_token"), QStringLiteral("a")}),
          process(11, me, {QStringLiteral("/usr/share/antigravity") + kMarker + QStringLiteral("bin/helper"),
                           QStringLiteral("--csrf_token"), QStringLiteral("b")})},
         std::nullopt},
        {"the marker may stand in an argument (an interpreter runs the server)",
         {process(10, me, {QStringLiteral("/usr/bin/python3"), kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("c")})},
         ag::Server{10, QStringLiteral("c")}},
        {"no process id", {process(0, me, {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("d")})}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ag::findServer(c.processes, me), c.server) << c.name;
}

TEST(AntigravityServerSearchTest, ListeningPortsOfTheProcess)
{
    // Real /proc/net/tcp and tcp6 layouts: a listener on 127.0.0.1:53412 and on [::1]:53412,
    // one on *:53413, an established connection, a port 0 and a foreign uid's listener.
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:D0A4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:D0A5 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 112 1 0000000000000000 100 0 0 10 0\n"
        "   2: 0100007F:D0A6 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 113 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0100007F:0000 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 114 1 0000000000000000 100 0 0 10 0\n"
        "   4: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 115 1 0000000000000000 100 0 0 10 0\n"
        "   5: garbage\n";
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:D0A4 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 121 1 0000000000000000 100 0 0 10 0\n";
    QList<ag::ListeningSocket> sockets = ag::listeningSockets(tcp) + ag::listeningSockets(tcp6);
    ASSERT_EQ(sockets.size(), 4);
    EXPECT_EQ(sockets[0].port, 53412);
    EXPECT_EQ(sockets[0].inode, 111u);
    EXPECT_EQ(sockets[0].uid, 1000u);
    EXPECT_EQ(sockets[3].port, 53412);

    EXPECT_EQ(ag::listeningPorts(sockets, {111, 112, 113, 114, 115, 121}, 1000), (QList<int>{53412, 53413}));
    // Another process's sockets, and sockets of another user, are not the server's.
    EXPECT_EQ(ag::listeningPorts(sockets, {112}, 1000), (QList<int>{53413}));
    EXPECT_TRUE(ag::listeningPorts(sockets, {115}, 1000).isEmpty());
    // Ascending, whatever the order of the sockets.
    const QList<ag::ListeningSocket> unordered{{8080, 1, 7}, {443, 2, 7}, {8080, 3, 7}};
    EXPECT_EQ(ag::listeningPorts(unordered, {1, 2, 3}, 7), (QList<int>{443, 8080}));

    EXPECT_EQ(ag::socketInode(u"socket:[12345]"), 12345u);
    EXPECT_FALSE(ag::socketInode(u"pipe:[12345]"));
    EXPECT_FALSE(ag::socketInode(u"socket:[]"));
    EXPECT_FALSE(ag::socketInode(u"socket:[12a]"));
}

// A process table with one server whose sockets are the given ports.
class ScriptedTable final : public ag::ProcessTable {
public:
    QList<ag::ProcessEntry> entries;
    QList<int> ports;
    uid_t uid = ::geteuid();
    mutable int reads = 0;

    QList<ag::ProcessEntry> processes() const override
    {
        ++reads;
        return entries;
    }
    QSet<std::uint64_t> socketInodes(std::int64_t) const override
    {
        QSet<std::uint64_t> inodes;
        for (const int port : ports)
            inodes.insert(std::uint64_t(port));
        return inodes;
    }
    QList<ag::ListeningSocket> listeningSockets() const override
    {
        QList<ag::ListeningSocket> sockets;
        for (const int port : ports)
            sockets.append({port, std::uint64_t(port), uid});
        return sockets;
    }
};

constexpr const char* kQuota =
    R"({"response":{"groups":[{"displayName":"Gemini","buckets":[{"remainingFraction":0.25,"displayName":"Pro","resetTime":"2026-01-01T00:00:00Z"}]}]}})";

class AntigravityFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(low.isListening());
        ASSERT_TRUE(high.isListening());
        if (high.port() < low.port())
            std::swap(lowRef, highRef);
        table->entries = {process(4242, ::geteuid(), {kServerPath, QStringLiteral("--csrf_token"), QStringLiteral("csrf-1")})};
        table->ports = {int(highRef->port()), int(lowRef->port())};
        options.processTable = table;
        options.clock = &clock;
        // No CA is handed over: the servers' certificates are accepted only as the loopback port asked.
    }

    Expected<AdditionalUsageReading, AdditionalUsageFailure> fetch() { return testing::await(ag::fetch(options)); }

    LoopbackHttpsServer low;
    LoopbackHttpsServer high;
    LoopbackHttpsServer* lowRef = &low;
    LoopbackHttpsServer* highRef = &high;
    std::shared_ptr<ScriptedTable> table = std::make_shared<ScriptedTable>();
    ManualClock clock;
    ag::Options options;
};

TEST_F(AntigravityFetchTest, AsksThePortsInOrderUntilOneAnswers)
{
    lowRef->enqueue(ScriptedReply::json(401, R"({"code":"unauthenticated"})"));
    highRef->enqueue(ScriptedReply::json(200, kQuota));
    const auto reading = fetch();
    ASSERT_TRUE(reading.has_value()) << ::testing::PrintToString(reading.error());
    EXPECT_EQ(reading->source, QStringLiteral("Antigravity local language server"));
    EXPECT_EQ(reading->fetchedAt, clock.nowSecondsSinceEpoch());
    ASSERT_EQ(reading->windows.size(), 1);
    EXPECT_EQ(reading->windows[0].usedPercent, 75);

    ASSERT_EQ(lowRef->requestCount(), 1);
    ASSERT_EQ(highRef->requestCount(), 1);
    const auto& request = highRef->requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/exa.language_server_pb.LanguageServerService/RetrieveUserQuotaSummary");
    EXPECT_EQ(request.header("x-codeium-csrf-token"), "csrf-1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, "{\"forceRefresh\":true}");
    EXPECT_EQ(request.body.size(), 21);
}

TEST_F(AntigravityFetchTest, EveryFailureIsUnavailable)
{
    // A refusal, an answer without a usable window, a rate limit: all only move on, and the end is
    // unavailable rather than the last port's own error.
    struct Case {
        ScriptedReply first;
        ScriptedReply second;
    } cases[] = {
        {ScriptedReply::json(401, "{}"), ScriptedReply::json(403, "{}")},
        {ScriptedReply::json(200, R"({"response":{"groups":[]}})"), ScriptedReply::json(429, "{}")},
        {ScriptedReply::json(200, "not json"), ScriptedReply::json(500, "{}")},
    };
    for (const Case& c : cases) {
        lowRef->enqueue(c.first);
        highRef->enqueue(c.second);
        const auto reading = fetch();
        ASSERT_FALSE(reading.has_value());
        EXPECT_TRUE(reading.error().isReadingError(Kind::unavailable)) << ::testing::PrintToString(reading.error());
    }
    EXPECT_EQ(lowRef->requestCount(), 3);
    EXPECT_EQ(highRef->requestCount(), 3);

    // No server, or a server without a listening port.
    table->ports.clear();
    EXPECT_TRUE(fetch().error().isReadingError(Kind::unavailable));
    table->entries.clear();
    EXPECT_TRUE(fetch().error().isReadingError(Kind::unavailable));
}

TEST_F(AntigravityFetchTest, ACertificateIsAcceptedOnlyFromTheAskedLoopbackPort)
{
    // Only 127.0.0.1 on the named port may present a certificate nobody vouches for.
    QNetworkRequest request = ag::quotaRequest(int(lowRef->port()), QStringLiteral("csrf-1"));
    lowRef->enqueue(ScriptedReply::json(200, kQuota));
    const auto other = testing::await(
        additional_usage_transport::post(request, QByteArray(ag::kQuotaRequestBody), int(highRef->port())));
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().origin, AdditionalUsageFailure::Origin::network);
    EXPECT_EQ(lowRef->requestCount(), 0);
}

TEST_F(AntigravityFetchTest, CancellationEndsTheSearchAndTheRequest)
{
    options.transport.cancellation = std::make_shared<Cancellation>();
    options.transport.cancellation->cancel();
    EXPECT_EQ(fetch().error().origin, AdditionalUsageFailure::Origin::cancelled);
    EXPECT_EQ(table->reads, 0);

    // Cancelled while the first port is answering: the second port is never asked.
    options.transport.cancellation = std::make_shared<Cancellation>();
    lowRef->enqueue(ScriptedReply::neverAnswered());
    testing::Running<Expected<AdditionalUsageReading, AdditionalUsageFailure>> running;
    running.start(ag::fetch(options));
    ASSERT_TRUE(lowRef->waitForRequests(1));
    options.transport.cancellation->cancel();
    const auto& outcome = running.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().origin, AdditionalUsageFailure::Origin::cancelled);
    EXPECT_EQ(highRef->requestCount(), 0);
}

// A language server look-alike: a Python script in an Antigravity-like installation folder that
// serves the quota summary over https on a loopback port, given the expected csrf token. With
// DROP_TO_UID it becomes that user before it opens its socket.
constexpr const char* kServerScript = R"PY(
import ctypes, http.server, os, ssl, sys
args = sys.argv[1:]
def arg(name):
    return args[args.index(name) + 1]
token, answer_path = arg('--csrf_token'), arg('--answer')
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(arg('--cert'), arg('--key'))
answer = open(answer_path, 'rb').read()
drop = os.environ.get('DROP_TO_UID')
if drop:
    os.setgroups([])
    os.setgid(int(drop))
    os.setuid(int(drop))
    ctypes.CDLL(None).prctl(4, 1, 0, 0, 0)  # stay visible in /proc under the new owner
PATH = '/exa.language_server_pb.LanguageServerService/RetrieveUserQuotaSummary'
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        ok = self.path == PATH and self.headers.get('x-codeium-csrf-token') == token and body == b'{"forceRefresh":true}'
        reply = answer if ok else b'{"code":"unauthenticated"}'
        self.send_response(200 if ok else 401)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *a):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print('READY', server.server_address[1], flush=True)
server.serve_forever()
)PY";

class RealLanguageServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        if (python.isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(folder.isValid());
        marker = folder.path() + kMarker;
        ASSERT_TRUE(QDir().mkpath(marker + QStringLiteral("bin")));
        script = marker + QStringLiteral("bin/language_server_linux_x64");
        ASSERT_TRUE(write(script, kServerScript));
        ASSERT_TRUE(write(folder.filePath(QStringLiteral("cert.pem")), LoopbackHttpsServer::serverCertificatePem()));
        ASSERT_TRUE(write(folder.filePath(QStringLiteral("key.pem")), LoopbackHttpsServer::serverKeyPem()));
    }

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Starts a server that answers `answer` to the token; gives its port (0 when it did not start).
    int start(const QString& token, const QByteArray& answer, std::optional<uid_t> dropTo = std::nullopt)
    {
        const QString answerPath = folder.filePath(QStringLiteral("answer-%1.json").arg(servers.size()));
        if (!write(answerPath, answer))
            return 0;
        ChildProcess::Options spawn;
        spawn.executable = python;
        spawn.arguments = {script, QStringLiteral("--csrf_token"), token, QStringLiteral("--answer"), answerPath,
                           QStringLiteral("--cert"), folder.filePath(QStringLiteral("cert.pem")), QStringLiteral("--key"),
                           folder.filePath(QStringLiteral("key.pem"))};
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        if (dropTo)
            environment << QStringLiteral("DROP_TO_UID=%1").arg(*dropTo);
        spawn.environment = environment;
        spawn.errorOutput = ChildProcess::ErrorOutput::discarded;
        auto child = ChildProcess::spawn(spawn);
        if (!child)
            return 0;
        // The script prints "READY <port>" once it listens (a guard, not a protocol delay).
        QByteArray output;
        pollfd descriptor{(*child)->outputFd(), POLLIN, 0};
        for (int round = 0; round < 600 && !output.contains('\n'); ++round) {
            if (::poll(&descriptor, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(descriptor.fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                output.append(buffer, qsizetype(n));
            }
        }
        servers.push_back(std::move(*child));
        const QList<QByteArray> words = output.trimmed().split(' ');
        return words.size() == 2 && words[0] == "READY" ? words[1].toInt() : 0;
    }

    QString python;
    QTemporaryDir folder;
    QString marker;
    QString script;
    std::vector<std::unique_ptr<ChildProcess>> servers;
};

TEST_F(RealLanguageServerTest, FindsTheUsersServerThroughProcAndIgnoresAnotherUsersLookAlike)
{
    if (::geteuid() == 0) {
        // Started first, so that it comes first in the process list: only the owner check passes it over.
        const int impostor = start(QStringLiteral("csrf-impostor"),
                                   R"({"response":{"groups":[{"displayName":"Impostor","buckets":[{"remainingFraction":1}]}]}})",
                                   uid_t(65534));
        ASSERT_NE(impostor, 0) << "the look-alike of another user did not start";
    }
    const int port = start(QStringLiteral("csrf-real"), kQuota);
    ASSERT_NE(port, 0) << "the language server script did not start";

    ag::Options options;
    options.installationMarker = marker;
    const auto reading = testing::await(ag::fetch(options));
    ASSERT_TRUE(reading.has_value()) << ::testing::PrintToString(reading.error());
    ASSERT_EQ(reading->windows.size(), 1);
    EXPECT_EQ(reading->windows[0].label, QString::fromUtf8("Gemini \xc2\xb7 Pro"));

    // The parts on their own: the process and exactly its listening port.
    const ag::ProcProcessTable table;
    const auto server = ag::findServer(table.processes(), ::geteuid(), marker);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->pid, servers.back()->pid());
    EXPECT_EQ(server->csrfToken, QStringLiteral("csrf-real"));
    EXPECT_EQ(ag::listeningPorts(table.listeningSockets(), table.socketInodes(server->pid), ::geteuid()), QList<int>{port});
    if (::geteuid() == 0) {
        // The look-alike is seen, under its own user, with its own port.
        const auto theirs = ag::findServer(table.processes(), 65534, marker);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->csrfToken, QStringLiteral("csrf-impostor"));
        EXPECT_EQ(theirs->pid, servers.front()->pid());
    }
}

} // namespace
} // namespace velmora
