#include "support/codex_peer.h"

#include "VelmoraRelay/platform/child_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>

namespace velmora::testing {

QString codexPeerDirectory()
{
    return QStringLiteral(VELMORA_CODEX_PEER_DIR);
}

QString codexPeerBinary()
{
    return codexPeerDirectory()
           + QStringLiteral("/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex");
}

bool ensureCodexInstalled()
{
    if (QFileInfo(codexPeerBinary()).isExecutable())
        return true;
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    install.start(QStringLiteral("bash"), {QStringLiteral(VELMORA_CODEX_PEER_INSTALL_SCRIPT), QStringLiteral("codex"), codexPeerDirectory()});
    install.waitForFinished(660'000);
    return QFileInfo(codexPeerBinary()).isExecutable();
}

bool codexPeerVerbose()
{
    return qEnvironmentVariableIsSet("VELMORA_CODEX_PEER_VERBOSE");
}

QByteArray fakeModelConfig(quint16 port)
{
    return QStringLiteral("model = \"fake-model\"\nmodel_provider = \"fake\"\napproval_policy = \"never\"\n"
                          "sandbox_mode = \"read-only\"\n[model_providers.fake]\nname = \"fake\"\n"
                          "base_url = \"http://127.0.0.1:%1/v1\"\nwire_api = \"responses\"\n")
        .arg(port)
        .toUtf8();
}

bool writeFakeModelHome(const QString& codexHome, quint16 providerPort)
{
    QDir().mkpath(codexHome);
    QFile config(codexHome + QStringLiteral("/config.toml"));
    return config.open(QIODevice::WriteOnly) && config.write(fakeModelConfig(providerPort)) > 0;
}

namespace {

// The installed Codex CLI with these arguments, its output appended to `output` when that is open
// (else dropped), no input.
Expected<std::unique_ptr<ChildProcess>> spawnCodex(const QStringList& arguments, const std::optional<QStringList>& environment,
                                                   QFile& output)
{
    ChildProcess::Options options;
    options.executable = codexPeerBinary();
    options.arguments = arguments;
    options.environment = environment;
    options.nullInput = true;
    if (output.isOpen()) {
        options.outputDescriptor = output.handle();
        options.errorOutput = ChildProcess::ErrorOutput::merged;
    } else {
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
    }
    auto spawned = ChildProcess::spawn(options);
    if (spawned && !output.isOpen())
        (*spawned)->closeOutput();
    return spawned;
}

} // namespace

QString runOfflineCodexTurn(const FakeResponsesServer& model, const QString& project, const QString& prompt,
                            const std::optional<QStringList>& environment, const QString& log)
{
    if (!QDir().mkpath(project))
        return QStringLiteral("the project folder could not be made");
    QFile output(log);
    if (!log.isEmpty() && !output.open(QIODevice::Append))
        return QStringLiteral("the log could not be opened");
    const int port = unusedLoopbackPort();
    auto server = spawnCodex({QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("ws://127.0.0.1:%1").arg(port)},
                             environment, output);
    if (!server)
        return QStringLiteral("the Codex app-server did not start");
    const int responsesBefore = model.responses;
    const auto fail = [&](const QString& why) {
        (*server)->stop();
        return why;
    };
    const bool listens = runEventLoopUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
            return probe.waitForConnected(200);
        },
        60s);
    if (!listens)
        return fail(QStringLiteral("the Codex app-server does not listen"));
    AppServerTestConnection user(port, std::nullopt);
    if (const QString failure = runEditorTurn(user, project, prompt); !failure.isEmpty())
        return fail(failure);
    if (model.responses <= responsesBefore)
        return fail(QStringLiteral("the turn never reached the model provider"));
    (*server)->stop();
    return {};
}

QString runOfflineCodexExec(const FakeResponsesServer& model, const QString& project, const QString& prompt,
                            const std::optional<QStringList>& environment, const QString& log)
{
    if (!QDir().mkpath(project))
        return QStringLiteral("the project folder could not be made");
    QFile output(log);
    if (!log.isEmpty() && !output.open(QIODevice::Append))
        return QStringLiteral("the log could not be opened");
    auto run = spawnCodex({QStringLiteral("exec"), QStringLiteral("--skip-git-repo-check"), QStringLiteral("--cd"), project, prompt},
                          environment, output);
    if (!run)
        return QStringLiteral("codex exec did not start");
    const int responsesBefore = model.responses;
    // The model provider answers on this thread's event loop meanwhile.
    if (!runEventLoopUntil([&] { return !(*run)->isRunning(); }, 120s)) {
        (*run)->stop();
        return QStringLiteral("the exec run did not end");
    }
    if ((*run)->exitStatus() != 0)
        return QStringLiteral("codex exec ended with status %1").arg((*run)->exitStatus().value_or(-1));
    if (model.responses <= responsesBefore)
        return QStringLiteral("the run never reached the model provider");
    return {};
}

FakeChatGptBackend::FakeChatGptBackend()
{
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                while (buffer->contains("\r\n\r\n")) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    const QByteArray head = buffer->left(end);
                    buffer->remove(0, end + 4);
                    answer(socket, head);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FakeChatGptBackend::answer(QTcpSocket* socket, const QByteArray& head)
{
    const QByteArray line = head.left(head.indexOf("\r\n"));
    const QByteArray path = line.split(' ').value(1);
    requests.append(QString::fromUtf8(line));
    if (codexPeerVerbose())
        std::cerr << "[chatgpt] " << line.toStdString() << std::endl;
    // The service writes the credits' times as ISO 8601 texts.
    const auto iso = [](std::int64_t seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toUtf8();
    };
    const QByteArray count = QByteArray::number(resetCreditExpiries.size());
    QByteArray body = "{}";
    const bool credits = path.contains("/wham/rate-limit-reset-credits");
    if ((!answersUsage && (path.endsWith("/wham/usage") || credits)) || (!answersCredits && credits)) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        socket->flush();
        return;
    }
    if (path.endsWith("/wham/usage")) {
        body = R"({"plan_type":"plus","rate_limit":{"allowed":true,"limit_reached":false,)"
               R"("primary_window":{"used_percent":25,"limit_window_seconds":18000,"reset_after_seconds":3600,"reset_at":)"
            + QByteArray::number(resetsAt) + R"(},"secondary_window":{"used_percent":40,"limit_window_seconds":604800,)"
            R"("reset_after_seconds":90000,"reset_at":)"
            + QByteArray::number(resetsAt + 86'400) + R"(}},"credits":null)"
            + (resetCreditExpiries.isEmpty() ? QByteArray() : R"(,"rate_limit_reset_credits":{"available_count":)" + count + "}")
            + "}";
    } else if (path.contains("/wham/rate-limit-reset-credits") && !resetCreditExpiries.isEmpty()) {
        QByteArrayList rows;
        for (qsizetype i = 0; i < resetCreditExpiries.size(); ++i)
            rows << R"({"id":"credit-)" + QByteArray::number(i + 1) + R"(","reset_type":"codex_rate_limits","status":"available",)"
                        R"("granted_at":")" + iso(resetCreditsGrantedAt) + R"(","expires_at":")" + iso(resetCreditExpiries[i]) + R"("})";
        body = R"({"available_count":)" + count + R"(,"credits":[)" + rows.join(',') + "]}";
    } else if (path.contains("/wham/accounts/check")) {
        body = R"({"accounts":[{"id":"account-1","account_routing_override":"NO_CONSTRAINT"}],"account_ordering":["account-1"]})";
    } else if (path.endsWith("/wham/profiles/me")) {
        body = R"({"stats":{}})";
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\n\r\n" + body);
    socket->flush();
}

QByteArray chatGptToken(std::int64_t now)
{
    auto part = [](const QByteArray& json) { return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); };
    return part(R"({"alg":"none","typ":"JWT"})") + '.'
        + part(R"({"email":"user@example.com","iat":)" + QByteArray::number(now) + R"(,"exp":)"
               + QByteArray::number(now + 10 * 86'400)
               + R"(,"https://api.openai.com/auth":{"chatgpt_plan_type":"plus","chatgpt_account_id":"account-1","chatgpt_user_id":"user-1"}})")
        + '.' + part("signature");
}

bool writeSignedInCodexHome(const QString& codexHome, const FakeChatGptBackend& backend, std::int64_t now)
{
    QDir().mkpath(codexHome);
    QFile config(codexHome + QStringLiteral("/config.toml"));
    QFile auth(codexHome + QStringLiteral("/auth.json"));
    if (!config.open(QIODevice::WriteOnly) || !auth.open(QIODevice::WriteOnly))
        return false;
    const QByteArray token = chatGptToken(now);
    const QByteArray settings = "chatgpt_base_url = \"" + backend.baseUrl().toUtf8() + "\"\n";
    const QByteArray signIn = R"({"OPENAI_API_KEY":null,"tokens":{"id_token":")" + token + R"(","access_token":")" + token
                              + R"(","refresh_token":"refresh","account_id":"account-1"},"last_refresh":")"
                              + QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate).toUtf8() + R"("})";
    return config.write(settings) == settings.size() && auth.write(signIn) == signIn.size();
}

} // namespace velmora::testing
