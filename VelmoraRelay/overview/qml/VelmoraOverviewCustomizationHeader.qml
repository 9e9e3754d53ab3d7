import QtQuick
import Velmora.ViewKit
import Velmora.Overview

// Below the cards: "Customize" while browsing (when the page offers it), the Done bar while the
// page edits itself; nothing while the host's edit mode owns editing.
Item {
    id: header

    required property VelmoraOverviewPage page

    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: header.width
        spacing: 14
        Accessible.role: Accessible.Grouping

        VelmoraOverviewCapsuleButton {
            objectName: "VelmoraOverviewCustomize"
            visible: header.page.headerShowsCustomize
            width: parent.width
            text: header.page.customizeText
            accessibleName: header.page.customizeAccessibleName
            accessibleDescription: header.page.customizeHint
            onActivated: header.page.beginCustomization()
        }
        Item {
            visible: header.page.headerShowsDone
            width: parent.width
            height: done.implicitHeight

            VelmoraOverviewCapsuleButton {
                id: done
                objectName: "VelmoraOverviewDone"
                anchors.right: parent.right
                width: implicitWidth
                text: header.page.doneText
                fillColor: VelmoraPalette.accent
                onActivated: header.page.endCustomization()
            }
        }
    }
}
