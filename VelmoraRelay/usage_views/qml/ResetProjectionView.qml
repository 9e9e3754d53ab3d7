import QtQuick
import QtQuick.Layouts

// The reset projection: the projected share at the reset with its title, budget line and basis,
// and where there is room the used and elapsed shares, the reset time and the other windows'
// projections, side by side or one above the other as the presentation gives.
Item {
    id: view
    objectName: "resetProjectionView"

    required property QtObject viewModel
    implicitHeight: body.implicitHeight
    readonly property var content: viewModel.projection

    Binding { target: view.viewModel; property: "projectionHeight"; value: view.height }

    // The two columns (or the one column above the other) as one block, centred in the height.
    GridLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        flow: GridLayout.LeftToRight
        columns: view.content.columns
        rowSpacing: view.content.stackSpacing
        columnSpacing: view.content.stackSpacing

        Column {
            objectName: "resetProjectionColumn"
            // Side by side the two columns share the width equally.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            spacing: view.content.columnSpacing

            Text {
                objectName: "resetProjectionHeadline"
                width: parent.width
                text: view.content.headlineText
                color: view.content.accentColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.content.headlinePointSize
                font.bold: true
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 11
            }
            Text {
                objectName: "resetProjectionTitle"
                text: view.content.titleText
                color: view.viewModel.styles.secondary
                font.family: view.viewModel.fontFamily
                font.pixelSize: 11
                font.bold: true
                maximumLineCount: 1
            }
            Text {
                objectName: "resetProjectionBudget"
                text: view.content.budgetText
                color: view.content.accentColor
                font.family: view.viewModel.fontFamily
                font.pixelSize: view.content.budgetPointSize
                font.weight: Font.DemiBold
                maximumLineCount: 1
                Accessible.name: view.content.budgetAccessibleText
            }
            Text {
                objectName: "resetProjectionCaption"
                width: parent.width
                text: view.content.captionText
                color: view.viewModel.styles.secondary
                font.family: view.viewModel.fontFamily
                font.pixelSize: 11
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.name: view.content.captionAccessibleText
            }
        }

        Column {
            objectName: "resetProjectionDetail"
            visible: view.content.showsDetail
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            spacing: view.content.detailSpacing
            Accessible.description: view.content.detailHint

            Repeater {
                model: view.viewModel.projectionRowCount
                delegate: RowLayout {
                    required property int index
                    readonly property var row: view.viewModel.projectionRows[index]
                    objectName: row.rowObjectName
                    width: parent.width

                    Text {
                        text: parent.row.label
                        color: view.viewModel.styles.secondary
                        font.family: view.viewModel.fontFamily
                        font.pixelSize: parent.row.pointSize
                        maximumLineCount: 1
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 4
                    }
                    Text {
                        objectName: parent.row.valueObjectName
                        text: parent.row.value
                        color: parent.row.valueColor
                        font.family: view.viewModel.fontFamily
                        font.pixelSize: parent.row.pointSize
                        font.weight: parent.row.valueWeight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
