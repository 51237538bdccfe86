import QtQuick 2.12
import "../base"

// The frame of the sign-in, registration and reset panels: shadow, rounded panel, close button.
// Tab walks the panel's fields and buttons and comes round again by the close button; Enter
// in the panel asks it to send.
Rectangle {
    id: root

    property bool shadowVisible: true
    default property alias content: panel.data
    // Where Tab goes after the close button: the panel's first field or button.
    property Item firstTabItem: null
    readonly property alias closeButton: closeButton

    signal closeClicked()
    signal submitRequested()

    width: 616
    height: 516
    color: "transparent"

    Keys.onReturnPressed: root.submitRequested()
    Keys.onEnterPressed: root.submitRequested()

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
        id: closeButton
        objectName: "closeButton"
        x: root.width - width
        y: 0
        width: 52
        height: 52
        buttonImage: ResourceUrl + "login_view_close_button.png"
        KeyNavigation.tab: root.firstTabItem
        onClicked: root.closeClicked()
    }
}
