import QtQuick
import Velmora.Board

// The page's own view-mode picker ("Kanban view": Buckets, Workflow), for a page built with its
// inline configuration. Its label shows on the workflow presentation's line of its own and is
// hidden in the buckets search row. Choosing a mode writes the page's presentation.
Item {
    id: picker
    objectName: "VelmoraBoardViewMode"

    required property VelmoraBoardPageModel page

    implicitHeight: segments.height
    Accessible.role: Accessible.PageTabList
    Accessible.name: picker.page.viewModeLabel

    Row {
        id: line
        spacing: 10

        Text {
            objectName: "VelmoraBoardViewModeLabel"
            visible: picker.page.showsViewModeLabel
            anchors.verticalCenter: parent.verticalCenter
            text: picker.page.viewModeLabel
            font.family: Qt.application.font.family
            font.pixelSize: 13
            color: picker.page.primaryTextColor
        }
        Row {
            id: segments
            spacing: 6
            Repeater {
                model: picker.page.viewModeOptions
                delegate: VelmoraBoardProviderChip {
                    required property var modelData
                    chip: modelData
                    onChosen: (raw) => picker.page.presentation = raw
                }
            }
        }
    }
}
