#include "VelmoraRelay/model/agent_home_folder_access.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace velmora {

namespace {

QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(standardizedPath(path));
}

// The name is taken from the URL as chosen, standardized, without resolving links.
QString lastPathComponent(const QUrl& url)
{
    const QString path = standardizedPath(url.toLocalFile());
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

struct AgentHomeFolderAccess::State {
    QString folderName;
    QString bookmarkKey;
    std::shared_ptr<DefaultsStore> defaults;
    Dependencies dependencies;
    std::optional<QUrl> accessedURL;

    bool startAccess(const QUrl& folder)
    {
        if (accessedURL == folder)
            return true;
        if (!folder.isLocalFile() || !dependencies.startAccessing(folder.toLocalFile()))
            return false;
        if (accessedURL)
            dependencies.stopAccessing(accessedURL->toLocalFile());
        accessedURL = folder;
        return true;
    }

    Expected<void, Failure> saveBookmark(const QUrl& folder)
    {
        if (!folder.isLocalFile())
            return unexpected(Failure::bookmarkCreationFailed);
        const Expected<QByteArray> bookmark = dependencies.createBookmark(folder.toLocalFile());
        if (!bookmark)
            return unexpected(Failure::bookmarkCreationFailed);
        // A grant that could not be written is not remembered: the user hears so.
        if (!defaults->set(bookmarkKey, *bookmark))
            return unexpected(Failure::bookmarkCreationFailed);
        return {};
    }
};

QString AgentHomeFolderAccess::Dependencies::standardHomeDirectory()
{
    // Where the agent CLIs keep their folders: $HOME, the password database only without one.
    return AppPaths::homeDirectory();
}

AgentHomeFolderAccess::Dependencies AgentHomeFolderAccess::Dependencies::standard()
{
    Dependencies dependencies;
    dependencies.homeDirectory = [] { return standardHomeDirectory(); };
    dependencies.createBookmark = [](const QString& path) { return velmora::createBookmark(path); };
    dependencies.resolveBookmark = [](const QByteArray& data) -> Expected<std::pair<QString, bool>> {
        const Expected<ResolvedBookmark> resolved = velmora::resolveBookmark(data);
        if (!resolved)
            return unexpected(resolved.error());
        return std::pair<QString, bool>(resolved->path, resolved->stale);
    };
    dependencies.startAccessing = [](const QString& path) { return velmora::startAccessing(path); };
    dependencies.stopAccessing = [](const QString& path) { velmora::stopAccessing(path); };
    return dependencies;
}

AgentHomeFolderAccess::AgentHomeFolderAccess(QString folderName, QString bookmarkKey,
                                             std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies)
    : m_state(std::make_shared<State>(
          State{std::move(folderName), std::move(bookmarkKey), std::move(defaults), std::move(dependencies), std::nullopt}))
{
}

AgentHomeFolderAccess::~AgentHomeFolderAccess() = default;

QString AgentHomeFolderAccess::homeDirectory() const
{
    return m_state->dependencies.homeDirectory();
}

QUrl AgentHomeFolderAccess::standardFolder() const
{
    return folderURL(QDir(homeDirectory()).filePath(m_state->folderName));
}

std::optional<QUrl> AgentHomeFolderAccess::accessedURL() const
{
    return m_state->accessedURL;
}

bool AgentHomeFolderAccess::startAccess(const QUrl& folder)
{
    return m_state->startAccess(folder);
}

Expected<void, AgentHomeFolderAccess::Failure> AgentHomeFolderAccess::saveBookmark(const QUrl& folder)
{
    return m_state->saveBookmark(folder);
}

std::optional<QUrl> AgentHomeFolderAccess::restoreAccess()
{
    State& state = *m_state;
    const std::optional<QByteArray> stored = state.defaults->data(state.bookmarkKey);
    if (!stored)
        return std::nullopt;
    const Expected<std::pair<QString, bool>> resolved = state.dependencies.resolveBookmark(*stored);
    if (!resolved)
        return std::nullopt;
    const QUrl folder = folderURL(resolved->first);
    if (lastPathComponent(folder) != state.folderName)
        return std::nullopt;
    if (!state.startAccess(folder))
        return std::nullopt;
    // A bookmark that cannot be made again keeps the old data.
    if (resolved->second)
        state.saveBookmark(folder);
    return folder;
}

void AgentHomeFolderAccess::forgetAccess()
{
    State& state = *m_state;
    state.defaults->remove(state.bookmarkKey);
    if (state.accessedURL) {
        state.dependencies.stopAccessing(state.accessedURL->toLocalFile());
        state.accessedURL.reset();
    }
}

FolderPanelOptions AgentHomeFolderAccess::folderPanel(std::optional<bool> suggested, const PanelTexts& texts,
                                                      bool standardFound) const
{
    const QString home = homeDirectory();
    const QString standardPath = standardFolder().toLocalFile();

    FolderPanelOptions panel;
    panel.title = texts.title;
    panel.prompt = texts.prompt;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.canCreateDirectories = false;
    panel.showsHiddenFiles = true;
    if (suggested == true)
        panel.message = texts.customMessage;
    else
        panel.message = standardFound ? texts.foundMessage : texts.missingMessage;
    const QString parent = standardizedPath(home);
    if (suggested == true)
        panel.directory = parent;
    else if (suggested == false)
        panel.directory = standardPath;
    else
        panel.directory = QFileInfo::exists(standardPath) ? standardPath : parent;
    return panel;
}

void AgentHomeFolderAccess::chooseFolder(const FolderPanelOptions& panel, std::optional<bool> suggested,
                                         std::function<void(Expected<QUrl, ChooseFailure>)> completion)
{
    const QUrl standard = standardFolder();
    const QString folderName = m_state->folderName;
    std::weak_ptr<State> weak = m_state;
    auto shared = std::make_shared<std::function<void(Expected<QUrl, ChooseFailure>)>>(std::move(completion));
    const auto finish = [shared](Expected<QUrl, ChooseFailure> result) {
        if (auto done = std::exchange(*shared, {}))
            done(std::move(result));
    };
    const bool shown = FolderPanelSlot::shared().present(
        panel, [weak, finish, suggested, standard, folderName](std::optional<QString> chosen) {
            if (!chosen || chosen->isEmpty()) {
                finish(unexpected(ChooseFailure(Failure::cancelled)));
                return;
            }
            const QUrl folder = folderURL(*chosen);
            if (lastPathComponent(folder) != folderName) {
                finish(unexpected(ChooseFailure(Failure::invalidFolder)));
                return;
            }
            if (suggested) {
                const auto location = VelmoraProviderAccessLocation::requireDefaultLocation(folder, standard, *suggested);
                if (!location) {
                    finish(unexpected(ChooseFailure(location.error())));
                    return;
                }
            }
            const std::shared_ptr<State> state = weak.lock();
            if (!state) {
                finish(unexpected(ChooseFailure(Failure::accessDenied)));
                return;
            }
            if (const auto saved = state->saveBookmark(folder); !saved) {
                finish(unexpected(ChooseFailure(saved.error())));
                return;
            }
            if (!state->startAccess(folder)) {
                finish(unexpected(ChooseFailure(Failure::accessDenied)));
                return;
            }
            finish(folder);
        });
    if (!shown)
        finish(unexpected(ChooseFailure(Failure::cancelled)));
}

} // namespace velmora
