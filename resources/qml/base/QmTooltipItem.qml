import QtQuick 2.12

// The body a control hands to the tooltip manager.
Rectangle {
    id: root

    property string tooltipText: ""
    property alias maximumLineCount: label.maximumLineCount

    width: label.width + 6
    height: label.height + 6
    color: "#E7DDBB"
    border.width: 1
    border.color: "#ff9700"

    Text {
        id: label
        anchors.centerIn: parent
        text: root.tooltipText
        color: "#7B6437"
        font.family: "宋体"
        font.pixelSize: 12
        renderType: Text.NativeRendering
    }
}
