import QtQuick 2.4
import "../base"

// The lesson-purchase card: a QR code to scan.
Rectangle {
    id: root

    signal closeBtnClick()

    width: 460
    height: 450
    radius: 20
    color: "#f3e7c7"

    Image {
        anchors.fill: parent
        source: ResourceUrl + "buy_course_bg.png"
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 70
        spacing: 16

        QmText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 27
            horizontalAlignment: Text.AlignHCenter
            fontIndex: "Account_7e482520"
            text: "扫描二维码进行购课"
        }
        Image {
            objectName: "qrCode"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 220
            // Asked for only when shown, so a missing service costs nothing at start-up.
            source: root.visible ? AccountMgr.GetStaticAddress() + "/mp/images/qr_buy_course.jpg" : ""
        }
        QmButton {
            objectName: "okButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 174
            height: 84
            buttonImage: ResourceUrl + "button_ok_174_84.png"
            onClicked: root.closeBtnClick()
        }
    }
}
