import QtQuick 2.12
import "../base"
import "../base/api.js" as BaseApi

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
    property alias backtabItem: edit.backtabItem
    property int editWidth: 260

    signal editingFinished()

    // The face of font entry Account_cfb8a920 in the fields' own colour (the entry's colour is the
    // pale one of hints).
    Component.onCompleted: {
        if (typeof FontConfig !== "undefined" && FontConfig) {
            var info = FontConfig.getFontInfo("Account_cfb8a920");
            if (info) {
                BaseApi.setFontInfo(edit.font, info);
            }
        }
    }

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
        textColor: "#7e4825"
        placeholderTextColor: "#7e4825"
        onEditingFinished: root.editingFinished()
    }
}
