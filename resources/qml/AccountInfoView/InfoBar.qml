import QtQuick 2.4
import "../base"

// One bar of the profile card: a label at the left, its value at the right.
Rectangle {
    property alias label: labelText.text
    property alias value: valueText.text

    width: 280
    height: 60
    radius: 10
    color: "#e6ca9b"

    QmText {
        id: labelText
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        fontIndex: "Account_7e482520"
    }
    QmText {
        id: valueText
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        fontIndex: "Account_7e482520"
    }
}
