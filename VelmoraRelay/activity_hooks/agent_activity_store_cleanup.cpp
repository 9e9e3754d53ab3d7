// Removal of hook entries: the removal action, and the clean-up of superseded or interrupted
// installations that revoked hooks must go through before their ledger entry is dropped.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"

#include "VelmoraRelay/activity_hooks/agent_activity_log_category.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/logger.h"

#include <QFileInfo>
#include <QUrl>

#include <cerrno>

namespace velmora {

namespace {

using Disposition = AgentActivityInstallation::Disposition;
using Failure = AgentActivityConfigurationFailure;

} // namespace

AgentActivityStore::AccessScope::AccessScope(const Dependencies& dependencies, QString path)
    : m_dependencies(dependencies), m_path(std::move(path))
{
    m_granted = m_dependencies.startAccessing ? m_dependencies.startAccessing(m_path) : true;
}

AgentActivityStore::AccessScope::~AccessScope()
{
    if (m_granted && m_dependencies.stopAccessing)
        m_dependencies.stopAccessing(m_path);
}

QString AgentActivityStore::configurationFilePath(const QString& chosen, AgentActivityIntegration integration)
{
    if (integration == AgentActivityIntegration::minimax)
        return standardizedPath(chosen);
    if (QFileInfo(chosen).isDir())
        return standardizedPath(chosen + u'/' + agent_activity_integration::defaultConfigurationName(integration));
    return standardizedPath(chosen);
}

std::optional<QString> AgentActivityStore::resolvedPath(const AgentActivityInstallation& installation) const
{
    if (!m_dependencies.resolveBookmark)
        return std::nullopt;
    auto resolved = m_dependencies.resolveBookmark(installation.bookmark);
    if (!resolved)
        return std::nullopt;
    return *resolved;
}

std::optional<AgentActivityInstallation> AgentActivityStore::activeInstallationFor(
    const QString& configurationFile, AgentActivityIntegration integration) const
{
    for (const AgentActivityInstallation& entry : m_ledger.installations()) {
        if (entry.integration != integration || entry.disposition != Disposition::active)
            continue;
        const std::optional<QString> path = resolvedPath(entry);
        if (path && configurationFilePath(*path, integration) == configurationFile)
            return entry;
    }
    return std::nullopt;
}

bool AgentActivityStore::hasActiveInstallation(const QString& chosen, AgentActivityIntegration integration) const
{
    return activeInstallationFor(configurationFilePath(chosen, integration), integration).has_value();
}

AgentActivityStore::Result<void> AgentActivityStore::checkLocation(const QString& path) const
{
    auto allowed = VelmoraQAConfiguration::validateProviderLocation(m_dependencies.qa, QUrl::fromLocalFile(path));
    if (!allowed)
        return unexpected(AgentConfigurationError::location(allowed.error()));
    return {};
}

void AgentActivityStore::finishCleanup(AgentActivityIntegration integration)
{
    if (auto writable = m_ledger.ensureWritable(); !writable) {
        reportFailure(writable.error(), integration);
        return;
    }
    if (m_ledger.contains(integration, Disposition::cleanupPending)) {
        // The revocations are on record before any file is touched, and the revoked tokens leave
        // the disk before their entries do.
        if (auto saved = m_ledger.save(); !saved) {
            reportFailure(saved.error(), integration);
            return;
        }
        syncCredential(integration);
    }

    QList<AgentActivityInstallation> pending;
    for (const AgentActivityInstallation& entry : m_ledger.installations()) {
        if (entry.integration == integration && entry.disposition == Disposition::cleanupPending)
            pending.append(entry);
    }

    for (const AgentActivityInstallation& entry : pending) {
        if (!m_dependencies.resolveBookmark) {
            reportFailure(AgentConfigurationError::posix(ENOSYS, QStringLiteral("No bookmark resolver")), integration);
            continue;
        }
        auto resolved = m_dependencies.resolveBookmark(entry.bookmark);
        if (!resolved) {
            reportFailure(AgentConfigurationError::system(resolved.error()), integration);
            continue;
        }
        const QString path = *resolved;
        if (auto allowed = checkLocation(path); !allowed) {
            reportFailure(allowed.error(), integration);
            continue;
        }
        AccessScope access(m_dependencies, path);
        const QString file = configurationFilePath(path, integration);

        Result<void> written;
        if (const std::optional<AgentActivityInstallation> active = activeInstallationFor(file, integration)) {
            // The file keeps hooks, now only with the token of the installation still using it.
            const std::optional<RedactedString> token = m_ledger.storedToken(active->tokenReference);
            if (!token)
                written = unexpected(AgentConfigurationError::failure(Failure::invalid));
            else
                written = m_dependencies.writeConfiguration(file, *active, token);
        } else {
            written = m_dependencies.writeConfiguration(file, entry, std::nullopt);
        }
        if (!written) {
            reportFailure(written.error(), integration);
            continue;
        }

        const QList<AgentActivityInstallation> previous = m_ledger.installations();
        m_ledger.removeEntries(entry.id);
        m_ledger.removeToken(entry.tokenReference);
        if (auto saved = m_ledger.save(); !saved) {
            m_ledger.setInstallations(previous);
            emit installationsChanged();
            reportFailure(saved.error(), integration);
            continue;
        }
        emit installationsChanged();
        log(agentActivityCategory(), {{"event", "cleanup.finished"}, {"integration", rawValue(integration)}});
    }

    if (!m_ledger.contains(integration, Disposition::cleanupPending)) {
        State s = state(integration);
        s.errorMessage.reset();
        setState(integration, s);
    }
    syncCredential(integration);
    refreshState(integration, now());
}

void AgentActivityStore::syncCredential(AgentActivityIntegration integration)
{
    if (!m_dependencies.syncCredential || m_ledger.error())
        return;
    // The credential file of the installation in use holds its token; no other installation's
    // file is left: a revoked token is not left on disk, the hooks of a superseded installation
    // present none and are refused, and a write that failed half-way does not leave the working
    // installation's hooks presenting a revoked one. A prepared installation (a set-up under way)
    // keeps the file its set-up wrote.
    CredentialSync sync;
    const std::optional<AgentActivityInstallation> active = m_ledger.first(integration, Disposition::active);
    const std::optional<RedactedString> token = m_ledger.token(integration);
    if (active && token) {
        sync.active = std::pair(active->id, *token);
        // Claude's usage plug-in reads the shared file whatever the installation, so for Claude it
        // holds the token in use for as long as an installation is active.
        sync.keepsShared =
            integration == AgentActivityIntegration::claude || m_sharedCredentialInUse.contains(integration);
    }
    for (const AgentActivityInstallation& entry : m_ledger.installations()) {
        if (entry.integration == integration && entry.disposition != Disposition::prepared
            && !(sync.active && entry.id == sync.active->first))
            sync.removed.append(entry.id);
    }
    auto synced = m_dependencies.syncCredential(integration, sync);
    if (!synced) {
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "credential.sync"}, {"integration", rawValue(integration)}, {"result", "failed"}});
        if (sync.active)
            reportFailure(synced.error(), integration);
    }
}

void AgentActivityStore::moveOffSharedCredential(AgentActivityIntegration integration)
{
    // Installations made while all of a tool's installations read one credential file: the hooks
    // of the one in use are rewritten to read its own file, and the shared file goes with the
    // next synchronisation. Until that succeeds the shared file keeps the token in use, so the
    // working hooks keep working.
    if (!m_dependencies.sharedCredentialExists || !m_dependencies.sharedCredentialExists(integration)
        || m_ledger.error())
        return;
    const std::optional<AgentActivityInstallation> active = m_ledger.first(integration, Disposition::active);
    const std::optional<RedactedString> token = m_ledger.token(integration);
    if (integration == AgentActivityIntegration::claude) {
        // Claude keeps its shared file for the usage plug-in, so its hooks still read it only while
        // the installation in use has no file of its own. Claude hooks that are not in the ledger
        // (registered later from the settings) read the shared file: it is left alone.
        if (!active || !token || !m_dependencies.installationCredentialExists
            || m_dependencies.installationCredentialExists(integration, active->id))
            return;
    }
    if (!active || !token) {
        m_sharedCredentialInUse.remove(integration);
        syncCredential(integration);
        return;
    }
    m_sharedCredentialInUse.insert(integration);
    const std::optional<QString> path = resolvedPath(*active);
    if (path && checkLocation(*path)) {
        AccessScope access(m_dependencies, *path);
        if (m_dependencies.writeConfiguration(configurationFilePath(*path, integration), *active, token)) {
            m_sharedCredentialInUse.remove(integration);
            log(agentActivityCategory(), {{"event", "credential.moved"}, {"integration", rawValue(integration)}});
        }
    }
    if (m_sharedCredentialInUse.contains(integration))
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "credential.move"}, {"integration", rawValue(integration)}, {"result", "failed"}});
    syncCredential(integration);
}

void AgentActivityStore::removeHooks(AgentActivityIntegration integration)
{
    setEnabled(false, integration);
    if (auto writable = m_ledger.ensureWritable(); !writable) {
        reportFailure(writable.error(), integration);
        return;
    }
    QStringList ids;
    for (const AgentActivityInstallation& entry : m_ledger.installations()) {
        if (entry.integration == integration)
            ids.append(entry.id);
    }
    for (const QString& id : ids)
        m_ledger.retire(id);
    m_sharedCredentialInUse.remove(integration);
    emit installationsChanged();
    if (auto saved = m_ledger.save(); !saved) {
        reportFailure(saved.error(), integration);
        return;
    }
    applyListenerConfiguration();
    finishCleanup(integration);
    // Once nothing of Claude's is left after the user removed its hooks, Claude's shared file (the
    // usage plug-in's) does not keep the revoked token on disk either.
    if (integration == AgentActivityIntegration::claude && !m_ledger.containsAny(integration)
        && m_dependencies.syncCredential) {
        if (!m_dependencies.syncCredential(integration, CredentialSync{}))
            log(agentActivityCategory(), LogLevel::Warning,
                {{"event", "credential.remove"}, {"integration", rawValue(integration)}, {"result", "failed"}});
    }
    refreshState(integration, now());
    State s = state(integration);
    if (s.connection != Connection::cleanupPending) {
        s.message = integration == AgentActivityIntegration::minimax
                        ? localizedText(u"Task hooks removed. The local plugin package remains with empty hook definitions.")
                        : localizedText(u"Task hooks removed.");
        setState(integration, s);
    }
    publishTasks();
}

} // namespace velmora
