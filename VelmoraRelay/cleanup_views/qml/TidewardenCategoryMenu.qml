import QtQuick
import QtQuick.Controls
import Velmora.Cleanup

// The category button of a worktree row: its marker, drawn by the button itself, and a menu with
// one item per category.
VelmoraTidewardenCategoryFace {
    id: button

    required property VelmoraTidewardenStageCardModel card
    required property var row

    objectName: row.categoryObjectName
    circleColor: row.markerCircleColor
    symbol: row.markerSymbol
    symbolColor: row.markerSymbolColor
    symbolSize: row.markerSymbolSize
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: row.categoryAccessibleLabel
    Accessible.description: card.categoryHint

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: row.categoryHelp
    ToolTip.delay: 600

    // The menu is made on the first tap: a long list makes many rows and opens few menus.
    property Menu menu: null
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (!button.menu)
                button.menu = menuComponent.createObject(button)
            button.menu.popup(button, 0, button.height)
        }
    }

    Component {
        id: menuComponent
        Menu {
            objectName: button.row.categoryMenuObjectName
            Repeater {
                model: button.card.categoryNames
                delegate: MenuItem {
                    required property int index
                    required property string modelData
                    objectName: button.row.categoryItemObjectNames[index]
                    text: modelData
                    checkable: true
                    checked: index === button.row.categoryIndex
                    onTriggered: button.card.chooseCategory(button.row.worktreeID, index)
                }
            }
        }
    }
}
