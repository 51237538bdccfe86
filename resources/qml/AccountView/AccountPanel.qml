import QtQuick 2.12
import "../base"

// The frame of the sign-in, registration and reset panels: shadow, rounded panel, close button.
Rectangle {
    id: root

    property bool shadowVisible: true
    default property alias content: panel.data

    signal closeClicked()

    width: 616
    height: 516
    color: "transparent"

    Image {
        x: 9
        y: 25
        width: 598
        height: 498
        visible: root.shadowVisible
        source: ResourceUrl + "login_bg_shadow.png"
    }

    Rectangle {
        id: panel
        x: 9
        y: 28
        width: 580
        height: 480
        radius: 20
        color: "#f3e7c7"
    }

    QmButton {
        objectName: "closeButton"
        x: root.width - width
        y: 0
        width: 52
        height: 52
        buttonImage: ResourceUrl + "login_view_close_button.png"
        onClicked: root.closeClicked()
    }
}
