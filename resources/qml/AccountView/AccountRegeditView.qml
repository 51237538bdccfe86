import QtQuick 2.4
import "AccountRegeditViewApi.js" as AccountRegeditViewApi

// The registration panel.
AccountCodePanel {
    id: root

    readonly property Item regEditPhone: editPhone

    signal loginBtnCilck()

    actionImage: ResourceUrl + "reg_view_reg_button.png"
    onBackClicked: root.loginBtnCilck()
    onCodeClicked: AccountRegeditViewApi.SendRegeditCode()
    onActionClicked: AccountRegeditViewApi.Regedit()
    onAgreementClicked: AccountRegeditViewApi.openAgreement()
    onCloseClicked: Qt.quit()

    Connections {
        target: AccountMgr
        function onResponseRegisterCode(res) { AccountRegeditViewApi.onResponseRegisterCode(res); }
        function onResponseRegisterPhone(res) { AccountRegeditViewApi.onResponseRegisterPhone(res); }
        function onResponseCheckPhone(res) { AccountRegeditViewApi.onResponseCheckPhone(res); }
    }

    Connections {
        target: editPhone
        function onEditingFinished() { AccountRegeditViewApi.onPhoneFinished(); }
    }
}
