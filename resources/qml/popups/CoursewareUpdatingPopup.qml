import QtQuick 2.12
import "../base"

// Download progress of the lesson the student wants to enter; closes itself once it is ready.
CustomPopupBase {
    id: root

    property string key: ""
    property string message: ""

    width: 366
    height: 126
    color: "transparent"
    clickMasktoHide: true

    function showPopupView(sKey, bShow) {
        if (bShow) {
            root.key = sKey;
            if (root.message === "") {
                root.message = "课件更新中\r\n请稍等.";
            }
            if (!root.visible) {
                root.show();
            }
        } else {
            root.message = "";
            closeTimer.stop();
            root.hide();
        }
    }

    onPopupHidden: {
        root.message = "";
        closeTimer.stop();
    }

    Connections {
        target: typeof ClassMgr === "undefined" ? null : ClassMgr
        ignoreUnknownSignals: true
        function onSignalDownloadSpeed(key, speed, time, percent) {
            if (!root.visible) {
                return;
            }
            root.message = key === root.key ? "课件更新中(" + percent + "%)\r\n请稍等."
                                            : "正在下载另一节课的课件\r\n请稍等.";
        }
        function onSignalDownloadFinish(key, bSucc) {
            if (root.visible && key === root.key && bSucc) {
                root.message = "课件更新成功!";
                closeTimer.restart();
            }
        }
    }

    Timer {
        id: closeTimer
        interval: 3000
        onTriggered: root.showPopupView(root.key, false)
    }

    Rectangle {
        y: 16
        width: 340
        height: 100
        radius: 20
        color: "#fffbf1"

        QmText {
            objectName: "updatingText"
            anchors.fill: parent
            anchors.margins: 12
            fontIndex: "Account_7e482520"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: root.message
        }
    }

    QmButton {
        objectName: "updatingClose"
        x: 340 - width / 2
        y: 16 - height / 2
        width: 52
        height: 52
        buttonImage: ResourceUrl + "login_view_close_button.png"
        onClicked: root.showPopupView(root.key, false)
    }
}
