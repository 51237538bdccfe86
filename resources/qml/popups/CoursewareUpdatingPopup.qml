import QtQuick 2.12
import "../base"

// Download progress of the lesson the student wants to enter; closes itself once it is ready, and
// says so when its package cannot be had, with a button to try again.
CustomPopupBase {
    id: root

    closeButton: updatingClose
    property string key: ""
    property string message: ""
    // The package cannot be had for now: the text says why and the retry button shows.
    property bool failed: false
    // "课件更新成功!" stays until the pop-up closes, whatever other downloads report meanwhile.
    property bool succeeded: false

    width: 366
    height: 126
    color: "transparent"
    clickMasktoHide: true

    function showPopupView(sKey, bShow) {
        if (bShow) {
            root.key = sKey;
            var problem = root.packageProblem(sKey);
            if (problem !== null) {
                root.showFailure(problem);
            } else if (root.message === "") {
                root.message = "课件更新中\r\n请稍等.";
            }
            // Also while the closing animation runs: that would end by hiding it again.
            if (!root.opened) {
                root.show();
            }
        } else {
            root.reset();
            root.hide();
        }
    }

    function reset() {
        root.message = "";
        root.failed = false;
        root.succeeded = false;
        closeTimer.stop();
    }

    // The service's text when the package of sKey is known to be unavailable ("" for none), else null.
    function packageProblem(sKey) {
        if (typeof ClassMgr === "undefined" || !ClassMgr) {
            return null;
        }
        var table = null;
        try {
            table = JSON.parse(ClassMgr.GetClassPackage());
        } catch (e) {
            return null;
        }
        var entry = table && typeof table === "object" ? table[sKey] : undefined;
        if (!entry || entry.bUnavailable !== true) {
            return null;
        }
        return typeof entry.sMessage === "string" ? entry.sMessage : "";
    }

    function showFailure(serviceText) {
        root.failed = true;
        root.succeeded = false;
        closeTimer.stop();
        root.message = "课件更新失败\r\n" + (serviceText !== "" ? serviceText : "请检查网络后重试");
    }

    function retry() {
        root.failed = false;
        root.message = "课件更新中\r\n请稍等.";
        ClassMgr.retryPackage(root.key);
    }

    onPopupHidden: root.reset()

    Connections {
        target: typeof ClassMgr === "undefined" ? null : ClassMgr
        ignoreUnknownSignals: true
        function onSignalDownloadSpeed(key, speed, time, percent) {
            if (!root.visible || root.succeeded) {
                return;
            }
            if (key === root.key) {
                // A try of this package is under way again.
                root.failed = false;
                root.message = "课件更新中(" + percent + "%)\r\n请稍等.";
            } else if (!root.failed) {
                root.message = "正在下载另一节课的课件\r\n请稍等.";
            }
        }
        function onSignalDownloadFinish(key, bSucc) {
            if (root.visible && key === root.key && bSucc) {
                root.failed = false;
                root.succeeded = true;
                root.message = "课件更新成功!";
                closeTimer.restart();
            }
        }
        function onSignalPackageUnavailable(key, message) {
            if (root.visible && key === root.key) {
                root.showFailure(message);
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
            anchors.bottomMargin: root.failed ? retryButton.height + 14 : 12
            fontIndex: "Account_7e482520"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: root.message
        }

        QmButton {
            id: retryButton
            objectName: "updatingRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: 140
            height: 30
            visible: root.failed
            text: "重试"
            buttonImage: ResourceUrl + "equip_view_record_button4.png"
            fontIndexs: ["Account_ffffff16", "Account_ffffff16", "Account_ffffff16", "Account_ffffff16"]
            onClicked: root.retry()
        }
    }

    QmButton {
        id: updatingClose
        objectName: "updatingClose"
        x: 340 - width / 2
        y: 16 - height / 2
        width: 52
        height: 52
        buttonImage: ResourceUrl + "login_view_close_button.png"
        onClicked: root.showPopupView(root.key, false)
    }
}
