import QtQuick
import QtQuick.Layouts
import Velmora.Speech

// The control bar of a reply read aloud: play or pause, the elapsed time, the speed, 15-second
// steps and close. It holds what the host gives it and calls the host's actions; every text,
// symbol and measure comes from its view model.
Item {
    id: panel

    property string title
    property bool isPaused: false
    property real elapsedBeforeCurrentRun: 0
    // Absent (an invalid date) while paused.
    property date resumedAt: new Date(NaN)
    property real rate: 0.45
    // The width the host offers; the panel takes at most 620 of it.
    property real availableWidth: vm.maximumWidth
    property alias model: vm

    signal togglePause()
    signal seekBackward()
    signal seekForward()
    signal cycleRate()
    signal stop()

    objectName: "VelmoraSpeechPlaybackPanel"
    width: vm.panelWidth
    height: vm.panelHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: vm.accessibleName

    VelmoraSpeechPlaybackPanelModel {
        id: vm
        title: panel.title
        isPaused: panel.isPaused
        elapsedBeforeCurrentRun: panel.elapsedBeforeCurrentRun
        resumedAt: panel.resumedAt
        rate: panel.rate
        availableWidth: panel.availableWidth
    }

    Timer {
        interval: 1000
        repeat: true
        running: panel.visible && panel.Window.window !== null && panel.Window.window.visible
        onTriggered: vm.tick()
    }

    Rectangle {
        objectName: "speechPanelFinish"
        anchors.fill: parent
        radius: vm.cornerRadius
        color: vm.fillColor
        border.width: 1
        border.color: vm.outlineColor
    }

    component SymbolButton: Item {
        id: button
        property url source
        property string accessibleName
        signal activated()
        Layout.preferredWidth: vm.buttonSide
        Layout.preferredHeight: vm.buttonSide
        Accessible.role: Accessible.Button
        Accessible.name: button.accessibleName
        Accessible.onPressAction: button.activated()
        Image {
            anchors.centerIn: parent
            width: vm.symbolSide
            height: vm.symbolSide
            sourceSize.width: vm.symbolSide
            sourceSize.height: vm.symbolSide
            source: button.source
            Accessible.ignored: true
        }
        TapHandler { onTapped: button.activated() }
    }

    RowLayout {
        id: row
        objectName: "speechPanelRow"
        x: vm.margin
        y: vm.margin
        width: vm.rowWidth
        height: vm.buttonSide
        spacing: vm.spacing

        SymbolButton {
            objectName: "speechPanelPlayPause"
            source: vm.playPauseSymbol
            accessibleName: vm.playPauseAccessibleName
            onActivated: panel.togglePause()
        }
        Text {
            objectName: "speechPanelElapsed"
            Layout.minimumWidth: vm.elapsedMinimumWidth
            Layout.preferredHeight: vm.buttonSide
            verticalAlignment: Text.AlignVCenter
            text: vm.elapsedText
            color: vm.textColor
            font.pixelSize: vm.labelPixelSize
            font.weight: Font.Medium
            Accessible.role: Accessible.StaticText
            Accessible.name: vm.elapsedAccessibleName
        }
        Item {
            objectName: "speechPanelSpacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Item {
            objectName: "speechPanelRate"
            Layout.minimumWidth: vm.rateMinimumWidth
            Layout.preferredWidth: rateText.implicitWidth
            Layout.preferredHeight: vm.buttonSide
            Accessible.role: Accessible.Button
            Accessible.name: vm.rateAccessibleName
            Accessible.description: vm.rateAccessibleHint
            Accessible.onPressAction: panel.cycleRate()
            Text {
                id: rateText
                anchors.centerIn: parent
                text: vm.rateText
                color: vm.textColor
                font.pixelSize: vm.labelPixelSize
                font.weight: Font.Medium
                Accessible.ignored: true
            }
            TapHandler { onTapped: panel.cycleRate() }
        }
        SymbolButton {
            objectName: "speechPanelBack"
            source: vm.backSymbol
            accessibleName: vm.backAccessibleName
            onActivated: panel.seekBackward()
        }
        SymbolButton {
            objectName: "speechPanelForward"
            source: vm.forwardSymbol
            accessibleName: vm.forwardAccessibleName
            onActivated: panel.seekForward()
        }
        SymbolButton {
            objectName: "speechPanelClose"
            source: vm.closeSymbol
            accessibleName: vm.closeAccessibleName
            onActivated: panel.stop()
        }
    }
}
