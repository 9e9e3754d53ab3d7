import QtQuick
import Velmora.App

// One slot of the main window's frame: loads the page at `page` (nothing while it is empty) and
// hands it the window's view as its required property `view`. A new page URL replaces the page; the
// same URL keeps it.
Loader {
    id: slot

    required property VelmoraMacMainWindowView view
    property url page

    function load() {
        if (slot.page.toString() === "")
            slot.source = ""
        else
            slot.setSource(slot.page, { view: slot.view })
    }

    onPageChanged: load()
    Component.onCompleted: load()
}
