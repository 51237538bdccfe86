import QtQuick 2.4
import "AccountCodePanelApi.js" as Api

// The password reset panel.
AccountCodePanel {
    id: root

    readonly property Item restEditPhone: editPhone

    signal loginBtnCilck()

    resetMode: true
    shadowVisible: false
    agreementVisible: false
    actionImage: ResourceUrl + "reset_view_reset_button.png"
    onBackClicked: root.loginBtnCilck()
    onCodeClicked: Api.sendCode()
    onActionClicked: Api.submit()
    onCloseClicked: Qt.quit()

    Connections {
        target: AccountMgr
        function onResponseResetPwdCode(res) { Api.onResponseCode(res); }
        function onResponseResetPwdPhone(res) { Api.onResponseSubmit(res); }
        function onResponseCheckPhone(res) { Api.onResponseCheckPhone(res); }
    }

    Connections {
        target: editPhone
        function onEditingFinished() { Api.onPhoneFinished(); }
    }
}
