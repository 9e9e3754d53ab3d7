import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App

// The General settings: one row with the "Language" label and the language picker. `model` is a
// VelmoraGeneralSettingsModel.
RowLayout {
    id: general
    property var model
    objectName: "VelmoraGeneralSettings"

    Text {
        text: general.model.label
        color: VelmoraMainWindowStyle.text
        font.pixelSize: 13
    }
    Item { Layout.fillWidth: true }
    ComboBox {
        id: picker
        objectName: "General.Language"
        model: general.model.options
        textRole: "title"
        valueRole: "code"
        currentIndex: general.model.selectedIndex
        displayText: general.model.selectedTitle
        Accessible.name: general.model.label
        onActivated: index => general.model.choose(general.model.codeAt(index))
    }
}
