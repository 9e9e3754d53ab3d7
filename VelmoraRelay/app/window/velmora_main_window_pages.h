#pragma once

#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {

// Which page components the main window's frame can show, and where they are.
//
// Every slot of the frame has one fixed QML file name in the Velmora.App module (see
// fileName() below). A page exists once its file is part of the module: the frame's slots and the
// page toggles ask `hasPage` and show nothing for a slot without a page, so a page that is not
// built yet is never shown and needs no placeholder. Tests replace the check to see the frame with
// any set of pages.
class VelmoraMainWindowPages {
public:
    // The frame's slots besides the window tabs and the settings sections.
    enum class Slot {
        generalSidebar,    // the sidebar column's content on every page but the Tidewarden page
        tidewardenSidebar, // the sidebar column's content on the Tidewarden page
        overviewEditBar,   // the bar at the bottom of the overview while it is being edited
        boardSidebar,      // the sidebar column's content on the Kanban page
    };

    using Exists = std::function<bool(const QString& fileName)>;

    // Pages are the module's files (resource ":/qt/qml/Velmora/App/<file>").
    VelmoraMainWindowPages();
    // Pages are the files of another folder (a local path or ":/..." resource folder), for tests.
    static VelmoraMainWindowPages inFolder(const QString& folder);
    // Pages are the files `exists` answers for, in the module's folder (for tests of the navigation).
    explicit VelmoraMainWindowPages(Exists exists);

    // The module's own files.
    static const VelmoraMainWindowPages& builtIn();

    static QString fileName(VelmoraMacWindowTab tab);
    static QString fileName(VelmoraMacSettingsSection section);
    static QString fileName(Slot slot);

    bool hasPage(VelmoraMacWindowTab tab) const;
    bool hasPage(VelmoraMacSettingsSection section) const;
    bool hasPage(Slot slot) const;

    // The section a command that asks for `wanted` opens: `wanted` when its page exists, else the
    // first section (in list order) that has a page, so a command never opens an empty card.
    // `wanted` when no section has a page.
    VelmoraMacSettingsSection openedSection(VelmoraMacSettingsSection wanted) const;

    // The page's URL; empty when the page does not exist.
    QUrl pageUrl(VelmoraMacWindowTab tab) const;
    QUrl pageUrl(VelmoraMacSettingsSection section) const;
    QUrl pageUrl(Slot slot) const;

private:
    VelmoraMainWindowPages(Exists exists, QString urlPrefix);
    QUrl urlOf(const QString& fileName) const;

    Exists m_exists;
    QString m_urlPrefix;
};

} // namespace velmora
