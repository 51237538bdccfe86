import QtQuick 2.12

// The phone number has no account yet: offer registration.
TwoButtonPopup {
    id: root

    property string phone: ""

    signal signalReg(string data)

    message: "手机号未注册，请先注册。"
    acceptImage: ResourceUrl + "button_reg_174_84.png"

    function showPopupView(bShow, sPhone) {
        root.phone = sPhone;
        root.setShown(bShow);
    }

    onAccepted: {
        root.hide();
        root.signalReg(root.phone);
    }
    onCancelled: root.hide()
}
