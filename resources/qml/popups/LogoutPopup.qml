import QtQuick 2.12

TwoButtonPopup {
    id: root

    signal signalLogout()

    message: "确认登出？"
    messageFontIndex: "Account_7e482530"
    acceptImage: ResourceUrl + "button_quit_174_84.png"

    function showPopupView(bShow) {
        root.setShown(bShow);
    }

    onAccepted: {
        root.hide();
        root.signalLogout();
    }
    onCancelled: root.hide()
}
