#include "VelmoraRelay/claude/claude_home_access.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

const QString kClaudeFolderName = QStringLiteral(".claude");
const QString kProviderName = QStringLiteral("Claude Code");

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

ClaudeHomeAccess::ClaudeHomeAccess(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : ClaudeHomeAccess(std::move(defaults), Dependencies::standard(), parent)
{
}

ClaudeHomeAccess::ClaudeHomeAccess(std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_access(kClaudeFolderName, QString::fromLatin1(kBookmarkKey), std::move(defaults), std::move(dependencies))
{
}

ClaudeHomeAccess::~ClaudeHomeAccess() = default;

QString ClaudeHomeAccess::homeDirectory() const
{
    return m_access.homeDirectory();
}

std::optional<QUrl> ClaudeHomeAccess::defaultFolder(const QString& home)
{
    const QString path = QDir(home).filePath(kClaudeFolderName);
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(standardizedPath(path));
}

bool ClaudeHomeAccess::startAccess(const QUrl& folder)
{
    return m_access.startAccess(folder);
}

Expected<void, ClaudeHomeAccess::AccessError> ClaudeHomeAccess::saveBookmark(const QUrl& folder)
{
    return m_access.saveBookmark(folder);
}

std::optional<QUrl> ClaudeHomeAccess::restoreAccess()
{
    return m_access.restoreAccess();
}

void ClaudeHomeAccess::forgetAccess()
{
    m_access.forgetAccess();
}

FolderPanelOptions ClaudeHomeAccess::folderPanel(std::optional<bool> suggested) const
{
    AgentHomeFolderAccess::PanelTexts texts;
    texts.title = localizedFormat(u"Connect %@", {kProviderName});
    texts.prompt = localizedText(u"Allow Access");
    texts.customMessage = localizedFormat(u"Choose %@’s folder. Velmora remembers this location.", {kProviderName});
    texts.foundMessage = localizedText(u"Velmora found ~/.claude. Allow this folder once and the permission will be remembered; prompts, responses, tool details, files, and credentials stay on this Mac.");
    texts.missingMessage = localizedText(u"Choose your .claude folder once. Velmora remembers the permission; prompts, responses, tool details, files, and credentials stay on this Mac.");
    return m_access.folderPanel(suggested, texts, defaultFolder(homeDirectory()).has_value());
}

void ClaudeHomeAccess::chooseFolder(std::optional<bool> suggested,
                                    std::function<void(Expected<QUrl, ChooseError>)> completion)
{
    m_access.chooseFolder(folderPanel(suggested), suggested, std::move(completion));
}

} // namespace velmora

#include "moc_claude_home_access.cpp"
