import QtQuick
import QtQuick.Layouts
import Velmora.App

// The account row that closes the sidebar: the account symbol, the e-mail (or "Sign in" and
// "Velmora account") and a chevron. A click anywhere on the row asks for the account menu.
Item {
    id: footer
    property var model
    // The account menu's model; without one a click only asks for the menu.
    property var menuModel
    signal accountMenuRequested()
    objectName: "VelmoraAccountFooter"
    implicitHeight: divider.height + row.implicitHeight + 20

    Rectangle {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: VelmoraMainWindowStyle.faintDivider
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        color: VelmoraMainWindowStyle.footerShade
    }
    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 0.5
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        VelmoraSymbolIcon {
            objectName: "VelmoraAccountFooter.Symbol"
            name: footer.model.accountSymbol
            color: VelmoraMainWindowStyle.text
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                objectName: "VelmoraAccountFooter.Title"
                Layout.fillWidth: true
                text: footer.model.accountTitle
                color: VelmoraMainWindowStyle.text
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "VelmoraAccountFooter.Subtitle"
                visible: footer.model.accountSubtitle.length > 0
                text: footer.model.accountSubtitle
                color: VelmoraMainWindowStyle.secondaryText
                font.pixelSize: 10
            }
        }
        VelmoraSymbolIcon {
            name: "chevron.up"
            color: VelmoraMainWindowStyle.secondaryText
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
        }
    }
    MouseArea {
        objectName: "VelmoraSidebarAccountMenu"
        anchors.fill: parent
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: footer.menuModel ? footer.menuModel.accessibleName : footer.model.accountTitle
        Accessible.description: footer.menuModel ? footer.menuModel.accessibleDescription : ""
        onClicked: {
            if (footer.menuModel) {
                accountMenu.active = true
                accountMenu.item.open()
            }
            footer.accountMenuRequested()
        }
    }
    // The menu is built when it is first asked for, and kept after that.
    Loader {
        id: accountMenu
        active: false
        sourceComponent: VelmoraUpwardAccountMenu {
            objectName: "VelmoraAccountMenu"
            parent: footer
            button: footer
            model: footer.menuModel
        }
    }
}
