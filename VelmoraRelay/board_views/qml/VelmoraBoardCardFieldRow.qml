import QtQuick
import QtQuick.Controls
import Velmora.ViewKit
import Velmora.Board

// One card field of the options sidebar: its switch and data count, then its text size, icon,
// corner and pill border (disabled while the field is hidden), then what the field shows.
Column {
    id: row

    required property VelmoraBoardPageModel page
    required property VelmoraBoardCardFieldsModel fields
    required property string rawValue
    required property string title
    required property string explanation
    required property bool isFieldVisible
    required property int textSizeIndex
    required property int iconIndex
    required property int cornerIndex
    required property bool showsBorder
    required property string countText
    required property string pillBorderLabel
    required property bool showsDivider
    required property var objectNames

    objectName: objectNames.row
    spacing: 7
    topPadding: 10
    bottomPadding: 10

    Item {
        width: row.width
        height: toggle.height
        VelmoraSwitch {
            id: toggle
            objectName: row.objectNames.toggle
            anchors.left: parent.left
            text: row.title
            checked: row.isFieldVisible
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            textColor: row.page.controlTextColor(toggle.enabled)
            // The stored layout decides what the switch shows, also after the user flipped it.
            onToggled: {
                row.fields.setFieldVisible(row.rawValue, checked)
                checked = Qt.binding(() => row.isFieldVisible)
            }
        }
        Text {
            objectName: row.objectNames.count
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.countText
            font.family: Qt.application.font.family
            font.pixelSize: 11
            color: row.page.secondaryTextColor
            ToolTip.text: row.fields.countHelp
            HoverHandler { id: countHover }
            ToolTip.visible: countHover.hovered
        }
    }

    Column {
        objectName: row.objectNames.editors
        spacing: 7
        enabled: row.isFieldVisible

        Row {
            spacing: 10
            Row {
                objectName: row.objectNames.textSize
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.fields.textCaption
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: row.page.secondaryTextColor
                }
                ComboBox {
                    objectName: row.objectNames.textSizeMenu
                    width: row.fields.menuWidth
                    model: row.fields.textSizeTitles
                    currentIndex: row.textSizeIndex
                    font.pixelSize: 11
                    onActivated: (index) => row.fields.chooseTextSize(row.rawValue, index)
                }
            }
            Row {
                objectName: row.objectNames.icon
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.fields.iconCaption
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: row.page.secondaryTextColor
                }
                ComboBox {
                    objectName: row.objectNames.iconMenu
                    width: row.fields.menuWidth
                    model: row.fields.iconTitles
                    currentIndex: row.iconIndex
                    font.pixelSize: 11
                    onActivated: (index) => row.fields.chooseIcon(row.rawValue, index)
                }
            }
        }
        Row {
            spacing: 10
            Row {
                objectName: row.objectNames.corner
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.fields.cornerCaption
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    color: row.page.secondaryTextColor
                }
                ComboBox {
                    objectName: row.objectNames.cornerMenu
                    width: row.fields.menuWidth
                    model: row.fields.cornerTitles
                    currentIndex: row.cornerIndex
                    font.pixelSize: 11
                    onActivated: (index) => row.fields.chooseCorner(row.rawValue, index)
                }
            }
            VelmoraSwitch {
                id: border
                objectName: row.objectNames.border
                text: row.fields.pillBorderTitle
                checked: row.showsBorder
                font.family: Qt.application.font.family
                font.pixelSize: 11
                textColor: row.page.controlTextColor(border.enabled)
                Accessible.name: row.pillBorderLabel
                onToggled: {
                    row.fields.setShowsBorder(row.rawValue, checked)
                    checked = Qt.binding(() => row.showsBorder)
                }
            }
        }
    }

    Text {
        width: row.width
        wrapMode: Text.Wrap
        text: row.explanation
        font.family: Qt.application.font.family
        font.pixelSize: 11
        color: row.page.secondaryTextColor
    }

    Rectangle {
        visible: row.showsDivider
        width: row.width
        height: 1
        color: row.page.dividerColor
    }
}
