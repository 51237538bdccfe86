import QtQuick 2.12
import "../base"

// A later client is out: its version and where to get it, once a run, in the title bar's free
// middle, so it blocks nothing. Closing it keeps it closed for the run.
Rectangle {
    id: root

    property string version: ""
    property string downloadUrl: ""
    property bool offered: false

    function offer(sVersion, sDownloadUrl) {
        if (root.offered || sVersion === "") {
            return;
        }
        root.offered = true;
        root.version = sVersion;
        root.downloadUrl = sDownloadUrl;
        root.visible = true;
    }

    visible: false
    width: 840
    height: 36
    radius: 18
    color: "#fff6d5"
    border.color: "#e0a800"
    border.width: 1

    // Presses here do not move the window.
    MouseArea {
        anchors.fill: parent
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 8
        spacing: 12

        QmText {
            objectName: "newVersionText"
            width: parent.width - parent.spacing * 2 - getButton.width - closeButton.width
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideMiddle
            fontIndex: "Account_7e482516"
            text: root.downloadUrl === "" ? "发现新版本 " + root.version + "，请到学校网站下载"
                                          : "发现新版本 " + root.version + "，下载地址：" + root.downloadUrl
        }

        QmButton {
            id: getButton
            objectName: "newVersionGet"
            width: 80
            height: parent.height
            visible: root.downloadUrl !== ""
            text: "前往下载"
            fontIndexs: ["Account_d27a0016", "Account_7e482516", "Account_d27a0016", "Account_d27a0016"]
            onClicked: Qt.openUrlExternally(root.downloadUrl)
        }

        QmButton {
            id: closeButton
            objectName: "newVersionClose"
            width: 28
            height: parent.height
            text: "×"
            fontIndexs: ["Account_7e482520", "Account_d27a0016", "Account_7e482520", "Account_7e482520"]
            onClicked: root.visible = false
        }
    }
}
