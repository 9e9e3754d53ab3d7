#include "VelmoraRelay/grok/grok_home_access.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

const QString kGrokFolderName = QStringLiteral(".grok");

} // namespace

QString GrokHomeAccess::errorDescription(AccessError error)
{
    switch (error) {
    case AccessError::cancelled:
        return localizedText(u"Grok folder selection was cancelled.");
    case AccessError::bookmarkCreationFailed:
        return localizedText(u"Couldn’t remember access to the selected Grok folder.");
    case AccessError::accessDenied:
        return localizedText(u"macOS didn’t grant persistent access to the selected Grok folder.");
    case AccessError::invalidFolder:
        break;
    }
    return localizedText(u"Choose the .grok folder itself.");
}

QString GrokHomeAccess::errorDescription(const ChooseError& error)
{
    if (const auto* access = std::get_if<AccessError>(&error))
        return errorDescription(*access);
    return VelmoraProviderAccessLocation::errorDescription(std::get<VelmoraProviderAccessLocation::LocationError>(error));
}

GrokHomeAccess::GrokHomeAccess(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : GrokHomeAccess(std::move(defaults), Dependencies::standard(), parent)
{
}

GrokHomeAccess::GrokHomeAccess(std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_access(kGrokFolderName, QString::fromLatin1(kBookmarkKey), std::move(defaults), std::move(dependencies))
{
}

GrokHomeAccess::~GrokHomeAccess() = default;

std::optional<QUrl> GrokHomeAccess::executableURL(const QUrl& home)
{
    if (!home.isLocalFile())
        return std::nullopt;
    const QString path = QDir(home.toLocalFile()).filePath(QStringLiteral("bin/grok"));
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(standardizedPath(path));
}

std::optional<QUrl> GrokHomeAccess::resolveStandardHome(const QString& userHome)
{
    const QUrl candidate = QUrl::fromLocalFile(standardizedPath(QDir(userHome).filePath(kGrokFolderName)));
    if (!executableURL(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<QUrl> GrokHomeAccess::savedBookmark()
{
    return m_access.restoreAccess();
}

bool GrokHomeAccess::startAccessing(const QUrl& folder)
{
    return m_access.startAccess(folder);
}

Expected<void, GrokHomeAccess::AccessError> GrokHomeAccess::saveBookmark(const QUrl& folder)
{
    return m_access.saveBookmark(folder);
}

void GrokHomeAccess::clearBookmark()
{
    m_access.forgetAccess();
}

FolderPanelOptions GrokHomeAccess::folderPanel(std::optional<bool> allowsCustom) const
{
    AgentHomeFolderAccess::PanelTexts texts;
    texts.title = localizedText(u"Connect Grok Build");
    texts.prompt = localizedText(u"Allow Access");
    texts.customMessage = localizedFormat(u"Choose %@’s folder. Velmora remembers this location.", {localizedText(u"Grok Build")});
    texts.foundMessage = localizedText(u"Velmora found ~/.grok. Allow this folder once and the permission will be remembered for future launches; credentials and session contents stay on this Mac.");
    texts.missingMessage = localizedText(u"Choose your .grok folder once. Velmora remembers the permission; credentials and session contents stay on this Mac.");
    return m_access.folderPanel(allowsCustom, texts, resolveStandardHome(homeDirectory()).has_value());
}

void GrokHomeAccess::choose(std::optional<bool> allowsCustom, std::function<void(Expected<QUrl, ChooseError>)> completion)
{
    m_access.chooseFolder(folderPanel(allowsCustom), allowsCustom, std::move(completion));
}

} // namespace velmora

#include "moc_grok_home_access.cpp"
