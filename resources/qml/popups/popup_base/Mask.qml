import QtQuick 2.12

// Dims the scene under a popup, below the band freeTop high at its top, and swallows presses.
Rectangle {
    id: root

    property real freeTop: 0

    signal maskPressed()

    x: 0
    y: freeTop
    width: parent ? parent.width : 0
    height: parent ? Math.max(0, parent.height - freeTop) : 0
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
