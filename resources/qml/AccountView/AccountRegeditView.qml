import QtQuick 2.4
import "AccountCodePanelApi.js" as Api

// The registration panel.
AccountCodePanel {
    id: root

    readonly property Item regEditPhone: editPhone

    signal loginBtnCilck()

    actionImage: ResourceUrl + "reg_view_reg_button.png"
    onBackClicked: root.loginBtnCilck()
    onCodeClicked: Api.sendCode()
    onActionClicked: Api.submit()
    onAgreementClicked: Api.openAgreement()
    onCloseClicked: Qt.quit()

    Connections {
        target: AccountMgr
        function onResponseRegisterCode(res) { Api.onResponseCode(res); }
        function onResponseRegisterPhone(res) { Api.onResponseSubmit(res); }
        function onResponseCheckPhone(res) { Api.onResponseCheckPhone(res); }
    }

    Connections {
        target: editPhone
        function onEditingFinished() { Api.onPhoneFinished(); }
    }
}
