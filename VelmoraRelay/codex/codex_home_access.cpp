#include "VelmoraRelay/codex/codex_home_access.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

QUrl folderURL(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

CodexHomeDirectoryAccess fromErrno(int error)
{
    return (error == ENOENT || error == ENOTDIR) ? CodexHomeDirectoryAccess::missing : CodexHomeDirectoryAccess::unreadable;
}

bool isStateFileName(const char* name)
{
    return std::strcmp(name, "state_5.sqlite") == 0 || std::strcmp(name, ".codex-global-state.json") == 0;
}

} // namespace

// ---- dependencies

QUrl CodexHomeResolverDependencies::standardCodexHomeURL()
{
    // Where the Codex CLI keeps its state: $CODEX_HOME when it names a folder, else ".codex" in
    // $HOME (the password database's home only without one).
    const QString chosen = qEnvironmentVariable("CODEX_HOME");
    if (!chosen.isEmpty() && QDir::isAbsolutePath(chosen))
        return folderURL(chosen);
    return folderURL(QDir(AppPaths::homeDirectory()).filePath(QStringLiteral(".codex")));
}

CodexHomeDirectoryAccess CodexHomeResolverDependencies::probe(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return CodexHomeDirectoryAccess::missing;
    const QByteArray path = QFile::encodeName(folder.toLocalFile());
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return fromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return CodexHomeDirectoryAccess::missing;

    DIR* directory = ::opendir(path.constData());
    if (!directory)
        return fromErrno(errno);
    CodexHomeDirectoryAccess access = CodexHomeDirectoryAccess::readable;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (!isStateFileName(entry->d_name))
            continue;
        const QByteArray filePath = path + '/' + entry->d_name;
        struct stat file {};
        // The entry itself: a symbolic link is not a regular file.
        if (::lstat(filePath.constData(), &file) != 0) {
            access = fromErrno(errno);
            break;
        }
        if (!S_ISREG(file.st_mode)) {
            access = CodexHomeDirectoryAccess::unreadable;
            break;
        }
        const int fd = ::open(filePath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            access = fromErrno(errno);
            break;
        }
        ::close(fd);
        errno = 0;
    }
    ::closedir(directory);
    return access;
}

CodexHomeResolverDependencies CodexHomeResolverDependencies::standard()
{
    CodexHomeResolverDependencies dependencies;
    dependencies.standardCodexHome = [] { return standardCodexHomeURL(); };
    dependencies.resolveBookmark = [](const QByteArray& data) -> Expected<CodexHomeResolvedBookmark> {
        const Expected<ResolvedBookmark> resolved = velmora::resolveBookmark(data);
        if (!resolved)
            return unexpected(resolved.error());
        return CodexHomeResolvedBookmark{folderURL(resolved->path), resolved->stale};
    };
    dependencies.createBookmark = [](const QUrl& url) -> Expected<QByteArray> {
        if (!url.isLocalFile())
            return unexpected(PlatformError{QStringLiteral("Not a file URL"), EINVAL});
        return velmora::createBookmark(url.toLocalFile());
    };
    dependencies.startAccessing = [](const QUrl& url) { return url.isLocalFile() && velmora::startAccessing(url.toLocalFile()); };
    dependencies.stopAccessing = [](const QUrl& url) {
        if (url.isLocalFile())
            velmora::stopAccessing(url.toLocalFile());
    };
    dependencies.probeDirectory = [](const QUrl& url) { return probe(url); };
    return dependencies;
}

// ---- resolver

CodexHomeResolver::CodexHomeResolver(std::shared_ptr<DefaultsStore> defaults, CodexHomeResolverDependencies dependencies,
                                     bool requiresExplicitAccess)
    : m_defaults(std::move(defaults))
    , m_dependencies(std::move(dependencies))
    , m_requiresExplicitAccess(requiresExplicitAccess)
{
}

bool CodexHomeResolver::activateAccess(const QUrl& folder)
{
    if (m_accessedURL && *m_accessedURL == folder) {
        if (m_dependencies.probeDirectory(folder) == CodexHomeDirectoryAccess::readable)
            return true;
        m_dependencies.stopAccessing(folder);
        m_accessedURL.reset();
        return false;
    }
    if (!m_dependencies.startAccessing(folder))
        return false;
    if (m_dependencies.probeDirectory(folder) == CodexHomeDirectoryAccess::readable) {
        if (m_accessedURL)
            m_dependencies.stopAccessing(*m_accessedURL);
        m_accessedURL = folder;
        return true;
    }
    m_dependencies.stopAccessing(folder);
    return false;
}

CodexHomeResolution CodexHomeResolver::resolve()
{
    const QString key = QString::fromLatin1(kBookmarkKey);
    const std::optional<QByteArray> stored = m_defaults->data(key);
    if (m_requiresExplicitAccess && !stored)
        return CodexHomeResolution::permissionRequired();
    if (stored) {
        const Expected<CodexHomeResolvedBookmark> resolved = m_dependencies.resolveBookmark(*stored);
        if (resolved && activateAccess(resolved->url)) {
            if (resolved->isStale) {
                // A bookmark that cannot be made again keeps the old data; nothing is reported.
                if (const Expected<QByteArray> fresh = m_dependencies.createBookmark(resolved->url))
                    m_defaults->set(key, *fresh);
            }
            return CodexHomeResolution::saved(resolved->url);
        }
    }
    const QUrl standard = m_dependencies.standardCodexHome();
    switch (m_dependencies.probeDirectory(standard)) {
    case CodexHomeDirectoryAccess::readable:
        return CodexHomeResolution::standard(standard);
    case CodexHomeDirectoryAccess::missing:
        return CodexHomeResolution::standardMissing();
    case CodexHomeDirectoryAccess::unreadable:
        break;
    }
    return CodexHomeResolution::permissionRequired();
}

Expected<void, CodexHomeResolverError> CodexHomeResolver::saveAccess(const QUrl& folder)
{
    if (!activateAccess(folder))
        return unexpected(CodexHomeResolverError::accessDenied);
    const Expected<QByteArray> bookmark = m_dependencies.createBookmark(folder);
    if (!bookmark) {
        m_dependencies.stopAccessing(folder);
        if (m_accessedURL && *m_accessedURL == folder)
            m_accessedURL.reset();
        return unexpected(CodexHomeResolverError::bookmarkCreationFailed);
    }
    if (!m_defaults->set(QString::fromLatin1(kBookmarkKey), *bookmark)) {
        // Not stored means not saved: the user is told, and access is not left open for nothing.
        m_dependencies.stopAccessing(folder);
        if (m_accessedURL && *m_accessedURL == folder)
            m_accessedURL.reset();
        return unexpected(CodexHomeResolverError::bookmarkCreationFailed);
    }
    return {};
}

void CodexHomeResolver::forgetAccess()
{
    m_defaults->remove(QString::fromLatin1(kBookmarkKey));
    if (m_accessedURL) {
        m_dependencies.stopAccessing(*m_accessedURL);
        m_accessedURL.reset();
    }
}

// ---- access and choosers

QString CodexHomeAccess::errorDescription(AccessError error)
{
    switch (error) {
    case AccessError::cancelled:
        return localizedText(u"Codex folder selection was cancelled.");
    case AccessError::bookmarkCreationFailed:
        return localizedText(u"Couldn’t save access to the selected Codex folder.");
    case AccessError::accessDenied:
        break;
    }
    return localizedText(u"macOS didn’t grant readable access to the selected Codex folder.");
}

QString CodexHomeAccess::errorDescription(const ChooseError& error)
{
    if (const auto* access = std::get_if<AccessError>(&error))
        return errorDescription(*access);
    return VelmoraProviderAccessLocation::errorDescription(std::get<VelmoraProviderAccessLocation::LocationError>(error));
}

CodexHomeAccess::CodexHomeAccess(std::unique_ptr<CodexHomeResolver> resolver, QObject* parent)
    : QObject(parent)
    , m_resolver(std::move(resolver))
{
}

CodexHomeAccess::~CodexHomeAccess() = default;

std::unique_ptr<CodexHomeAccess> CodexHomeAccess::makeStandard()
{
    const auto& qa = VelmoraQAConfiguration::current();
    auto defaults = VelmoraQAConfiguration::providerDefaults(DefaultsStore::standard());
    const bool requiresExplicitAccess = qa && qa->allowsProviderSetup;
    return std::make_unique<CodexHomeAccess>(std::make_unique<CodexHomeResolver>(
        std::move(defaults), CodexHomeResolverDependencies::standard(), requiresExplicitAccess));
}

void CodexHomeAccess::choose(const FolderPanelOptions& panel, std::function<void(std::optional<QUrl>)> completion)
{
    auto shared = std::make_shared<std::function<void(std::optional<QUrl>)>>(std::move(completion));
    const bool shown = FolderPanelSlot::shared().present(panel, [shared](std::optional<QString> chosen) {
        if (*shared)
            (*shared)(chosen ? std::optional<QUrl>(folderURL(*chosen)) : std::nullopt);
    });
    if (!shown && *shared)
        (*shared)(std::nullopt);
}

FolderPanelOptions CodexHomeAccess::codexFolderPanel(std::optional<bool> allowsCustomLocation, const QUrl& standardFolder)
{
    FolderPanelOptions panel;
    panel.title = localizedText(u"Connect Codex");
    panel.prompt = localizedText(u"Allow Access");
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.canCreateDirectories = false;
    panel.showsHiddenFiles = true;

    const QString standardPath = standardFolder.toLocalFile();
    const bool standardExists = QFileInfo::exists(standardPath);
    if (allowsCustomLocation == true) {
        panel.message = localizedFormat(u"Choose %@’s folder. Velmora remembers this location.", {QStringLiteral("Codex")});
    } else if (standardExists) {
        panel.message = QStringLiteral("Velmora found ~/.codex. Allow this folder once and the permission will be "
                                       "remembered; prompts, code, and credentials stay on this Mac.");
    } else {
        panel.message = QStringLiteral("Choose your .codex folder once. Velmora remembers the permission; prompts, code, "
                                       "and credentials stay on this Mac.");
    }
    const QString parent = QFileInfo(standardPath).path();
    if (allowsCustomLocation == false)
        panel.directory = standardPath;
    else if (allowsCustomLocation == true)
        panel.directory = parent;
    else
        panel.directory = standardExists ? standardPath : parent;
    return panel;
}

void CodexHomeAccess::chooseFolder(std::optional<bool> allowsCustomLocation,
                                   std::function<void(Expected<QUrl, ChooseError>)> completion)
{
    const QUrl standardFolder = m_resolver->dependencies().standardCodexHome();
    const FolderPanelOptions panel = codexFolderPanel(allowsCustomLocation, standardFolder);
    QPointer<CodexHomeAccess> self(this);
    auto shared = std::make_shared<std::function<void(Expected<QUrl, ChooseError>)>>(std::move(completion));
    const bool shown = FolderPanelSlot::shared().present(
        panel, [self, shared, allowsCustomLocation, standardFolder](std::optional<QString> chosen) {
            auto& done = *shared;
            if (!done)
                return;
            if (!chosen) {
                done(unexpected(ChooseError(AccessError::cancelled)));
                return;
            }
            if (!self) {
                done(unexpected(ChooseError(AccessError::accessDenied)));
                return;
            }
            const QUrl url = folderURL(*chosen);
            if (allowsCustomLocation) {
                const auto location =
                    VelmoraProviderAccessLocation::requireDefaultLocation(url, standardFolder, *allowsCustomLocation);
                if (!location) {
                    done(unexpected(ChooseError(location.error())));
                    return;
                }
            }
            const auto saved = self->m_resolver->saveAccess(url);
            if (!saved) {
                done(unexpected(ChooseError(saved.error() == CodexHomeResolverError::accessDenied
                                                ? AccessError::accessDenied
                                                : AccessError::bookmarkCreationFailed)));
                return;
            }
            done(url);
        });
    if (!shown && *shared)
        (*shared)(unexpected(ChooseError(AccessError::cancelled)));
}

} // namespace velmora

#include "moc_codex_home_access.cpp"
