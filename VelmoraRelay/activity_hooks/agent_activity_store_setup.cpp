// The set-up flow: obtaining a folder grant, installing a tool's hooks with a fresh token,
// activating the installation and replacing what it supersedes.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"

#include "VelmoraRelay/activity_hooks/agent_activity_log_category.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/provider_access_location.h"
#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cerrno>

namespace velmora {

namespace {

using Disposition = AgentActivityInstallation::Disposition;
using agent_activity_configuration_detail::Failure;
using agent_activity_configuration_detail::fail;

// Symbolic links resolved where the path exists; otherwise only standardized.
QString resolvedStandardPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? standardizedPath(QDir::cleanPath(QDir(path).absolutePath())) : canonical;
}

QString defaultSettingsFolderName(AgentActivityIntegration integration)
{
    switch (integration) {
    case AgentActivityIntegration::antigravity:
        return QStringLiteral(".gemini/config");
    case AgentActivityIntegration::opencode:
        return QStringLiteral(".config/opencode/plugins");
    case AgentActivityIntegration::minimax:
        return QStringLiteral(".");
    case AgentActivityIntegration::qoder:
        return QStringLiteral(".qoder-cn");
    case AgentActivityIntegration::kimi:
        // Kimi Code keeps config.toml in ~/.kimi-code (moved with KIMI_CODE_HOME).
        return QStringLiteral(".kimi-code");
    default:
        return u'.' + rawValue(integration);
    }
}

} // namespace

// ---- Panels ----

AgentConfigurationError AgentActivityStore::cancellationError()
{
    return AgentConfigurationError::posix(ECANCELED);
}

bool AgentActivityStore::isCancellation(const Error& error)
{
    return error.domain == AgentConfigurationError::Domain::system && error.code == ECANCELED;
}

QString AgentActivityStore::defaultSettingsFolder(AgentActivityIntegration integration) const
{
    const QString home = m_dependencies.homeDirectory ? m_dependencies.homeDirectory()
                                                      : Dependencies::standardHomeDirectory();
    return standardizedPath(home + u'/' + defaultSettingsFolderName(integration));
}

FolderPanelOptions AgentActivityStore::settingsFolderPanel(AgentActivityIntegration integration,
                                                           bool allowsCustom) const
{
    const QString name = agent_activity_integration::displayName(integration);
    FolderPanelOptions panel;
    panel.title = localizedFormat(u"Connect %@", {name});
    panel.message = localizedFormat(u"Choose %@’s settings folder. Access is remembered separately for this app.", {name})
                    + QStringLiteral("\n\n") + agent_activity_integration::setupInstructions(integration);
    panel.prompt = localizedText(u"Allow Access");
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.showsHiddenFiles = true;
    const QString home = m_dependencies.homeDirectory ? m_dependencies.homeDirectory()
                                                      : Dependencies::standardHomeDirectory();
    panel.directory = allowsCustom ? home : defaultSettingsFolder(integration);
    return panel;
}

FolderPanelOptions AgentActivityStore::setupPanel(AgentActivityIntegration integration)
{
    const bool minimax = integration == AgentActivityIntegration::minimax;
    FolderPanelOptions panel;
    panel.title = localizedFormat(u"Connect %@", {agent_activity_integration::displayName(integration)});
    panel.message = agent_activity_integration::setupInstructions(integration) + u' '
                    + (minimax ? localizedText(u"Velmora adds a local activity plugin to this folder.")
                               : localizedText(u"Choose the configuration or its containing folder. If you choose a file, Velmora will ask for its folder so hooks can be updated safely."));
    panel.prompt = minimax ? localizedText(u"Install task hooks") : localizedText(u"Continue");
    panel.canChooseDirectories = true;
    panel.canChooseFiles = !minimax;
    panel.allowsMultipleSelection = false;
    panel.showsHiddenFiles = true;
    return panel;
}

FolderPanelOptions AgentActivityStore::folderAccessPanel(AgentActivityIntegration integration, const QString& file)
{
    FolderPanelOptions panel;
    panel.title = localizedFormat(u"Allow access to %@’s configuration folder",
                                  {agent_activity_integration::displayName(integration)});
    panel.message = localizedFormat(
        u"Velmora needs access to the folder containing %@ to safely update its hooks. Select that containing folder to continue.",
        {QFileInfo(file).fileName()});
    panel.prompt = localizedText(u"Allow Folder Access");
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.showsHiddenFiles = true;
    panel.directory = QFileInfo(file).path();
    return panel;
}

// ---- Entry points ----

void AgentActivityStore::connect(AgentActivityIntegration integration)
{
    if (state(integration).connection == Connection::cleanupPending)
        finishCleanup(integration);

    if (const std::optional<AgentActivityInstallation> active = m_ledger.first(integration, Disposition::active)) {
        if (!m_dependencies.resolveBookmark) {
            reportFailure(AgentConfigurationError::posix(ENOSYS, QStringLiteral("No bookmark resolver")), integration);
            return;
        }
        auto resolved = m_dependencies.resolveBookmark(active->bookmark);
        if (!resolved) {
            reportFailure(AgentConfigurationError::system(resolved.error()), integration);
            return;
        }
        const QString path = *resolved;
        if (auto allowed = checkLocation(path); !allowed) {
            reportFailure(allowed.error(), integration);
            return;
        }
        AccessScope access(m_dependencies, path);
        if (QFileInfo(path).isDir()) {
            if (auto installed = installHooks(path, integration); !installed)
                reportFailure(installed.error(), integration);
        } else {
            handleSelection(path, integration);
        }
        return;
    }

    if (state(integration).connection != Connection::cleanupPending)
        beginSetup(integration);
}

void AgentActivityStore::beginSetup(AgentActivityIntegration integration)
{
    QPointer<AgentActivityStore> self(this);
    FolderPanelSlot::shared().present(setupPanel(integration), [self, integration](std::optional<QString> chosen) {
        if (!chosen || !self)
            return;
        const QString path = *chosen;
        QMetaObject::invokeMethod(
            self.data(),
            [self, path, integration] {
                if (self)
                    self->handleSelection(path, integration);
            },
            Qt::QueuedConnection);
    });
}

void AgentActivityStore::handleSelection(const QString& chosen, AgentActivityIntegration integration)
{
    if (QFileInfo(chosen).isDir()) {
        if (auto installed = installHooks(chosen, integration); !installed)
            reportFailure(installed.error(), integration);
        return;
    }
    if (QFileInfo(chosen).fileName() != agent_activity_integration::defaultConfigurationName(integration)) {
        reportFailure(AgentConfigurationError::failure(Failure::selectedFileName), integration);
        return;
    }
    showFolderAccessPanel(chosen, integration);
}

void AgentActivityStore::showFolderAccessPanel(const QString& file, AgentActivityIntegration integration)
{
    QPointer<AgentActivityStore> self(this);
    FolderPanelSlot::shared().present(
        folderAccessPanel(integration, file), [self, file, integration](std::optional<QString> chosen) {
            if (!chosen || !self)
                return;
            const QString folder = *chosen;
            QMetaObject::invokeMethod(
                self.data(),
                [self, folder, file, integration] {
                    if (!self)
                        return;
                    AccessScope access(self->m_dependencies, folder);
                    if (isContainingFolder(folder, file, integration)) {
                        if (auto installed = self->installHooks(folder, integration); !installed)
                            self->reportFailure(installed.error(), integration);
                    } else {
                        self->reportFailure(AgentConfigurationError::failure(Failure::containingFolder), integration);
                    }
                },
                Qt::QueuedConnection);
        });
}

bool AgentActivityStore::isContainingFolder(const QString& folder, const QString& file,
                                            AgentActivityIntegration integration)
{
    if (QFileInfo(file).fileName() != agent_activity_integration::defaultConfigurationName(integration))
        return false;
    return resolvedStandardPath(folder) == resolvedStandardPath(QFileInfo(file).path());
}

void AgentActivityStore::chooseSettingsFolder(AgentActivityIntegration integration, bool allowsCustom,
                                              std::function<void(const Result<void>&)> completion)
{
    auto done = std::make_shared<std::function<void(const Result<void>&)>>(std::move(completion));
    const auto finish = [done](const Result<void>& result) {
        if (*done)
            (*done)(result);
    };
    const QString defaultFolder = defaultSettingsFolder(integration);
    QPointer<AgentActivityStore> self(this);
    const bool shown = FolderPanelSlot::shared().present(
        settingsFolderPanel(integration, allowsCustom),
        [self, finish, integration, allowsCustom, defaultFolder](std::optional<QString> chosen) {
            if (!chosen) {
                finish(unexpected(cancellationError()));
                return;
            }
            if (!self) {
                finish(unexpected(cancellationError()));
                return;
            }
            const auto location = VelmoraProviderAccessLocation::requireDefaultLocation(
                QUrl::fromLocalFile(*chosen), QUrl::fromLocalFile(defaultFolder), allowsCustom);
            if (!location) {
                finish(unexpected(AgentConfigurationError{
                    AgentConfigurationError::Domain::location, int(location.error()),
                    VelmoraProviderAccessLocation::errorDescription(location.error())}));
                return;
            }
            auto installed = self->installHooks(*chosen, integration);
            if (!installed)
                self->reportFailure(installed.error(), integration);
            finish(installed);
        });
    if (!shown)
        finish(unexpected(cancellationError()));
}

// ---- Installation ----

AgentActivityStore::Result<QByteArray> AgentActivityStore::bookmarkFor(const QString& path)
{
    if (!m_dependencies.makeBookmark)
        return unexpected(AgentConfigurationError::posix(ENOSYS, QStringLiteral("No bookmark maker")));
    auto bookmark = m_dependencies.makeBookmark(path);
    if (!bookmark)
        return unexpected(AgentConfigurationError::system(bookmark.error()));
    // A bookmark the ledger could not load again is never recorded.
    if (bookmark->size() > AgentActivityInstallationLedger::kMaxBookmarkBytes)
        return fail(Failure::tooLarge);
    return *bookmark;
}

AgentActivityStore::Result<RedactedString> AgentActivityStore::tokenForNewInstallation(
    const QString& configurationFile, AgentActivityIntegration integration)
{
    // Claude's hooks and its status line carry the same token: one already installed is kept.
    if (integration == AgentActivityIntegration::claude && m_dependencies.claudeStatusLineToken) {
        auto installed = m_dependencies.claudeStatusLineToken(QFileInfo(configurationFile).path());
        if (!installed)
            return unexpected(installed.error());
        if (*installed && AgentActivityInstallationLedger::isValidToken((*installed)->reveal()))
            return **installed;
    }
    return makeHookToken();
}

AgentActivityStore::Result<void> AgentActivityStore::installHooks(const QString& chosen,
                                                                  AgentActivityIntegration integration)
{
    if (auto allowed = checkLocation(chosen); !allowed)
        return allowed;
    if (auto writable = m_ledger.ensureWritable(); !writable)
        return writable;
    AccessScope access(m_dependencies, chosen);
    const QString file = configurationFilePath(chosen, integration);

    if (const std::optional<AgentActivityInstallation> active = activeInstallationFor(file, integration))
        return replaceInstallation(*active, chosen, file);

    if (m_ledger.installations().size() >= AgentActivityInstallationLedger::kMaxEntries)
        return fail(Failure::tooLarge);
    auto bookmark = bookmarkFor(chosen);
    if (!bookmark)
        return unexpected(bookmark.error());
    AgentActivityInstallation installation = AgentActivityInstallation::make(integration, *bookmark, Disposition::prepared);
    // Recorded so that removing the hooks deletes the file again only when this write creates it.
    auto existing = pathStatus(file);
    if (!existing)
        return unexpected(AgentConfigurationError::system(existing.error()));
    installation.createdConfigurationFile = !existing->exists;
    auto token = tokenForNewInstallation(file, integration);
    if (!token)
        return unexpected(token.error());
    if (auto recorded = recordPreparedInstallation(installation, *token); !recorded)
        return recorded;

    if (auto written = m_dependencies.writeConfiguration(file, installation, *token); !written) {
        retireInstallation(installation.id);
        m_ledger.save();
        finishCleanup(integration);
        reportFailure(written.error(), integration);
        return written;
    }
    if (auto activated = activateInstallation(installation.id, integration); !activated)
        return activated;
    log(agentActivityCategory(), {{"event", "install.activated"}, {"integration", rawValue(integration)}});

    finishCleanup(integration);
    if (state(integration).connection != Connection::cleanupPending) {
        State s = state(integration);
        s.errorMessage.reset();
        setState(integration, s);
    }
    refreshState(integration, now());
    applyListenerConfiguration();
    publishTasks();
    return {};
}

AgentActivityStore::Result<void> AgentActivityStore::replaceInstallation(const AgentActivityInstallation& active,
                                                                         const QString& folder,
                                                                         const QString& configurationFile)
{
    const AgentActivityIntegration integration = active.integration;
    if (m_ledger.installations().size() >= AgentActivityInstallationLedger::kMaxEntries)
        return fail(Failure::tooLarge);
    auto token = tokenForNewInstallation(configurationFile, integration);
    if (!token)
        return unexpected(token.error());
    auto bookmark = bookmarkFor(folder);
    if (!bookmark)
        return unexpected(bookmark.error());
    AgentActivityInstallation replacement = AgentActivityInstallation::make(integration, *bookmark, Disposition::prepared);
    replacement.configurationKind = active.configurationKind;
    replacement.createdConfigurationFile = active.createdConfigurationFile;
    if (auto recorded = recordPreparedInstallation(replacement, *token); !recorded)
        return recorded;

    if (auto written = m_dependencies.writeConfiguration(configurationFile, replacement, *token); !written) {
        retireInstallation(replacement.id);
        if (auto saved = m_ledger.save(); !saved)
            return saved;
        finishCleanup(integration);
        return written;
    }
    if (auto activated = activateInstallation(replacement.id, integration); !activated)
        return activated;
    // The file's hooks carry the new token now; the old entry needs no clean-up of its own.
    m_ledger.removeEntries(active.id);
    m_ledger.removeToken(active.tokenReference);
    emit installationsChanged();
    if (auto saved = m_ledger.save(); !saved)
        return saved;
    log(agentActivityCategory(), {{"event", "install.replaced"}, {"integration", rawValue(integration)}});

    State s = state(integration);
    s.errorMessage.reset();
    setState(integration, s);
    refreshState(integration, now());
    applyListenerConfiguration();
    publishTasks();
    return {};
}

AgentActivityStore::Result<void> AgentActivityStore::registerClaudeInstallation(const QString& folder,
                                                                                const RedactedString& token)
{
    constexpr AgentActivityIntegration claude = AgentActivityIntegration::claude;
    if (m_ledger.containsAny(claude))
        return {};
    if (auto writable = m_ledger.ensureWritable(); !writable)
        return writable;
    if (auto allowed = checkLocation(folder); !allowed)
        return allowed;
    AccessScope access(m_dependencies, folder);
    if (!m_dependencies.claudeHooksInstalled)
        return unexpected(AgentConfigurationError::posix(ENOSYS, QStringLiteral("No Claude settings reader")));
    auto installed = m_dependencies.claudeHooksInstalled(folder);
    if (!installed)
        return unexpected(installed.error());
    if (!*installed)
        return {};
    if (!AgentActivityInstallationLedger::isValidToken(token.reveal()))
        return fail(Failure::invalid);

    auto bookmark = bookmarkFor(folder);
    if (!bookmark)
        return unexpected(bookmark.error());
    const AgentActivityInstallation installation = AgentActivityInstallation::make(claude, *bookmark, Disposition::prepared);
    if (auto recorded = recordPreparedInstallation(installation, token); !recorded)
        return recorded;
    if (auto activated = activateInstallation(installation.id, claude); !activated)
        return activated;
    // The hooks found read the shared file; from now on they read the installation's own. Should
    // that fail they keep working, since Claude's shared file holds the token in use.
    if (m_dependencies.writeConfiguration
        && !m_dependencies.writeConfiguration(configurationFilePath(folder, claude), installation, token))
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "credential.move"}, {"integration", rawValue(claude)}, {"result", "failed"}});
    refreshState(claude, now());
    return {};
}

} // namespace velmora
