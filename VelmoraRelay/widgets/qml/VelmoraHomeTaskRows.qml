import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Widgets

// The task list beside the beacon ring: one line per task with its glowing status dot, the
// provider badge, the title (and the reply preview when asked), the age and, when the host reads
// replies aloud, the read-aloud control; then the line counting the tasks left out. With no task,
// a white dot and "Waiting for tasks". Every size and text comes from the view model.
Item {
    id: list
    objectName: "homeTaskRows"

    property QtObject relayModel
    property int maximumCount: 6
    property var rowStyle: ({})
    property bool compact: false
    property bool showsRemainder: false
    property bool showsElapsedTime: true
    property bool showsReplyPreviews: false
    readonly property alias viewModel: model
    readonly property var metrics: model.metrics

    implicitHeight: column.implicitHeight

    VelmoraHomeTaskRowsModel {
        id: model
        publishedState: list.relayModel?.publishedState ?? null
        maximumCount: list.maximumCount
        rowStyle: list.rowStyle
        compact: list.compact
        showsRemainder: list.showsRemainder
        showsElapsedTime: list.showsElapsedTime
        showsReplyPreviews: list.showsReplyPreviews
        timelineActive: list.visible && list.Window.window !== null && list.Window.window.visible
    }

    Column {
        id: column
        width: list.width
        spacing: list.metrics.rowSpacing

        RowLayout {
            objectName: "homeTaskRowsWaiting"
            width: parent.width
            visible: list.metrics.isWaiting
            spacing: list.metrics.waitingSpacing
            Rectangle {
                Layout.preferredWidth: list.metrics.waitingDotDiameter
                Layout.preferredHeight: list.metrics.waitingDotDiameter
                radius: list.metrics.waitingDotRadius
                color: model.waitingDotColor
            }
            Text {
                objectName: "homeTaskRowsWaitingText"
                Layout.fillWidth: true
                text: list.metrics.waitingText
                color: model.secondaryColor
                font.family: model.fontFamily
                font.pixelSize: list.metrics.fontSize
                lineHeightMode: Text.FixedHeight
                lineHeight: list.metrics.lineHeight
                verticalAlignment: Text.AlignVCenter
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        Repeater {
            model: model.rows
            delegate: RowLayout {
                id: row
                required property var modelData
                objectName: modelData.objectName
                width: column.width
                spacing: list.metrics.horizontalSpacing
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.accessibleName

                Item {
                    objectName: "HomeTaskRow.Dot"
                    Layout.alignment: list.metrics.rowAlignsTop ? Qt.AlignTop : Qt.AlignVCenter
                    Layout.topMargin: list.metrics.dotTopPadding
                    Layout.preferredWidth: list.metrics.dotDiameter
                    Layout.preferredHeight: list.metrics.dotDiameter
                    Rectangle {
                        x: row.modelData.haloOffset
                        y: row.modelData.haloOffset
                        width: row.modelData.haloDiameter
                        height: row.modelData.haloDiameter
                        radius: row.modelData.haloRadius
                        color: row.modelData.haloColor
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: row.modelData.dotRadius
                        color: row.modelData.dotColor
                    }
                }

                Rectangle {
                    objectName: "HomeTaskRow.Badge"
                    Layout.alignment: list.metrics.rowAlignsTop ? Qt.AlignTop : Qt.AlignVCenter
                    Layout.topMargin: list.metrics.badgeTopPadding
                    Layout.preferredWidth: list.metrics.badgeSide
                    Layout.preferredHeight: list.metrics.badgeSide
                    radius: list.metrics.badgeRadius
                    color: model.badgeFill
                    Text {
                        anchors.centerIn: parent
                        text: row.modelData.providerMonogram
                        color: model.textColor
                        font.family: model.fontFamily
                        font.pixelSize: list.metrics.badgeFontSize
                        font.bold: true
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: list.metrics.rowAlignsTop ? Qt.AlignTop : Qt.AlignVCenter
                    spacing: 0
                    Text {
                        objectName: "HomeTaskRow.Title"
                        Layout.fillWidth: true
                        text: row.modelData.title
                        color: model.textColor
                        font.family: model.fontFamily
                        font.pixelSize: list.metrics.fontSize
                        font.weight: Font.Medium
                        lineHeightMode: Text.FixedHeight
                        lineHeight: list.metrics.lineHeight
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "HomeTaskRow.Reply"
                        Layout.fillWidth: true
                        visible: row.modelData.showsReply
                        text: row.modelData.replyPreview
                        color: model.secondaryColor
                        font.family: model.fontFamily
                        font.pixelSize: list.metrics.replyFontSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: list.metrics.replyLineHeight
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }

                Item { Layout.preferredWidth: list.metrics.minimumSpacer }

                Text {
                    objectName: "HomeTaskRow.Age"
                    Layout.alignment: list.metrics.rowAlignsTop ? Qt.AlignTop : Qt.AlignVCenter
                    visible: row.modelData.showsAge
                    text: row.modelData.ageText
                    color: model.secondaryColor
                    font.family: model.fontFamily
                    font.pixelSize: list.metrics.fontSize
                    lineHeightMode: Text.FixedHeight
                    lineHeight: list.metrics.lineHeight
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                }

                Item {
                    objectName: "HomeTaskRow.ControlSlot"
                    visible: row.modelData.hasControlSlot
                    Layout.alignment: list.metrics.rowAlignsTop ? Qt.AlignTop : Qt.AlignVCenter
                    Layout.preferredWidth: list.metrics.controlSide
                    Layout.preferredHeight: list.metrics.controlSide
                    Accessible.ignored: !row.modelData.showsReadAloud

                    Button {
                        objectName: "HomeTaskRow.ReadAloud"
                        anchors.fill: parent
                        visible: row.modelData.showsReadAloud
                        enabled: row.modelData.readAloudEnabled
                        flat: true
                        padding: 0
                        Accessible.name: row.modelData.readAloudAccessibleName
                        background: Item {}
                        contentItem: Item {
                            BusyIndicator {
                                objectName: "HomeTaskRow.ReadAloudProgress"
                                anchors.centerIn: parent
                                width: list.metrics.controlSymbolSize
                                height: list.metrics.controlSymbolSize
                                visible: row.modelData.readAloudLoading
                                running: row.modelData.readAloudLoading
                            }
                            Image {
                                objectName: "HomeTaskRow.ReadAloudSymbol"
                                anchors.centerIn: parent
                                visible: row.modelData.showsReadAloudSymbol
                                source: row.modelData.readAloudSymbolSource
                                width: list.metrics.controlSymbolSize
                                height: list.metrics.controlSymbolSize
                                sourceSize.width: list.metrics.controlSymbolSize
                                sourceSize.height: list.metrics.controlSymbolSize
                            }
                        }
                        onClicked: model.pressReadAloud(row.modelData.taskID)
                    }
                }
            }
        }

        Text {
            objectName: "homeTaskRowsRemainder"
            width: parent.width
            visible: list.metrics.showsRemainderLine
            text: list.metrics.remainderText
            color: model.secondaryColor
            font.family: model.fontFamily
            font.pixelSize: list.metrics.fontSize
            lineHeightMode: Text.FixedHeight
            lineHeight: list.metrics.lineHeight
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
