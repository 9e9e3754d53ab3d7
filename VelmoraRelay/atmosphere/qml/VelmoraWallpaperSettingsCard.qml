import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.Atmosphere
import Velmora.ViewKit

// The wallpaper card's content in the appearance settings: the heading with the choose (or
// replace) button; while there is a photo, its preview, the theme-over-wallpaper switch with its
// intensity and the remove button; the store's status line; and the footnote. The page puts it in
// its card chrome. Every text and state comes from the card's model.
ColumnLayout {
    id: root
    objectName: "Appearance.Wallpaper"

    // The main window's wallpaper store.
    required property QtObject store
    // The host's stored settings (the main window's view).
    required property QtObject settings
    // The palette the card is drawn in (the main window's style).
    required property var style

    spacing: 12

    VelmoraWallpaperSettingsCardModel {
        id: card
        store: root.store
        settings: root.settings
    }

    RowLayout {
        objectName: "Appearance.Wallpaper.Header"
        Layout.fillWidth: true

        VelmoraSettingsCardHeading {
            objectName: "Appearance.Wallpaper.Heading"
            Layout.fillWidth: true
            title: card.title
            style: root.style
        }
        Button {
            objectName: "Appearance.Wallpaper.Choose"
            text: card.chooseTitle
            enabled: card.buttonsEnabled
            font.pixelSize: 13
            onClicked: card.chooseImage()
        }
    }

    // The photo, filling a strip 100 high, cut to a rounded rectangle.
    Item {
        objectName: "Appearance.Wallpaper.Preview"
        Layout.fillWidth: true
        Layout.preferredHeight: 100
        visible: card.showsImage
        Accessible.role: Accessible.Graphic
        Accessible.name: card.imageLabel

        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.textureMirroring: ShaderEffectSource.NoMirroring
            layer.effect: VelmoraLayerView {}
            Image {
                objectName: "Appearance.Wallpaper.Image"
                anchors.fill: parent
                opacity: previewClip.contentOpacity(GraphicsInfo.api)
                source: card.imageSource
                sourceSize.width: parent.width
                sourceSize.height: parent.height
                fillMode: Image.PreserveAspectCrop
                clip: true
                asynchronous: true
            }
            VelmoraShapeClip {
                id: previewClip
                anchors.fill: parent
                shape: VelmoraGeometry.roundedRectangle(8)
            }
        }
    }

    VelmoraSwitch {
        id: overlay
        objectName: "Appearance.Wallpaper.ShowTheme"
        Layout.fillWidth: true
        visible: card.showsImage
        leftPadding: 0
        text: card.overlayLabel
        checked: card.overlayEnabled
        font.pixelSize: 13
        textColor: root.style.text
        onToggled: {
            card.setOverlayEnabled(overlay.checked)
            overlay.checked = Qt.binding(function() { return card.overlayEnabled })
        }
    }

    RowLayout {
        objectName: "Appearance.Wallpaper.Intensity"
        Layout.fillWidth: true
        visible: card.showsIntensity
        enabled: card.intensityEnabled
        opacity: root.style.enabledOpacity(card.intensityEnabled)

        Text {
            text: card.intensityLabel
            color: root.style.text
            font.pixelSize: 11
        }
        Slider {
            id: intensity
            objectName: "Appearance.Wallpaper.IntensitySlider"
            Layout.fillWidth: true
            from: 0.1
            to: 1.0
            stepSize: 0
            value: card.intensityValue
            Accessible.name: card.intensityLabel
            onMoved: card.setOverlayIntensity(intensity.value)
        }
        Text {
            objectName: "Appearance.Wallpaper.IntensityValue"
            text: card.intensityText
            color: root.style.secondaryText
            font.pixelSize: 11
        }
    }

    Button {
        objectName: "Appearance.Wallpaper.Remove"
        visible: card.showsImage
        enabled: card.buttonsEnabled
        text: card.removeTitle
        font.pixelSize: 13
        onClicked: card.removeWallpaper()
    }

    RowLayout {
        objectName: "Appearance.Wallpaper.Progress"
        Layout.fillWidth: true
        visible: card.showsProgress
        spacing: 8

        BusyIndicator {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            running: card.showsProgress
        }
        Text {
            objectName: "Appearance.Wallpaper.ProgressText"
            Layout.fillWidth: true
            text: card.progressText
            color: root.style.secondaryText
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }

    // On a plate of its own: the card is translucent over the atmosphere or the photo, on which
    // the red of an error would not read.
    VelmoraMessageBacking {
        objectName: "Appearance.Wallpaper.MessagePlate"
        Layout.fillWidth: true
        visible: card.showsMessage
        Text {
            objectName: "Appearance.Wallpaper.Message"
            Layout.fillWidth: true
            text: card.message
            textFormat: Text.PlainText
            color: root.style.messageColorFor(card.messageKind)
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }

    Text {
        objectName: "Appearance.Wallpaper.Footnote"
        Layout.fillWidth: true
        text: card.footnote
        color: root.style.secondaryText
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
