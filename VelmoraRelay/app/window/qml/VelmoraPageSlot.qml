import QtQuick
import Velmora.App

// One slot of the main window's frame: loads the page at `page` (nothing while it is empty) and
// hands it the window's view as its required property `view`. A new page URL replaces the page; the
// same URL keeps it. The first page is built once the slot is complete, when its view and page
// have their first values, and only then: every page is built once for each time it is shown.
Loader {
    id: slot

    required property VelmoraMacMainWindowView view
    property url page

    // The page built last, and whether the slot is complete.
    property string loadedPage: ""
    property bool complete: false

    function load() {
        const wanted = slot.page.toString()
        if (!slot.complete || wanted === slot.loadedPage)
            return
        slot.loadedPage = wanted
        if (wanted === "")
            slot.source = ""
        else
            slot.setSource(slot.page, { view: slot.view })
    }

    onPageChanged: load()
    Component.onCompleted: {
        slot.complete = true
        load()
    }
}
