import QtQuick 2.4
import "../base"

// One input of the profile editor: a white rounded box holding the edit control.
Rectangle {
    id: root

    property alias edit: edit
    property alias text: edit.text
    property alias maximumLength: edit.maximumLength
    property alias validator: edit.validator
    property alias inputMethodHints: edit.inputMethodHints

    signal editingFinished()

    height: 60
    radius: 20
    color: "#ffffff"

    QmEdit {
        id: edit
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 40
        height: 40
        backgroundImage: ResourceUrl + "edt_white.png"
        fontIndex: "Account_cfb8a920"
        textColor: "#7e4825"
        onEditingFinished: root.editingFinished()
    }
}
