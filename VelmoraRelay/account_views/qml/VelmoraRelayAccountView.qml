import QtQuick
import QtQuick.Layouts
import Velmora.Account
import Velmora.ViewKit
// The account panel: the sign-in choices, the e-mail form, or the signed-in account row, with the
// session's status or error below, and the confirmation of an account deletion. `session` is the
// account session; `modeOwner` keeps the shown form across rebuilds (the main window's view).
Item {
    id: panel
    property QtObject session
    property QtObject modeOwner
    readonly property VelmoraRelayAccountViewModel model: viewModel
    objectName: "VelmoraRelayAccountView"
    implicitWidth: 400
    implicitHeight: stack.implicitHeight + 32

    VelmoraRelayAccountViewModel {
        id: viewModel
        session: panel.session
        modeOwner: panel.modeOwner
    }
    readonly property var texts: viewModel.texts
    readonly property var styles: viewModel.styles

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        width: 400 - 32
        spacing: 10

        // Signed out: the header.
        ColumnLayout {
            objectName: "VelmoraRelayAccountView.Header"
            visible: viewModel.showsHeader
            Layout.fillWidth: true
            spacing: 4
            Image {
                Layout.alignment: Qt.AlignHCenter
                source: panel.styles.brandSymbol
                sourceSize.width: 64
                sourceSize.height: 64
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                Accessible.ignored: true
            }
            Text {
                objectName: "VelmoraRelayAccountView.Title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: viewModel.headerTitle
                color: panel.styles.text
                font.pixelSize: 17
                font.weight: Font.DemiBold
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "VelmoraRelayAccountView.Subtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: viewModel.headerSubtitle
                color: panel.styles.secondaryText
                font.pixelSize: 11
            }
        }

        // Signed in: the account row.
        RowLayout {
            objectName: "VelmoraRelayAccountView.AccountRow"
            visible: viewModel.showsAccountRow
            Layout.fillWidth: true
            spacing: 10
            Image {
                source: panel.styles.accountSymbol
                sourceSize.width: 30
                sourceSize.height: 30
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "VelmoraRelayAccountView.Email"
                    Layout.fillWidth: true
                    text: viewModel.headerTitle
                    color: panel.styles.text
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                }
                Text {
                    objectName: "VelmoraRelayAccountView.SignedIn"
                    text: viewModel.headerSubtitle
                    color: panel.styles.secondaryText
                    font.pixelSize: 11
                }
            }
            Item {
                id: optionsButton
                objectName: "VelmoraRelayAccountView.Options"
                enabled: viewModel.controlsEnabled
                opacity: viewModel.controlOpacity(enabled)
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: panel.texts.accountOptions
                Image {
                    anchors.centerIn: parent
                    source: panel.styles.optionsSymbol
                    sourceSize.width: 18
                    sourceSize.height: 18
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: optionsMenu.visible = true
                }
            }
        }
        // The account options, below the row.
        ColumnLayout {
            id: optionsMenu
            objectName: "VelmoraRelayAccountView.OptionsMenu"
            visible: false
            Layout.fillWidth: true
            spacing: 6
            VelmoraAccountPanelButton {
                objectName: "VelmoraRelayAccountView.SignOut"
                Layout.fillWidth: true
                implicitHeight: 32
                model: viewModel
                title: panel.texts.signOut
                textColor: panel.styles.text
                fillColor: panel.styles.fieldFill
                onClicked: { optionsMenu.visible = false; viewModel.signOutFromMenu() }
            }
            VelmoraAccountPanelButton {
                objectName: "VelmoraRelayAccountView.DeleteAccount"
                Layout.fillWidth: true
                implicitHeight: 32
                model: viewModel
                title: panel.texts.deleteAccount
                textColor: panel.styles.destructive
                fillColor: panel.styles.fieldFill
                onClicked: { optionsMenu.visible = false; viewModel.requestAccountDeletion() }
            }
        }

        // Signed out: the sign-in choices.
        ColumnLayout {
            objectName: "VelmoraRelayAccountView.Choices"
            visible: viewModel.showsChoices
            Layout.fillWidth: true
            spacing: 10
            VelmoraAccountPanelButton {
                objectName: "VelmoraContinueWithApple"
                visible: viewModel.showsAppleButton
                enabled: viewModel.controlsEnabled
                Layout.fillWidth: true
                model: viewModel
                title: panel.texts.continueWithApple
                textColor: panel.styles.choiceText
                fillColor: panel.styles.choiceFill
                onClicked: viewModel.continueWithApple()
            }
            VelmoraAccountPanelButton {
                objectName: "VelmoraContinueWithGoogle"
                visible: viewModel.showsGoogleButton
                enabled: viewModel.controlsEnabled
                Layout.fillWidth: true
                model: viewModel
                title: panel.texts.continueWithGoogle
                textColor: panel.styles.choiceText
                fillColor: panel.styles.choiceFill
                onClicked: viewModel.continueWithGoogle()
            }
            VelmoraAccountPanelButton {
                objectName: "VelmoraSignInWithEmail"
                enabled: viewModel.controlsEnabled
                Layout.fillWidth: true
                model: viewModel
                title: panel.texts.continueWithEmail
                symbol: panel.styles.envelopeSymbol
                textColor: panel.styles.choiceText
                fillColor: panel.styles.choiceFill
                onClicked: viewModel.openEmailSignIn()
            }
        }

        // Signed out: the e-mail form.
        ColumnLayout {
            objectName: "VelmoraRelayAccountView.EmailForm"
            visible: viewModel.showsEmailForm
            Layout.fillWidth: true
            spacing: 10
            VelmoraAccountPanelField {
                objectName: "VelmoraRelayAccountView.EmailField"
                Layout.fillWidth: true
                styles: panel.styles
                placeholderText: panel.texts.email
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: viewModel.email
                onTextEdited: viewModel.email = text
            }
            VelmoraAccountPanelField {
                objectName: "VelmoraRelayAccountView.PasswordField"
                visible: viewModel.showsPasswordField
                Layout.fillWidth: true
                styles: panel.styles
                secure: true
                placeholderText: panel.texts.password
                text: viewModel.password
                onTextEdited: viewModel.password = text
                onSubmitted: viewModel.submit()
            }
            VelmoraAccountPanelField {
                objectName: "VelmoraRelayAccountView.ConfirmationField"
                visible: viewModel.showsConfirmationField
                Layout.fillWidth: true
                styles: panel.styles
                secure: true
                placeholderText: panel.texts.confirmPassword
                text: viewModel.confirmation
                onTextEdited: viewModel.confirmation = text
                onSubmitted: viewModel.submit()
            }
            Text {
                objectName: "VelmoraRelayAccountView.PasswordHint"
                visible: viewModel.showsConfirmationField
                text: panel.texts.passwordHint
                color: panel.styles.secondaryText
                font.pixelSize: 10
            }
            VelmoraAccountPanelButton {
                objectName: "VelmoraRelayAccountView.PrimaryAction"
                enabled: !viewModel.isPrimaryActionDisabled
                Layout.fillWidth: true
                implicitHeight: 32
                model: viewModel
                bold: true
                title: viewModel.primaryActionTitle
                textColor: panel.styles.text
                fillColor: panel.styles.primaryFill
                onClicked: viewModel.submit()
            }
            ColumnLayout {
                visible: viewModel.showsModeLinks
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Text {
                    objectName: "VelmoraRelayAccountView.CreateAccountLink"
                    Layout.alignment: Qt.AlignHCenter
                    text: panel.texts.createAccount
                    color: panel.styles.accent
                    font.pixelSize: 11
                    Accessible.role: Accessible.Link
                    MouseArea { anchors.fill: parent; onClicked: viewModel.selectMode("createAccount") }
                }
                Text {
                    objectName: "VelmoraRelayAccountView.ForgotPasswordLink"
                    Layout.alignment: Qt.AlignHCenter
                    text: panel.texts.forgotPassword
                    color: panel.styles.accent
                    font.pixelSize: 11
                    Accessible.role: Accessible.Link
                    MouseArea { anchors.fill: parent; onClicked: viewModel.selectMode("resetPassword") }
                }
            }
            Item {
                objectName: "VelmoraRelayAccountView.Back"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Accessible.role: Accessible.Button
                Accessible.name: viewModel.backButtonLabel
                Image {
                    anchors.centerIn: parent
                    source: panel.styles.backSymbol
                    sourceSize.width: 14
                    sourceSize.height: 14
                }
                MouseArea { anchors.fill: parent; onClicked: viewModel.goBack() }
            }
        }

        // On a plate of its own: the card is translucent and the atmosphere behind it may be any
        // colour, on which the red of an error (or the grey of a status) would not read.
        VelmoraMessageBacking {
            objectName: "VelmoraRelayAccountView.FeedbackPlate"
            visible: viewModel.showsFeedback
            Layout.fillWidth: true
            Text {
                objectName: "VelmoraRelayAccountView.Feedback"
                Layout.fillWidth: true
                text: viewModel.feedbackMessage
                color: viewModel.feedbackColor
                font.pixelSize: 10
                wrapMode: Text.Wrap
                Accessible.name: viewModel.feedbackAccessibleName
            }
        }
    }

    VelmoraAccountPanelDialog {
        objectName: "VelmoraRelayAccountView.DeletionDialog"
        anchors.fill: parent
        visible: viewModel.confirmsAccountDeletion
        styles: panel.styles
        title: panel.texts.deletionTitle
        message: panel.texts.deletionMessage
        onDismissed: viewModel.dismissAccountDeletion()
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelayAccountView.ConfirmDeletion"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.deletionAction
            textColor: panel.styles.text
            fillColor: panel.styles.destructive
            onClicked: viewModel.confirmAccountDeletion()
        }
        VelmoraAccountPanelButton {
            objectName: "VelmoraRelayAccountView.CancelDeletion"
            Layout.fillWidth: true
            implicitHeight: 32
            model: viewModel
            title: panel.texts.cancel
            textColor: panel.styles.text
            fillColor: panel.styles.fieldFill
            onClicked: viewModel.dismissAccountDeletion()
        }
    }
}
