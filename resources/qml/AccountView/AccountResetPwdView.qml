import QtQuick 2.4
import "AccountResetPwdViewApi.js" as AccountResetPwdViewApi

// The password reset panel.
AccountCodePanel {
    id: root

    readonly property Item restEditPhone: editPhone

    signal loginBtnCilck()

    shadowVisible: false
    agreementVisible: false
    actionImage: ResourceUrl + "reset_view_reset_button.png"
    onBackClicked: root.loginBtnCilck()
    onCodeClicked: AccountResetPwdViewApi.SendResetCode()
    onActionClicked: AccountResetPwdViewApi.ResetPwd()
    onCloseClicked: Qt.quit()

    Connections {
        target: AccountMgr
        function onResponseResetPwdCode(res) { AccountResetPwdViewApi.onResponseResetPwdCode(res); }
        function onResponseResetPwdPhone(res) { AccountResetPwdViewApi.onResponseResetPwdPhone(res); }
        function onResponseCheckPhone(res) { AccountResetPwdViewApi.onResponseCheckPhone(res); }
    }

    Connections {
        target: editPhone
        function onEditingFinished() { AccountResetPwdViewApi.onPhoneFinished(); }
    }
}
