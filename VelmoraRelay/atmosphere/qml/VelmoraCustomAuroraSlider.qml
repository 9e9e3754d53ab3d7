import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A titled slider row of the custom aurora editor: the title and the value text above, the
// slider below; moving it hands the new value to `moved`.
ColumnLayout {
    id: row

    // {field, title, value, from, to, step, valueText, hint, objectName}
    required property var entry
    required property var style
    signal moved(real value)

    objectName: row.entry.objectName
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: row.entry.title
            color: row.style.text
            font.pixelSize: 12
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "valueText"
            text: row.entry.valueText
            color: row.style.secondaryText
            font.pixelSize: 12
        }
    }
    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        from: row.entry.from
        to: row.entry.to
        stepSize: row.entry.step
        snapMode: Slider.SnapAlways
        value: row.entry.value
        Accessible.name: row.entry.title
        Accessible.description: row.entry.hint
        onMoved: row.moved(slider.value)
    }
}
