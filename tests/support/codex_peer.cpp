#include "support/codex_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

int unusedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace velmora::testing
