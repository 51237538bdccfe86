import QtQuick 2.12
import "../base"

// The password input with its eye button, which shows the typed text while pressed on.
AccountField {
    id: root

    property bool shown: false

    placeholderText: "密码"
    maximumLength: 18
    passwordMode: !root.shown

    QmButton {
        objectName: "eyeButton"
        x: parent.width - 20 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        buttonImage: ResourceUrl + (root.shown ? "login_view_show_password.png" : "login_view_hide_password.png")
        onClicked: root.shown = !root.shown
    }
}
