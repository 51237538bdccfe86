import QtQuick 2.12

// Dims the whole scene under a popup and swallows presses.
Rectangle {
    id: root

    signal maskPressed()

    anchors.fill: parent
    color: "#1e1e1e"
    opacity: 0.5
    visible: false

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onPressed: root.maskPressed()
        onWheel: wheel.accepted = true
    }
}
