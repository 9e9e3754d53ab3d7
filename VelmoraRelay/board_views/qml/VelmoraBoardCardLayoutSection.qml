import QtQuick
import QtQuick.Controls
import Velmora.Board

// The page's own card layout editor (buckets presentation, for a page built with its inline
// configuration): a disclosure button "Card layout" and, while open, "Reset layout" and a
// scrolling editor of the card size, bucket alignment and background choosers and one row per
// card field. Every control reads and writes the stored settings the options sidebar shares.
Rectangle {
    id: section
    objectName: "VelmoraBoardCardLayoutSection"

    required property VelmoraBoardPageModel page
    // The width the section may take while open.
    required property real availableWidth

    width: section.page.cardLayoutSectionWidth(availableWidth, header.width)
    height: column.height + 18
    radius: 8
    color: section.page.cardLayoutBackground
    border.color: section.page.cardLayoutStroke
    border.width: 1

    Column {
        id: column
        x: 12
        y: 9
        width: section.width - 24

        Row {
            id: header
            spacing: 16

            Item {
                id: disclosure
                objectName: "VelmoraBoardCardLayout"
                width: disclosureRow.width
                height: resetButton.height
                Accessible.role: Accessible.Button
                Accessible.name: section.page.cardLayoutTexts.title
                Accessible.description: section.page.cardLayoutExpansionValue
                Accessible.onPressAction: section.page.isCardConfigurationExpanded = !section.page.isCardConfigurationExpanded
                ToolTip.text: section.page.cardLayoutTexts.help
                ToolTip.visible: disclosureHover.hovered
                ToolTip.delay: 600

                Row {
                    id: disclosureRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    VelmoraBoardSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: section.page.cardLayoutTexts.symbol
                        color: section.page.primaryTextColor
                        size: 13
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.page.cardLayoutTexts.title
                        font.family: Qt.application.font.family
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: section.page.primaryTextColor
                    }
                    VelmoraBoardSymbol {
                        objectName: "VelmoraBoardCardLayoutChevron"
                        anchors.verticalCenter: parent.verticalCenter
                        name: section.page.cardLayoutChevron
                        color: section.page.secondaryTextColor
                        size: 10
                    }
                }
                HoverHandler {
                    id: disclosureHover
                }
                TapHandler {
                    onTapped: section.page.isCardConfigurationExpanded = !section.page.isCardConfigurationExpanded
                }
            }
            Button {
                id: resetButton
                objectName: "VelmoraBoardCardLayoutReset"
                visible: section.page.isCardConfigurationExpanded
                text: section.page.cardLayoutTexts.reset
                font.pixelSize: 12
                onClicked: section.page.resetCardLayout()
            }
        }

        ListView {
            id: editor
            objectName: "VelmoraBoardCardLayoutEditor"
            visible: section.page.isCardConfigurationExpanded
            width: column.width
            height: section.page.cardLayoutEditorHeight
            topMargin: 10
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            model: section.page.isCardConfigurationExpanded ? section.page.editorCardFields : null

            header: Column {
                width: editor.width - 14

                Repeater {
                    model: section.page.cardLayoutChoosers
                    delegate: Column {
                        id: chooser
                        required property var modelData
                        required property int index
                        width: parent.width

                        Rectangle {
                            visible: chooser.index > 0
                            width: chooser.width
                            height: 1
                            color: section.page.dividerColor
                        }
                        Item {
                            width: chooser.width
                            height: 9
                        }
                        Flow {
                            width: chooser.width
                            spacing: 16

                            Column {
                                id: label
                                spacing: 2
                                width: section.page.cardChooserLabelWidth(chooser.width, labelTitle.implicitWidth, labelDescription.implicitWidth)

                                Text {
                                    id: labelTitle
                                    text: chooser.modelData.title
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: section.page.primaryTextColor
                                }
                                Text {
                                    id: labelDescription
                                    width: label.width
                                    wrapMode: Text.Wrap
                                    text: chooser.modelData.description
                                    font.family: Qt.application.font.family
                                    font.pixelSize: 11
                                    color: section.page.secondaryTextColor
                                }
                            }
                            Flow {
                                objectName: chooser.modelData.objectName
                                width: section.page.cardChooserControlWidth(chooser.width, labelTitle.implicitWidth, labelDescription.implicitWidth)
                                spacing: 6
                                Accessible.role: Accessible.PageTabList
                                Accessible.name: chooser.modelData.title

                                Repeater {
                                    model: chooser.modelData.options
                                    delegate: VelmoraBoardProviderChip {
                                        required property var modelData
                                        chip: modelData
                                        onChosen: (raw) => section.page.chooseOption(chooser.modelData.key, raw)
                                    }
                                }
                            }
                        }
                        Item {
                            width: chooser.width
                            height: 9
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: section.page.dividerColor
                }
            }
            delegate: VelmoraBoardCardFieldRow {
                width: editor.width - 14
                page: section.page
                fields: section.page.editorCardFields
            }
        }
    }
}
