import QtQuick 2.12

// The phone number already has an account: offer signing in.
TwoButtonPopup {
    id: root

    property string phone: ""

    signal signalToLogin(string data)

    message: "手机号已注册，请直接登录。"
    acceptImage: ResourceUrl + "button_login_174_84.png"

    function showPopupView(bShow, sPhone) {
        root.phone = sPhone;
        root.setShown(bShow);
    }

    onAccepted: {
        root.hide();
        root.signalToLogin(root.phone);
    }
    onCancelled: root.hide()
}
