import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.Widgets

// The reset signal widget: the latest reset announcement (or why there is none) under the
// header, with its detail line. The texts come looked up from the reset widget presentation.
Item {
    id: surface
    objectName: "resetSignalWidget"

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

                Text {
                    objectName: "resetHeadline"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: model.view.headline
                    color: model.view.valueColor
                    font.family: model.fontFamily
                    font.pixelSize: model.view.headlineSize
                    font.bold: true
                    wrapMode: Text.WordWrap
                    maximumLineCount: model.view.headlineLineLimit
                    fontSizeMode: Text.Fit
                    minimumPixelSize: model.view.headlineMinimumSize
                    elide: Text.ElideRight
                }

                Text {
                    objectName: "resetDetail"
                    visible: model.view.showsDetail
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: model.view.detail
                    color: model.view.secondaryColor
                    font.family: model.fontFamily
                    font.pixelSize: model.view.detailSize
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}
