import QtQuick 2.12
import "../base"

// A short message that closes itself after a few seconds or on a press on the mask.
CustomPopupBase {
    id: root

    property string message: ""

    width: 250
    height: 160
    radius: 20
    color: "#fffbf1"
    autoCloseDuration: 3000
    clickMasktoHide: true

    // The text comes first for this popup.
    function showPopupView(text, bShow) {
        if (bShow) {
            root.message = text;
            root.show();
        } else {
            root.message = "";
            root.hide();
        }
    }

    onPopupHidden: root.message = ""

    QmText {
        objectName: "autoCloseText"
        anchors.fill: parent
        anchors.margins: 16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        text: root.message
        fontIndex: "Account_7e482520"
    }
}
