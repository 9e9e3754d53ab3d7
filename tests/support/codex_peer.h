#pragma once

// The real Codex CLI (npm package @openai/codex) for the tests that run its app-server offline:
// where it is installed, its installation on first use, a loopback model provider that answers
// the Responses API with a fixed reply, and a plain JSON-RPC connection of the test's own.

#include "VelmoraRelay/codex/codex_app_server_access.h"
#include "VelmoraRelay/platform/json.h"
#include "support/event_loop_wait.h"
#include "support/unused_loopback_port.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace velmora::testing {

using namespace std::chrono_literals;

// The folder the CLI is installed into and its executable there.
QString codexPeerDirectory();
QString codexPeerBinary();
// Installs the CLI when it is not there yet (the ctest fixture normally did it); whether it is.
bool ensureCodexInstalled();
// VELMORA_CODEX_PEER_VERBOSE is set: the tests print what the peer says.
bool codexPeerVerbose();
// The model settings of a Codex home that sends every turn to the provider on `port`.
QByteArray fakeModelConfig(quint16 port);
// Writes them as "config.toml" into the Codex home (made when missing); whether it was written.
bool writeFakeModelHome(const QString& codexHome, quint16 providerPort);

inline constexpr char kFakeModelReply[] = "The fake model finished the task.";

// The model provider: every POST /v1/responses gets one assistant message as server-sent events.
class FakeResponsesServer {
public:
    FakeResponsesServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (requestComplete(*buffer)) {
                        answer(socket, *buffer);
                        buffer->clear();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int responses = 0;
    // Requests whose body contains this text are never answered (a turn that never finishes).
    QByteArray holdsRequestsContaining;
    int heldRequests = 0;
    // The assistant's answer to every request (plain text: no quotes, backslashes or line breaks).
    QByteArray reply = kFakeModelReply;

private:
    static bool requestComplete(const QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = buffer.left(end).toLower();
        const qsizetype length = head.indexOf("content-length:");
        if (length >= 0) {
            const qsizetype lineEnd = head.indexOf("\r\n", length);
            const qsizetype bytes = head.mid(length + 15, lineEnd < 0 ? -1 : lineEnd - length - 15).trimmed().toLongLong();
            return buffer.size() >= end + 4 + bytes;
        }
        if (head.contains("transfer-encoding: chunked"))
            return buffer.endsWith("0\r\n\r\n");
        return true;
    }

    static QByteArray event(const QByteArray& type, const QByteArray& json) { return "event: " + type + "\ndata: " + json + "\n\n"; }

    void answer(QTcpSocket* socket, const QByteArray& request)
    {
        if (codexPeerVerbose())
            std::cerr << "[provider] " << request.left(request.indexOf("\r\n")).toStdString() << std::endl;
        if (!request.startsWith("POST ") || !request.contains("/responses")) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (!holdsRequestsContaining.isEmpty() && request.contains(holdsRequestsContaining)) {
            ++heldRequests;
            return;
        }
        ++responses;
        const QByteArray id = "msg_" + QByteArray::number(responses);
        QByteArray body;
        body += event("response.created", R"({"type":"response.created","response":{"id":"resp_1"}})");
        body += event("response.output_item.added",
                      R"({"type":"response.output_item.added","output_index":0,"item":{"type":"message","id":")" + id
                          + R"(","role":"assistant","status":"in_progress","content":[]}})");
        body += event("response.output_text.delta", R"({"type":"response.output_text.delta","item_id":")" + id
                                                        + R"(","output_index":0,"content_index":0,"delta":")" + reply + R"("})");
        body += event("response.output_item.done",
                      R"({"type":"response.output_item.done","output_index":0,"item":{"type":"message","id":")" + id
                          + R"(","role":"assistant","status":"completed","phase":"final_answer","content":[{"type":"output_text","text":")"
                          + reply + R"(","annotations":[]}]}})");
        body += event("response.completed", R"({"type":"response.completed","response":{"id":"resp_1","usage":)"
                                                R"({"input_tokens":10,"input_tokens_details":{"cached_tokens":0},"output_tokens":5,)"
                                                R"("output_tokens_details":{"reasoning_tokens":0},"total_tokens":15}}})");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
    }

    QTcpServer m_server;
};

// The ChatGPT backend of a signed-in account ("chatgpt_base_url"): the account check, the rate
// limits (a 5-hour window 25 % used, resetting at `resetsAt`, and a weekly one 40 % used, resetting
// a day later), an empty usage profile and, when `resetCreditExpiries` holds any, that many
// available reset credits expiring then (the count in the usage answer, the rows at their own
// address, as the real service splits them). While `answersUsage` is false the usage and the
// credits are refused (503), as from a service that is down; while `answersCredits` is false the
// credits alone are refused.
class FakeChatGptBackend {
public:
    FakeChatGptBackend();
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/backend-api/").arg(m_server.serverPort()); }
    QStringList requests;
    std::int64_t resetsAt = 0;
    QList<std::int64_t> resetCreditExpiries;
    std::int64_t resetCreditsGrantedAt = 0;
    bool answersUsage = true;
    bool answersCredits = true;

private:
    void answer(QTcpSocket* socket, const QByteArray& head);

    QTcpServer m_server;
};

// An unsigned token with the claims the Codex CLI reads from a ChatGPT sign-in.
QByteArray chatGptToken(std::int64_t now);
// A Codex home (made when missing) signed in to `backend`'s account at `now`: "config.toml" names
// the backend and "auth.json" holds the sign-in; whether both were written.
bool writeSignedInCodexHome(const QString& codexHome, const FakeChatGptBackend& backend, std::int64_t now);

// A plain JSON-RPC connection of the test's own to the app-server, to start threads and turns. It
// presents the capability token that our client left for the server on that port, as our client
// does when it attaches (only the test binaries that link the Codex library use this class).
class AppServerTestConnection {
public:
    explicit AppServerTestConnection(int port) : AppServerTestConnection(port, CodexAppServerAccess::readToken(port)) { }

    AppServerTestConnection(int port, const std::optional<QByteArray>& token)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString& text) {
            if (codexPeerVerbose())
                std::cerr << "[test socket] " << text.left(400).toStdString() << std::endl;
            auto parsed = json::parse(text.toUtf8());
            if (parsed && parsed->is_object())
                messages.append(parsed->get_object());
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        if (token)
            request.setRawHeader("Authorization", "Bearer " + *token);
        m_socket.open(request);
        EXPECT_TRUE(runEventLoopUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }));
    }

    std::optional<boost::json::object> request(const char* method, boost::json::object params, std::chrono::milliseconds timeout = 20s)
    {
        const std::int64_t id = m_nextID++;
        m_socket.sendTextMessage(QString::fromStdString(
            boost::json::serialize(boost::json::object{{"method", method}, {"id", id}, {"params", std::move(params)}})));
        std::optional<boost::json::object> response;
        runEventLoopUntil(
            [&] {
                for (const auto& m : messages) {
                    if (m.contains("id") && !m.contains("method") && m.at("id").is_int64() && m.at("id").as_int64() == id) {
                        response = m;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return response;
    }
    void notify(const char* method)
    {
        m_socket.sendTextMessage(
            QString::fromStdString(boost::json::serialize(boost::json::object{{"method", method}, {"params", boost::json::object()}})));
    }
    bool waitForNotification(const char* method, std::chrono::milliseconds timeout = 30s)
    {
        return runEventLoopUntil(
            [&] {
                for (const auto& m : messages) {
                    if (m.contains("method") && !m.contains("id") && m.at("method").as_string() == method)
                        return true;
                }
                return false;
            },
            timeout);
    }

    QList<boost::json::object> messages;

private:
    QWebSocket m_socket;
    std::int64_t m_nextID = 100;
};

// A real turn of the Codex CLI on `prompt` in a new thread in `project`, run offline against
// `model` by an app-server of its own (as an editor runs one). The CLI runs with `environment` ("NAME=value"; none
// inherits this process's) and takes its home from it (HOME, or CODEX_HOME); its output goes to
// `log` when given. Empty when the turn completed; otherwise what went wrong.
QString runOfflineCodexTurn(const FakeResponsesServer& model, const QString& project, const QString& prompt,
                            const std::optional<QStringList>& environment = std::nullopt, const QString& log = {});

// A `codex exec` run of `prompt` in `project` to its end, offline against `model`, with
// `environment` as above (its home gives the Codex home) and its output in `log` when given. Empty
// when it ended well; otherwise what went wrong.
QString runOfflineCodexExec(const FakeResponsesServer& model, const QString& project, const QString& prompt,
                            const std::optional<QStringList>& environment = std::nullopt, const QString& log = {});

// One turn of `prompt` in a new thread at `cwd`, as an editor runs it over its own connection:
// initialize, start the thread and the turn, wait for the turn to end. Empty when it ended, else
// what went wrong.
inline QString runEditorTurn(AppServerTestConnection& editor, const QString& cwd, const QString& prompt,
                             std::chrono::milliseconds timeout = 120s)
{
    const auto answer = [](const std::optional<boost::json::object>& reply) {
        return reply ? QString::fromStdString(boost::json::serialize(*reply)) : QStringLiteral("no answer");
    };
    if (!editor.request("initialize", {{"clientInfo", {{"name", "editor"}, {"title", "Editor"}, {"version", "1"}}}}))
        return QStringLiteral("initialize: no answer");
    editor.notify("initialized");
    const auto started = editor.request("thread/start", {{"cwd", cwd.toStdString()}});
    if (!started || !started->contains("result"))
        return QStringLiteral("thread/start: ") + answer(started);
    const std::string threadID(started->at("result").at("thread").at("id").as_string());
    const auto turn = editor.request(
        "turn/start", {{"threadId", threadID}, {"input", boost::json::array{{{"type", "text"}, {"text", prompt.toStdString()}}}}});
    if (!turn || !turn->contains("result"))
        return QStringLiteral("turn/start: ") + answer(turn);
    if (!editor.waitForNotification("turn/completed", timeout))
        return QStringLiteral("the turn did not end");
    return {};
}

} // namespace velmora::testing
