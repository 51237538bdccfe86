import QtQuick 2.4
import "../base"
import "../Common"
import "AccountRules.js" as Rules
import "AccountCodeFlow.js" as Flow

// The registration and reset panels: phone, SMS code with its countdown button, new password.
AccountPanel {
    id: root

    property alias editPhone: editPhone
    property alias editCode: editCode
    property alias editPassword: editPassword
    property alias notify: notify
    property alias codeBtn: codeBtn
    property alias codeTimer: codeTimer
    property alias actionButton: actionButton
    property alias actionImage: actionButton.buttonImage
    property alias agreementVisible: agreementButton.visible
    // The reset panel; otherwise registration.
    property bool resetMode: false
    // The clock of the countdown; tests replace it.
    property var nowMs: function() { return new Date().getTime(); }
    property real codeStartMs: 0
    property bool codeCounting: false
    property string codeText: Rules.kCodeButtonText
    // A code request or the panel's action sent and not answered yet: its button waits with it.
    property bool codeRequesting: false
    property bool submitting: false

    signal backClicked()
    signal codeClicked()
    signal actionClicked()
    signal agreementClicked()

    firstTabItem: backButton
    onSubmitRequested: {
        if (actionButton.enabled) {
            actionButton.trigger();
        } else if (!root.submitting) {
            Flow.explainFields(root);
        }
    }

    // The first field still to fill.
    function focusFirstField() {
        var field = editPhone;
        if (editPhone.text.length === 11) {
            field = editCode.enabled && editCode.text === "" ? editCode
                    : (editPassword.text === "" ? editPassword : editPhone);
        }
        field.edit.forceActiveFocus();
    }

    function clearFields() {
        editPhone.text = "";
        editPassword.text = "";
        editCode.text = "";
    }

    function startCountdown() {
        root.codeStartMs = root.nowMs();
        codeTimer.start();
        root.updateCountdown();
    }

    function updateCountdown() {
        var state = Rules.codeCountdown(root.codeStartMs, root.nowMs());
        if (!state.running) {
            codeTimer.stop();
        }
        root.codeCounting = state.running;
        root.codeText = state.text;
    }

    Timer {
        id: codeTimer
        interval: 1000
        repeat: true
        onTriggered: root.updateCountdown()
    }

    QmButton {
        id: backButton
        objectName: "backButton"
        x: 30
        y: 22
        width: 163
        height: 20
        buttonImage: ResourceUrl + "reg_view_back_login_button.png"
        fontIndexs: ["Account_HintText", "Account_HintTextHover", "Account_HintTextClick", "Account_HintText"]
        KeyNavigation.backtab: root.closeButton
        onClicked: {
            root.clearFields();
            root.backClicked();
        }
    }

    Column {
        y: 60
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        ServiceNotice {
            id: notify
            objectName: "notify"
        }

        PhoneField {
            id: editPhone
            objectName: "editPhone"
            onClearClicked: root.clearFields()
        }

        Row {
            spacing: 20

            AccountField {
                id: editCode
                objectName: "editCode"
                width: 200
                editWidth: 160
                placeholderText: "验证码"
                maximumLength: 6
                validator: RegExpValidator { regExp: /^[0-9]*$/ }
                inputMethodHints: Qt.ImhDigitsOnly
                enabled: false
            }

            QmButton {
                id: codeBtn
                objectName: "codeBtn"
                width: 140
                height: 60
                buttonImage: ResourceUrl + "register_view_get_code.png"
                fontIndexs: ["Account_BtnRegGetCode", "Account_BtnRegGetCode", "Account_BtnRegGetCode",
                             "Account_BtnRegGetCode"]
                text: root.codeRequesting ? Rules.kCodeSendingText : root.codeText
                enabled: editPhone.text.length === 11 && !root.codeCounting && !root.codeRequesting
                busy: root.codeRequesting
                onClicked: {
                    editCode.enabled = true;
                    root.codeClicked();
                }
            }
        }

        PasswordField {
            id: editPassword
            objectName: "editPassword"
        }

        QmButton {
            id: actionButton
            objectName: "actionButton"
            width: 360
            height: 60
            enabled: Rules.canSubmitWithCode(editPhone.text, editCode.text, editPassword.text) && !root.submitting
            busy: root.submitting
            onClicked: {
                notify.text = "";
                root.actionClicked();
            }
        }

        QmButton {
            id: agreementButton
            objectName: "agreementButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 297
            height: 16
            buttonImage: ResourceUrl + "btn_user_agreement.png"
            onClicked: root.agreementClicked()
        }
    }
}
