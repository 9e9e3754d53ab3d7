import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App
import Velmora.Atmosphere
import Velmora.ViewKit
import Velmora.Overview
import Velmora.UsageViews

// The first-run onboarding screen over the main window: one step at a time on the overview
// background, the Back / Skip / primary buttons at the top right (in a row above the set-up form
// when the last step embeds it). `presentation` decides every text, every step and every move;
// this file lays them out. Each step's content is built afresh when the step changes.
Item {
    id: screen
    objectName: "Velmora.Onboarding"

    required property VelmoraOnboardingPresentation presentation
    // The provider set-up form the last step embeds (none: the last step explains instead).
    property Component setupContent: null
    // The band at the top that the window's own buttons take: the screen's buttons sit below it.
    property real topInset: 0

    // Everything inside animates only while the screen is shown and its window active.
    VelmoraEnvironment.atmosphereActivityOverride: screen.presentation.screenActivityOverride
    Component.onCompleted: screen.presentation.screenVisible = true
    Component.onDestruction: screen.presentation.screenVisible = false

    // Nothing under the screen takes a click, a wheel turn or a hover while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    VelmoraOverviewBackground {
        objectName: "Onboarding.Background"
        anchors.fill: parent
        atmosphereStyle: screen.presentation.backgroundStyle
        atmosphereEnabled: screen.presentation.backgroundAnimated
        veilIntensity: screen.presentation.backgroundVeilIntensity
        customProfileText: screen.presentation.customAuroraProfileText
        shaderProfileText: screen.presentation.shaderLibraryProfileText
        framing: "device"
        overlayEnabled: true
        overlayIntensity: 0.3
        activityMotionEnabled: false
        usagePaceColorEnabled: false
    }

    // The step card: the welcome line, the step's title (where assistive focus goes on every step),
    // the step counter and the step's body.
    component StepCard: ColumnLayout {
        id: card
        default property alias body: bodyColumn.data
        x: (parent.width - width) / 2
        y: 24
        width: screen.presentation.stepCardWidth(screen.presentation.stepCardMaximumWidth, parent.width)
        spacing: screen.presentation.stepCardSpacing

        Component.onCompleted: title.forceActiveFocus()

        Text {
            objectName: "Onboarding.Welcome"
            Layout.fillWidth: true
            text: screen.presentation.welcomeText
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Text {
            id: title
            objectName: "Onboarding.Title"
            Layout.fillWidth: true
            text: screen.presentation.titleText
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 26
            font.bold: true
            wrapMode: Text.Wrap
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "Onboarding.StepCounter"
            Layout.fillWidth: true
            text: screen.presentation.stepCounterText
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 12
        }
        ColumnLayout {
            id: bodyColumn
            Layout.fillWidth: true
            spacing: screen.presentation.stepCardSpacing
        }
    }

    Item {
        id: stepArea
        objectName: "Onboarding.StepContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: parent.top
        anchors.topMargin: screen.presentation.stepContentTop(screen.presentation.embedsSetup, buttons.y + buttons.height - 20)

        // Step 1: the background shader.
        Loader {
            anchors.fill: parent
            active: screen.presentation.showsShaderStep
            visible: active
            sourceComponent: Flickable {
                objectName: "Onboarding.ShaderStep"
                contentWidth: width
                contentHeight: shaderCard.implicitHeight + 48
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                StepCard {
                    id: shaderCard
                    Text {
                        objectName: "Onboarding.ShaderBody"
                        Layout.fillWidth: true
                        text: screen.presentation.shaderBodyText
                        color: VelmoraMainWindowStyle.secondaryText
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                    // Every choice is stored at once; the background behind the screen follows it.
                    VelmoraAtmosphereThemePicker {
                        objectName: "Onboarding.ShaderPicker"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        settings: screen.presentation
                        accessibilityPrefix: screen.presentation.shaderPickerPrefix
                        showsHeading: false
                        showsSelectedDescription: true
                    }
                }
            }
        }

        // Step 2: the widget colours beside the live overview preview; not scrollable, clipped at
        // the bottom.
        Loader {
            anchors.fill: parent
            active: screen.presentation.showsWidgetsStep
            visible: active
            sourceComponent: Item {
                objectName: "Onboarding.WidgetsStep"
                clip: true
                StepCard {
                    id: widgetsCard
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 24
                        ColumnLayout {
                            Layout.preferredWidth: 300
                            Layout.alignment: Qt.AlignTop
                            spacing: 16
                            WidgetColorSettingsPage {
                                objectName: "Onboarding.WidgetColors"
                                Layout.fillWidth: true
                            }
                            WeeklyBudgetBarSettings {
                                objectName: "Onboarding.BarFinish"
                                Layout.fillWidth: true
                            }
                        }
                        VelmoraOnboardingOverviewPreview {
                            Layout.alignment: Qt.AlignTop
                            presentation: screen.presentation
                            cardSide: screen.presentation.previewCardSide(widgetsCard.width - 324)
                        }
                    }
                }
            }
        }

        // Step 3 with the set-up form.
        Loader {
            anchors.fill: parent
            active: screen.presentation.embedsSetup
            visible: active
            sourceComponent: Flickable {
                objectName: "Onboarding.ConnectionStep"
                contentWidth: width
                contentHeight: setupCard.implicitHeight + 48
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                StepCard {
                    id: setupCard
                    Loader {
                        objectName: "Onboarding.Agents"
                        Layout.fillWidth: true
                        sourceComponent: screen.setupContent
                    }
                }
            }
        }

        // Step 3 without it: what to do to connect.
        Loader {
            anchors.fill: parent
            active: screen.presentation.showsConnectionExplanation
            visible: active
            sourceComponent: Flickable {
                objectName: "Onboarding.ConnectionStep"
                contentWidth: width
                contentHeight: explanationCard.implicitHeight + 48
                clip: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                StepCard {
                    id: explanationCard
                    VelmoraSymbolIcon {
                        objectName: "Onboarding.ConnectionSymbol"
                        name: screen.presentation.connectionSymbol
                        color: screen.presentation.tintColor
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "Onboarding.ConnectionExplanation"
                        Layout.fillWidth: true
                        text: screen.presentation.connectionExplanation
                        color: VelmoraMainWindowStyle.secondaryText
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "Onboarding.ConnectionFootnote"
                        Layout.fillWidth: true
                        text: screen.presentation.connectionFootnote
                        color: VelmoraMainWindowStyle.secondaryText
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    // The buttons, at the top right of the screen.
    Row {
        id: buttons
        objectName: "Onboarding.Buttons"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 20
        anchors.topMargin: screen.topInset + 20
        spacing: 16

        Button {
            id: back
            objectName: "Onboarding.Back"
            visible: screen.presentation.showsBack
            text: screen.presentation.backTitle
            font.pixelSize: 13
            padding: 8
            Accessible.name: text
            background: Rectangle { radius: 6; color: VelmoraMainWindowStyle.plainButtonFill(back.down) }
            contentItem: Text { text: back.text; font: back.font; color: VelmoraMainWindowStyle.text; horizontalAlignment: Text.AlignHCenter }
            onClicked: screen.presentation.goBack()
        }
        Button {
            id: skip
            objectName: "Onboarding.Skip"
            text: screen.presentation.skipTitle
            font.pixelSize: 13
            padding: 8
            Accessible.name: text
            background: Rectangle { radius: 6; color: VelmoraMainWindowStyle.plainButtonFill(skip.down) }
            contentItem: Text { text: skip.text; font: skip.font; color: VelmoraMainWindowStyle.text; horizontalAlignment: Text.AlignHCenter }
            onClicked: screen.presentation.skip()
        }
        Button {
            id: primary
            objectName: "Onboarding.Continue"
            text: screen.presentation.continueTitle
            font.pixelSize: 13
            padding: 8
            Accessible.name: text
            background: Rectangle { radius: 6; color: VelmoraMainWindowStyle.accentButtonFill(primary.down) }
            contentItem: Text { text: primary.text; font: primary.font; color: VelmoraMainWindowStyle.text; horizontalAlignment: Text.AlignHCenter }
            onClicked: screen.presentation.advance()
        }
    }
}
