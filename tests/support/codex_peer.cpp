#include "support/codex_peer.h"

#include "VelmoraRelay/platform/child_process.h"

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

QString runOfflineCodexTurn(const FakeResponsesServer& model, const QString& project, const QString& prompt,
                            const std::optional<QStringList>& environment, const QString& log)
{
    if (!QDir().mkpath(project))
        return QStringLiteral("the project folder could not be made");
    QFile output(log);
    if (!log.isEmpty() && !output.open(QIODevice::Append))
        return QStringLiteral("the log could not be opened");
    const int port = unusedLoopbackPort();
    ChildProcess::Options options;
    options.executable = codexPeerBinary();
    options.arguments = {QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("ws://127.0.0.1:%1").arg(port)};
    options.environment = environment;
    options.nullInput = true;
    if (output.isOpen()) {
        options.outputDescriptor = output.handle();
        options.errorOutput = ChildProcess::ErrorOutput::merged;
    } else {
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
    }
    auto server = ChildProcess::spawn(options);
    if (!server)
        return QStringLiteral("the Codex app-server did not start");
    if (!output.isOpen())
        (*server)->closeOutput();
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
    ChildProcess::Options options;
    options.executable = codexPeerBinary();
    options.arguments = {QStringLiteral("exec"), QStringLiteral("--skip-git-repo-check"), QStringLiteral("--cd"), project, prompt};
    options.environment = environment;
    options.nullInput = true;
    if (output.isOpen()) {
        options.outputDescriptor = output.handle();
        options.errorOutput = ChildProcess::ErrorOutput::merged;
    } else {
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
    }
    auto run = ChildProcess::spawn(options);
    if (!run)
        return QStringLiteral("codex exec did not start");
    if (!output.isOpen())
        (*run)->closeOutput();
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

} // namespace velmora::testing
