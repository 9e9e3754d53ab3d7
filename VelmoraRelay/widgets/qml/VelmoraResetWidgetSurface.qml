import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Widgets

// The reset credits widget: a large credit count when one is known, else the headline (its
// compact form on the small size), an announcement's author and age, and the detail line. Which
// form the headline takes, its size and every text come from the view model.
Item {
    id: surface
    objectName: "resetCreditsWidget"

    property QtObject relayModel
    property int surfaceID: -1
    property int family: 0
    readonly property alias viewModel: model

    Accessible.role: Accessible.Grouping
    Accessible.name: model.accessibleName

    VelmoraGlanceWidgetModel {
        id: model
        publishedState: surface.relayModel?.publishedState ?? null
        surfaceID: surface.surfaceID
        family: surface.family
        width: surface.width
        height: surface.height
        margins: surface.VelmoraEnvironment.widgetMargins
        timelineActive: surface.visible && surface.Window.window !== null && surface.Window.window.visible
    }

    Loader {
        anchors.fill: parent
        active: model.hasView
        sourceComponent: VelmoraWidgetPadding {

            ColumnLayout {
                anchors.fill: parent
                spacing: model.view.sectionSpacing

                // The header measures itself against the width it is given: the column sizes its frame.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: header.height
                    VelmoraWidgetHeader {
                        id: header
                        width: parent.width
                        objectName: "resetHeader"
                        title: model.view.header.title
                        symbol: model.view.header.symbol
                        size: model.view.header.size
                        color: model.view.header.color
                        previousSize: model.view.previousHeaderSize
                    }
                }

                Item {
                    objectName: "resetHeadlineArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Column {
                        objectName: "resetCount"
                        visible: model.view.isCount
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: model.view.countSpacing
                        Text {
                            objectName: "resetCountValue"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: model.view.headline
                            color: model.view.valueColor
                            font.family: model.fontFamily
                            font.pixelSize: model.view.headlineSize
                            font.bold: true
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: model.view.headlineMinimumSize
                            maximumLineCount: 1
                        }
                        Text {
                            objectName: "resetCountLabel"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: model.view.countLabel
                            color: model.view.valueColor
                            font.family: model.fontFamily
                            font.pixelSize: model.view.countLabelSize
                            font.weight: Font.DemiBold
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                    }

                    Text {
                        objectName: "resetAnnouncement"
                        visible: model.view.isAnnouncement
                        anchors.fill: parent
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: model.view.headline
                        color: model.view.valueColor
                        font.family: model.fontFamily
                        font.pixelSize: model.view.headlineSize
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }

                    Text {
                        objectName: "resetHeadline"
                        visible: model.view.isLine
                        readonly property bool cutsAtEnd: model.view.headlineTruncates
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: model.view.headline
                        color: model.view.valueColor
                        font.family: model.fontFamily
                        font.pixelSize: model.view.headlineSize
                        font.bold: true
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: model.view.headlineMinimumSize
                    }
                }

                RowLayout {
                    objectName: "resetSourceAndAge"
                    visible: model.view.showsSourceAndAge
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    spacing: 4
                    Text {
                        objectName: "resetSource"
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        text: model.view.detailSource
                        color: model.view.secondaryColor
                        font.family: model.fontFamily
                        font.pixelSize: model.view.detailSize
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "resetAge"
                        text: model.view.detailAge
                        color: model.view.secondaryColor
                        font.family: model.fontFamily
                        font.pixelSize: model.view.detailSize
                        font.weight: Font.DemiBold
                        maximumLineCount: 1
                    }
                }

                Text {
                    objectName: "resetDetail"
                    visible: model.view.showsDetailLine
                    // Its rule lets it be cut at its end (read by the views' fit checks).
                    readonly property bool cutsAtEnd: model.view.detailCutsAtEnd
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: model.view.detail
                    color: model.view.secondaryColor
                    font.family: model.fontFamily
                    font.pixelSize: model.view.detailSize
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }
}
