import QtQuick 2.12
import QtGraphicalEffects 1.0
import "../base"
import "../popups/popup_base/TitleBar.js" as TitleBar

// The notice that an unscheduled lesson must be booked first, with the booking QR code.
Item {
    id: view

    signal closeBtnClick()

    function showBookingView(bShow) {
        view.visible = bShow;
    }

    visible: false

    // Dims the scene and swallows every click while the notice is up, all but the title bar.
    Rectangle {
        id: dim
        y: TitleBar.bottomIn(dim)
        width: parent.width
        height: Math.max(0, parent.height - y)
        color: "#88000000"
    }

    MouseArea {
        anchors.fill: dim
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Rectangle {
        width: 460
        height: 450
        radius: 20
        anchors.centerIn: parent
        color: "#f3e7c7"

        Image {
            anchors.fill: parent
            source: ResourceUrl + "buy_course_bg.png"
        }

        Column {
            leftPadding: 81
            topPadding: 50
            spacing: 20

            QmText {
                objectName: "bookingText"
                width: 300
                height: 60
                fontIndex: "Account_7e482520"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                text: "课程尚未开启，约课后才能开启。微信扫描下面二维码约课"
            }

            Item {
                x: 55
                width: 190
                height: 190

                Image {
                    id: qrCode
                    objectName: "bookingQrCode"
                    anchors.fill: parent
                    visible: false
                    asynchronous: true
                    source: view.visible && typeof ClassMgr !== "undefined" && ClassMgr ? ClassMgr.GetBookingQrUrl() : ""
                }
                Rectangle {
                    id: qrMask
                    anchors.fill: parent
                    radius: 20
                    visible: false
                }
                OpacityMask {
                    anchors.fill: parent
                    source: qrCode
                    maskSource: qrMask
                }
            }

            QmButton {
                objectName: "bookingOk"
                x: 63
                width: 174
                height: 84
                buttonImage: ResourceUrl + "button_ok_174_84.png"
                onClicked: {
                    view.visible = false;
                    view.closeBtnClick();
                }
            }
        }
    }
}
