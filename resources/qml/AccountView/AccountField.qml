import QtQuick 2.12
import "../base"

// One input of the account panels: a white rounded box holding the edit control.
Rectangle {
    id: root

    property alias edit: edit
    property alias text: edit.text
    property alias placeholderText: edit.placeholderText
    property alias maximumLength: edit.maximumLength
    property alias validator: edit.validator
    property alias passwordMode: edit.passwordMode
    property alias inputMethodHints: edit.inputMethodHints
    property int editWidth: 260

    signal editingFinished()

    width: 360
    height: 60
    radius: 20
    color: "#ffffff"

    QmEdit {
        id: edit
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: root.editWidth
        height: 40
        backgroundImage: ResourceUrl + "edt_white.png"
        fontIndex: "Account_cfb8a920"
        textColor: "#7e4825"
        placeholderTextColor: "#7e4825"
        onEditingFinished: root.editingFinished()
    }
}
