import QtQuick 2.12
import "../base"

// The phone input: eleven digits at most, with a clear button.
AccountField {
    id: root

    signal clearClicked()

    placeholderText: "手机号"
    maximumLength: 11
    validator: RegExpValidator { regExp: /^[0-9]*$/ }
    inputMethodHints: Qt.ImhDigitsOnly

    QmButton {
        objectName: "clearButton"
        x: parent.width - 20 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        buttonImage: ResourceUrl + "login_view_delete_username.png"
        // A helper of the mouse inside the box: Tab goes from field to field.
        activeFocusOnTab: false
        onClicked: root.clearClicked()
    }
}
