import QtQuick 2.12
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

// Progress of an installer download; the update window polls the native progress.
Rectangle {
    id: root

    property point dragStart: Qt.point(0, 0)

    width: 560
    height: 300
    color: "transparent"

    Image {
        anchors.fill: parent
        source: ResourceUrl + "update_bg_wnd.png"
    }

    MouseArea {
        anchors.fill: parent
        onPressed: root.dragStart = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            MainUpdateView.setX(MainUpdateView.x + mouse.x - root.dragStart.x);
            MainUpdateView.setY(MainUpdateView.y + mouse.y - root.dragStart.y);
        }
    }

    Text {
        x: 180
        y: 121
        text: "正在更新..."
        font.pointSize: 30
        font.bold: true
        color: "#7e4825"
        textFormat: Text.PlainText
    }

    ProgressBar {
        id: progress
        objectName: "updateProgress"
        x: 57
        y: 205
        width: 444
        height: 20
        minimumValue: 0
        maximumValue: 100
        value: 0
        style: ProgressBarStyle {
            background: Rectangle {
                radius: 20
                color: "lightgrey"
            }
            progress: Rectangle {
                radius: 20
                color: "#FF9900"
            }
        }

        Timer {
            interval: 500
            repeat: true
            running: true
            onTriggered: {
                if (progress.value < 99.1) {
                    progress.value = MainUpdateView.GetChangeProgressStatus();
                } else {
                    stop();
                }
            }
        }
    }
}
