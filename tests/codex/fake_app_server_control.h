#pragma once

// The test's end of the scripted fake app-server: the fake connects here, reports every message
// the client sends, and sends what the test tells it to.

#include "VelmoraRelay/platform/json.h"
#include "support/event_loop_wait.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace velmora::testing {

class FakeAppServerControl {
public:
    FakeAppServerControl()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool isConnected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // Messages the client sent, in order, as JSON objects (frames that are no JSON object are kept
    // as null values).
    QList<boost::json::value> received;
    QStringList events;

    // Waits for the next client message (after the ones already taken) and returns it.
    std::optional<boost::json::object> next(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        if (!runEventLoopUntil([this] { return m_taken < received.size(); }, timeout))
            return std::nullopt;
        const boost::json::value& v = received.at(m_taken++);
        return v.is_object() ? std::optional(v.get_object()) : std::nullopt;
    }
    // Waits for the next message and checks its method.
    boost::json::object expect(const char* method)
    {
        auto message = next();
        EXPECT_TRUE(message) << "no message, expected " << method;
        if (!message)
            return {};
        EXPECT_EQ(std::string(message->at("method").as_string()), method) << boost::json::serialize(*message);
        return *message;
    }
    // No further message arrives within the time.
    bool quietFor(std::chrono::milliseconds time = std::chrono::milliseconds(150))
    {
        runEventLoopFor(time);
        return m_taken == received.size();
    }
    qsizetype unread() const { return received.size() - m_taken; }

    void send(const QByteArray& text) { command(QJsonObject{{"send", QString::fromUtf8(text)}}); }
    void send(const boost::json::object& message) { send(QByteArray::fromStdString(boost::json::serialize(message))); }
    // Answers a request with a result.
    void reply(std::int64_t id, const QByteArray& resultJson)
    {
        send("{\"id\":" + QByteArray::number(id) + ",\"result\":" + resultJson + "}");
    }
    void replyError(std::int64_t id, const QByteArray& errorJson)
    {
        send("{\"id\":" + QByteArray::number(id) + ",\"error\":" + errorJson + "}");
    }
    void close(int code, const QString& reason = {}) { command(QJsonObject{{"close", code}, {"reason", reason}}); }
    void abort() { command(QJsonObject{{"abort", true}}); }
    void exit(int status) { command(QJsonObject{{"exit", status}}); }

private:
    void command(const QJsonObject& object)
    {
        ASSERT_TRUE(runEventLoopUntil([this] { return isConnected(); }));
        m_socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        m_socket->flush();
    }

    void read(QTcpSocket* socket)
    {
        while (socket->canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(socket->readLine()).object();
            if (line.contains("event")) {
                events.append(line.value("event").toString());
                continue;
            }
            const QByteArray text = line.value("received").toString().toUtf8();
            auto parsed = json::parse(text);
            received.append(parsed ? *parsed : boost::json::value(nullptr));
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    qsizetype m_taken = 0;
};

inline std::int64_t idOf(const boost::json::object& message)
{
    return message.at("id").as_int64();
}

} // namespace velmora::testing
