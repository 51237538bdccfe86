import QtQuick 2.12
import "../LoadingView"

// The lesson window's notice layer: the loading screen and the one-button dialogs.
Rectangle {
    id: root

    width: 1440
    height: 810
    color: "#99000000"

    // The layer object: inside this folder the name "ClassPopupView" is this file's own type, so
    // the layer hands itself in here as well.
    property QtObject hostLayer: null

    // The lesson window has no frame to close: Escape, Enter and Return confirm a notice, and
    // Escape leaves a lesson that is still loading (as a close request does). True when the key
    // was answered.
    function answerKey(key) {
        var confirming = key === Qt.Key_Escape || key === Qt.Key_Return || key === Qt.Key_Enter;
        if (dialog.opened && confirming) {
            dialog.confirm();
            return true;
        }
        if (loading.visible && key === Qt.Key_Escape) {
            root.hostLayer.Close();
            return true;
        }
        return false;
    }

    LoadingView {
        id: loading
        objectName: "classLoading"
        anchors.fill: parent
        color: "#000000"
        // Each frame of the animation redraws only the sprite's own layer (CClassPopupView).
        spriteElsewhere: true
    }

    ShotoutView {
        id: dialog
        objectName: "classDialog"
        onSignalPreviewClass: root.hostLayer.Close()
    }

    function showDialog(text) {
        loading.hideLoading();
        dialog.message = text;
        dialog.show();
    }

    Connections {
        target: root.hostLayer
        function onShowLoading() {
            dialog.finishHide();
            loading.showLoading("正在加载...");
        }
        function onShowShotout() { root.showDialog("课程已经结束"); }
        function onShowInitFail() { root.showDialog("课程初始化失败"); }
        function onShowWsError() { root.showDialog("连接出错"); }
    }
}
