import QtQuick

// "View all credit expiries", below the tiles of the reset credit expiry surface: collapsed at
// first; open, the complete credit schedule (not its preview) in a list that scrolls within its
// height. It keeps its state while its section stays made.
Column {
    id: disclosure

    required property QtObject page
    property QtObject relayModel
    property int surfaceID
    property bool expanded: false

    objectName: "CreditExpiryFullSchedule"
    visible: disclosure.page.showsCreditSchedule(disclosure.surfaceID)
    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: disclosure.page.creditExpiriesLabel

    Item {
        objectName: "CreditExpiryFullSchedule.Toggle"
        width: disclosure.width
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: disclosure.page.creditExpiriesLabel
        Accessible.checkable: true
        Accessible.checked: disclosure.expanded
        Accessible.onPressAction: disclosure.expanded = !disclosure.expanded

        Image {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            sourceSize.width: 12
            sourceSize.height: 12
            source: disclosure.expanded ? disclosure.page.disclosureExpandedIcon : disclosure.page.disclosureCollapsedIcon
            Accessible.ignored: true
        }
        Text {
            anchors.left: chevron.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: disclosure.page.creditExpiriesLabel
            color: disclosure.page.textColor
            font.family: disclosure.page.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        TapHandler {
            onTapped: disclosure.expanded = !disclosure.expanded
        }
    }

    Flickable {
        objectName: "CreditExpiryFullSchedule.List"
        visible: disclosure.expanded
        width: disclosure.width
        height: disclosure.page.creditScheduleMaximumHeight
        contentWidth: width
        contentHeight: schedule.y + schedule.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: schedule
            objectName: "CreditExpiryFullSchedule.Schedule"
            y: disclosure.page.creditScheduleInset
            width: parent.width
            height: disclosure.page.creditScheduleMaximumHeight - disclosure.page.creditScheduleInset
            active: disclosure.expanded
            onActiveChanged: if (active) setSource(disclosure.page.creditScheduleURL, {
                relayModel: Qt.binding(() => disclosure.relayModel),
                surfaceID: Qt.binding(() => disclosure.surfaceID),
                family: disclosure.page.creditScheduleFamily(),
                showsAll: true,
                isPreview: false
            })
        }
    }
}
