import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The General settings: one row with the "Language" label and the language picker. `model` is a
// VelmoraGeneralSettingsModel.
RowLayout {
    id: general
    property var model
    objectName: "VelmoraGeneralSettings"

    Text {
        text: general.model.label
        color: "white"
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
        displayText: currentIndex < 0 ? "" : currentText
        Accessible.name: general.model.label
        onActivated: index => general.model.choose(general.model.options[index].code)
    }
}
