#include "VelmoraRelay/claude/claude_home_access.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace velmora {

namespace {

const QString kClaudeFolderName = QStringLiteral(".claude");
const QString kProviderName = QStringLiteral("Claude Code");

QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(standardizedPath(path));
}

QString lastPathComponent(const QUrl& url)
{
    const QString path = standardizedPath(url.toLocalFile());
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString bookmarkKey()
{
    return QString::fromLatin1(ClaudeHomeAccess::kBookmarkKey);
}

} // namespace

QString ClaudeHomeAccess::errorDescription(AccessError error)
{
    switch (error) {
    case AccessError::cancelled:
        return localizedText(u"Claude folder selection was cancelled.");
    case AccessError::bookmarkCreationFailed:
        return localizedText(u"Couldn’t save access to the selected Claude folder.");
    case AccessError::accessDenied:
        return localizedText(u"macOS didn’t grant access to the selected Claude folder.");
    case AccessError::invalidFolder:
        break;
    }
    return localizedText(u"Choose the .claude folder itself.");
}

QString ClaudeHomeAccess::errorDescription(const ChooseError& error)
{
    if (const auto* access = std::get_if<AccessError>(&error))
        return errorDescription(*access);
    return VelmoraProviderAccessLocation::errorDescription(std::get<VelmoraProviderAccessLocation::LocationError>(error));
}

QString ClaudeHomeAccess::Dependencies::standardHomeDirectory()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0])
        return QFile::decodeName(entry->pw_dir);
    return AppPaths::homeDirectory();
}

ClaudeHomeAccess::Dependencies ClaudeHomeAccess::Dependencies::standard()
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

ClaudeHomeAccess::ClaudeHomeAccess(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : ClaudeHomeAccess(std::move(defaults), Dependencies::standard(), parent)
{
}

ClaudeHomeAccess::ClaudeHomeAccess(std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_dependencies(std::move(dependencies))
{
}

ClaudeHomeAccess::~ClaudeHomeAccess() = default;

QString ClaudeHomeAccess::homeDirectory() const
{
    return m_dependencies.homeDirectory();
}

std::optional<QUrl> ClaudeHomeAccess::defaultFolder(const QString& home)
{
    const QString path = QDir(home).filePath(kClaudeFolderName);
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return folderURL(path);
}

bool ClaudeHomeAccess::startAccess(const QUrl& folder)
{
    if (m_accessedURL == folder)
        return true;
    if (!folder.isLocalFile() || !m_dependencies.startAccessing(folder.toLocalFile()))
        return false;
    if (m_accessedURL)
        m_dependencies.stopAccessing(m_accessedURL->toLocalFile());
    m_accessedURL = folder;
    return true;
}

Expected<void, ClaudeHomeAccess::AccessError> ClaudeHomeAccess::saveBookmark(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return unexpected(AccessError::bookmarkCreationFailed);
    const Expected<QByteArray> bookmark = m_dependencies.createBookmark(folder.toLocalFile());
    if (!bookmark)
        return unexpected(AccessError::bookmarkCreationFailed);
    // A grant that could not be written is not remembered: the user hears so.
    if (!m_defaults->set(bookmarkKey(), *bookmark))
        return unexpected(AccessError::bookmarkCreationFailed);
    return {};
}

std::optional<QUrl> ClaudeHomeAccess::restoreAccess()
{
    const std::optional<QByteArray> stored = m_defaults->data(bookmarkKey());
    if (!stored)
        return std::nullopt;
    const Expected<std::pair<QString, bool>> resolved = m_dependencies.resolveBookmark(*stored);
    if (!resolved)
        return std::nullopt;
    const QUrl folder = folderURL(resolved->first);
    if (lastPathComponent(folder) != kClaudeFolderName)
        return std::nullopt;
    if (!startAccess(folder))
        return std::nullopt;
    // A bookmark that cannot be made again keeps the old data.
    if (resolved->second)
        saveBookmark(folder);
    return folder;
}

void ClaudeHomeAccess::forgetAccess()
{
    m_defaults->remove(bookmarkKey());
    if (m_accessedURL) {
        m_dependencies.stopAccessing(m_accessedURL->toLocalFile());
        m_accessedURL.reset();
    }
}

FolderPanelOptions ClaudeHomeAccess::folderPanel(std::optional<bool> suggested) const
{
    const QString home = homeDirectory();
    const QString suggestedPath = standardizedPath(QDir(home).filePath(kClaudeFolderName));
    const bool defaultExists = defaultFolder(home).has_value();

    FolderPanelOptions panel;
    panel.title = localizedFormat(u"Connect %@", {kProviderName});
    panel.prompt = localizedText(u"Allow Access");
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.canCreateDirectories = false;
    panel.showsHiddenFiles = true;
    if (suggested == true)
        panel.message = localizedFormat(u"Choose %@’s folder. Velmora remembers this location.", {kProviderName});
    else if (defaultExists)
        panel.message = localizedText(u"Velmora found ~/.claude. Allow this folder once and the permission will be remembered; prompts, responses, tool details, files, and credentials stay on this Mac.");
    else
        panel.message = localizedText(u"Choose your .claude folder once. Velmora remembers the permission; prompts, responses, tool details, files, and credentials stay on this Mac.");
    const QString parent = standardizedPath(home);
    if (suggested == true)
        panel.directory = parent;
    else if (suggested == false)
        panel.directory = suggestedPath;
    else
        panel.directory = QFileInfo::exists(suggestedPath) ? suggestedPath : parent;
    return panel;
}

void ClaudeHomeAccess::chooseFolder(std::optional<bool> suggested,
                                    std::function<void(Expected<QUrl, ChooseError>)> completion)
{
    const QUrl suggestedFolder = folderURL(QDir(homeDirectory()).filePath(kClaudeFolderName));
    const FolderPanelOptions panel = folderPanel(suggested);
    QPointer<ClaudeHomeAccess> self(this);
    auto shared = std::make_shared<std::function<void(Expected<QUrl, ChooseError>)>>(std::move(completion));
    const auto finish = [shared](Expected<QUrl, ChooseError> result) {
        if (auto done = std::exchange(*shared, {}))
            done(std::move(result));
    };
    const bool shown = FolderPanelSlot::shared().present(
        panel, [self, finish, suggested, suggestedFolder](std::optional<QString> chosen) {
            if (!chosen || chosen->isEmpty()) {
                finish(unexpected(ChooseError(AccessError::cancelled)));
                return;
            }
            const QUrl folder = folderURL(*chosen);
            if (lastPathComponent(folder) != kClaudeFolderName) {
                finish(unexpected(ChooseError(AccessError::invalidFolder)));
                return;
            }
            if (suggested) {
                const auto location = VelmoraProviderAccessLocation::requireDefaultLocation(folder, suggestedFolder, *suggested);
                if (!location) {
                    finish(unexpected(ChooseError(location.error())));
                    return;
                }
            }
            if (!self) {
                finish(unexpected(ChooseError(AccessError::accessDenied)));
                return;
            }
            if (const auto saved = self->saveBookmark(folder); !saved) {
                finish(unexpected(ChooseError(saved.error())));
                return;
            }
            if (!self->startAccess(folder)) {
                finish(unexpected(ChooseError(AccessError::accessDenied)));
                return;
            }
            finish(folder);
        });
    if (!shown)
        finish(unexpected(ChooseError(AccessError::cancelled)));
}

} // namespace velmora
