/*
 * Turns a tab, a settings section or a frame slot into a fixed QML file name, then into a yes or
 * no on whether that file exists, or into the URL to load it from. A URL question runs through
 * fileName(), the existence check and urlOf() in that order, so a URL is handed out only for a
 * page the check has confirmed. The check and the URL prefix are set together at construction and
 * not compared later. No answer is cached: each question runs the check again.
 */
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"

#include <QFile>

namespace velmora {

namespace {

// The ":/" spelling is the one QFile understands. The URL prefix below names the same folder as
// "qrc:/", so the two have to change together.
const QString kModuleFolder = QStringLiteral(":/qt/qml/Velmora/App/");

} // namespace

VelmoraMainWindowPages::VelmoraMainWindowPages()
    : VelmoraMainWindowPages([](const QString& fileName) { return QFile::exists(kModuleFolder + fileName); })
{
}

VelmoraMainWindowPages::VelmoraMainWindowPages(Exists exists)
    : VelmoraMainWindowPages(std::move(exists), QStringLiteral("qrc:/qt/qml/Velmora/App/"))
{
}

// The other constructors end up here. An empty `exists` is accepted, but calling it later throws
// std::bad_function_call.
VelmoraMainWindowPages::VelmoraMainWindowPages(Exists exists, QString urlPrefix)
    : m_exists(std::move(exists)), m_urlPrefix(std::move(urlPrefix))
{
}

VelmoraMainWindowPages VelmoraMainWindowPages::inFolder(const QString& folder)
{
    QString path = folder;
    // File names are appended directly, so the folder has to end in a slash: "/tmp/pages" becomes
    // "/tmp/pages/".
    if (!path.endsWith(u'/'))
        path += u'/';
    const QString prefix = path.startsWith(u':') ? u"qrc"_qs + path : QUrl::fromLocalFile(path).toString();
    // The check keeps its own copy of the path, since it runs long after `folder` may be gone.
    return VelmoraMainWindowPages([path](const QString& fileName) { return QFile::exists(path + fileName); }, prefix);
}

const VelmoraMainWindowPages& VelmoraMainWindowPages::builtIn()
{
    // Made on the first call and kept until the program ends, so callers may hold the reference.
    static const VelmoraMainWindowPages pages;
    return pages;
}

QString VelmoraMainWindowPages::fileName(VelmoraMacWindowTab tab)
{
    switch (tab) {
    case VelmoraMacWindowTab::overview:
        return QStringLiteral("VelmoraOverviewPage.qml");
    case VelmoraMacWindowTab::surfaces:
        return QStringLiteral("VelmoraSurfacesPage.qml");
    case VelmoraMacWindowTab::tidewarden:
        return QStringLiteral("VelmoraTidewardenPage.qml");
    case VelmoraMacWindowTab::settings:
        return QStringLiteral("VelmoraSettingsDetail.qml");
    case VelmoraMacWindowTab::board:
        return QStringLiteral("VelmoraKanbanPage.qml");
    case VelmoraMacWindowTab::duzav:
        break;
    }
    // Never the page on screen.
    return {};
}

QString VelmoraMainWindowPages::fileName(VelmoraMacSettingsSection section)
{
    switch (section) {
    case VelmoraMacSettingsSection::general:
        return QStringLiteral("VelmoraGeneralSettingsPage.qml");
    case VelmoraMacSettingsSection::account:
        return QStringLiteral("VelmoraAccountSettingsPage.qml");
    case VelmoraMacSettingsSection::relay:
        return QStringLiteral("VelmoraDevicesSettingsPage.qml");
    case VelmoraMacSettingsSection::agents:
        return QStringLiteral("VelmoraAgentsSettingsPage.qml");
    case VelmoraMacSettingsSection::notch:
        return QStringLiteral("VelmoraNotchSettingsPage.qml");
    case VelmoraMacSettingsSection::worktrees:
        return QStringLiteral("VelmoraWorktreesSettingsPage.qml");
    case VelmoraMacSettingsSection::appearance:
        return QStringLiteral("VelmoraAppearanceSettingsPage.qml");
    }
    return {};
}

QString VelmoraMainWindowPages::fileName(Slot slot)
{
    switch (slot) {
    case Slot::generalSidebar:
        return QStringLiteral("VelmoraMainWindowSidebar.qml");
    case Slot::tidewardenSidebar:
        return QStringLiteral("VelmoraTidewardenSidebar.qml");
    case Slot::overviewEditBar:
        return QStringLiteral("VelmoraOverviewEditModeBar.qml");
    case Slot::boardSidebar:
        return QStringLiteral("VelmoraKanbanSidebar.qml");
    }
    return {};
}

bool VelmoraMainWindowPages::hasPage(VelmoraMacWindowTab tab) const
{
    const QString file = fileName(tab);
    // The empty name must stop here: appended to the folder it would ask about the folder itself,
    // which may well exist.
    return !file.isEmpty() && m_exists(file);
}

bool VelmoraMainWindowPages::hasPage(VelmoraMacSettingsSection section) const { return m_exists(fileName(section)); }

bool VelmoraMainWindowPages::hasPage(Slot slot) const { return m_exists(fileName(slot)); }

VelmoraMacSettingsSection VelmoraMainWindowPages::openedSection(VelmoraMacSettingsSection wanted) const
{
    if (hasPage(wanted))
        return wanted;
    // With pages for general and account only, a wish for notch lands on whichever of the two
    // allCases() lists first.
    for (const VelmoraMacSettingsSection section : velmora_mac_settings_section::allCases()) {
        if (hasPage(section))
            return section;
    }
    return wanted;
}

QUrl VelmoraMainWindowPages::pageUrl(VelmoraMacWindowTab tab) const
{
    return hasPage(tab) ? urlOf(fileName(tab)) : QUrl();
}

QUrl VelmoraMainWindowPages::pageUrl(VelmoraMacSettingsSection section) const
{
    return hasPage(section) ? urlOf(fileName(section)) : QUrl();
}

QUrl VelmoraMainWindowPages::pageUrl(Slot slot) const { return hasPage(slot) ? urlOf(fileName(slot)) : QUrl(); }

QUrl VelmoraMainWindowPages::urlOf(const QString& fileName) const
{
    // Does no check of its own and adds no slash; the prefix already ends in one.
    return QUrl(m_urlPrefix + fileName);
}

} // namespace velmora
