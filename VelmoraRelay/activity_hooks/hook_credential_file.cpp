#include "VelmoraRelay/activity_hooks/hook_credential_file.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

const QByteArray kHeaderPrefix("Authorization: Bearer ");
constexpr qint64 kMaxCredentialBytes = 4096;

// The credential folder exists, is a real folder of ours and only we may enter it.
Result<void> ensureCredentialDirectory(const QString& directory)
{
    auto status = pathStatus(directory);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    if (!status->exists) {
        if (auto made = createDirectories(directory, 0700); !made)
            return unexpected(AgentConfigurationError::system(made.error()));
        status = pathStatus(directory);
        if (!status)
            return unexpected(AgentConfigurationError::system(status.error()));
    }
    if (status->isSymbolicLink || !status->isDirectory || status->ownerId != ::geteuid())
        return fail(Failure::invalid);
    if (status->permissions != 0700) {
        if (auto tightened = setPermissions(directory, 0700); !tightened)
            return unexpected(AgentConfigurationError::system(tightened.error()));
    }
    return {};
}

// Writes the header line to a credential file of the folder, unless it already holds exactly it.
Expected<QString, AgentConfigurationError> storeAt(const QString& path, const RedactedString& token,
                                                   const AgentHookEnvironment& environment)
{
    if (!AgentActivityConfiguration::isUsableToken(token.reveal()))
        return fail(Failure::invalid);
    if (!AgentActivityConfiguration::isUsableCredentialPath(environment.credentialDirectory)
        || !AgentActivityConfiguration::isUsableCredentialPath(path))
        return fail(Failure::invalid);
    if (auto ready = ensureCredentialDirectory(environment.credentialDirectory); !ready)
        return unexpected(ready.error());

    // Copies of the file that killed writes left (with a token in them, perhaps a revoked one).
    (void)removeAbandonedCopies(path);
    const QByteArray bytes = HookCredentialFile::contents(token);
    auto status = pathStatus(path);
    if (!status)
        return unexpected(AgentConfigurationError::system(status.error()));
    if (status->exists && status->isRegularFile && !status->isSymbolicLink && status->ownerId == ::geteuid()
        && status->permissions == 0600) {
        auto existing = readFile(path, kMaxCredentialBytes);
        if (existing && *existing == bytes)
            return path;
    }
    // A link or anything else in the way is replaced, never followed.
    AtomicWriteOptions options;
    options.fileMode = 0600;
    if (auto written = writeFileAtomically(path, bytes, options); !written)
        return unexpected(AgentConfigurationError::system(written.error()));
    return path;
}

Expected<void, AgentConfigurationError> unlinkFile(const QString& path)
{
    if (!path.isEmpty())
        (void)removeAbandonedCopies(path);
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return unexpected(AgentConfigurationError::posix(errno, path));
    return {};
}

} // namespace

QByteArray HookCredentialFile::contents(const RedactedString& token)
{
    return kHeaderPrefix + token.reveal().toLatin1() + '\n';
}

Expected<QString, AgentConfigurationError> HookCredentialFile::store(AgentActivityIntegration integration,
                                                                     const RedactedString& token,
                                                                     const AgentHookEnvironment& environment)
{
    return storeAt(environment.credentialPath(integration), token, environment);
}

Expected<QString, AgentConfigurationError> HookCredentialFile::store(AgentActivityIntegration integration,
                                                                     const QString& installationId,
                                                                     const RedactedString& token,
                                                                     const AgentHookEnvironment& environment)
{
    return storeAt(environment.credentialPath(integration, installationId), token, environment);
}

std::optional<RedactedString> HookCredentialFile::readToken(const QString& path)
{
    auto status = pathStatus(path);
    if (!status || !status->exists || status->isSymbolicLink || !status->isRegularFile
        || status->ownerId != ::geteuid() || (status->permissions & 077) != 0)
        return std::nullopt;
    auto bytes = readFile(path, kMaxCredentialBytes);
    if (!bytes || !bytes->startsWith(kHeaderPrefix) || !bytes->endsWith('\n'))
        return std::nullopt;
    const QByteArray token = bytes->sliced(kHeaderPrefix.size(), bytes->size() - kHeaderPrefix.size() - 1);
    const QString text = QString::fromLatin1(token);
    if (!AgentActivityConfiguration::isUsableToken(text))
        return std::nullopt;
    return RedactedString(text);
}

Expected<void, AgentConfigurationError> HookCredentialFile::remove(AgentActivityIntegration integration,
                                                                   const AgentHookEnvironment& environment)
{
    return unlinkFile(environment.credentialPath(integration));
}

Expected<void, AgentConfigurationError> HookCredentialFile::remove(AgentActivityIntegration integration,
                                                                   const QString& installationId,
                                                                   const AgentHookEnvironment& environment)
{
    const QString path = environment.credentialPath(integration, installationId);
    if (path.isEmpty())
        return {};
    return unlinkFile(path);
}

bool HookCredentialFile::sharedFileExists(AgentActivityIntegration integration, const AgentHookEnvironment& environment)
{
    auto status = pathStatus(environment.credentialPath(integration));
    return status && status->exists;
}

bool HookCredentialFile::installationFileExists(AgentActivityIntegration integration, const QString& installationId,
                                                const AgentHookEnvironment& environment)
{
    const QString path = environment.credentialPath(integration, installationId);
    if (path.isEmpty())
        return false;
    auto status = pathStatus(path);
    return status && status->exists;
}

} // namespace velmora
