import QtQuick 2.12
import "../base"
import "../Common"
import "AccountRules.js" as Rules
import "AccountLoginViewApi.js" as AccountLoginViewApi

// The sign-in panel.
AccountPanel {
    id: root

    property alias loginEditPhone: editPhone
    property alias editPhone: editPhone
    property alias editPassword: editPassword
    property alias notify: notify
    property alias loginButton: loginButton
    property alias retryRow: retryRow
    // The sign-in sent and not answered yet: the button waits with it.
    property bool signingIn: false

    signal regeditBtnCilck(string phone)
    signal resetPwdBtnCilck(string phone)
    signal loginSuccess()

    onCloseClicked: MainView.Exit()
    onSubmitRequested: AccountLoginViewApi.submitByKey()
    firstTabItem: retryRow.visible ? retryButton : editPhone.edit

    function focusFirstField() {
        AccountLoginViewApi.focusFirstField();
    }

    Image {
        width: 580
        height: 100
        source: ResourceUrl + "login_view_title.png"

        QmText {
            anchors.centerIn: parent
            fontIndex: "Account_Title"
            text: "登录Vantor"
        }
    }

    Column {
        y: 100
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        // The notice at the foot of the band above the fields; while the stored account waits for
        // the service, a line below it offers to try at once.
        Item {
            width: 360
            height: 76

            Column {
                anchors.bottom: parent.bottom
                spacing: 6

                ServiceNotice {
                    id: notify
                    objectName: "notify"
                }

                Row {
                    id: retryRow
                    objectName: "retryRow"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    visible: false

                    QmText {
                        height: 20
                        verticalAlignment: Text.AlignVCenter
                        fontIndex: "Account_c2a89414"
                        text: "稍后自动重试"
                    }

                    QmButton {
                        id: retryButton
                        objectName: "retryButton"
                        width: 70
                        height: 20
                        text: "立即重试"
                        fontIndexs: ["Account_7e482516", "Account_7e482516", "Account_7e482516", "Account_7e482516"]
                        KeyNavigation.backtab: root.closeButton
                        onClicked: AccountLoginViewApi.retryAutoLogIn()
                    }
                }
            }
        }

        PhoneField {
            id: editPhone
            objectName: "editPhone"
            backtabItem: retryRow.visible ? null : root.closeButton
            onClearClicked: {
                editPhone.text = "";
                editPassword.text = "";
            }
            onEditingFinished: AccountLoginViewApi.onPhoneFinished()
        }

        PasswordField {
            id: editPassword
            objectName: "editPassword"
        }

        QmButton {
            id: loginButton
            objectName: "loginButton"
            width: 360
            height: 60
            buttonImage: ResourceUrl + "login_view_login_button.png"
            enabled: Rules.canSignIn(editPhone.text, editPassword.text) && !root.signingIn
            busy: root.signingIn
            onClicked: AccountLoginViewApi.submit()
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 180

            QmButton {
                objectName: "forgetButton"
                width: 90
                height: 24
                text: "忘记密码？"
                fontIndexs: ["Account_HintText", "Account_HintText", "Account_HintText", "Account_HintText"]
                onClicked: root.resetPwdBtnCilck(editPhone.text)
            }

            QmButton {
                objectName: "registerButton"
                width: 90
                height: 24
                text: "免费注册"
                fontIndexs: ["Account_HintText", "Account_HintText", "Account_HintText", "Account_HintText"]
                onClicked: root.regeditBtnCilck(editPhone.text)
            }
        }
    }

    Connections {
        target: AccountMgr
        function onResponseLogIn(res) { AccountLoginViewApi.onResponseLogIn(res); }
        function onResponseAutoLogIn(res) { AccountLoginViewApi.onResponseAutoLogIn(res); }
        function onResponseCheckPhone(res) { AccountLoginViewApi.onResponseCheckPhone(res); }
    }

    Connections {
        target: MainView
        function onSignalAutoLoginWithPhoneCode(sPhone, sPass) { AccountLoginViewApi.signInWith(sPhone, sPass); }
    }
}
