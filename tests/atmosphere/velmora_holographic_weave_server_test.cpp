// The weave's loopback server against real clients: Qt's HTTP client for the page files and raw
// TCP sockets for what a browser never sends (bad paths, methods and Host values, oversized and
// split heads, bodies, idle and surplus connections).
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_server.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "holographic_weave_fixture.h"
#include "support/event_loop_wait.h"
#include "support/foreign_connection_holder.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora {
namespace {

using testing::HolographicWeaveFolder;
using testing::runEventLoopUntil;

// Starts `server` and waits for its base URL.
QUrl started(VelmoraHolographicWeaveServer& server)
{
    // The optional says whether the report has come, and the result inside it whether the start
    // succeeded. A missing report and a failed start both give an empty URL, which callers catch
    // with isValid.
    std::optional<VelmoraHolographicWeaveServer::StartResult> result;
    server.start([&](const VelmoraHolographicWeaveServer::StartResult& r) { result = r; });
    // The report may come later, by way of this thread's event loop, so the loop has to run while
    // waiting.
    EXPECT_TRUE(runEventLoopUntil([&] { return result.has_value(); }));
    if (!result || !*result)
        return {};
    return result->value();
}

// What one raw client saw. The bytes are the whole answer, head and body together, and the helpers
// below cut them apart.
struct Exchange {
    QByteArray received;
    // The server closed the connection (within the wait).
    bool closed = false;
};

// Opens a raw client connection. The wait blocks without running this thread's event loop, so the
// raw clients depend on a server that answers without that loop.
std::unique_ptr<QTcpSocket> connected(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // Success means that the TCP handshake is done, not that the server has taken the connection
    // yet. Tests that depend on the latter wait for the server's timers as well.
    EXPECT_TRUE(socket->waitForConnected(10000));
    return socket;
}

// Reads until the server closes the connection or `wait` has passed.
Exchange finish(QTcpSocket& socket, int wait = 10000)
{
    Exchange exchange;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < wait) {
        // The time may run out between the loop's check and this line. Qt takes -1 as a wait
        // without end, so the rest is kept at 1 ms or more.
        socket.waitForReadyRead(int(qMax<qint64>(1, wait - timer.elapsed())));
        exchange.received += socket.readAll();
    }
    // The last bytes may arrive together with the close, which ends the loop, so the buffer is
    // emptied once more.
    exchange.received += socket.readAll();
    // After a timeout the socket is still connected, so closed stays false and the caller can tell
    // a silent server from one that hung up.
    exchange.closed = socket.state() != QAbstractSocket::ConnectedState;
    return exchange;
}

// Sends `pieces` one after another, each written out before the next, and reads the answer.
Exchange exchange(quint16 port, const QList<QByteArray>& pieces)
{
    auto socket = connected(port);
    for (const QByteArray& piece : pieces) {
        socket->write(piece);
        // write only puts the bytes into the socket's buffer; this pushes them out before the next
        // piece is added.
        socket->waitForBytesWritten(5000);
        // A pause of up to 20 ms between pieces, so that the server is likely to read them one by
        // one and not joined together. An answer that comes early stays in the buffer for finish.
        if (pieces.size() > 1)
            socket->waitForReadyRead(20);
    }
    return finish(*socket);
}

// Gives the answer's first line without its line end. A connection dropped without an answer gives
// an empty line, which matches no status.
QByteArray statusLine(const QByteArray& response)
{
    return response.left(response.indexOf("\r\n"));
}

// Finds the first header with this name, spelled in the same case, and returns its value, or
// nothing if it is absent. The search stops at the blank line, so text in the body can't be taken
// for a header.
QByteArray headerValue(const QByteArray& response, const QByteArray& name)
{
    const QByteArray head = response.left(response.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        // Splitting at the line feed leaves a carriage return at the end of each line; trimmed
        // removes it from the value.
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    }
    return {};
}

// Returns what follows the blank line, whose mark is four bytes long. The response must contain
// that mark, so this is for answers that arrived and not for dropped connections.
QByteArray body(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

// Starts a server with its usual limits for each test. The port is known only once the server has
// started, and both port and host follow from it, so a test that puts another server in place has
// to set base, port and host again.
class HolographicWeaveServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<VelmoraHolographicWeaveServer>(folder.load());
        base = started(*server);
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // the address again.
        ASSERT_TRUE(base.isValid());
        port = quint16(base.port());
        // The Host line has no line end of its own; whoever builds a request adds it.
        host = "Host: 127.0.0.1:" + QByteArray::number(port);
    }

    // Builds the smallest good request. The target goes in byte for byte, so bad paths reach the
    // server as they are, which an HTTP client might tidy up first.
    QByteArray get(const QByteArray& target) const { return "GET " + target + " HTTP/1.1\r\n" + host + "\r\n\r\n"; }

    HolographicWeaveFolder folder;
    std::unique_ptr<VelmoraHolographicWeaveServer> server;
    QUrl base;
    quint16 port = 0;
    QByteArray host;
};

// The server's port is open on 127.0.0.1 alone: another loopback address, the IPv6 loopback and
// every address of this machine's own interfaces are refused on it.
TEST_F(HolographicWeaveServerTest, ListensOn127001AloneAndRefusesEveryOtherAddressOfTheMachine)
{
    // Addresses that a server listening on every interface would also answer on, which is the case
    // this test is there to catch.
    QList<QHostAddress> others{QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // The address that should answer is left out, as are link-local ones and those already in
        // the list, so none is tried twice.
        if (address != QHostAddress(QHostAddress::LocalHost) && !address.isLinkLocal() && !others.contains(address))
            others.append(address);
    }
    for (const QHostAddress& address : std::as_const(others)) {
        SCOPED_TRACE(address.toString().toStdString());
        QTcpSocket socket;
        socket.connectToHost(address, port);
        // A refusal and a timeout both count as not connected.
        EXPECT_FALSE(socket.waitForConnected(10000));
        EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
    }
    // The one address it listens on still answers.
    const Exchange served = exchange(port, {get("/")});
    // Without this, a server that had stopped altogether would pass the checks above.
    EXPECT_EQ(statusLine(served.received), "HTTP/1.1 200 OK");
}

TEST_F(HolographicWeaveServerTest, ServesEveryPageFileToAnHttpClientWithTheFixedHeaders)
{
    EXPECT_EQ(base.toString(), u"http://127.0.0.1:%1/"_qs.arg(port));
    QNetworkAccessManager network;
    // The client must not follow a redirect by itself, so that the status checked below is the
    // server's first answer.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    for (const QString& name : VelmoraHolographicWeaveResources::expectedFileNames()) {
        SCOPED_TRACE(name.toStdString());
        // The index is asked for as the bare path with a query, and the other files by their names
        // resolved against the base URL.
        const QUrl url = base.resolved(QUrl(name == u"index.html" ? u"/?embed=1"_qs : name));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        // Qt's HTTP client works through this thread's event loop, unlike the raw sockets with
        // their blocking waits.
        ASSERT_TRUE(runEventLoopUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_EQ(reply->readAll(), "contents of " + name.toUtf8());
        // The expected type comes from a table loaded anew from the same folder, so the server
        // must pass on the table's type unchanged.
        EXPECT_EQ(reply->rawHeader("Content-Type"), folder.load().resources().value(name).mimeType);
        EXPECT_EQ(reply->rawHeader("Cache-Control"), "no-store");
        EXPECT_EQ(reply->rawHeader("Connection"), "close");
        EXPECT_EQ(reply->rawHeader("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply->rawHeader("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(reply->rawHeader("Cross-Origin-Resource-Policy"), "same-origin");
        // The policy is compared as a whole, so a change to any directive has to be made here as
        // well. Inline styles are allowed but inline scripts are not, and frame-ancestors 'none'
        // keeps other pages from framing this one.
        EXPECT_EQ(reply->rawHeader("Content-Security-Policy"),
                  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                  "media-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    }
}

TEST_F(HolographicWeaveServerTest, AnswersNotFoundToEverythingButAGoodGetOrHead)
{
    // A Host line with a neighbouring port, so 40000 would give 40001. The highest port has no
    // neighbour above it, so 1 is used there.
    const QByteArray other = "Host: 127.0.0.1:" + QByteArray::number(port == 65535 ? 1 : port + 1);
    const struct {
        const char* name;
        QByteArray request;
        const char* status;
    } cases[] = {
        {"the index", get("/"), "HTTP/1.1 200 OK"},
        {"a Host line in capitals with spaces",
         "GET /main.js HTTP/1.1\r\nHOST:  127.0.0.1:" + QByteArray::number(port) + "  \r\n\r\n", "HTTP/1.1 200 OK"},
        {"a Host line with a tab", "GET /main.js HTTP/1.1\r\nhost:\t127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n",
         "HTTP/1.1 200 OK"},
        {"an unexamined version", "GET / HTTP/9.9\r\n" + host + "\r\n\r\n", "HTTP/1.1 200 OK"},
        {"parent folder", get("/../index.html"), "HTTP/1.1 404 Not Found"},
        {"encoded dots", get("/%2e%2e/index.html"), "HTTP/1.1 404 Not Found"},
        {"an encoded dot", get("/main%2Ejs"), "HTTP/1.1 404 Not Found"},
        {"an encoded slash", get("/..%2Fsource-manifest.json"), "HTTP/1.1 404 Not Found"},
        {"a backslash", get("/..\\main.js"), "HTTP/1.1 404 Not Found"},
        {"an absolute path", get("/etc/passwd"), "HTTP/1.1 404 Not Found"},
        {"two slashes", get("//main.js"), "HTTP/1.1 404 Not Found"},
        {"an absolute URL", get("http://127.0.0.1/main.js"), "HTTP/1.1 404 Not Found"},
        {"a subfolder", get("/sub/main.js"), "HTTP/1.1 404 Not Found"},
        {"another case", get("/MAIN.JS"), "HTTP/1.1 404 Not Found"},
        {"the manifest", get("/source-manifest.json"), "HTTP/1.1 404 Not Found"},
        {"a NUL", get(QByteArray("/main.js\0.png", 13)), "HTTP/1.1 404 Not Found"},
        {"invalid UTF-8", get("/ma\xffin.js"), "HTTP/1.1 404 Not Found"},
        {"lower-case method", "get / HTTP/1.1\r\n" + host + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST", "POST / HTTP/1.1\r\n" + host + "\r\nContent-Length: 2\r\n\r\nhi", "HTTP/1.1 404 Not Found"},
        {"OPTIONS", "OPTIONS / HTTP/1.1\r\n" + host + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"two parts", "GET /\r\n" + host + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"four parts", "GET / HTTP/1.1 extra\r\n" + host + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"localhost", "GET / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"another port", "GET / HTTP/1.1\r\n" + other + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"no port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"only the first Host counts", "GET / HTTP/1.1\r\n" + other + "\r\n" + host + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"garbage", "\x01\x02\x03\r\n\r\n", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One connection for each case, because the server closes after its answer.
        const Exchange answer = exchange(port, {c.request});
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(statusLine(answer.received), QByteArray(c.status));
        // Every refusal looks alike, with no type but text/plain and no body, whether the path,
        // the method or the Host line was at fault.
        if (QByteArray(c.status).endsWith("404 Not Found")) {
            EXPECT_EQ(headerValue(answer.received, "Content-Type"), "text/plain");
            EXPECT_EQ(headerValue(answer.received, "Content-Length"), "0");
            EXPECT_EQ(headerValue(answer.received, "Cache-Control"), "no-store");
            EXPECT_TRUE(body(answer.received).isEmpty());
        }
    }
}

TEST_F(HolographicWeaveServerTest, HeadStatesTheLengthWithoutTheBody)
{
    const Exchange answer = exchange(port, {"HEAD /main.js HTTP/1.1\r\n" + host + "\r\n\r\n"});
    EXPECT_EQ(statusLine(answer.received), "HTTP/1.1 200 OK");
    EXPECT_EQ(headerValue(answer.received, "Content-Type"), "text/javascript; charset=utf-8");
    // The length is that of the body a GET would bring, 19 bytes for "contents of main.js",
    // although none of it is sent.
    EXPECT_EQ(headerValue(answer.received, "Content-Length"), QByteArray::number(QByteArray("contents of main.js").size()));
    EXPECT_TRUE(body(answer.received).isEmpty());
    EXPECT_TRUE(answer.closed);
}

TEST_F(HolographicWeaveServerTest, ARequestHeadMayFillButNotPassTheLimit)
{
    // Padding in a header line so that the head, blank line included, is exactly the given size.
    const auto head = [&](qsizetype size) {
        QByteArray start = "GET /style.css HTTP/1.1\r\n" + host + "\r\nX-Pad: ";
        // The 4 leaves room for the two line ends that close the head, so the size counts every
        // byte up to the end of the blank line.
        return start + QByteArray(size - start.size() - 4, 'a') + "\r\n\r\n";
    };
    // Checks the helper itself: if it were one byte off, the two requests below would no longer
    // lie on either side of the limit.
    ASSERT_EQ(head(8192).size(), 8192);
    const Exchange fits = exchange(port, {head(8192)});
    EXPECT_EQ(statusLine(fits.received), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(fits.received), "contents of style.css");

    const Exchange tooLong = exchange(port, {head(8193)});
    // One byte over the limit ends the connection without an answer, where a bad request would get
    // a 404.
    EXPECT_TRUE(tooLong.closed);
    EXPECT_TRUE(tooLong.received.isEmpty()) << tooLong.received.left(80).toStdString();

    // Too long before any blank line arrives at all.
    const Exchange endless = exchange(port, {"GET / HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'b')});
    // The server has to count while it reads. One that waited for the end of the head would keep
    // this connection and its growing buffer until a deadline.
    EXPECT_TRUE(endless.closed);
    EXPECT_TRUE(endless.received.isEmpty());
}

TEST_F(HolographicWeaveServerTest, JoinsAHeadSentInPiecesAndIgnoresWhatFollowsIt)
{
    // The cuts fall inside the method, inside the version, between a carriage return and its line
    // feed, and within the closing blank line. The end of the head must therefore be looked for in
    // the joined bytes and not in each piece.
    const Exchange pieces = exchange(port, {"GE", "T /logo.js HT", "TP/1.1\r", "\n" + host + "\r\n", "\r", "\n"});
    EXPECT_EQ(statusLine(pieces.received), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(pieces.received), "contents of logo.js");

    // A body and a second request in the same stream: one answer, then the server closes.
    const Exchange two = exchange(port, {get("/main.js") + "a body\r\n\r\n" + get("/style.css")});
    EXPECT_TRUE(two.closed);
    // The trailing space makes this match status lines, so a second answer in the stream would be
    // counted.
    EXPECT_EQ(two.received.count("HTTP/1.1 "), 1);
    EXPECT_EQ(body(two.received), "contents of main.js");
}

TEST_F(HolographicWeaveServerTest, DropsAClientThatEndsOrFailsBeforeTheBlankLine)
{
    auto socket = connected(port);
    // The Host line is ended but the blank line is missing, so the server is still waiting for the
    // rest when the client leaves.
    socket->write("GET / HTTP/1.1\r\n" + host + "\r\n");
    socket->waitForBytesWritten(5000);
    socket->disconnectFromHost();
    // And the server goes on serving.
    EXPECT_EQ(statusLine(exchange(port, {get("/")}).received), "HTTP/1.1 200 OK");
}

TEST_F(HolographicWeaveServerTest, ServesManyClientsAtOnce)
{
    QNetworkAccessManager network;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    // The names are taken out once and kept, so that the same index stands for the same file when
    // the answers are checked.
    const QStringList names = VelmoraHolographicWeaveResources::expectedFileNames().values();
    // With sixteen names each file is asked for three times: requests 1, 17 and 33 all want
    // names[1]. 48 stays below the 64 connections the server holds, so none should be turned away.
    for (int i = 0; i < 48; ++i) {
        const QString name = names[i % names.size()];
        replies.emplace_back(network.get(QNetworkRequest(base.resolved(QUrl(name)))));
    }
    // All replies share one wait of up to 30 seconds, and the event loop that runs in it moves
    // them forward together.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r->isFinished(); }); },
        std::chrono::seconds(30)));
    for (int i = 0; i < int(replies.size()); ++i) {
        EXPECT_EQ(replies[i]->error(), QNetworkReply::NoError) << i;
        EXPECT_EQ(replies[i]->readAll(), "contents of " + names[i % names.size()].toUtf8()) << i;
    }
}

TEST_F(HolographicWeaveServerTest, HoldsSixtyFourConnectionsAndDropsTheNextUntilOneCloses)
{
    // Held connections stay open longer than this test takes, however loaded the machine.
    VelmoraHolographicWeaveServer::Limits limits;
    // With the usual limits of one second for the head and five for the connection, the first held
    // ones could be gone before the last is open, and the 65th would then find room.
    limits.connectionLifetime = std::chrono::minutes(5);
    limits.headDeadline = std::chrono::minutes(5);
    // Takes the place of the fixture's server, which is destroyed here. The new one gets its port
    // when it starts, so the values that depend on the port are set again below.
    server = std::make_unique<VelmoraHolographicWeaveServer>(folder.load(), SystemScheduler::shared(), limits);
    base = started(*server);
    ASSERT_TRUE(base.isValid());
    port = quint16(base.port());
    host = "Host: 127.0.0.1:" + QByteArray::number(port);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // None of these sends a byte: a connection takes up a place from the moment it is accepted,
    // not from its first request.
    for (int i = 0; i < 64; ++i)
        held.push_back(connected(port));
    // Each of them was accepted and is waiting: the 65th is cut off at once without an answer.
    auto surplus = connected(port);
    // The surplus client still gets through the handshake, so the drop shows as a close with
    // nothing received and not as a failed connect.
    const Exchange dropped = finish(*surplus);
    EXPECT_TRUE(dropped.closed);
    EXPECT_TRUE(dropped.received.isEmpty());

    // One of the 64 gets its answer and is closed by the server; then there is room again.
    held.front()->write(get("/main.js"));
    const Exchange first = finish(*held.front());
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(statusLine(first.received), "HTTP/1.1 200 OK");
    // If the finished connection still held its place, this request would be cut off with an empty
    // answer like the surplus one.
    EXPECT_EQ(statusLine(exchange(port, {get("/")}).received), "HTTP/1.1 200 OK");
    // These would otherwise stay open for the five minutes set above.
    for (auto& socket : held)
        socket->abort();
}

TEST(HolographicWeaveServer, AConnectionWithoutItsHeadIsDroppedAfterOneSecond)
{
    HolographicWeaveFolder folder;
    // With this clock a deadline comes due when the test moves the time forward, so a slow machine
    // can't set one off early. Clock and scheduler are declared before the server and so outlive
    // it.
    ManualClock clock;
    ManualScheduler scheduler(clock);
    VelmoraHolographicWeaveServer server(folder.load(), scheduler, {});
    const QUrl base = started(server);
    ASSERT_TRUE(base.isValid());
    auto silent = connected(quint16(base.port()));
    auto partial = connected(quint16(base.port()));
    // One client says nothing and the other sends half a head. Both must go at the same moment, so
    // bytes that arrive do not extend the deadline.
    partial->write("GET / HTTP/1.1\r\n");
    partial->waitForBytesWritten(5000);
    // Both taken, each with its head deadline and its lifetime.
    ASSERT_TRUE(runEventLoopUntil([&] { return scheduler.pendingCount() == 4; }));
    // The clock has not moved since the connections were taken, so both deadlines stand at exactly
    // 1000 ms and this is the last moment before them.
    clock.advance(std::chrono::milliseconds(999));
    // Waits in real time, which gives the server a chance to close too early and be noticed.
    EXPECT_FALSE(silent->waitForDisconnected(200));
    clock.advance(std::chrono::milliseconds(1));
    for (QTcpSocket* socket : {silent.get(), partial.get()}) {
        const Exchange answer = finish(*socket);
        EXPECT_TRUE(answer.closed);
        // Running out of time brings a plain close and no error answer.
        EXPECT_TRUE(answer.received.isEmpty());
    }
}

TEST(HolographicWeaveServer, AConnectionLivesFiveSecondsWhateverItIsDoing)
{
    HolographicWeaveFolder folder;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    // The head deadline out of the way: what is left is the connection's whole life.
    VelmoraHolographicWeaveServer::Limits limits;
    // Ten seconds is later than the usual life of five, so whatever closes this connection is its
    // lifetime and not the head deadline.
    limits.headDeadline = std::chrono::seconds(10);
    VelmoraHolographicWeaveServer server(folder.load(), scheduler, limits);
    const QUrl base = started(server);
    ASSERT_TRUE(base.isValid());
    auto idle = connected(quint16(base.port()));
    idle->write("GET / HTTP/1.1\r\n");
    idle->waitForBytesWritten(5000);
    // The server has taken the connection (and its timers) once the clock has work waiting.
    ASSERT_TRUE(runEventLoopUntil([&] { return scheduler.pendingCount() == 2; }));
    // One millisecond short of five seconds and well past the usual head deadline, so the
    // connection must still be open.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(idle->waitForDisconnected(200));
    // Completes the 5000 ms. The half head is dropped without an answer, just as when the head
    // deadline ends a connection.
    clock.advance(std::chrono::milliseconds(1));
    const Exchange answer = finish(*idle);
    EXPECT_TRUE(answer.closed);
    EXPECT_TRUE(answer.received.isEmpty());
}

TEST(HolographicWeaveServer, TwoHundredConnectionsHeldByAnotherUserDoNotHoldUpThePage)
{
    HolographicWeaveFolder folder;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    VelmoraHolographicWeaveServer server(folder.load(), scheduler, {});
    const QUrl base = started(server);
    ASSERT_TRUE(base.isValid());

    // A process of another user opens 200 connections and never sends a byte. The server's
    // deadlines never come due here (the clock stands still): only turning those connections away
    // at once, before they count, leaves room for the page.
    testing::ForeignConnectionHolder holder(quint16(base.port()), 200);
    // The holder needs time to open its 200 connections, so the wait is far longer than elsewhere.
    ASSERT_TRUE(runEventLoopUntil([&] { return holder.finishedConnecting(); }, std::chrono::seconds(90)));
    // Acting as another user needs the right to switch to one. Without it the test has nothing to
    // show, so it is skipped and not failed.
    if (holder.couldNotDropPrivileges())
        GTEST_SKIP() << "cannot switch to an unprivileged user for the holder (not running as root?)";
    // A finished handshake is enough to be counted here, even if the server closes the connection
    // straight after.
    ASSERT_EQ(holder.connected(), 200);
    // An accepted connection brings two timers, as the tests above show, so none waiting means
    // that no foreign connection was taken in. Had they counted, 64 of them would fill the server,
    // and with the clock standing still they would not time out.
    EXPECT_EQ(scheduler.pendingCount(), 0);

    QNetworkAccessManager network;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    const QStringList names = VelmoraHolographicWeaveResources::expectedFileNames().values();
    QElapsedTimer answered;
    // The time taken is recorded with the test result for reading later; what fails the test is
    // the wait of 60 seconds below.
    answered.start();
    for (int i = 0; i < 5; ++i)
        replies.emplace_back(network.get(QNetworkRequest(base.resolved(QUrl(names[i % names.size()])))));
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r->isFinished(); }); },
        std::chrono::seconds(60)));
    ::testing::Test::RecordProperty("page_requests_answered_ms", int(answered.elapsed()));
    // The replies must bring the right contents without an error, since a request that was turned
    // away would also count as finished.
    for (int i = 0; i < int(replies.size()); ++i) {
        EXPECT_EQ(replies[i]->error(), QNetworkReply::NoError) << i;
        EXPECT_EQ(replies[i]->readAll(), "contents of " + names[i % names.size()].toUtf8()) << i;
    }
}

TEST(HolographicWeaveServer, StopsListeningAndReportsItsStartOnce)
{
    HolographicWeaveFolder folder;
    // Held by pointer so that the server can be destroyed inside the test, after it has been
    // stopped.
    auto server = std::make_unique<VelmoraHolographicWeaveServer>(folder.load());
    int reports = 0;
    std::optional<QUrl> base;
    server->start([&](const VelmoraHolographicWeaveServer::StartResult& r) {
        ++reports;
        // A failed start would raise the count but leave the URL unset, and the wait below would
        // then run out.
        if (r)
            base = r.value();
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return base.has_value(); }));
    const quint16 port = quint16(base->port());
    // A held connection is cut off by the stop too.
    auto held = connected(port);
    server->stop();
    // This client sent nothing and its deadlines are real time, so the close within the wait has
    // to come promptly from the stop or from the one second limit.
    EXPECT_TRUE(finish(*held).closed);
    // A stopped server is not started again.
    server->start([&](const VelmoraHolographicWeaveServer::StartResult&) { ++reports; });
    // Gives a report from the second start time to arrive; checking at once would miss a late one.
    testing::runEventLoopFor(std::chrono::milliseconds(200));
    // The first start reported once, and the start after the stop did not call its function at
    // all.
    EXPECT_EQ(reports, 1);
    QTcpSocket late;
    late.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // The port must be given up by the stop itself, since the server object still exists at this
    // point.
    EXPECT_FALSE(late.waitForConnected(2000));
    // Destroying a server that has already been stopped has to work too, so a second shutdown must
    // do no harm.
    server.reset();
}

} // namespace
} // namespace velmora
