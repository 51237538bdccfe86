import QtQuick 2.12
import "../base"

// Over an empty lesson map after its data could not be had: the failure, a way to try again at
// once, and the next try by itself after a pause that grows with each failure.
Item {
    id: root

    property int firstPauseMs: 10000
    property int longestPauseMs: 60000
    property int pauseMs: firstPauseMs
    // A try is under way: the notice waits for its answer.
    property bool trying: false

    signal retry()

    // A failed try: the notice, and the next try planned.
    function failed() {
        if (root.visible) {
            root.pauseMs = Math.min(root.pauseMs * 2, root.longestPauseMs);
        }
        root.trying = false;
        root.visible = true;
        pauseTimer.interval = root.pauseMs;
        pauseTimer.restart();
    }

    // Success or sign-out: gone, and the next failure starts with the first pause again.
    function stop() {
        pauseTimer.stop();
        root.trying = false;
        root.visible = false;
        root.pauseMs = root.firstPauseMs;
    }

    function tryNow() {
        pauseTimer.stop();
        root.trying = true;
        root.retry();
    }

    visible: false

    Timer {
        id: pauseTimer
        objectName: "initRetryTimer"
        onTriggered: root.tryNow()
    }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: 150
        radius: 20
        color: "#fffbf1"
        border.color: "#e6ca9b"
        border.width: 2

        Column {
            anchors.centerIn: parent
            spacing: 16

            QmText {
                objectName: "initRetryText"
                anchors.horizontalCenter: parent.horizontalCenter
                fontIndex: "Account_7e482520"
                text: root.trying ? "正在重新初始化..." : "初始化失败..."
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                QmText {
                    height: 24
                    verticalAlignment: Text.AlignVCenter
                    fontIndex: "Account_c2a89414"
                    text: "稍后自动重试"
                    visible: !root.trying
                }

                QmButton {
                    objectName: "initRetryButton"
                    width: 90
                    height: 24
                    text: "立即重试"
                    fontIndexs: ["Account_7e482516", "Account_7e482516", "Account_7e482516", "Account_7e482516"]
                    enabled: !root.trying
                    busy: root.trying
                    onClicked: root.tryNow()
                }
            }
        }
    }
}
