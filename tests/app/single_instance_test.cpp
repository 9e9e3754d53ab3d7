/*
 * Drives the start of a program that may already be running, over a local socket in a temporary
 * folder. The listening instance lives in the test's thread and takes connections only while that
 * thread's event loop runs, so blocking clients go to a second thread and the test pumps events
 * until they finish. Two helpers do this: one through the class's own client, one with handwritten
 * bytes for messages that client would not send. The tests check the role a start ends in, what
 * arrives through argumentsReceived, and which connections are dropped.
 */
#include "VelmoraRelay/app/startup/velmora_single_instance.h"

#include "support/event_loop_wait.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::testing::runEventLoopUntil;

namespace {

// Forwards on a thread of its own (the blocking client would otherwise hold up the listening end
// in this thread) while the event loop runs; gives the client's answer.
bool forwardFromAnotherThread(const QString& path, uid_t user, const QStringList& arguments)
{
    std::promise<bool> promise;
    std::future<bool> answer = promise.get_future();
    std::thread client([&] { promise.set_value(VelmoraSingleInstance::forward(path, user, arguments)); });
    // The zero wait only polls the future, so the loop keeps turning between looks. After a
    // timeout the join still waits for the client, and the false result leaves the future unread.
    const bool finished = runEventLoopUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 30s);
    client.join();
    return finished && answer.get();
}

// Connects with a raw socket, writes `bytes`, and gives what the instance answered before closing.
QByteArray rawExchange(const QString& path, const QByteArray& bytes)
{
    std::promise<QByteArray> promise;
    std::future<QByteArray> answer = promise.get_future();
    std::thread client([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        QByteArray received;
        if (socket.waitForConnected(10'000)) {
            socket.write(bytes);
            socket.waitForBytesWritten(10'000);
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(10'000))
                received += socket.readAll();
            // Bytes can arrive together with the close, which ends the loop above before they are
            // read; this picks them up. An empty result means that the instance gave no answer, or
            // that no connection was made.
            received += socket.readAll();
        }
        promise.set_value(received);
    });
    runEventLoopUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, 30s);
    client.join();
    return answer.get();
}

// Each test gets a folder of its own, so no socket or lock carries over from one to the next. The
// folder is a member and outlives the instances made inside a test body.
class SingleInstanceTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("instance")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SingleInstanceTest, FirstStartListensAndALaterStartForwardsItsArguments)
{
    VelmoraSingleInstance first(path(), ::geteuid());
    ASSERT_EQ(first.start({}), VelmoraSingleInstance::Role::primary);
    EXPECT_TRUE(first.isListening());
    // The socket is the user's only.
    const QFileInfo socket(path());
    EXPECT_EQ(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    QList<QStringList> received;
    QObject::connect(&first, &VelmoraSingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received.append(arguments); });
    // Each argument could be damaged by a line-based message in its own way: percent signs and
    // reserved characters, a line break, non-ASCII letters, an empty string that must still count
    // as an argument, and a leading dash.
    const QStringList arguments = {QStringLiteral("app.velmora.relay.apple-signin:/complete?state=a%2Bb&key=c#d"),
                                   QStringLiteral("two\nlines"), QStringLiteral("ünïcødé 100%"), QString(),
                                   QStringLiteral("-DuzavPreview")};
    ASSERT_TRUE(forwardFromAnotherThread(path(), ::geteuid(), arguments));
    // The client's answer and the signal are awaited separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], arguments) << "every argument arrives as it was given";

    // A start with nothing to forward is a message too (a reopen request).
    ASSERT_TRUE(forwardFromAnotherThread(path(), ::geteuid(), {}));
    ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(SingleInstanceTest, ASecondInstanceForwardsInsteadOfListening)
{
    VelmoraSingleInstance first(path(), ::geteuid());
    ASSERT_EQ(first.start({}), VelmoraSingleInstance::Role::primary);
    QStringList received;
    QObject::connect(&first, &VelmoraSingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received = arguments; });

    std::promise<VelmoraSingleInstance::Role> promise;
    auto role = promise.get_future();
    // The second instance is made inside the thread that starts it, because its start blocks until
    // the first one, served by this thread's loop, has answered.
    std::thread second([&] {
        VelmoraSingleInstance instance(path(), ::geteuid());
        promise.set_value(instance.start({QStringLiteral("velmora://status")}));
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return role.wait_for(0s) == std::future_status::ready; }, 30s));
    second.join();
    EXPECT_EQ(role.get(), VelmoraSingleInstance::Role::forwarded);
    ASSERT_TRUE(runEventLoopUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("velmora://status")});
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, ARunningInstanceThatDoesNotAnswerIsNotJoinedByASecondOne)
{
    // The first instance holds the lock and listens, but its event loop does not run (it is still
    // starting up, or hangs): the later start gives up and does not listen beside it.
    VelmoraSingleInstance first(path(), ::geteuid());
    ASSERT_EQ(first.start({}), VelmoraSingleInstance::Role::primary);
    VelmoraSingleInstance second(path(), ::geteuid());
    // Both instances share this thread, so the first cannot answer while the second's start blocks
    // it. The start therefore runs through its whole timeout, and a short one keeps the test
    // quick.
    second.setForwardTimeout(200ms);
    EXPECT_EQ(second.start({QStringLiteral("velmora://status")}), VelmoraSingleInstance::Role::unanswered);
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(first.isListening());

    // Once the first instance runs its loop, a later start is answered.
    QStringList received;
    // The list is assigned and not appended to, so the check below holds whether or not the
    // attempt given up above is delivered as well.
    QObject::connect(&first, &VelmoraSingleInstance::argumentsReceived,
                     [&](const QStringList& arguments) { received = arguments; });
    ASSERT_TRUE(forwardFromAnotherThread(path(), ::geteuid(), {QStringLiteral("velmora://status")}));
    EXPECT_EQ(received, QStringList{QStringLiteral("velmora://status")});
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedInstanceIsReplaced)
{
    // A bound socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path());
    // Strictly less leaves room for the terminating null, which the zeroed address already holds.
    ASSERT_LT(encoded.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    // Binding creates the socket file and closing the descriptor does not remove it. Without a
    // call to listen, connections to it are refused, although the path exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path()));

    VelmoraSingleInstance instance(path(), ::geteuid());
    EXPECT_EQ(instance.start({}), VelmoraSingleInstance::Role::primary);
    EXPECT_TRUE(instance.isListening());
}

TEST_F(SingleInstanceTest, ThePeerMustRunAsTheExpectedUser)
{
    // The instance expects another user than the one this test runs as: the connection is dropped
    // unread, and the client learns that nothing was taken.
    const uid_t someoneElse = ::geteuid() + 4242;
    VelmoraSingleInstance first(path(), someoneElse);
    // The expected user does not matter for starting; it is compared when somebody connects.
    ASSERT_EQ(first.start({}), VelmoraSingleInstance::Role::primary);
    int received = 0;
    QObject::connect(&first, &VelmoraSingleInstance::argumentsReceived, [&] { ++received; });
    // The client names the real user here, so its own check passes and the refusal has to come
    // from the instance. Below the roles are swapped: the instance expects the right user and the
    // client does not.
    EXPECT_FALSE(forwardFromAnotherThread(path(), ::geteuid(), {QStringLiteral("velmora://status")}));
    EXPECT_EQ(received, 0);

    // The client side checks the listening end the same way.
    VelmoraSingleInstance second(dir.filePath(QStringLiteral("other")), ::geteuid());
    ASSERT_EQ(second.start({}), VelmoraSingleInstance::Role::primary);
    QObject::connect(&second, &VelmoraSingleInstance::argumentsReceived, [&] { ++received; });
    EXPECT_FALSE(forwardFromAnotherThread(second.socketPath(), someoneElse, {}));
    EXPECT_EQ(received, 0);
}

TEST_F(SingleInstanceTest, MalformedOrOversizedMessagesAreDropped)
{
    VelmoraSingleInstance first(path(), ::geteuid());
    ASSERT_EQ(first.start({}), VelmoraSingleInstance::Role::primary);
    int received = 0;
    QObject::connect(&first, &VelmoraSingleInstance::argumentsReceived, [&] { ++received; });

    // In order: a wrong first word, a 2 where 1 is accepted, bytes after the closing blank line,
    // an argument line without its plus sign, a message longer than the limit by its 15-byte first
    // line, and one argument too many in an otherwise well-formed message.
    const QByteArray cases[] = {
        QByteArrayLiteral("hello\n\n"),
        QByteArrayLiteral("velmora-open 2\nx\n\n"),
        QByteArrayLiteral("velmora-open 1\n+x\n\ntrailing"),
        QByteArrayLiteral("velmora-open 1\nx\n\n"),
        QByteArrayLiteral("velmora-open 1\n") + QByteArray(VelmoraSingleInstance::kMessageLimit, 'a'),
        QByteArrayLiteral("velmora-open 1\n") + QByteArrayLiteral("+a\n").repeated(VelmoraSingleInstance::kArgumentLimit + 1)
            + QByteArrayLiteral("\n"),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(rawExchange(path(), bytes), QByteArray()) << bytes.left(40).toStdString();
    EXPECT_EQ(received, 0);

    // The instance still serves a well-formed message afterwards.
    EXPECT_EQ(rawExchange(path(), QByteArrayLiteral("velmora-open 1\n+velmora%3A%2F%2Fstatus\n\n")), QByteArrayLiteral("ok\n"));
    // The count is exactly one, so none of the six dropped messages was delivered late. In the
    // good message %3A%2F%2F stands for ://, and the closing blank line ends the arguments.
    EXPECT_EQ(received, 1);
}

TEST_F(SingleInstanceTest, NoPlaceForTheSocketMeansRunningOnItsOwn)
{
    // An empty path leaves nowhere to listen or forward to, so the start must neither fail nor
    // claim to be the primary.
    VelmoraSingleInstance instance(QString(), ::geteuid());
    EXPECT_EQ(instance.start({}), VelmoraSingleInstance::Role::standalone);
    EXPECT_FALSE(instance.isListening());
}

TEST_F(SingleInstanceTest, DefaultSocketLivesInThePrivateRuntimeFolder)
{
    const QString socket = VelmoraSingleInstance::defaultSocketPath();
    if (socket.isEmpty())
        GTEST_SKIP() << "this user has no private runtime folder";
    const QFileInfo folder(QFileInfo(socket).path());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), QFile::Permissions());
    // Separate starts find each other only by arriving at the same path, so the file name is
    // fixed.
    EXPECT_EQ(QFileInfo(socket).fileName(), QStringLiteral("app.velmora.relay.instance"));
}

TEST(LocalPeerUserID, TellsTheUserAtTheOtherEnd)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // This process made both ends of the pair, so the peer is its own user.
    EXPECT_EQ(localPeerUserID(fds[0]), static_cast<qint64>(::geteuid()));
    ::close(fds[0]);
    ::close(fds[1]);
    // The result is a signed 64-bit number, wider than a user ID, so -1 for a bad descriptor
    // cannot be mistaken for a user.
    EXPECT_EQ(localPeerUserID(-1), -1);
}
